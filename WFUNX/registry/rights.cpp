/*
 * Works out which letters a user holds on a menu entry and whether the entry is shown, from
 * character fields read as bit masks. rightsByte combines the fields into one byte, rightsLetters
 * spells it out and entryVisible tests its lowest bit. Bytes passed to fileKeyRights stay in a
 * cache guarded by a mutex; GetKeyRights looks there first and otherwise has menuEntryRights read
 * the table, whose answer is not filed.
 */
#include "WFUNX/registry/rights.h"

#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/macro/registry.h"
#include "platform/tools/files.h"
#include "platform/tools/format.h"
#include "platform/value/codepage.h"
#include "platform/value/collation.h"

#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

namespace zem {

using namespace xb;

namespace {

// The code-page byte of the n-th character (1-based) of a field value; nothing beyond its end.
std::optional<unsigned char> byteAt(const std::string& utf8, size_t n)
{
    // Positions count code-page bytes: in "äB" the 2nd is "B", whereas in UTF-8 the "ä" takes two
    // bytes and would shift all later positions.
    std::string bytes = fromUtf8(utf8, CodePage::CP850);
    if (n < 1 || n > bytes.size())
        return std::nullopt;
    return static_cast<unsigned char>(bytes[n - 1]);
}

// A pair without a byte is a filed entry on which the user has no rights, which differs from a
// number never filed: the table is not asked for it.
struct Cache {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::optional<unsigned char>>> pairs;
} g_cache;

}  // namespace

std::optional<unsigned char> rightsByte(const std::string& user1, const std::string& keys, const std::string& userNr)
{
    // Digits only, as strtoul would read "12x" as 12. A "0" passes here and is refused by byteAt.
    std::string nr(alltrim(userNr));
    if (nr.empty() || nr.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    auto user = byteAt(user1, size_t(std::strtoul(nr.c_str(), nullptr, 10)));
    if (!user)
        return std::nullopt;
    auto key = byteAt(keys, 1);
    // A bit ends up clear only if it is set in the key and clear in the user's character: user 34
    // with key 63 gives 34 | 128 | 192 = 226, visible with the letters "LMN". No key character
    // gives 255, which denies everything.
    unsigned char notKey = static_cast<unsigned char>(~(key ? *key : 0));
    return static_cast<unsigned char>(*user | rightsbit::kAlways | notKey);
}

bool entryVisible(const std::string& optMenu, std::optional<unsigned char> rights, const std::string& userGroups,
                  const std::string& entryGroups)
{
    if (upperUtf8(std::string(alltrim(optMenu))) == "TASK")
        return true;
    if (rights && !(*rights & rightsbit::kVisible))
        return true;
    std::string groups = fromUtf8(userGroups, CodePage::CP850);
    for (unsigned char g : groups) {
        if (g == ' ')
            continue;  // the padding of the user's field is no group
        // The group's byte value is the position: group "A" (65) reads the 65th character.
        auto c = byteAt(entryGroups, g);
        if (c && !(*c & rightsbit::kVisible))
            return true;
    }
    return false;
}

std::string rightsLetters(unsigned char r)
{
    if (!(r & rightsbit::kAll))
        return kAllRights;
    std::string out;
    if (!(r & rightsbit::kEdit))
        out += 'K';
    if (!(r & rightsbit::kDelete))
        out += 'L';
    if (!(r & rightsbit::kMask))
        out += 'M';
    if (!(r & rightsbit::kNew))
        out += 'N';
    if (!(r & rightsbit::kSearch))
        out += 'S';
    return out;
}

void fileKeyRights(const std::string& number, std::optional<unsigned char> rights)
{
    std::string nr(alltrim(number));
    std::lock_guard lock(g_cache.mutex);
    for (const auto& p : g_cache.pairs)
        if (p.first == nr)
            return;
    g_cache.pairs.emplace_back(nr, rights);
}

void resetKeyRights()
{
    std::lock_guard lock(g_cache.mutex);
    g_cache.pairs.clear();
}

std::string menuEntryRights(const std::string& numberArg)
{
    const std::string number(alltrim(numberArg));
    const std::string userNr = zem::ZemDef().getStr(ZD::UserNr);
    if (number.empty() || !fileExists(GenFname("Menu", Value("C"), Value("C"))))
        return {};
    // The caller's work area is selected again on each way out from here on.
    const int keep = dbe::Select();
    constexpr const char* kAlias = "MENURIGHTS";
    if (!NeUse(Value("Menu"), Value(kAlias), Value("C"), Value("C"))) {
        dbe::DbSelectArea(keep);
        return {};
    }
    dbe::OrdSetFocus(Value("menu"));
    const std::string groups = zem::ZemDef().getStr(ZD::UserGrps);
    std::string letters;
    // The entry and every menu above it (a hidden menu hides its subtree); the heads of three digits
    // are the menu bar's and have no rights of their own.
    for (std::string nr = number; nr.size() > 3; nr.resize(nr.size() - 2)) {
        // Padded to 20, as a short key could also match a longer number that begins with it. For
        // "0010203" the loop seeks "0010203", then "00102", and ends at "001".
        if (!dbe::DbSeek(Value(padR(nr, 20))))
            break;
        auto field = [](const char* name) { return dbe::FieldGet(name).toStr(); };
        const auto r = rightsByte(field("USER1"), field("KEYS"), userNr);
        if (!entryVisible(field("OPTMENU"), r, groups, field("USERGRPS"))) {
            // The first round may have set the letters already, so a hidden parent has to clear
            // them.
            letters.clear();
            break;
        }
        if (nr == number) {
            if (!r)
                break;
            letters = rightsLetters(*r);
        }
    }
    NeUse(Value(), Value(kAlias));
    dbe::DbSelectArea(keep);
    return letters;
}

std::string GetKeyRights(const std::string& number, bool lookup)
{
    std::string letters;
    bool cached = false;
    {
        std::lock_guard lock(g_cache.mutex);
        for (const auto& p : g_cache.pairs)
            if (p.first == number) {
                letters = p.second ? rightsLetters(*p.second) : std::string();
                cached = true;
                break;
            }
    }
    // An entry no menu built yet (or none shows): straight from table Menu.
    if (!cached)
        letters = menuEntryRights(number);
    // The mark is added to empty letters too, so a result without rights need not be an empty
    // string.
    if (lookup)
        letters += kLookupMark;
    return letters;
}

std::string GetAllKeyRights(bool lookup)
{
    return std::string(kAllRights) + (lookup ? std::string(1, kLookupMark) : std::string());
}

bool IsRight(const std::string& rights, const std::string& letter)
{
    // An empty letter would be found at position 0, hence the first test. Several letters must
    // stand together: "LM" is found in "KLMNS", "KM" is not.
    return !letter.empty() && rights.find(letter) != std::string::npos;
}

void registerRightsFunctions()
{
    // Any second argument but NIL counts as a lookup object, even a logical false.
    registerFunction("GetKeyRights", [](Args a) {
        return Value(GetKeyRights(arg(a, 0).toStr(), a.size() > 1 && !arg(a, 1).isNil()));
    });
    registerFunction("MenuEntryRights", [](Args a) { return Value(menuEntryRights(arg(a, 0).toStr())); });
    registerFunction("GetAllKeyRights", [](Args a) { return Value(GetAllKeyRights(!arg(a, 0).isNil())); });
    registerFunction("IsRight", [](Args a) { return Value(IsRight(arg(a, 0).toStr(), arg(a, 1).toStr())); });
}

}  // namespace zem
