/*
 * Judges a text by its tokens alone, before it is parsed, and compiles it only when nothing in it
 * is refused. The scan stops at the first offending token; restrictedTextProblem turns that
 * finding into a reason, and compileRestricted turns the reason into an error or hands the text to
 * compileExpression. Compiled blocks are cached per thread, so the cache needs no lock.
 */
#include "platform/macro/restricted.h"

#include "platform/macro/error.h"
#include "platform/macro/lexer.h"
#include "platform/value/text.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace xb {

namespace {

// Sorted. Each gives a value from its arguments (or the current record) and changes nothing.
constexpr std::array<std::string_view, 67> kAllowed = {
    "ABS",     "ADDMONTH", "ALLTRIM", "ASC",    "AT",      "BIN2I",    "BIN2L",    "BIN2W",  "BOM",
    "CDOW",    "CHR",      "CMONTH",  "CTOD",   "DATE",    "DAY",      "DELETED",  "DESCEND", "DOW",
    "DTOC",    "DTOS",     "EMPTY",   "EOM",    "FIELDGET", "I2BIN",   "IF",       "IIF",    "INT",
    "ISALPHA", "ISDIGIT",  "ISLOWER", "ISUPPER", "L2BIN",  "LEFT",     "LEN",      "LOWER",  "LTRIM",
    "MAX",     "MIN",      "MOD",     "MONTH",  "NTOCDOW", "NTOCMONTH", "PAD",     "PADC",   "PADL",
    "PADR",    "RAT",      "RECNO",   "REPLICATE", "RIGHT", "ROUND",    "RTRIM",    "SOUNDEX", "SPACE",
    "STOD",    "STR",      "STRTRAN", "STRZERO", "STUFF",  "SUBSTR",   "TRANSFORM", "TRIM",  "UPPER",
    "VAL",     "VALTYPE",  "WEEK",    "YEAR",
};

}  // namespace

bool isRestrictedFunction(std::string_view name)
{
    // The search needs the table in byte order, so a new name must go in at its sorted place and
    // the array size must grow with it. A size too large would leave empty entries at the end and
    // break the order.
    return std::binary_search(kAllowed.begin(), kAllowed.end(), upperAscii(name));
}

RestrictedFinding findUnrestricted(const std::vector<Token>& toks, bool (*mayCall)(std::string_view),
                                   bool refuseAlias)
{
    using K = RestrictedFinding;
    for (size_t i = 0; i < toks.size(); ++i) {
        const Token& t = toks[i];
        switch (t.kind) {
        // A macro's text is known only at evaluation, so the calls inside it could not be checked
        // here.
        case Tok::MacroVar:
        case Tok::Amp: return {K::Macro, {}};
        case Tok::Colon: return {K::Method, {}};
        case Tok::Arrow:
            if (refuseAlias)
                return {K::Alias, {}};
            break;
        case Tok::Assign:
        case Tok::PlusAssign:
        case Tok::MinusAssign:
        case Tok::MulAssign:
        case Tok::DivAssign:
        case Tok::ModAssign:
        case Tok::PowAssign:
        case Tok::Inc:
        case Tok::Dec: return {K::Assignment, {}};
        case Tok::Ident:
            // A name counts as a call only when "(" is the next token: DELETEFILE alone passes as
            // a field or variable, DELETEFILE(x) goes to mayCall.
            if (i + 1 < toks.size() && toks[i + 1].kind == Tok::LParen && !mayCall(t.text))
                return {K::Function, t.text};
            break;
        default: break;
        }
    }
    return {};
}

std::string restrictedTextProblem(std::string_view text)
{
    std::vector<Token> toks;
    LexError lexError;
    // Empty means no objection, so compileRestricted goes on to compileExpression, which reports
    // the error.
    if (!tokenize(text, toks, &lexError))
        return {};
    RestrictedFinding f = findUnrestricted(toks, isRestrictedFunction, false);
    switch (f.kind) {
    case RestrictedFinding::Macro: return "a macro is not allowed";
    case RestrictedFinding::Method: return "a method call is not allowed";
    case RestrictedFinding::Assignment: return "an assignment is not allowed";
    case RestrictedFinding::Function: return "function " + f.name + " is not allowed";
    default: return {};
    }
}

CompileResult compileRestricted(std::string_view text)
{
    // The key and FOR texts of a table's indexes are compiled at every open of the table (a posting
    // opens its tables anew each time): each text once per thread. A compiled block holds no state of
    // its own that another evaluation could see (its field positions are checked against the area).
    constexpr size_t kCacheSize = 256;
    thread_local std::unordered_map<std::string, Value> cache;
    std::string key(text);
    // A hit skips the check as well, since only texts that passed it and compiled are stored.
    if (auto it = cache.find(key); it != cache.end())
        return CompileResult{it->second, nullptr};
    std::string problem = restrictedTextProblem(text);
    if (problem.empty()) {
        CompileResult c = compileExpression(text);
        if (c.ok()) {
            // At 256 entries the whole cache is dropped before the new one goes in, which bounds
            // it without tracking use.
            if (cache.size() >= kCacheSize)
                cache.clear();
            cache.emplace(std::move(key), c.block);
        }
        return c;
    }
    CompileResult r;
    r.error = makeError(eg::UNSUPPORTED, 0, std::string(text), problem);
    return r;
}

}  // namespace xb
