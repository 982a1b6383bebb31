/*
 * Turns address numbers into references, references back into numbers, and the references in a
 * list's current row into fixed-width display texts. An alias, or a browse number with a slot, is
 * first resolved to an open work area; the key is then sought there and a field read from the
 * record found. The helpers in w32::refs do this shared work, and the lookups on top differ in the
 * order sought, the field read and the answer for a miss. Position is kept in the work areas, so a
 * seek moves the record pointer for other users of that area too. Only WuWriteNAme stores
 * anything.
 */
#include "W32/addresses/references.h"

#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/shell/fieldwrites.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/text.h"

namespace w32::refs {

namespace dbe = xb::dbe;

dbe::WorkArea* areaOf(const Value& alias)
{
    if (!alias.isString())
        return nullptr;
    const std::string_view name = xb::alltrim(alias.asStr());
    return name.empty() ? nullptr : dbe::areaByAlias(name);
}

dbe::WorkArea* slotArea(const Value& browseNr, int slot)
{
    return browseNr.isNumeric() ? areaOf(zem::MskAliasget(browseNr, Value(slot))) : nullptr;
}

std::string fieldText(dbe::WorkArea& wa, std::string_view name)
{
    const int pos = wa.fieldPos(name);
    // Field positions count from 1, so 0 means there is no such field. The value keeps its stored
    // padding, which callers trim where they compare.
    return pos > 0 ? wa.fieldGet(pos).toStr() : std::string();
}

std::string fit(std::string_view s, size_t n) { return xb::padR(s, n); }

bool seekHere(dbe::WorkArea& wa, const std::string& key) { return wa.seek(Value(key)) && wa.found(); }

bool seekUnder(dbe::WorkArea& wa, std::string_view tag, const std::string& key)
{
    dbe::OrderLayer* orders = dbe::OrderLayer::of(wa);
    const int wanted = orders ? orders->orderByName(tag) : 0;
    if (wanted <= 0)
        return false;
    const int previous = orders->focus();
    if (wanted != previous)
        orders->setFocus(wa, wanted);
    const bool found = seekHere(wa, key);
    if (wanted != previous) {
        // Setting the order back would move the pointer onto the record it stands on: the same one.
        const uint32_t at = wa.recNo();
        // Record number and end-of-file state are both noted, because changing the order can
        // disturb either. After a miss the area is sent to lastRec() + 1, the position past the
        // last record (121 in a table of 120), and after a hit back to the record found.
        const bool eof = wa.eof();
        orders->setFocus(wa, previous);
        if (eof && !wa.eof())
            wa.goTo(wa.lastRec() + 1);
        else if (!eof && wa.recNo() != at)
            wa.goTo(at);
    }
    return found;
}

bool standsOn(dbe::WorkArea& wa, std::string_view ref)
{
    // Blank references are refused first, or one would match a record whose DATAREFNR is empty.
    // Only trailing blanks are ignored: "A1" equals a stored "A1   ", while " A1" does not.
    return !wa.eof() && !xb::alltrim(ref).empty() && xb::rtrim(fieldText(wa, "DATAREFNR")) == xb::rtrim(ref);
}

}  // namespace w32::refs

namespace w32::addresses {

namespace dbe = xb::dbe;
using namespace w32::refs;
using xb::Args;
using xb::arg;

namespace {

bool blank(const Value& v) { return xb::alltrim(v.toStr()).empty(); }

// The first letter of a text argument, as the non-exact "=" of stored texts compares it with a letter
// (case counts); the fallback when the argument is NIL.
char letterOf(const Value& v, char fallback)
{
    if (v.isNil())
        return fallback;
    // A given but empty text does not take the fallback. It yields '\0', which matches no case, so
    // WuGetKunrNr answers "" for kind "" but the KUNR for NIL.
    const std::string s = v.toStr();
    return s.empty() ? '\0' : s[0];
}

// Seeks number (prefix + number) under tag in the address area of alias: the found DATAREFNR or "".
std::string numberToRef(const Value& number, const Value& alias, std::string_view tag, const char* prefix)
{
    if (blank(number))
        return {};
    dbe::WorkArea* adr = areaOf(alias);
    // The key takes the number as passed, blanks included; trimming serves only the test for
    // emptiness. Number "4711" with prefix "J" is sought as "J4711", and with the empty prefix of
    // WuGetKunrRefNr as "4711".
    if (!adr || !seekUnder(*adr, tag, prefix + number.toStr()))
        return {};
    return fieldText(*adr, "DATAREFNR");
}

// Seeks ref in the current order of the address area; nullptr when it is not there.
dbe::WorkArea* addressOf(dbe::WorkArea* adr, const std::string& ref)
{
    if (!adr || xb::alltrim(ref).empty() || !seekHere(*adr, ref))
        return nullptr;
    return adr;
}

}  // namespace

Value WuGetKunrRefNr(const Value& number, const Value& alias)
{
    return Value(numberToRef(number, alias, "ADRKUNR", ""));
}

Value WuGetLiefRefNr(const Value& number, const Value& alias)
{
    return Value(fit(numberToRef(number, alias, "ADRFLAGL", "J"), kRefWidth));
}

Value WuGetVnrRefNr(const Value& number, const Value& alias)
{
    return Value(numberToRef(number, alias, "ADRFLAGV", "J"));
}

Value WuGetAnrRefNr(const Value& number, const Value& alias)
{
    return Value(numberToRef(number, alias, "ADRFLAGA", "J"));
}

Value WuGetKunrNr(const Value& ref, const Value& alias, const Value& kind)
{
    dbe::WorkArea* adr = addressOf(areaOf(alias), ref.toStr());
    if (!adr)
        return Value("");
    // The seek is already done here, so an unknown kind also leaves the address pointer on the
    // found record, even though it returns "".
    switch (letterOf(kind, 'K')) {
    case 'K': return Value(fieldText(*adr, "KUNR"));
    case 'V': return Value(fieldText(*adr, "VERNR"));
    case 'U': return Value(fieldText(*adr, "ANR"));
    default: return Value("");
    }
}

Value WuGetLiefNr(const Value& ref, const Value& alias)
{
    dbe::WorkArea* adr = addressOf(areaOf(alias), ref.toStr());
    return Value(fit(adr ? fieldText(*adr, "LNR") : std::string(), kLnrWidth));
}

Value WuGetLnr(const Value& rowAlias, const Value& browseNr)
{
    dbe::WorkArea* row = areaOf(rowAlias);
    dbe::WorkArea* adr = row ? addressOf(slotArea(browseNr, zem::slot::Adressen), fieldText(*row, "DATAREFNRL"))
                             : nullptr;
    return Value(fit(adr ? fieldText(*adr, "LNR") : std::string(), kLnrWidth));
}

int liefnameSlot(int browseNr)
{
    struct Row {
        std::initializer_list<int> browses;
        int slot;
    };
    // The rows whose slot holds no table of this system's screens are kept for the lists that add one.
    static const Row rows[] = {
        {{533, 537}, 12},
        {{2549, 2550, 2552, 2553, 2554}, 42},
        {{539}, 41},
        {{540, 545}, zem::slot::WBestell},
        {{550, 2621}, zem::slot::WEin},
        {{2590}, 53},
        {{2592}, zem::slot::WArtlief},
        {{2596}, zem::slot::WBestell},
        {{2601, 2603}, 56},
        {{2602}, 57},
        {{2609}, zem::slot::Abo},
    };
    // The first row listing the number wins: 2603 stands in {2601, 2603} and gives 56, while 2600
    // stands in no row and falls through to PKosten.
    for (const Row& r : rows)
        for (int b : r.browses)
            if (b == browseNr)
                return r.slot;
    return zem::slot::PKosten;
}

namespace {

// The 50-character text of the address the reference field of the row of slot names: notFound when the
// row or the address area is missing or the address is not there, ifEmpty for an empty reference.
template <typename Text>
Value rowAddressText(const Value& browseNr, int slot, std::string_view field, const char* ifEmpty, Text text)
{
    dbe::WorkArea* row = slotArea(browseNr, slot);
    dbe::WorkArea* adr = slotArea(browseNr, zem::slot::Adressen);
    if (!row || !adr)
        return Value(fit(kNotFound, kNameWidth));
    // The reference is read before the address area moves. A blank one returns without a seek, so
    // the pointer stays, and ifEmpty lets a caller tell an unset reference from one that finds
    // nothing.
    const std::string ref = fieldText(*row, field);
    if (xb::alltrim(ref).empty())
        return Value(fit(ifEmpty, kNameWidth));
    // The text callback runs only after a successful seek, as it reads the current record. The
    // pointer is not put back afterwards, so it stays where the seek left it.
    return Value(fit(seekHere(*adr, ref) ? text(*adr) : std::string(kNotFound), kNameWidth));
}

}  // namespace

Value WuLiefname(const Value& browseNr)
{
    // A non-numeric browse number becomes 0 and so picks PKosten, but slotArea refuses it
    // afterwards and the result is the not-found text.
    const int slot = liefnameSlot(browseNr.isNumeric() ? int(browseNr.asNum()) : 0);
    return rowAddressText(browseNr, slot, "DATAREFNRL", kNotFound,
                          [](dbe::WorkArea& a) { return fieldText(a, "NAME"); });
}

Value WuKunrname(const Value& browseNr)
{
    return rowAddressText(browseNr, refslot::CustomerRow, "DATAREFNRK", "",
                          [](dbe::WorkArea& a) { return fieldText(a, "KUNR") + " " + fieldText(a, "NAME"); });
}

Value WuGetAdrNAme(const Value& browseNr)
{
    return rowAddressText(browseNr, refslot::NamedRow, "DATAREFNRN", "", [](dbe::WorkArea& a) {
        return xb::trimBlanks(fieldText(a, "VORNAME")) + " " + fieldText(a, "NAME");
    });
}

Value WuVnrname(const Value& browseNr, const Value& ref)
{
    dbe::WorkArea* adr = slotArea(browseNr, zem::slot::Adressen);
    if (!adr || blank(ref))
        return Value(fit("", kNameWidth));
    // The name is copied while the found record is current; going back first would read another
    // record. The restore runs after a failed seek as well, since that can move the pointer too.
    const uint32_t before = adr->recNo();
    const std::string name = seekHere(*adr, ref.toStr()) ? fieldText(*adr, "NAME") : std::string(kNotFound);
    adr->goTo(before);
    return Value(fit(name, kNameWidth));
}

int kunNameSlot(char kind, bool posted)
{
    namespace s = zem::slot;
    struct Row {
        char kind;
        int slot;
    };
    // Slots without a table of this system's screens are kept for the lists that add one.
    static constexpr Row rows[] = {
        {'A', s::WAngebot}, {'P', s::WhRePos}, {'Z', s::ZvExpAuf}, {'O', s::Wopdeb}, {'R', s::Wrech},
        {'B', s::WAuftrag}, {'G', s::Wgut},    {'H', s::WhRech},   {'F', s::WBelegF}, {'N', 5022},
        {'V', 62},          {'1', 38},         {'2', 39},          {'3', s::Wzlgein}, {'4', 48},
        {'5', 5024},        {'6', s::WartPrku}, {'7', s::WAboRech},
    };
    // 'L' is the one letter that looks at posted, so it is decided before the table. The table is
    // case-sensitive: 'P' gives WhRePos, 'p' gives 0.
    if (kind == 'L')
        return posted ? s::WLSH : s::WLSCH;
    for (const Row& r : rows)
        if (r.kind == kind)
            return r.slot;
    return 0;
}

namespace {

// The field a WuKunName selector shows, nullptr for the name (any other selector).
const char* selectorField(char selector)
{
    switch (selector) {
    case 'P': return "PLZ";
    case 'O': return "ORT";
    case 'Z': return "ZUSATZ";
    case 'S': return "STRASSE";
    case 'L': return "LCODE";
    case '1': return "LS";
    default: return nullptr;
    }
}

// A stored "N" turns into one blank, which WuKunName trims to nothing and so treats like a
// customer without text; other values pass unchanged.
std::string directDebit(dbe::WorkArea& adr)
{
    const std::string ls = fieldText(adr, "LS");
    return ls == "N" ? std::string(" ") : ls;
}

}  // namespace

Value WuKunName(const Value& browseNr, const Value& kindArg, const Value& numberArg, const Value& selectorArg,
                const Value& postedArg)
{
    const char kind = letterOf(kindArg, 'P');
    const bool number = numberArg.isLogical() && numberArg.asBool();
    const char selector = letterOf(selectorArg, ' ');
    const bool posted = postedArg.isLogical() && postedArg.asBool();
    dbe::WorkArea* adr = slotArea(browseNr, zem::slot::Adressen);
    dbe::WorkArea* extra = slotArea(browseNr, zem::slot::AzAdr);
    const int docSlot = kunNameSlot(kind, posted);
    dbe::WorkArea* doc = docSlot ? slotArea(browseNr, docSlot) : dbe::current();

    if (!doc)
        return Value(fit(kNotFound, kNameWidth));
    if (doc->eof())
        return Value(fit("", kNameWidth));
    // Starting from the not-found text keeps a missing customer apart from one whose fields are
    // blank: the fallback below needs a blank result, so a missing customer does not reach it.
    std::string result = kNotFound;
    const std::string ref = fieldText(*doc, "DATAREFNRK");
    if (adr && !xb::alltrim(ref).empty() && (standsOn(*adr, ref) || seekHere(*adr, ref))) {
        if (number) {
            result = fieldText(*adr, "KUNR");
        } else {
            result = fieldText(*adr, "NAME");
            if (xb::alltrim(result).empty())
                result = fieldText(*adr, "ZUSATZ");
        }
        // A selector overrides what number or name chose: with number set and selector "O" the
        // text is ORT.
        if (const char* f = selectorField(selector))
            result = selector == '1' ? directDebit(*adr) : fieldText(*adr, f);
    }
    // A one-time customer: the address carries no text, the document an extra invoice address.
    if (xb::alltrim(result).empty() && extra && !number && doc->fieldPos("DATAREFNR2") > 0 &&
        seekUnder(*extra, "AZADRREF", fieldText(*doc, "DATAREFNR2"))) {
        const char* f = selectorField(selector);
        // LS is taken from the customer's own record even here, not from the extra address, so a
        // stored "N" stays blank through the fallback.
        if (selector == '1')
            result = adr ? directDebit(*adr) : std::string();
        else
            result = fieldText(*extra, f ? f : "NAME");
    }
    return Value(fit(xb::alltrim(result), kNameWidth));
}

Value WuWriteNAme(const Value& alias, const Value& addressAlias)
{
    dbe::WorkArea* row = areaOf(alias);
    dbe::WorkArea* adr = areaOf(addressAlias);
    // The lock is asked for last, so this early return does not leave one behind.
    if (!row || !adr || !zem::NeRLock(alias))
        return Value();
    // With the address area at end of file an empty text is stored, which clears the reference.
    // The commit depends on the write succeeding, while the unlock below runs in both cases.
    if (zem::writeFields(*row, {{"DATAREFNRN", Value(adr->eof() ? std::string() : fieldText(*adr, "DATAREFNR")), true}},
                         "Name nicht zugeordnet"))
        zem::NeCommitOrLog(alias, "Verweis nicht gespeichert");
    zem::NeUnlock(alias);
    return Value();
}

// The lambdas hand arguments over by position, so a changed parameter list above has to be matched
// here.
void registerAddressReferences()
{
    xb::registerFunction("WuGetKunrRefNr", [](Args a) { return WuGetKunrRefNr(arg(a, 0), arg(a, 1)); });
    xb::registerFunction("WuGetLiefRefNr", [](Args a) { return WuGetLiefRefNr(arg(a, 0), arg(a, 1)); });
    xb::registerFunction("WuGetVnrRefNr", [](Args a) { return WuGetVnrRefNr(arg(a, 0), arg(a, 1)); });
    xb::registerFunction("WuGetAnrRefNr", [](Args a) { return WuGetAnrRefNr(arg(a, 0), arg(a, 1)); });
    xb::registerFunction("WuGetKunrNr", [](Args a) { return WuGetKunrNr(arg(a, 0), arg(a, 1), arg(a, 2)); });
    xb::registerFunction("WuGetLiefNr", [](Args a) { return WuGetLiefNr(arg(a, 0), arg(a, 1)); });
    xb::registerFunction("WuGetLnr", [](Args a) { return WuGetLnr(arg(a, 0), arg(a, 1)); });
    xb::registerFunction("WuLiefname", [](Args a) { return WuLiefname(arg(a, 0)); });
    xb::registerFunction("WuKunrname", [](Args a) { return WuKunrname(arg(a, 0)); });
    xb::registerFunction("WuGetAdrNAme", [](Args a) { return WuGetAdrNAme(arg(a, 0)); });
    xb::registerFunction("WuVnrname", [](Args a) { return WuVnrname(arg(a, 0), arg(a, 1)); });
    xb::registerFunction("WuKunName", [](Args a) {
        return WuKunName(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4));
    });
    xb::registerFunction("WuWriteNAme", [](Args a) { return WuWriteNAme(arg(a, 0), arg(a, 1)); });
}

}  // namespace w32::addresses
