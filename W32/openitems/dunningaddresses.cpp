/*
 * Prints and books dunning letters or statements for whole customers: for the marked addresses, or
 * the current one, it collects the open items that fit the kind and hands the list to the printing
 * and booking of dunning.h. collect relies on the items being ordered by customer, and dunnable
 * seeks addresses by reference, so both areas get another order for the run. The orders and the
 * address record are restored at the end.
 */
#include "W32/openitems/dunningaddresses.h"

#include "W32/documents/addresspreview.h"
#include "W32/openitems/dunning.h"
#include "W32/openitems/rules.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/tbget.h"
#include "WFUNX/output/formchoice.h"
#include "WFUNX/params/texttemplates.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/messages.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/part.h"

namespace w32::openitems {

using xb::Args;
using xb::arg;
using zem::OD;
namespace dbe = xb::dbe;

namespace {

constexpr int kAddressList = 2000;
constexpr const char* kAddressMask = "2000";

// The order of an area by name for the run, and the one it had, given back when the run ends.
class OrderFor {
public:
    OrderFor(dbe::WorkArea* wa, const char* order) : wa_(wa)
    {
        // An area that is null or has no order layer is left alone, here and in the destructor.
        if (dbe::OrderLayer* l = wa_ ? dbe::OrderLayer::of(*wa_) : nullptr) {
            // The order in force must be read before the switch, or there would be nothing to give
            // back.
            previous_ = l->focus();
            l->setFocus(*wa_, l->orderByName(order));
        }
    }
    ~OrderFor()
    {
        if (dbe::OrderLayer* l = wa_ ? dbe::OrderLayer::of(*wa_) : nullptr)
            l->setFocus(*wa_, previous_);
    }
    // A copy would give the order back twice, the first time while the run still needs it.
    OrderFor(const OrderFor&) = delete;
    OrderFor& operator=(const OrderFor&) = delete;

private:
    dbe::WorkArea* wa_;
    int previous_ = 0;
};

std::string valueText(dbe::WorkArea* wa, const char* field)
{
    const int pos = wa ? wa->fieldPos(field) : 0;
    return pos ? wa->fieldGet(pos).toStr() : std::string();
}

// "3" gives 3; "K", "S" and longer kinds give 0, which the two tests below read as "not a level".
int levelOfKind(const std::string& kind)
{
    return kind.size() == 1 && kind[0] >= '1' && kind[0] <= '4' ? kind[0] - '0' : 0;
}

// The open items of the current address that a letter of the kind lists, in the items' order.
void collect(const std::string& kind, dbe::WorkArea& address, dbe::WorkArea& items, const OpAreas& areas,
             RunList& list)
{
    const std::string ref = valueText(&address, "DATAREFNR");
    // A blank reference is refused before the seek, so items without a customer are not gathered.
    if (xb::trimBlanks(ref).empty() || !items.seek(Value(ref)) || !items.found())
        return;
    const bool blocked = xb::trimBlanks(valueText(&address, "MAHNSPERRE")) == "J";
    // The seek lands on the customer's first item and the walk ends at the first foreign
    // reference, which is complete only while the items are ordered by customer.
    for (; !items.eof() && valueText(&items, "DATAREFNRK") == ref; items.skip(1)) {
        const int level = mahnStufe(areas);
        const bool credit = xb::trimBlanks(valueText(&items, "TYP")) == "G";
        if (listedInLetter(kind, level, credit, blocked))
            list.push_back({items.recNo(), ref, opDate(&items, "DATUM").toDtos(), datedInLetter(kind, level)});
    }
}

}  // namespace

// For kind "2" an item of level 2 or 3 is listed, one of level 1 is not, and one of level 0 is
// listed for information. Credit notes are listed at every level. On a blocked address only credit
// notes remain, except for "K", which lists everything.
bool listedInLetter(const std::string& kind, int level, bool creditNote, bool blocked)
{
    const int reached = levelOfKind(kind);
    const bool byLevel = kind == "K" || level == 0 || (reached > 0 && level >= reached);
    return (byLevel || creditNote) && (kind == "K" || creditNote || !blocked);
}

// Narrower than the listing: with kind "2" an item of level 0 appears in the letter but gets no
// dunning date, and "K" and "S" date nothing.
bool datedInLetter(const std::string& kind, int level)
{
    const int reached = levelOfKind(kind);
    return reached > 0 && level >= reached;
}

void WlAKWODMahn(const Value& kindArg, const Value& showTexts)
{
    OXA_PROC("WLAKWODMAHN");
    const std::string kind = dunningKind(kindArg);
    if (showTexts.isLogical() && showTexts.asBool()) {
        // Only these two kinds open their texts here; the others go straight to the form choice.
        if (kind == "K")
            zem::WParaMkTxStd();
        else if (kind == "1")
            zem::WParaM1TxStd();
    }
    zem::PrChooseFormular(Value("532_" + kind), Value(xb::makeBlock(
                                                    [kind](Args a) {
                                                        WlAkWODMahnFunc(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3),
                                                                        arg(a, 4), Value(kind));
                                                        return Value();
                                                    },
                                                    "{|p, d, f, t, o| WlAkWODMahnFunc(p, d, f, t, o, L_Art)}")),
                          Value(kAddressMask));
}

void WlAkWODMahnFunc(const Value& profile, const Value& designer, const Value& projectFile, const Value& text,
                     const Value&, const Value& kindArg)
{
    OXA_PROC("WLAKWODMAHNFUNC");
    const std::string kind = dunningKind(kindArg);
    auto browse = zem::XbpZemBrowse::of(zem::Tbget(Value(double(kAddressList))));
    auto window = xb::xbp::partFromValue(zem::MskGet(Value(kAddressMask)));
    if (designer.isNumeric() || !window)
        return;
    const bool design = designer.isLogical() && designer.asBool();
    const std::string itemAlias =
        xb::trimBlanks(zem::MskAliasget(Value(double(kAddressList)), Value(zem::slot::Wopdeb)).toStr());
    const std::string addressAlias =
        window->cargo.isArray() && window->cargo.arrayLen() > 2 ? xb::trimBlanks(window->cargo[2].toStr()) : "";
    dbe::WorkArea* items = dbe::areaByAlias(itemAlias);
    dbe::WorkArea* address = dbe::areaByAlias(addressAlias);
    if (!items || !address)
        return;
    const uint32_t here = address->recNo();
    // Lives to the end of the function, so the items keep this order through printing and booking.
    OrderFor itemOrder(items, "WOPDEBDK");
    RunList list;
    // The fax number is taken here, while the address area still stands on the record the user was
    // on; the walk below moves it.
    LetterRun run{.profile = profile, .designer = design, .projectFile = projectFile, .text = text, .kind = kind,
                  .itemAlias = itemAlias, .addressAlias = addressAlias, .mask = kAddressList,
                  .preview = documents::S_Vorschau(), .faxNr = Value(valueText(address, "TELEFAX"))};
    {
        // The block ends this order before the last goTo, so the address area returns to its
        // record in the order it had before.
        OrderFor addressOrder(address, "ADRDREF");
        std::vector<uint32_t> addresses;
        if (const Value marks = browse ? browse->m(zem::TB::MArkArrTb) : Value(); marks.isArray() && marks.arrayLen())
            for (const Value& m : marks.asArray().items)
                addresses.push_back(uint32_t(m.toNum()));
        else
            addresses.push_back(here);
        const OpAreas areas = resolveAreas(Value(double(kAddressList)), Value(itemAlias), Value(addressAlias), Value());
        for (uint32_t r : addresses)
            if (address->goTo(r) && !address->eof())
                collect(kind, *address, *items, areas, list);
        sortRunList(list);
        // A list whose customers all are blocked gets no letter either.
        const int first = firstLetter(list, addressAlias);
        if (first < 0) {
            zem::Mess(Value(double(kNothingToDun)));
        } else if (design || dunningAgainConfirmed(list, kind, itemAlias)) {
            zem::ZemOutputDefRef def;
            // Collecting and firstLetter have moved the address area, so it goes back before the
            // print starts.
            address->goTo(here);
            const int status = printLetters(run, list, size_t(first), def);
            // Statements are booked without a question; every other kind asks first, and only
            // after a print that ran to its end.
            const bool book = printedToEnd(status, def) &&
                              (kind == "K" || zem::Mess_Jn(Value(double(kBookDunning)), false, Value(), true));
            if (book)
                bookDunning(list, kind, itemAlias, addressAlias, "Mahnungen/Kontoauszug werden verbucht ");
        }
    }
    address->goTo(here);
}

void registerDunningAddresses()
{
    xb::registerFunction("WlAKWODMahn", [](Args a) {
        WlAKWODMahn(arg(a, 0), arg(a, 1));
        return Value();
    });
    xb::registerFunction("WlAkWODMahnFunc", [](Args a) {
        WlAkWODMahnFunc(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5));
        return Value();
    });
}

}  // namespace w32::openitems
