/*
 * Turns an address record into an array whose positions are fixed by one field list. The selection
 * by document kind seeks a reference in the extra addresses or the addresses and passes the area
 * found to the same array builder. Failures end in an array of equal length, so callers can index
 * the result without testing it first.
 */
#include "W32/documents/addressarrays.h"

#include "W32/addresses/references.h"
#include "W32/documents/docfields.h"
#include "WFUNX/registry/aliasslots.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/value/text.h"

namespace w32::documents {

namespace dbe = xb::dbe;
using xb::arg;
using xb::Args;

namespace {

// The fields in element order.
constexpr const char* kFields[] = {"ANREDE", "VORNAME", "NAME",   "ZUSATZ",    "ZUSATZII", "STRASSE",
                                   "PLZ",    "ORT",     "LCODE", "ZUSATZIII", "ZUSATZIV", "TITEL"};

// The length follows the field list. The text sits at index 1, element 2 in Xbase counting, where
// a found record has its first name.
Value notFound()
{
    std::vector<Value> items(std::size(kFields), Value(""));
    items[1] = Value(refs::kNotFound);
    return Value::array(std::move(items));
}

// Accepts a null area and treats it like end of file, so callers can pass on a lookup result
// unchecked.
Value arrayOf(dbe::WorkArea* wa)
{
    if (!wa || wa->eof())
        return notFound();
    std::vector<Value> items;
    for (const char* f : kFields)
        items.emplace_back(refs::fieldText(*wa, f));
    return Value::array(std::move(items));
}

dbe::WorkArea* areaOrSelected(const Value& alias)
{
    return alias.isNil() ? dbe::current() : areaOf(alias);
}

// Seeks a reference under the tag; a blank reference names no record.
bool seekRef(dbe::WorkArea* wa, const char* tag, const std::string& ref)
{
    return wa && !xb::trimBlanks(ref).empty() && seekUnderTag(*wa, tag, Value(ref)) && !wa->eof();
}

}  // namespace

Value WuDivAdrArr(const Value& alias)
{
    OXA_PROC("WUDIVADRARR");
    return arrayOf(areaOrSelected(alias));
}

// Only kind "E" returns without trying a second address. For "L" with a blank DATAREFNR1, seekRef
// fails without seeking and DATAREFNRK decides.
Value WRechSKun(const Value& headerAlias, const Value& kindArg, const Value& browseNr)
{
    OXA_PROC("WRECHSKUN");
    dbe::WorkArea* header = areaOrSelected(headerAlias);
    dbe::WorkArea* addresses = slotArea(browseNr, zem::slot::Adressen);
    dbe::WorkArea* extra = slotArea(browseNr, zem::slot::AzAdr);
    if (!header || header->eof())
        return notFound();
    // Lower case is accepted, so "l" works as "L"; a value that is no string counts as "R", and an
    // unknown letter takes the invoice branch below.
    const std::string kind = kindArg.isString() ? xb::upperAscii(xb::trimBlanks(kindArg.asStr())) : "R";
    const auto ref = [header](const char* field) { return refs::fieldText(*header, field); };
    if (kind == "E")
        return seekRef(addresses, "ADRDREF", ref("DATAREFNRL")) ? arrayOf(addresses) : notFound();
    if (seekRef(extra, "AZADRREF", ref(kind == "L" ? "DATAREFNR1" : "DATAREFNR2")))
        return arrayOf(extra);
    if (seekRef(addresses, "ADRDREF", ref("DATAREFNRK")))
        return arrayOf(addresses);
    return notFound();
}

void registerAddressArrays()
{
    xb::registerFunction("WuDivAdrArr", [](Args a) { return WuDivAdrArr(arg(a, 0)); });
    xb::registerFunction("WRechSKun", [](Args a) { return WRechSKun(arg(a, 0), arg(a, 1), arg(a, 2)); });
}

}  // namespace w32::documents
