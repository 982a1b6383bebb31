/*
 * Looks up condition, language and country codes and turns them into sorted pick lists, country
 * names or address lines. The two lists share one loader that walks a table and lets a callback
 * build the entries of each row. Whether an address is domestic depends on the client's parameter
 * record, taken from the caller, the context or the table, in that order. The last function
 * registers the lookups for calls by name.
 */
#include "WFUNX/shell/codetables.h"

#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/shelltable.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/guarded.h"
#include "platform/macro/registry.h"
#include "platform/tools/files.h"
#include "platform/tools/format.h"
#include "platform/value/codepage.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"

#include <algorithm>

namespace zem {

using xb::Value;
namespace dbe = xb::dbe;

namespace {

constexpr const char* kSeparator = " - ";

// Reads from the selected work area, so it belongs inside a row callback of loadList.
std::string fieldText(const char* name) { return dbe::FieldGet(name).toStr(); }

// Reads the table of a code list row by row; rows gives the entries of the selected record. The
// entries are sorted as the run time's "<" orders texts.
Value loadList(const char* table, const char* alias, const std::function<void(std::vector<Value>&)>& rows)
{
    std::vector<Value> items;
    if (!xb::fileExists(GenFname(table, Value("D"))))
        return Value::array();
    ShellTable t(table, alias, "D");
    // A table another station holds exclusively gives an empty list, never rows of another work area.
    if (!t.ok() || !t.forEach([&] { rows(items); }))
        return Value::array();
    // Stable, so entries that collate as equal keep the order in which the table gave them.
    std::stable_sort(items.begin(), items.end(),
                     [](const Value& a, const Value& b) { return xb::collateUtf8(a.asStr(), b.asStr()) < 0; });
    return Value::array(std::move(items));
}

}  // namespace

Value GetVerCodes(const std::string& kind)
{
    // Only the field is put in capitals, so kind must arrive in capitals; an empty kind takes
    // every row.
    return loadList("AkondVor", "A_KONDVOR", [&](std::vector<Value>& items) {
        // Plain equality: a longer kind field counts when it begins with the code.
        if (xb::upperUtf8(fieldText("KENNUNG")).starts_with(kind))
            items.emplace_back(fieldText("KONDITION") + kSeparator + fieldText("BEZEICH"));
    });
}

Value GetLCodes(bool languages)
{
    return loadList("ALCodes", "A_LCODES", [&](std::vector<Value>& items) {
        // The blank test works on a trimmed copy, while the entry keeps the stored padding. A
        // language named in several rows appears once for each.
        if (!languages)
            items.emplace_back(fieldText("LCODE") + kSeparator + fieldText("LAND"));
        else if (std::string language = fieldText("SPRACHE"); !xb::alltrim(language).empty())
            items.emplace_back(language + kSeparator + fieldText("LAND"));
    });
}

namespace {

// The form in which codes are compared: "ch " becomes "CH".
std::string codeOf(const std::string& code) { return xb::upperUtf8(xb::trimBlanks(code)); }

}  // namespace

std::string LandSearch(const std::string& code)
{
    if (xb::alltrim(code).empty())
        return "";
    ShellTable t("ALCodes", "A_LCODES", "D");
    // A seek finds a longer code that begins with this one ("C" finds "CH"): only the code itself counts.
    if (!t.seek(Value(code)) || codeOf(t.get("LCODE").toStr()) != codeOf(code))
        return "";
    return t.get("LAND").toStr();
}

const CountryNames::Country& CountryNames::of(const std::string& code)
{
    // The key is the code as given, so "CH" and "ch" are two entries. Unknown codes are kept too,
    // with an empty name. A returned reference survives later insertions, since map nodes don't
    // move.
    auto it = countries_.find(code);
    if (it == countries_.end())
        it = countries_.emplace(code, Country{LandSearch(code), isDomestic(code)}).first;
    return it->second;
}

Value clientParameter(const char* field, dbe::WorkArea* params)
{
    if (!params)
        params = dbe::areaByAlias(xb::trimBlanks(ZemDef().getStr(ZD::ValAlias)));
    if (!params) {
        // A thread (or a tool) without the context's parameter record reads the client's table itself.
        if (!xb::fileExists(GenFname("MValues", Value("M"))))
            return Value();
        ShellTable t("MValues", "A_MVALUES", "M");
        return t.go(1) ? t.get(field) : Value();
    }
    // Past the last record there is no field to read, so the position stays 0 and the result is
    // NIL.
    const int pos = !params->eof() ? params->fieldPos(field) : 0;
    return pos ? params->fieldGet(pos) : Value();
}

std::string homeCountryCode(dbe::WorkArea* params)
{
    const Value code = clientParameter("STDLCODE", params);
    return code.isString() ? codeOf(code.asStr()) : std::string();
}

bool isDomestic(const std::string& code, dbe::WorkArea* params)
{
    // An empty code is settled first, without reading the parameter record.
    const std::string c = codeOf(code);
    return c.empty() || c == homeCountryCode(params);
}

std::string addressCountryLine(const std::string& code, dbe::WorkArea* params)
{
    // LandSearch seeks the code as given, so it gets the normalised form here.
    return isDomestic(code, params) ? std::string() : LandSearch(codeOf(code));
}

std::string GetSprache(const std::string& refNr, const std::string& kind, const Value& alias,
                       const std::string& language)
{
    if (!alias.isString() || xb::alltrim(alias.asStr()).empty() || xb::alltrim(language).empty())
        return "";
    // The cut counts characters, not bytes, so a multi-byte letter stays whole: "de" gives "DE ".
    // refNr goes in unpadded.
    std::string key = refNr + xb::padR(xb::upperUtf8(language.substr(0, xb::utf8Offset(language, 3))), 3);
    std::string result;
    const int previous = dbe::Select();
    xb::runGuarded([&] {
        if (dbe::DbSelectArea(alias.asStr()) <= 0)
            return false;
        // The seek comes first, so the table's record pointer moves even for a kind that yields no
        // text.
        if (dbe::DbSeek(Value(key)) && kind.starts_with("T"))
            result = xb::trimBlanks(dbe::FieldGet("TEXT").toStr());
        return true;
    });
    // Guarded separately, so an error in the lookup above can't skip the return to the caller's
    // work area.
    xb::runGuarded([&] { return dbe::DbSelectArea(previous) >= 0; });
    return result;
}

void registerCodeTableFunctions()
{
    xb::registerFunction("GetVerCodes", [](xb::Args a) { return GetVerCodes(xb::arg(a, 0).toStr()); });
    xb::registerFunction("GetLCodes", [](xb::Args a) { return GetLCodes(xb::arg(a, 0).toBool()); });
    xb::registerFunction("LandSearch", [](xb::Args a) { return Value(LandSearch(xb::arg(a, 0).toStr())); });
    // Registered under a different name than the C++ function; without params, the home country
    // comes from the context or the table.
    xb::registerFunction("LandZeile", [](xb::Args a) { return Value(addressCountryLine(xb::arg(a, 0).toStr())); });
    xb::registerFunction("GetSprache", [](xb::Args a) {
        return Value(GetSprache(xb::arg(a, 0).toStr(), xb::arg(a, 1).toStr(), xb::arg(a, 2), xb::arg(a, 3).toStr()));
    });
}

}  // namespace zem
