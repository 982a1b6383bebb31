/*
 * Tells when the current record of an open table was created or last changed, and opens a web map
 * for its address. Both paths find the work area by alias first, and an alias that is not open
 * ends in zero or an empty result. For the map, street, postcode and country are rewritten,
 * percent-encoded and joined into a query, which is put behind a search page from the
 * configuration file or the built-in default. No state is kept between calls.
 */
#include "W32/statistics/recordstate.h"

#include "WFUNX/shell/codetables.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/winapi.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/tools/files.h"
#include "platform/value/codepage.h"
#include "platform/value/text.h"
#include "platform/xbp/guithread.h"

#include <array>
#include <fstream>

namespace w32::statistics {

using xb::arg;
using xb::Args;
namespace dbe = xb::dbe;

namespace {

// Used when an installation's configuration names no map search (installations older than the file).
constexpr const char* kDefaultMapSearch = "https://maps.google.de/maps";
constexpr const char* kMapConfigFile = "KARTE";
constexpr const char* kMapConfigKey = "Adresse";
// Starts with "?" and ends with "q=", so it goes straight behind the page address and the encoded
// text straight behind it.
constexpr const char* kMapQueryKeys = "?&ie=iso&hl=de&q=";

dbe::WorkArea* areaOf(const Value& alias)
{
    return alias.isString() ? dbe::areaByAlias(xb::trimBlanks(alias.asStr())) : nullptr;
}

Value fieldOf(dbe::WorkArea& wa, const char* name)
{
    const int pos = wa.fieldPos(name);
    return pos > 0 ? wa.fieldGet(pos) : Value();
}

// "hh:mm:ss" as seconds since midnight; -1 for any other text (a blank stamp, "8:30", "25:00:00").
int strictSeconds(const std::string& t)
{
    if (t.size() != 8 || t[2] != ':' || t[5] != ':')
        return -1;
    std::array<int, 3> parts{};
    // The digit pairs start at 0, 3 and 6: "08:30:15" gives 8, 30 and 15, hence 30615 seconds.
    for (int i = 0; i < 3; ++i) {
        const char hi = t[i * 3], lo = t[i * 3 + 1];
        if (hi < '0' || hi > '9' || lo < '0' || lo > '9')
            return -1;
        parts[i] = (hi - '0') * 10 + (lo - '0');
    }
    if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59)
        return -1;
    return parts[0] * 3600 + parts[1] * 60 + parts[2];
}

// The replacement of one character (a UTF-8 sequence); nullptr keeps it.
const char* replacementOf(std::string_view c)
{
    static const std::pair<std::string_view, const char*> table[] = {
        {"ä", "ae"}, {"Ä", "AE"}, {"ö", "oe"}, {"Ö", "OE"}, {"ü", "ue"}, {"Ü", "UE"},
        {"ß", "ss"}, {"/", ""},   {"\\", ""},  {"&", ""},
    };
    for (const auto& [from, to] : table)
        if (c == from)
            return to;
    return nullptr;
}

// The character replacement alone, blanks kept where they are.
std::string replaceCharacters(std::string_view text)
{
    std::string out;
    // No replacement is longer in bytes than what it replaces ("ä" takes two, as "ae" does), so
    // the result fits the reserved space.
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size();) {
        size_t len = 1;
        xb::decodeUtf8(text, i, &len);
        const std::string_view c = text.substr(i, len);
        const char* to = replacementOf(c);
        out += to ? std::string_view(to) : c;
        i += len;
    }
    return out;
}

// A part of the query in code page 1252, percent-encoded; a blank as "+".
std::string queryPart(std::string_view utf8)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that bytes above 127 give valid indexes into kHex: "é" is 0xE9 in this code
    // page and becomes "%E9". A "+" in the text becomes "%2B".
    for (unsigned char b : xb::fromUtf8(utf8, xb::CodePage::CP1252)) {
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '_' ||
            b == '.' || b == '~') {
            out += char(b);
        } else if (b == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

}  // namespace

Value ZemRecordstate(const Value& kind, const Value& alias, const Value& timeFlag)
{
    // Case matters: a lower-case "n", like a kind that is no text, reads the change stamps.
    const bool created = kind.isString() && kind.asStr().starts_with('N');
    dbe::WorkArea* wa = areaOf(alias);
    if (timeFlag.toBool()) {
        const Value t = wa ? fieldOf(*wa, created ? "NEWZEIT" : "CHANGETIME") : Value();
        const int seconds = t.isString() ? strictSeconds(t.asStr()) : -1;
        // An unusable time and real midnight both come back as 0, so a caller cannot tell them
        // apart.
        return Value(double(seconds < 0 ? 0 : seconds));
    }
    const Value d = wa ? fieldOf(*wa, created ? "NEWDATUM" : "CHANGEDATE") : Value();
    return Value(d.toDate());
}

std::string ZemChangeUmlaute(const std::string& text)
{
    // The wait pointer is the windows' business: a criterion running in a task thread leaves them alone.
    const bool gui = xb::xbp::isGuiThread();
    if (gui)
        zem::ZemDef().ZemStartWait();
    // Trimmed again because a dropped character can expose a blank: "Hof &" becomes "Hof " and
    // then "Hof".
    std::string result = xb::trimBlanks(replaceCharacters(xb::alltrim(text)));
    if (gui)
        zem::ZemDef().ZemEndWait();
    return result;
}

std::string mapSearchAddress()
{
    std::ifstream in(xb::resolvePath(zem::GenFname(kMapConfigFile, Value("C"), Value("T"))));
    for (std::string line; std::getline(in, line);) {
        const std::string_view l = xb::trimSpace(line);
        if (l.empty() || l.front() == '#')
            continue;
        // Split at the first "=", so the address may contain further ones. The key matches in
        // either case, and an entry with an empty address is passed over in favour of a later one.
        const size_t eq = l.find('=');
        if (eq == std::string_view::npos || xb::upperAscii(xb::trimSpace(l.substr(0, eq))) != xb::upperAscii(kMapConfigKey))
            continue;
        const std::string_view address = xb::trimSpace(l.substr(eq + 1));
        if (!address.empty())
            return std::string(address);
    }
    return kDefaultMapSearch;
}

std::string mapQuery(const std::string& aliasName)
{
    dbe::WorkArea* wa = areaOf(Value(aliasName));
    if (!wa)
        return {};
    const std::string code = fieldOf(*wa, "LCODE").toStr();
    // A code stored as "D  " is Germany too.
    const std::string country = xb::trimBlanks(code).empty() || xb::trimBlanks(code) == "D" ? "Deutschland"
                                                                                          : zem::LandSearch(code);
    // The whole text "street+postcode+country" rewritten, as one text would be; each part is encoded on its
    // own so that a "+" of the address cannot pass for a separator.
    const std::string street = replaceCharacters(xb::trimBlanks(fieldOf(*wa, "STRASSE").toStr()));
    const std::string postcode = replaceCharacters(xb::trimBlanks(fieldOf(*wa, "PLZ").toStr()));
    const std::string land = replaceCharacters(xb::rtrim(country));
    // After the rewriting only the outer ends are trimmed, as in a single text: a street "Hof &"
    // keeps its blank and gives "Hof++" before the postcode. "Hauptstr. 5", "10115" and "D" give
    // "Hauptstr.+5+10115+Deutschland" behind the keys.
    return kMapQueryKeys + queryPart(xb::ltrim(street)) + "+" + queryPart(postcode) + "+" + queryPart(xb::rtrim(land));
}

void AdrShowMaps(const Value& alias)
{
    OXA_PROC("ADRSHOWMAPS");
    // Empty only when the alias is not open: a record with blank address fields still yields the
    // query keys, and the browser opens.
    const std::string query = mapQuery(alias.isString() ? alias.asStr() : std::string());
    if (query.empty())
        return;
    zem::ZemStartBrowser(mapSearchAddress() + query);
}

void registerRecordStateFunctions()
{
    xb::registerFunction("ZemRecordstate", [](Args a) { return ZemRecordstate(arg(a, 0), arg(a, 1), arg(a, 2)); });
    xb::registerFunction("ZemChangeUmlaute", [](Args a) {
        return Value(ZemChangeUmlaute(arg(a, 0).isString() ? arg(a, 0).asStr() : std::string()));
    });
    xb::registerFunction("AdrShowMaps", [](Args a) { return AdrShowMaps(arg(a, 0)), Value(); });
}

}  // namespace w32::statistics
