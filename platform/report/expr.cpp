/*
 * Turns the text of a form's expression into a value, or into a German reason why not. A text is
 * first bounded, rewritten so that dotted names become plain identifiers, tokenized and checked
 * against what a form may do; only then is it compiled. eval makes the names in it parameters of
 * the compiled block, keeps the block by text, and fills the parameters through the caller's
 * lookup at each run. The helpers that find expressions inside a longer text and recognise
 * bare-name conditions work on characters alone and compile nothing.
 */
#include "platform/report/expr.h"

#include "platform/macro/error.h"
#include "platform/macro/lexer.h"
#include "platform/macro/macro.h"
#include "platform/macro/registry.h"
#include "platform/macro/restricted.h"
#include "platform/tools/tools.h"
#include "platform/value/block.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"

#include <algorithm>
#include <mutex>

namespace xb::report {
namespace {

bool identStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool identChar(char c) { return identStart(c) || (c >= '0' && c <= '9'); }

// Functions that read tables or the current record are no business of a form: it sees the job's names.
bool formMayCall(std::string_view name)
{
    // The comparisons below are with upper-case names, so a call written recno() is refused like
    // RECNO().
    std::string n = upperAscii(name);
    return isRestrictedFunction(n) && n != "FIELDGET" && n != "RECNO" && n != "DELETED";
}

// The text with every dotted name (Adresse.Name) replaced by a plain stand-in "_Dn"; the dotted names
// in the order of their stand-ins. Quoted texts stay as they are; ".AND." and the like stay operators.
std::string replaceDottedNames(const std::string& text, std::vector<std::string>& dotted)
{
    static const char* dotWords[] = {"AND", "OR", "NOT", "T", "F", "Y", "N"};
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char c = text[i];
        // A quoted text is copied whole, so a dot inside it never makes a name. Without a closing
        // quote the rest of the text is copied, and the tokenizer has to judge it.
        if (c == '"' || c == '\'') {
            size_t close = text.find(c, i + 1);
            size_t end = close == std::string::npos ? text.size() : close + 1;
            out.append(text, i, end - i);
            i = end;
            continue;
        }
        if (!identStart(c) || (i > 0 && (identChar(text[i - 1]) || text[i - 1] == '.'))) {
            out += c;
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && identChar(text[end]))
            ++end;
        bool isDotted = false;
        while (end + 1 < text.size() && text[end] == '.' && identStart(text[end + 1])) {
            size_t seg = end + 1;
            while (seg < text.size() && identChar(text[seg]))
                ++seg;
            std::string word = upperAscii(std::string_view(text).substr(end + 1, seg - end - 1));
            // A segment with a dot on both sides that spells an operator or a logical constant
            // ends the name: in "offen.AND.bezahlt" the name is just "offen". Without the second
            // dot, as in "Artikel.T", it is an ordinary segment.
            if (seg < text.size() && text[seg] == '.' &&
                std::find(std::begin(dotWords), std::end(dotWords), word) != std::end(dotWords))
                break;
            end = seg;
            isDotted = true;
        }
        if (isDotted) {
            dotted.push_back(upperUtf8(text.substr(i, end - i)));
            out += "_D" + std::to_string(dotted.size());
        } else {
            out.append(text, i, end - i);
        }
        i = end;
    }
    return out;
}

// The tokens of a text the compiler will see, or the reason it is refused.
std::string scan(const std::string& text, std::vector<Token>& toks, std::vector<std::string>& dotted,
                 std::string& rewritten)
{
    // The length is checked before any other work, so an oversized text is neither rewritten nor
    // tokenized. 4000 bytes still pass, 4001 do not.
    if (text.size() > kMaxExpressionText)
        return "Ausdruck ist zu lang (" + std::to_string(text.size()) + " Zeichen, höchstens " +
               std::to_string(kMaxExpressionText) + ")";
    if (std::string(alltrim(text)).empty())
        return "Ausdruck ist leer";
    rewritten = replaceDottedNames(text, dotted);
    LexError lexError;
    if (!tokenize(rewritten, toks, &lexError))
        return "Ausdruck ist fehlerhaft: " + lexError.message;
    // The check runs on the tokens of the rewritten text, the same text the callers compile
    // afterwards; an empty return means nothing was found.
    RestrictedFinding f = findUnrestricted(toks, formMayCall, true);
    switch (f.kind) {
    case RestrictedFinding::Macro: return "Makros sind in Druckvorlagen nicht erlaubt";
    case RestrictedFinding::Method: return "Methodenaufrufe sind in Druckvorlagen nicht erlaubt";
    case RestrictedFinding::Alias: return "Zugriffe auf Arbeitsbereiche sind in Druckvorlagen nicht erlaubt";
    case RestrictedFinding::Assignment: return "Zuweisungen sind in Druckvorlagen nicht erlaubt";
    case RestrictedFinding::Function: return "Funktion " + f.name + " ist in Druckvorlagen nicht erlaubt";
    default: return {};
    }
}

// A text as a message quotes it: a hostile form's 10 MB stay out of the event log.
std::string shown(const std::string& text)
{
    if (text.size() <= 120)
        return text;
    std::string s;
    s.reserve(124);
    s.append(text, 0, 120);
    s.append("…");
    return s;
}

// call_once lets jobs on several threads arrive together: the later ones wait until the
// registration is finished.
void registerFunctionsOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { registerToolsFunctions(); });
}

}  // namespace

// Takes the same path as eval up to the compiler and drops the block. It has no lookup, so whether
// the job knows the names shows only in eval.
std::string expressionProblem(const std::string& text)
{
    std::vector<Token> toks;
    std::vector<std::string> dotted;
    std::string rewritten;
    std::string problem = scan(text, toks, dotted, rewritten);
    if (!problem.empty())
        return problem;
    CompileResult c = compileExpression(rewritten);
    return c.ok() ? std::string() : "Ausdruck ist fehlerhaft: " + c.error->message();
}

// "{=" up to the matching "}", quotes respected; npos when unclosed.
size_t expressionEnd(const std::string& text, size_t open)
{
    char quote = 0;
    // Counts the braces opened inside the expression; the scan starts behind the "{=", so its own
    // brace is not among them. In "{=Len({1,2})}" the "}" at 10 brings the depth back to 0 and the
    // one at 12 is returned.
    int depth = 0;
    for (size_t i = open + 2; i < text.size(); ++i) {
        char c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (depth == 0)
                return i;
            --depth;
        }
    }
    return std::string::npos;
}

std::vector<std::string> textExpressions(const std::string& text)
{
    std::vector<std::string> out;
    for (size_t i = text.find("{="); i != std::string::npos; i = text.find("{=", i + 1)) {
        if (i > 0 && text[i - 1] == '{')
            continue;  // "{{=" is a brace written out
        size_t close = expressionEnd(text, i);
        // An unclosed expression ends the search; those found before it are still returned.
        if (close == std::string::npos)
            break;
        out.push_back(text.substr(i + 2, close - i - 2));
        i = close;
    }
    return out;
}

// Only one "!" is taken off, and a blank or operator inside makes the condition a full expression:
// "!Adresse.Name" is simple, "Betrag > 0" and "!!Offen" are not.
bool isSimpleCondition(const std::string& condition)
{
    std::string c(alltrim(condition));
    if (!c.empty() && c[0] == '!')
        c = std::string(alltrim(c.substr(1)));
    if (c.empty() || !identStart(c[0]))
        return false;
    for (char ch : c)
        if (!identChar(ch) && ch != '.')
            return false;
    return c.back() != '.';
}

// Either problem is set, or block is ready to run and names[i] says which job name fills its
// parameter i.
struct Expressions::Compiled {
    Value block;
    std::vector<std::string> names;  // the parameters' job names, upper case
    std::string problem;
};

std::optional<Value> Expressions::eval(const std::string& text, const Lookup& lookup, std::string& why)
{
    // The key is the text as written. A refusal is kept as well, so a bad text is not scanned
    // again for every row; a failed lookup or run is not kept, since the next values may succeed.
    auto& slot = cache_[text];
    if (!slot) {
        registerFunctionsOnce();
        slot = std::make_shared<Compiled>();
        std::vector<Token> toks;
        std::vector<std::string> dotted;
        std::string rewritten;
        slot->problem = scan(text, toks, dotted, rewritten);
        std::vector<std::string> params;
        if (slot->problem.empty()) {
            // Each distinct identifier becomes one parameter, except NIL and those followed by
            // "(", which are calls. "MAX(PREIS, PREIS) + ADRESSE.RABATT" gives the parameters
            // PREIS and _D1, with the job names PREIS and ADRESSE.RABATT. params and names must
            // grow together, as the arguments are matched by position.
            for (size_t i = 0; i < toks.size(); ++i) {
                const Token& t = toks[i];
                if (t.kind != Tok::Ident || t.text == "NIL" ||
                    (i + 1 < toks.size() && toks[i + 1].kind == Tok::LParen) ||
                    std::find(params.begin(), params.end(), t.text) != params.end())
                    continue;
                params.push_back(t.text);
                bool standIn = t.text.size() > 2 && t.text.rfind("_D", 0) == 0 &&
                               t.text.find_first_not_of("0123456789", 2) == std::string::npos;
                slot->names.push_back(standIn ? dotted.at(std::stoul(t.text.substr(2)) - 1) : t.text);
            }
            CompileResult c = compileExpression(rewritten, params);
            if (c.ok())
                slot->block = c.block;
            else
                slot->problem = "Ausdruck ist fehlerhaft: " + c.error->message();
        }
    }
    const Compiled& c = *slot;
    if (!c.problem.empty()) {
        why = c.problem + ": " + shown(text);
        return std::nullopt;
    }
    std::vector<Value> args;
    args.reserve(c.names.size());
    // All names are looked up before the block runs, so an unknown one fails the expression even
    // if it stands in a branch that would not be evaluated.
    for (const auto& n : c.names) {
        auto v = lookup(n);
        if (!v) {
            why = "Unbekannter Name " + n + " im Ausdruck: " + shown(text);
            return std::nullopt;
        }
        args.push_back(std::move(*v));
    }
    EvalOutcome out;
    // While the block runs, a runtime error breaks with its error object, which the recovery part
    // of sequence puts into out.error. The caller's error block must be put back on the exception
    // path as well as the normal one, or later errors of the program would end up in this one.
    Value previous = setErrorBlock(Value(makeBlock([](Args a) -> Value { breakWith(arg(a, 0)); })));
    try {
        out.value = sequence([&] { return evalBlock(c.block, Args(args.data(), args.size())); },
                             [&](const Value& broken) -> Value {
                                 if (broken.isObject())
                                     if (auto e = std::dynamic_pointer_cast<ErrorObject>(broken.asObject()))
                                         out.error = e;
                                 return Value();
                             });
    } catch (const std::exception& e) {
        setErrorBlock(previous);
        why = "Fehler im Ausdruck " + shown(text) + ": " + e.what();
        return std::nullopt;
    }
    setErrorBlock(previous);
    // Must come before the value is used: after a recovered error out.value is just the empty
    // Value the recovery returned.
    if (out.error) {
        why = "Fehler im Ausdruck " + shown(text) + ": " + out.error->message();
        return std::nullopt;
    }
    // Only strings are bounded; 65536 bytes still pass.
    if (out.value.isString() && out.value.asStr().size() > kMaxExpressionResult) {
        why = "Ergebnis des Ausdrucks ist zu lang (" + std::to_string(out.value.asStr().size()) +
              " Zeichen): " + shown(text);
        return std::nullopt;
    }
    return out.value;
}

}  // namespace xb::report
