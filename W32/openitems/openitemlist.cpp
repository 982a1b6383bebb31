#include "W32/openitems/openitemlist.h"

#include "W32/documents/archive.h"
#include "W32/documents/docfields.h"
#include "W32/openitems/footer.h"
#include "W32/openitems/manualitem.h"
#include "W32/openitems/payment.h"
#include "W32/openitems/paymentmask.h"
#include "W32/openitems/rules.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/dialog.h"

namespace w32::openitems {

using namespace zem;
using namespace zem::listwin;
namespace xbp = xb::xbp;

namespace {

constexpr const char* kMask = "532";
constexpr const char* kCustomerMask = "536";
constexpr int kBlocked = 2340;  // the item is blocked (shown before its payment mask)
constexpr int kNotFound = 2010; // no archived invoice of the item's number and date

ListDef overallList()
{
    return ListDef{
        .function = "WOPDEB",
        .table = "Wopdeb",
        .slot = slot::Wopdeb,
        // The rules find an item's customer by seeking its reference in the address area; the payment
        // mask shows the customer with his extra addresses and takes the bank accounts.
        .tables = {{.table = "Adressen", .slot = slot::Adressen, .order = "ADRDREF"},
                   {.table = "AZAdr", .slot = slot::AzAdr, .order = "AZREF"},
                   {.table = "WkUmsatz", .slot = slot::WkUmsatz},
                   {.table = "Whrech", .slot = slot::WhRech, .order = "WHRREDAT"},
                   {.table = "Wkonten", .slot = slot::Wkonten}},
        .title = "Forderungen",
        .mask = kMask,
        .browse = kOpenItemList,
        .rightsKey = "50007",
        // New items are entered by hand in their own dialog: the bar's "Neu" opens it as Bearbeiten →
        // Manueller Eintrag does (the record mask's alternative new), never a blank row.
        // Bearbeiten, and the print popup with the list of the marked items in the list's order.
        .menu = "53501,53551",
        .task = true,
        .marks = true,
        .statusRow = true,
        .tasks = true,
        // Clerks look items up by invoice number; the customer order stays the rules' own.
        .index = "Rechnungsnummer",
        .recordMask = "532M",
    };
}

// The items of one customer: a child of the address list that follows its current address. Without a
// menu, task entry or window menu entry of its own; it stays in the customer order, which its scope seeks.
ListDef customerList(const char* parentMask)
{
    ListDef def = overallList();
    def.mask = kCustomerMask;
    def.browse = kCustomerItemList;
    def.recordMask = "536M";
    // The dialog for items entered by hand belongs to the list of all items.
    def.withheld = "N";
    def.rightsKey = nullptr;
    def.menu = nullptr;
    def.task = false;
    def.windowMenu = false;
    def.index = nullptr;
    def.parentMask = parentMask;
    def.parentField = "DATAREFNR";
    def.ownField = "DATAREFNRK";
    return def;
}

// The footer under the list: the panel of WOpdebFooter.
void addFooter(ListWindow& w, const std::string& mask, int browse)
{
    const std::string alias = w.alias;
    addListFooter(
        w, mask,
        [alias, mask, browse](XbpZemDialog& d) {
            return WOpdebFooter(Value(d.self()), Value(alias), Value(browse), Value(mask));
        },
        "{|| WOpdebFooter(oDlg, cAlias, " + std::to_string(browse) + ", '" + mask + "')}");
}

std::string given(const Value& v, const char* otherwise)
{
    const std::string s = v.isString() ? xb::trimBlanks(v.asStr()) : std::string();
    return s.empty() ? otherwise : s;
}

// Only items entered by hand may go (an item of a posted document leaves with its payment): others are
// refused without a word. The overall list keeps a copy in the deleted-records archive of the items.
void deleteManualOnly(const ListWindow& w, bool archive)
{
    auto b = XbpZemBrowse::of(w.browse);
    if (!b)
        return;
    const std::string alias = w.alias;
    b->TbDelModusfunc(Value(xb::makeBlock(
        [alias, archive](xb::Args) {
            if (xb::trimBlanks(fieldOf(alias, "RUECKBELEG").toStr()) != "M")
                return Value(false);
            return Value(NeDelete(Value(alias), Value(true), Value(), Value(), archive ? Value("Wopdeb") : Value()));
        },
        archive ? "{|| IIf(RUECKBELEG == 'M', NeDelete(cAlias, .T.,,, 'Wopdeb'), .F.)}"
                : "{|| IIf(RUECKBELEG == 'M', NeDelete(cAlias, .T.), .F.)}")));
}

// The payment mask beside the list, shown by its record-mask action; a blocked item is said first.
void addPaymentMask(const ListWindow& w, const std::string& recordMask, bool customer)
{
    std::vector<Value> names;
    auto b = XbpZemBrowse::of(w.browse);
    const Value nr(b ? double(b->proNr()) : double(kOpenItemList));
    for (const std::string& n : bankAccountNames(MskAliasget(nr, Value(slot::Wkonten)).toStr()))
        names.emplace_back(n);
    WopdebM(Value(w.dialog), w.browse, Value(recordMask), Value(w.alias), Value(), customer ? Value() : Value("Wopdeb"),
            w.rights, Value::array(std::move(names)));
    const std::string alias = w.alias;
    w.dialog->m(ZM::ZemAddiMAsks) = Value(xb::makeBlock(
        [alias, recordMask](xb::Args) {
            if (xb::trimBlanks(fieldOf(alias, "GESPERRTF").toStr()) == "J")
                Mess(Value(kBlocked));
            return Value(recordMask);
        },
        "{|| IIf((cAlias)->gesperrtF == 'J', Mess(2340), NIL), '" + recordMask + "'}"));
}

}  // namespace

void WopDeb(const Value& customerRef, const Value&, const Value& parentMask, const Value& customerRights,
            const Value& rightsKey, const Value& title)
{
    const bool customer = !given(customerRef, "").empty();
    const std::string parent = given(parentMask, "2000");
    ListDef def = customer ? customerList(parent.c_str()) : overallList();
    const std::string caption = given(title, def.title);
    def.title = caption.c_str();
    const std::string mask = def.mask;
    const int browse = def.browse;
    const Value rights = customer ? Value(given(customerRights, "7020180")) : Value(given(rightsKey, def.rightsKey));
    const std::string recordMask = def.recordMask;
    openList(def, ListCall{.rightsKey = rights, .between = [mask, browse, customer, recordMask](ListWindow& w) {
                               addFooter(w, mask, browse);
                               addPaymentMask(w, recordMask, customer);
                               deleteManualOnly(w, !customer);
                               if (!customer)
                                   MskNewAlterFunc(Value(recordMask), Value(xb::makeBlock(
                                                                          [browse, mask](xb::Args) {
                                                                              WOpdNewM(Value(double(browse)), Value(mask));
                                                                              return Value();
                                                                          },
                                                                          "{|| WOpdNewM(nTbnr, cMask)}")));
                           }});
}

void WOpdKun(const Value& browse, const Value& rightsKey)
{
    const Value parent(browse.isNumeric() ? browse.toNum() : 2000.0);
    const std::string addresses = MskAliasget(parent, Value(slot::Adressen)).toStr();
    if (addresses.empty())
        return;
    WopDeb(fieldOf(addresses, "DATAREFNR"), parent, Value(), rightsKey);
}

void WOpdDispBeleg()
{
    namespace dbe = xb::dbe;
    const std::string alias = MskAliasget(Value(kOpenItemList), Value(slot::Wopdeb)).toStr();
    dbe::WorkArea* item = alias.empty() ? nullptr : dbe::areaByAlias(alias);
    if (!item || item->eof())
        return;
    const std::string number = fieldOf(alias, "RECHNUNG").toStr();
    const Value date = fieldOf(alias, "DATUM");
    const int selected = dbe::Select();
    if (!NeUse(Value("Whrech"), Value("OPBELEG"))) {
        NeUseError();
        dbe::DbSelectArea(selected);
        return;
    }
    double found = 0;
    if (dbe::WorkArea* archive = dbe::areaByAlias("OPBELEG")) {
        // The archive's number is narrower than the item's: the key takes its width.
        const int pos = archive->fieldPos("RECHNUNG");
        const size_t width = pos ? archive->field(pos).len : number.size();
        const std::string key = xb::padR(xb::trimBlanks(number), width) +
                                (date.isDate() ? date.asDate().toDtos() : std::string(8, ' '));
        if (w32::documents::seekUnderTag(*archive, "WHRREDAT", Value(key)) && !archive->eof())
            found = archive->recNo();
    }
    NeUse(Value(), Value("OPBELEG"));
    dbe::DbSelectArea(selected);
    if (found == 0) {
        Mess(Value(kNotFound));
        return;
    }
    w32::documents::WkunReHAlle(Value(found));
}

void registerOpenItemList()
{
    xb::registerFunction("WOpdDispBeleg", [](xb::Args) {
        WOpdDispBeleg();
        return Value();
    });
    xb::registerFunction("WopDeb", [](xb::Args a) {
        WopDeb(xb::arg(a, 0), xb::arg(a, 1), xb::arg(a, 2), xb::arg(a, 3), xb::arg(a, 4), xb::arg(a, 5));
        return Value();
    });
    xb::registerFunction("WOpdKun", [](xb::Args a) {
        WOpdKun(xb::arg(a, 0), xb::arg(a, 1));
        return Value();
    });
}

}  // namespace w32::openitems
