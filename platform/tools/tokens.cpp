/*
 * Splits texts into tokens and searches, replaces or filters their characters, both as C++
 * functions and as functions registered by name. The registered ones check their arguments, turn
 * NIL into defaults and hand the work to the C++ functions. A per-thread environment keeps the
 * tokens of one text between calls: TOKENINIT fills it, TOKENNEXT walks it, TOKENAT and TOKENEND
 * ask about it, and TOKENEXIT clears it. Texts are UTF-8 and are counted in characters, while
 * CHAROR and CHARNOT convert to code page 850 and work on its bytes.
 */
#include "platform/tools/tokens.h"

#include "platform/macro/registry.h"
#include "platform/tools/argerror.h"
#include "platform/tools/tools.h"
#include "platform/value/codepage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace xb {

// The length is given because the set contains a NUL, where a plain literal would end after five
// characters. It must be changed together with the text.
const std::string_view kDefaultTokenSeparators(" \t\r\n\f\0\x1a,.;:!?/\\<>()#&%+-*", 25);

namespace {

// Passed to argError by the functions here that check their arguments. They are told apart by the
// name that goes with it.
constexpr int kTokenArgError = 1250;

// The characters of a UTF-8 text, each as its bytes (a malformed byte is a character of its own).
std::vector<std::string_view> characters(std::string_view s)
{
    // The views point into s, so they may be used only as long as the text behind s lives.
    std::vector<std::string_view> out;
    out.reserve(s.size());
    for (size_t pos = 0; pos < s.size();) {
        // decodeUtf8 reports how many bytes the character took, and the loop moves on by that
        // amount.
        size_t len = 1;
        decodeUtf8(s, pos, &len);
        out.push_back(s.substr(pos, len));
        pos += len;
    }
    return out;
}

bool contains(const std::vector<std::string_view>& set, std::string_view c)
{
    return std::find(set.begin(), set.end(), c) != set.end();
}

// Non-negative whole number argument, or the default for NIL.
bool countArg(const Value& v, size_t def, size_t& out)
{
    if (v.isNil()) {
        out = def;
        return true;
    }
    if (!v.isNumeric())
        return false;
    // Fractions are cut and negative numbers become 0, so 2.7 counts as 2 and -3 as 0. The upper
    // limit keeps the conversion defined, since a double too large for size_t must not be cast.
    double d = std::floor(v.asNum());
    out = !(d > 0) ? 0 : d >= 1e15 ? size_t(1e15) : size_t(d);  // NaN counts as 0
    return true;
}

bool stringOrNil(const Value& v) { return v.isNil() || v.isString(); }

std::string separatorsArg(const Value& v)
{
    // An empty text selects the default set just as NIL does, so a script cannot ask for no
    // separators at all.
    return v.isString() && !v.asStr().empty() ? v.asStr() : std::string(kDefaultTokenSeparators);
}

// The token environment of TOKENINIT / TOKENNEXT / TOKENEND / TOKENAT, one per thread.
struct TokenEnvironment {
    // The tokens are copies of their text. TOKENNEXT therefore reads from here and does not look
    // at the string it is given.
    std::vector<TextToken> tokens;
    size_t next = 0;     // index of the token TOKENNEXT returns next
    size_t current = 0;  // 1-based index of the token returned last, 0 before the first
    // Set by TOKENINIT with a text. A rewind returns it, so the caller learns whether there is
    // anything to rewind.
    bool active = false;
};
thread_local TokenEnvironment t_tokens;

// CHARREPL(cSearch, [@]cString, cReplace, [lSingle])
Value fnCharrepl(Args a)
{
    if (!arg(a, 0).isString() || !arg(a, 1).isString() || !arg(a, 2).isString() ||
        !(arg(a, 3).isNil() || arg(a, 3).isLogical()))
        return argError("CHARREPL", kTokenArgError, a);
    // The result is a string of its own, finished before the second argument is overwritten. The
    // order matters because the search reads from that argument.
    std::string result = charRepl(arg(a, 0).asStr(), arg(a, 1).asStr(), arg(a, 2).asStr(), arg(a, 3).toBool());
    a[1] = result;
    return result;
}

Value fnCharonly(Args a)
{
    if (!arg(a, 0).isString() || !arg(a, 1).isString())
        return argError("CHARONLY", kTokenArgError, a);
    return charOnly(arg(a, 0).asStr(), arg(a, 1).asStr());
}

Value fnCharrem(Args a)
{
    if (!arg(a, 0).isString() || !arg(a, 1).isString())
        return argError("CHARREM", kTokenArgError, a);
    return charRem(arg(a, 0).asStr(), arg(a, 1).asStr());
}

// CHAROR and CHARNOT work on the bytes the text has in code page 850, as the stored data has them.
Value fnCharor(Args a)
{
    if (!arg(a, 0).isString() || !arg(a, 1).isString())
        return argError("CHAROR", kTokenArgError, a);
    std::string bytes = fromUtf8(arg(a, 0).asStr(), CodePage::CP850);
    std::string mask = fromUtf8(arg(a, 1).asStr(), CodePage::CP850);
    // An empty mask leaves the text unchanged, and the test also keeps the modulo below from
    // dividing by zero. A mask shorter than the text starts over.
    if (!mask.empty())
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = char(uint8_t(bytes[i]) | uint8_t(mask[i % mask.size()]));
    return toUtf8(bytes, CodePage::CP850);
}

Value fnCharnot(Args a)
{
    if (!arg(a, 0).isString())
        return argError("CHARNOT", kTokenArgError, a);
    std::string bytes = fromUtf8(arg(a, 0).asStr(), CodePage::CP850);
    // Inverting is its own reverse: 0xE1 becomes 0x1E, and the same step leads back.
    for (auto& c : bytes)
        c = char(~uint8_t(c));
    return toUtf8(bytes, CodePage::CP850);
}

// NUMTOKEN(cString, [cSeparators], [nSkipWidth])
Value fnNumtoken(Args a)
{
    size_t skip;
    if (!arg(a, 0).isString() || !stringOrNil(arg(a, 1)) || !countArg(arg(a, 2), 0, skip))
        return argError("NUMTOKEN", kTokenArgError, a);
    return double(splitTokens(arg(a, 0).asStr(), separatorsArg(arg(a, 1)), skip).size());
}

// TOKEN(cString, [cSeparators], [nToken], [nSkipWidth]): the n-th token, the last one by default.
Value fnToken(Args a)
{
    size_t n, skip;
    // The number 0 stands for the last token, so NIL, 0 and negative numbers all select it.
    if (!arg(a, 0).isString() || !stringOrNil(arg(a, 1)) || !countArg(arg(a, 2), 0, n) ||
        !countArg(arg(a, 3), 0, skip))
        return argError("TOKEN", kTokenArgError, a);
    auto tokens = splitTokens(arg(a, 0).asStr(), separatorsArg(arg(a, 1)), skip);
    // This test comes first because the next line indexes with size - 1 or n - 1, and both need a
    // token to be there.
    if (tokens.empty() || n > tokens.size())
        return "";
    return tokens[n == 0 ? tokens.size() - 1 : n - 1].text;
}

// TOKENINIT([@]cString, [cSeparators], [nSkipWidth]); without arguments it rewinds the environment.
Value fnTokeninit(Args a)
{
    auto& env = t_tokens;
    if (a.empty() || arg(a, 0).isNil()) {
        // Both counters go back together, while the tokens and their separators stay as the last
        // TOKENINIT left them.
        env.next = env.current = 0;
        return env.active;
    }
    size_t skip;
    // The arguments are checked before the environment is touched, so a bad call leaves the
    // earlier tokens and position in place.
    if (!arg(a, 0).isString() || !stringOrNil(arg(a, 1)) || !countArg(arg(a, 2), 0, skip))
        return argError("TOKENINIT", kTokenArgError, a);
    env.tokens = splitTokens(arg(a, 0).asStr(), separatorsArg(arg(a, 1)), skip);
    env.next = env.current = 0;
    env.active = true;
    return true;
}

// TOKENNEXT([@]cString, [nToken]): the next token of the environment, or the n-th one; "" past the end.
Value fnTokennext(Args a)
{
    auto& env = t_tokens;
    size_t n;
    if (!countArg(arg(a, 1), 0, n))
        return argError("TOKENNEXT", kTokenArgError, a);
    // A token number is 1-based and the index 0-based. NIL or 0 takes the next token in turn, so
    // asking for number 3 and then for no number gives tokens 3 and 4.
    size_t index = n > 0 ? n - 1 : env.next;
    if (index >= env.tokens.size()) {
        // Past the end the position moves to the end, so that TOKENEND turns true even after a
        // number that is too large. The current token stays, and TOKENAT still reports the last
        // one returned.
        env.next = env.tokens.size();
        return "";
    }
    // The token has index index, so index + 1 is both the index of the following token and the
    // 1-based number of this one.
    env.next = index + 1;
    env.current = index + 1;
    return env.tokens[index].text;
}

// Without TOKENINIT both sides are 0, which counts as the end.
Value fnTokenend(Args) { return t_tokens.next >= t_tokens.tokens.size(); }

Value fnTokenexit(Args)
{
    t_tokens = TokenEnvironment();
    return true;
}

// TOKENAT([lBehind], [nToken]): 1-based position of the current (or n-th) token, or with lBehind of the
// character after it; 0 when there is none.
Value fnTokenat(Args a)
{
    auto& env = t_tokens;
    size_t n;
    if (!(arg(a, 0).isNil() || arg(a, 0).isLogical()) || !countArg(arg(a, 1), 0, n))
        return argError("TOKENAT", kTokenArgError, a);
    // Number 0 means the token returned last. If none has been returned it stays 0, and the next
    // test answers 0.
    if (n == 0)
        n = env.current;
    if (n == 0 || n > env.tokens.size())
        return 0;
    const TextToken& t = env.tokens[n - 1];
    // The stored position is 0-based. In "Köln,,Bonn" with skip width 1, "Bonn" has position 6 and
    // length 4, which gives 7 for its start and 11 for the character behind it.
    return double(t.pos + 1 + (arg(a, 0).toBool() ? t.length : 0));
}

// Reads the arguments that ATNUM, BEFORATNUM and AFTERATNUM share. A counter of 0 means the last
// occurrence.
bool atNumArgs(Args a, size_t& n, size_t& ignore)
{
    return arg(a, 0).isString() && arg(a, 1).isString() && countArg(arg(a, 2), 0, n) &&
           countArg(arg(a, 3), 0, ignore);
}

// ATNUM(cSearch, cString, [nCounter], [nIgnore])
Value fnAtnum(Args a)
{
    size_t n, ignore;
    if (!atNumArgs(a, n, ignore))
        return argError("ATNUM", kTokenArgError, a);
    return double(atNum(arg(a, 0).asStr(), arg(a, 1).asStr(), n, ignore));
}

// BEFORATNUM / AFTERATNUM(cSearch, cString, [nCounter], [nIgnore]): the text before or after that
// occurrence, "" when there is none.
Value partAtNum(Args a, const char* name, bool before)
{
    size_t n, ignore;
    if (!atNumArgs(a, n, ignore))
        return argError(name, kTokenArgError, a);
    const std::string& s = arg(a, 1).asStr();
    size_t pos = atNum(arg(a, 0).asStr(), s, n, ignore);
    if (pos == 0)
        return "";
    // The position counts characters and substr wants bytes, so utf8Offset converts. For the first
    // "ü" in "äöüü" the position is 3: the text before has 2 characters, and the text after starts
    // 3 characters in.
    if (before)
        return s.substr(0, utf8Offset(s, pos - 1));
    return s.substr(utf8Offset(s, pos - 1 + utf8Length(arg(a, 0).asStr())));
}
Value fnBeforatnum(Args a) { return partAtNum(a, "BEFORATNUM", true); }
Value fnAfteratnum(Args a) { return partAtNum(a, "AFTERATNUM", false); }

// ISBIT(nValue | cHex, [nBit]): bit 1 (the default) is the lowest of the 32.
Value fnIsbit(Args a)
{
    size_t bit;
    const Value& v = arg(a, 0);
    // A missing bit number becomes 1, but a given 0 stays 0 and is answered with false below.
    if (!(v.isNumeric() || v.isString()) || !countArg(arg(a, 1), 1, bit))
        return argError("ISBIT", kTokenArgError, a);
    if (bit < 1 || bit > 32)
        return false;
    uint32_t bits = 0;
    if (v.isNumeric()) {
        double d = v.asNum();
        if (!std::isfinite(d))
            return false;
        // The remainder brings the number into the range of 32 bits plus sign, so it fits int64_t.
        // The cast to uint32_t then wraps negative numbers to two's complement, and -1 becomes
        // 0xFFFFFFFF.
        bits = uint32_t(int64_t(std::fmod(std::trunc(d), 4294967296.0)));
    } else {
        std::string_view h = v.asStr();
        if (!h.empty() && (h.back() == 'h' || h.back() == 'H'))
            h.remove_suffix(1);
        // Eight digits fill the 32 bits. Longer texts are refused, as the shift below would push
        // their first digits out.
        if (h.empty() || h.size() > 8)
            return false;
        for (char c : h) {
            int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            // A single character that is no hexadecimal digit makes the answer false for the whole
            // text, so "xyz" raises no error.
            if (digit < 0)
                return false;
            // Four bits per digit: "FF" goes from 15 to 15 * 16 + 15 = 255.
            bits = bits << 4 | uint32_t(digit);
        }
    }
    return (bits >> (bit - 1) & 1) != 0;
}

}  // namespace

// Walks the text once and cuts it at the separators. The width tells how many separators in a row
// count as one, with 0 for no limit. Positions and lengths in the result are 0-based characters.
std::vector<TextToken> splitTokens(std::string_view text, std::string_view separators, size_t skipWidth)
{
    auto seps = characters(separators);
    auto chars = characters(text);
    std::vector<TextToken> tokens;
    // i counts characters and byte counts bytes. They must move together, which is why both are
    // changed in advance alone.
    size_t i = 0, byte = 0;
    auto advance = [&] { byte += chars[i++].size(); };
    if (skipWidth == 0)
        while (i < chars.size() && contains(seps, chars[i]))
            advance();
    while (i < chars.size()) {
        TextToken t;
        t.pos = i;
        size_t startByte = byte;
        // With a limited width this loop may start on a separator. It then takes nothing, and the
        // token is empty.
        while (i < chars.size() && !contains(seps, chars[i]))
            advance();
        t.length = i - t.pos;
        t.text = std::string(text.substr(startByte, byte - startByte));
        tokens.push_back(std::move(t));
        // Skips the separators behind the token. In "a,,,b" with width 2 two commas go here, the
        // third starts an empty token and is skipped after it, and "b" follows. If the text ends
        // here the outer loop ends too, so a closing separator adds no token.
        for (size_t skipped = 0; i < chars.size() && contains(seps, chars[i]) &&
                                 (skipWidth == 0 || skipped < skipWidth); ++skipped)
            advance();
    }
    return tokens;
}

// Returns the 1-based character position of the n-th occurrence behind the first ignore
// characters, the last one for n = 0, or 0 if there is none. The position counts from the start of
// the text, including the ignored part.
size_t atNum(std::string_view what, std::string_view text, size_t n, size_t ignore)
{
    auto w = characters(what);
    auto chars = characters(text);
    // An empty search text would match everywhere and would not move the loop forward.
    if (w.empty() || ignore >= chars.size())
        return 0;
    size_t found = 0, last = 0;
    for (size_t i = ignore; i + w.size() <= chars.size();) {
        if (std::equal(w.begin(), w.end(), chars.begin() + ptrdiff_t(i))) {
            last = i + 1;
            // found is at least 1 here, so n = 0 does not stop the search and last ends up at the
            // final occurrence.
            if (++found == n)
                return last;
            // Goes on behind the match, so occurrences do not overlap: "aa" is found in "aaaa" at
            // 1 and 3.
            i += w.size();
        } else {
            ++i;
        }
    }
    // With a number given, getting here means that there were fewer occurrences than asked for.
    return n == 0 ? last : 0;
}

std::string charRepl(std::string_view search, std::string_view text, std::string_view replace, bool single)
{
    auto from = characters(search);
    auto to = characters(replace);
    // Without replacements there is no last character to repeat, and to.size() - 1 would wrap
    // around.
    if (from.empty() || to.empty())
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::string_view c : characters(text)) {
        // The search goes on with the character just put in. For "12" to "23" a 1 becomes 2 at k =
        // 0 and 3 at k = 1, unless single ends the loop after the first replacement.
        for (size_t k = 0; k < from.size(); ++k) {
            if (c == from[k]) {
                // A replacement list that is too short repeats its last character: with "abc" and
                // "X" the index stays 0 for all three.
                c = to[std::min(k, to.size() - 1)];
                if (single)
                    break;
            }
        }
        out += c;
    }
    return out;
}

namespace {

// With keep set, the characters in the list stay, otherwise those outside it. An empty list thus
// gives "" or the whole text.
std::string filterChars(std::string_view list, std::string_view text, bool keep)
{
    auto chosen = characters(list);
    std::string out;
    for (std::string_view c : characters(text))
        if (contains(chosen, c) == keep)
            out += c;
    return out;
}

}  // namespace

std::string charOnly(std::string_view list, std::string_view text) { return filterChars(list, text, true); }
std::string charRem(std::string_view list, std::string_view text) { return filterChars(list, text, false); }

// Makes the functions above callable by name. This has to run before such a call, because the
// lookup goes through the registry.
void registerTokenFunctions()
{
    registerFunction("CHARREPL", fnCharrepl);
    registerFunction("CHARONLY", fnCharonly);
    registerFunction("CHARREM", fnCharrem);
    registerFunction("CHAROR", fnCharor);
    registerFunction("CHARNOT", fnCharnot);
    registerFunction("NUMTOKEN", fnNumtoken);
    registerFunction("TOKEN", fnToken);
    registerFunction("TOKENINIT", fnTokeninit);
    registerFunction("TOKENNEXT", fnTokennext);
    registerFunction("TOKENEND", fnTokenend);
    registerFunction("TOKENEXIT", fnTokenexit);
    registerFunction("TOKENAT", fnTokenat);
    registerFunction("ATNUM", fnAtnum);
    registerFunction("BEFORATNUM", fnBeforatnum);
    registerFunction("AFTERATNUM", fnAfteratnum);
    registerFunction("ISBIT", fnIsbit);
}

}  // namespace xb
