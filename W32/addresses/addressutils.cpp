#include "W32/addresses/addressutils.h"

#include "W32/addresses/customernumbers.h"
#include "W32/addresses/tablelocks.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/shell/fieldwrites.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"

#include <set>

namespace w32::addresses {

using namespace zem;
using xb::Args;
namespace dbe = xb::dbe;

namespace {

constexpr int kAddressBrowse = 2000;
constexpr int kNumberWidth = 5;
// The town table is keyed by the postcode upper-cased and padded to 8.
constexpr size_t kPostcodeKey = 8;

std::string textOf(const Value& v) { return xb::trimBlanks(v.toStr()); }

// The default terms of a new address, copied in this order from the parameter record.
constexpr const char* kTerms[] = {"SKTO1PCT", "SKTO1TAGE", "SKTO2PCT", "SKTO2TAGE", "VALTAGE",
                                  "ZLGTAGE",  "RABPCT",    "ZKONDITION", "LKONDITION", "VKONDITION"};

bool seekHeld(dbe::WorkArea& wa, const char* tag, const std::string& key, unsigned skip)
{
    dbe::OrderLayer* orders = dbe::OrderLayer::of(wa);
    const int order = orders ? orders->orderByName(tag) : 0;
    if (!order || !orders->setFocus(wa, order))
        return false;
    orders->setDescending(order, false);
    return wa.seek(Value(key)) && wa.found() && wa.recNo() != skip;
}

Value adrGetKunrFn(Args a) { return Value(AdrGetKunr(xb::arg(a, 0), xb::arg(a, 1))); }
Value newRecordFn(Args a)
{
    WAKunNewRecord(xb::arg(a, 0), xb::arg(a, 1));
    return Value();
}
Value helpSlFn(Args a) { return Value(AdrHelpSl(xb::arg(a, 0))); }
Value helpSvFn(Args a) { return Value(AdrHelpSV(xb::arg(a, 0))); }
Value getOrtFn(Args a) { return Value(Adrgetort(xb::arg(a, 0), xb::arg(a, 1), xb::arg(a, 2), xb::arg(a, 3))); }
Value markDeleteFn(Args)
{
    AkMarkDelete();
    return Value();
}

}  // namespace

void WAKunNewRecord(const Value& aliasArg, const Value& paramAlias)
{
    OXA_PROC("WAKUNNEWRECORD");
    const std::string alias = listwin::aliasOr(aliasArg);
    ParameterRecord params(paramAlias);
    dbe::WorkArea* source = params.area();
    dbe::WorkArea* target = dbe::areaByAlias(alias);
    if (!target || target->eof())
        return;
    std::vector<FieldValue> terms;
    for (const char* field : kTerms)
        if (const int from = source ? source->fieldPos(field) : 0)
            terms.push_back({field, source->fieldGet(from), true});
    terms.push_back({"MITMWST", Value("J"), true});
    if (writeFields(*target, terms, "Konditionen der neuen Adresse nicht übernommen"))
        NeCommitOrLog(Value(alias), "Adresse nicht gespeichert");
}

namespace {

// addressNumberHeld in the lookup area l, so that a search over many numbers opens the table once.
bool numberHeldIn(dbe::WorkArea& l, const std::string& number, bool author, unsigned skip)
{
    const std::string digits = xb::trimBlanks(number);
    const char* field = author ? "ANR" : "KUNR";
    const int pos = l.fieldPos(field);
    if (!pos || digits.empty())
        return false;
    const size_t width = size_t(l.field(pos).len);
    std::set<std::string> spellings{xb::padR(digits, width), xb::padR(xb::padL(digits, kNumberWidth), width),
                                    xb::padR(xb::padL(digits, kNumberWidth, "0"), width)};
    for (const std::string& s : spellings) {
        if (author) {
            if (seekHeld(l, "ADRFLAGA", "J" + s, skip) || seekHeld(l, "ADRFLAGA", "N" + s, skip))
                return true;
        } else if (seekHeld(l, "ADRKUNR", s, skip)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool addressNumberHeld(const std::string& alias, const std::string& number, bool author, unsigned skip)
{
    dbe::WorkArea* wa = dbe::areaByAlias(alias);
    if (!wa)
        return false;
    LookupArea look(wa->path());
    dbe::WorkArea* l = look.area();
    return l && numberHeldIn(*l, number, author, skip);
}

long firstFreeAddressNumber(const std::string& alias, long from, long to, bool author)
{
    dbe::WorkArea* wa = dbe::areaByAlias(alias);
    if (!wa)
        return 0;
    // One work area for the whole search: opening the table per number made a group whose last number
    // lagged behind a run of held numbers take seconds per thousand numbers.
    LookupArea look(wa->path());
    dbe::WorkArea* l = look.area();
    if (!l)
        return 0;
    for (long n = std::max(from, 1L); n <= to; ++n)
        if (!numberHeldIn(*l, xb::padL(std::to_string(n), kNumberWidth), author, 0))
            return n;
    return 0;
}

bool AdrGetKunr(const Value& aliasArg, const Value& browseArg)
{
    OXA_PROC("ADRGETKUNR");
    auto browse = XbpZemBrowse::of(browseArg);
    std::string alias = textOf(aliasArg);
    if (!aliasArg.isString() || alias.empty())
        alias = browse ? browse->alias() : listwin::aliasOr(Value());
    dbe::WorkArea* wa = dbe::areaByAlias(alias);
    if (!wa || wa->eof())
        return false;
    // The last record of the order carries the highest number only while the list shows it ascending.
    if (browse)
        browse->TbSetDecend(Value(), Value(false), Value(false));

    // Two workstations drawing at once would both read the same highest number: one draws at a time,
    // and the number is written before the drawing lock is given back.
    CustomerNumberDraw drawing;
    RecordHold address(alias);
    if (!drawing.lock() || !address.lock())
        return false;
    CustomerNumbers numbers(wa->path());
    const double highest = numbers.highest();
    if (highest < 0)
        return false;
    // A number typed by hand, or a non-numeric highest key that sent the count back to the floor, may
    // already be taken: such numbers are passed over.
    const long next = numbers.firstFree(std::max(long(highest) + 1, long(kCustomerNumberFloor)),
                                        kLastFiveDigitNumber, wa->recNo());
    if (!next) {
        Mess(Value(kCustomerNumbersExhausted));
        return false;
    }
    const int pos = wa->fieldPos("KUNR");
    if (!pos || !wa->fieldPut(pos, Value(customerNumberText(next))))
        return false;
    const bool written = NeCommit(Value(alias));
    if (browse)
        browse->refreshAll();
    return written;
}

std::string AdrHelpSl(const Value& seek) { return "J" + seek.toStr(); }
std::string AdrHelpSV(const Value& seek) { return "V" + seek.toStr(); }

bool Adrgetort(const Value& postcodeArg, const Value& aliasArg, const Value& townArg, const Value& browseNr)
{
    auto postcode = XbpGet::of(postcodeArg);
    auto town = XbpGet::of(townArg);
    if (!postcode || !town)
        return true;
    const std::string key = xb::upperUtf8(xb::padR(xb::trimBlanks(postcode->editBuffer()), kPostcodeKey));
    const std::string trimmedKey = xb::trimBlanks(key);
    const Value towns = MskAliasget(browseNr.isNil() ? Value(kAddressBrowse) : browseNr, Value(slot::Orte));
    dbe::WorkArea* table = towns.isString() ? dbe::areaByAlias(towns.asStr()) : nullptr;
    if (!table || trimmedKey.empty())
        return true;
    const std::string stored = xb::upperUtf8(textOf(listwin::fieldOf(listwin::aliasOr(aliasArg), "PLZ")));
    // A town typed by hand stays while the postcode is the stored one.
    if (!textOf(Value(town->editBuffer())).empty() && trimmedKey == stored)
        return true;
    if (!table->seek(Value(key)) || !table->found())
        return true;
    // The field keeps the town it was read with as its original, so that it counts as changed until saved.
    const Value readWith = town->m(GM::original);
    town->SetData(table->fieldGet(table->fieldPos("ORT")));
    town->ChgData(true, readWith);
    return true;
}

void AkMarkDelete()
{
    OXA_PROC("AKMARKDELETE");
    auto browse = XbpZemBrowse::find(Value(kAddressBrowse));
    if (!browse)
        return;
    Mess(Value(kMarkDeleteWarning));
    if (!Mess_Jn(Value(kMarkDeleteQuestion), false, Value(), true))
        return;
    dbe::WorkArea* wa = dbe::areaByAlias(browse->alias());
    if (!wa)
        return;
    // An address that cannot be deleted keeps its mark; it is passed over, or the run would try it forever.
    std::set<double> kept;
    for (;;) {
        const Value marks = browse->m(TB::MArkArrTb);
        double next = 0;
        if (marks.isArray())
            for (const Value& m : marks.asArray().items)
                if (m.isNumeric() && !kept.count(m.asNum())) {
                    next = m.asNum();
                    break;
                }
        if (next <= 0)
            break;
        wa->goTo(uint32_t(next));
        if (!browse->TbrecDelete(Value(false)))
            kept.insert(next);
    }
    if (!kept.empty())
        Mess(Value(kMarkDeleteSkipped), Value(std::to_string(kept.size())));
}

void registerAddressUtilities()
{
    xb::registerFunction("WAKunNewRecord", &newRecordFn);
    xb::registerFunction("AdrGetKunr", &adrGetKunrFn);
    xb::registerFunction("AdrHelpSl", &helpSlFn);
    xb::registerFunction("AdrHelpSV", &helpSvFn);
    xb::registerFunction("Adrgetort", &getOrtFn);
    xb::registerFunction("AkMarkDelete", &markDeleteFn);
}

}  // namespace w32::addresses
