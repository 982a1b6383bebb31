/*
 * Turns arrays into text and back without compiling anything. AtoMemo writes one line per element
 * and hands nested arrays to AtoString, which recurses through elementText; quoteLiteral chooses
 * the form of quoted texts. MemotoA splits the memo at CR LF, and readLine gives a line either to
 * xbVal or to LiteralReader, a recursive descent reader of the same literal forms. Both writers
 * first enter their array in the thread's t_writing path, so that an array holding itself ends in
 * an error and not in endless recursion. A new literal form needs a change on both sides.
 */
#include "WFUNX/shell/memotext.h"

#include "platform/macro/error.h"
#include "platform/macro/registry.h"
#include "platform/tools/arrays.h"
#include "platform/tools/dates.h"
#include "platform/tools/format.h"
#include "platform/value/codepage.h"

#include <cctype>
#include <cstdlib>

namespace zem {

using xb::Value;

namespace {

// The arrays the writers are inside of on this thread: an array holding itself has no text form.
thread_local xb::ArrayPath t_writing;

// The writers' error for an array that holds itself; a default answer writes nothing for it.
void cycleError(const char* operation, const Value& array)
{
    auto e = xb::makeError(xb::eg::ARG, 0, operation, "The array holds itself", Value::array({array}));
    e->canDefault = true;
    xb::raiseError(e);
}

// The runtime's number text: STR without width (or with the decimals), leading blanks removed. A number
// too wide for STR is written whole rather than as asterisks, so that it reads back.
std::string numberText(const Value& n, int decimals = -1)
{
    // STR needs a width with decimals: wide enough for any double we store.
    std::string s(xb::ltrim(decimals >= 0 ? xb::xbStr(n, 30, decimals) : xb::xbStr(n)));
    if (s.find('*') != std::string::npos)
        s = xb::fixedText(n.asNum(), decimals >= 0 ? decimals : xb::shownDecimals(n));
    return s;
}

std::string dateText(const Value& d) { return xb::dtoc(d.asDate()); }

// A text as a literal of the expression language: quoted pieces joined by "+", with CHR() for control
// characters and a delimiter the piece does not contain ('…', "…" or […]).
std::string quoteLiteral(const std::string& s)
{
    if (s.empty())
        return "''";
    std::string out;
    auto add = [&](const std::string& term) {
        if (!out.empty())
            out += "+";
        out += term;
    };
    auto quotePiece = [&](const std::string& piece) {
        if (piece.find('\'') == std::string::npos)
            return "'" + piece + "'";
        if (piece.find('"') == std::string::npos)
            return "\"" + piece + "\"";
        // Reached only when the piece holds both quote signs. A piece that holds "]" as well is
        // split by flush() and does not come here, so the first "]" is the closing one.
        return "[" + piece + "]";
    };
    std::string piece;
    auto flush = [&]() {
        if (piece.empty())
            return;
        if (piece.find('\'') != std::string::npos && piece.find('"') != std::string::npos &&
            piece.find(']') != std::string::npos) {
            // All three delimiters inside: split at the single quotes.
            std::string part;
            // Each single quote becomes a term of its own in double quotes, and the runs between
            // them stand in single quotes: a'b"c]d is written as 'a'+"'"+'b"c]d'.
            for (char c : piece) {
                if (c == '\'') {
                    if (!part.empty())
                        add("'" + part + "'");
                    add("\"'\"");
                    part.clear();
                } else {
                    part += c;
                }
            }
            if (!part.empty())
                add("'" + part + "'");
        } else {
            add(quotePiece(piece));
        }
        piece.clear();
    };
    // The byte is taken as unsigned so that the bytes of a UTF-8 character, all 128 or above, stay
    // in the piece; as negative values they would pass the test for control characters. A, line
    // feed, B becomes 'A'+CHR(10)+'B'.
    for (unsigned char c : s) {
        if (c < 32 || c == 127) {
            flush();
            add("CHR(" + std::to_string(int(c)) + ")");
        } else {
            piece += char(c);
        }
    }
    flush();
    return out;
}

std::string elementText(const Value& v, const std::string& delimiter, bool trimText, int elementLength,
                        int decimals, bool nilFlag, bool quote)
{
    switch (v.type()) {
    case xb::Type::Nil: return nilFlag ? "NIL" : "";
    case xb::Type::Array:
        // Goes back into AtoString with the same settings, so delimiter, cutting and quoting hold
        // at each depth, and the cycle check there sees the nested array.
        return "{" + AtoString(v, delimiter, trimText, elementLength, decimals, nilFlag, quote) + "}";
    case xb::Type::Block: return "{||...}";
    case xb::Type::Character: {
        std::string s = v.asStr();
        // The length counts characters, not bytes, so no UTF-8 character is cut apart. Cutting
        // comes before trimming: blanks that end up at the cut are removed too, and the result may
        // be shorter than elementLength.
        if (elementLength > 0)
            s = s.substr(0, xb::utf8Offset(s, size_t(elementLength)));
        if (trimText)
            s = xb::trimBlanks(s);
        return quote ? quoteLiteral(s) : s;
    }
    case xb::Type::Date: return dateText(v);
    case xb::Type::Logical: return v.asBool() ? ".T." : ".F.";
    case xb::Type::Numeric: return numberText(v, decimals);
    case xb::Type::Object: return "";
    }
    return "";
}

// Reader of the literal forms AtoMemo writes (and older memos hold):
//   value   -> term { '+' term }            (concatenation of texts)
//   term    -> string | number | logical | NIL | array | CHR '(' number ')' | date | '{||...}'
//   array   -> '{' [ element { ',' element } ] '}'      (an empty element is NIL)
class LiteralReader {
public:
    explicit LiteralReader(std::string_view text) : s_(text) {}

    // The whole text must be used up: 'a' followed by anything but blanks or a further "+" term is
    // no literal, even though its beginning could be read.
    bool readAll(Value& out)
    {
        if (!value(out))
            return false;
        skipBlanks();
        return pos_ == s_.size();
    }

private:
    void skipBlanks()
    {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t'))
            ++pos_;
    }
    bool peek(char c)
    {
        skipBlanks();
        return pos_ < s_.size() && s_[pos_] == c;
    }
    bool accept(char c)
    {
        if (!peek(c))
            return false;
        ++pos_;
        return true;
    }
    // The word must be given in capitals, since only the text is converted for the comparison. The
    // position moves past blanks in any case, but past the word only on a full match, so the next
    // alternative can be tried.
    bool acceptWord(std::string_view w)
    {
        skipBlanks();
        if (s_.size() - pos_ < w.size())
            return false;
        for (size_t i = 0; i < w.size(); ++i)
            if (std::toupper((unsigned char)s_[pos_ + i]) != w[i])
                return false;
        pos_ += w.size();
        return true;
    }

    bool value(Value& out)
    {
        if (!term(out))
            return false;
        while (accept('+')) {
            Value rhs;
            // Only texts can be joined. A sum such as 1+2 is refused, not calculated.
            if (!term(rhs) || !out.isString() || !rhs.isString())
                return false;
            out.asStr() += rhs.asStr();
        }
        return true;
    }

    bool term(Value& out)
    {
        // Arrays nest through term(), so this count bounds the recursion on damaged or foreign
        // text. The count is not taken back on this way out, because a false here ends the whole
        // reading.
        if (++depth_ > 64)
            return false;
        bool ok = termBody(out);
        --depth_;
        return ok;
    }

    bool termBody(Value& out)
    {
        skipBlanks();
        if (pos_ >= s_.size())
            return false;
        char c = s_[pos_];
        if (c == '\'' || c == '"')
            return quoted(c, out);
        if (c == '[')
            return quoted(']', out);
        if (c == '{') {
            // Must be tested before array(), which starts with the same brace and would fail at
            // the bars. The placeholder is 7 characters long.
            if (s_.substr(pos_).rfind("{||...}", 0) == 0) {
                // A code block was written as a placeholder only; it reads back as NIL.
                pos_ += 7;
                out = Value();
                return true;
            }
            return array(out);
        }
        if (acceptWord(".T.") || acceptWord(".Y.")) {
            out = Value(true);
            return true;
        }
        if (acceptWord(".F.") || acceptWord(".N.")) {
            out = Value(false);
            return true;
        }
        if (acceptWord("NIL")) {
            out = Value();
            return true;
        }
        if (acceptWord("CHR")) {
            Value code;
            if (!accept('(') || !number(code) || !accept(')'))
                return false;
            int n = int(code.asNum());
            if (n < 0 || n > 255)
                return false;
            // The number is a CP850 byte, while texts are held in UTF-8: CHR(132) gives "ä".
            // quoteLiteral itself writes only the codes 0 to 31 and 127.
            out = Value(xb::toUtf8(std::string(1, char(n)), xb::CodePage::CP850));
            return true;
        }
        // Dates come before numbers: number() would take 01.02 out of 01.02.2024 and stop at the
        // second dot. A failed date() leaves the position untouched, so number() starts at the
        // same character.
        if (date(out))
            return true;
        return number(out);
    }

    bool quoted(char close, Value& out)
    {
        // There is no escape sign: the text ends at the first closing delimiter. That is why
        // quoteLiteral must choose one that the piece does not contain.
        size_t end = s_.find(close, pos_ + 1);
        if (end == std::string_view::npos)
            return false;
        out = Value(std::string(s_.substr(pos_ + 1, end - pos_ - 1)));
        pos_ = end + 1;
        return true;
    }

    bool array(Value& out)
    {
        ++pos_;  // '{'
        std::vector<Value> items;
        if (accept('}')) {
            out = Value::array(std::move(items));
            return true;
        }
        for (;;) {
            Value item;
            // A comma or brace where an element should start stands for NIL: {1,,3} has three
            // elements and {1,} has two. Only {} is empty, and it is handled before the loop.
            if (!peek(',') && !peek('}') && !value(item))
                return false;
            items.push_back(item);
            if (accept(','))
                continue;
            if (accept('}'))
                break;
            return false;
        }
        out = Value::array(std::move(items));
        return true;
    }

    // A date as DTOC writes it (dd.mm.yyyy), unquoted inside nested arrays.
    bool date(Value& out)
    {
        // Works on a copy of the position; pos_ moves only once a date is complete.
        size_t p = pos_;
        auto digits = [&](int n, int& v) {
            v = 0;
            for (int i = 0; i < n; ++i, ++p) {
                if (p >= s_.size() || !std::isdigit((unsigned char)s_[p]))
                    return false;
                v = v * 10 + (s_[p] - '0');
            }
            return true;
        };
        if (p < s_.size() && s_[p] == '.') {
            // The empty date "  .  .    " (its leading blanks are skipped already).
            size_t q = p + 1;
            while (q < s_.size() && s_[q] == ' ')
                ++q;
            if (q >= s_.size() || s_[q] != '.')
                return false;
            for (++q; q < s_.size() && s_[q] == ' ';)
                ++q;
            // After the second dot and its blanks the element must end. Anything else is not the
            // empty date, and the position stays where it was.
            if (q < s_.size() && s_[q] != ',' && s_[q] != '}')
                return false;
            pos_ = q;
            out = Value(xb::Date());
            return true;
        }
        int d, m, y;
        if (!digits(2, d) || p >= s_.size() || s_[p++] != '.' || !digits(2, m) || p >= s_.size() ||
            s_[p++] != '.' || !digits(4, y))
            return false;
        // A fifth digit of the year means that this is no date.
        if (p < s_.size() && std::isdigit((unsigned char)s_[p]))
            return false;
        xb::Date dt = xb::Date::fromYmd(y, m, d);
        // An empty result is refused as well. number() then reads up to the second dot, the
        // remainder fits nothing, and the literal as a whole fails.
        if (dt.empty())
            return false;
        pos_ = p;
        out = Value(dt);
        return true;
    }

    bool number(Value& out)
    {
        skipBlanks();
        size_t start = pos_;
        if (pos_ < s_.size() && (s_[pos_] == '-' || s_[pos_] == '+'))
            ++pos_;
        size_t digitsStart = pos_;
        int decimals = 0;
        bool dot = false;
        // Takes digits and at most one dot, no exponent. The decimals are counted from the text,
        // so 12.50 keeps two of them although its value is 12.5.
        while (pos_ < s_.size() && (std::isdigit((unsigned char)s_[pos_]) || (s_[pos_] == '.' && !dot))) {
            if (s_[pos_] == '.')
                dot = true;
            else if (dot)
                ++decimals;
            ++pos_;
        }
        if (pos_ == digitsStart)
            return false;
        std::string text(s_.substr(start, pos_ - start));
        out = Value(std::strtod(text.c_str(), nullptr), Value::kNoWidth, decimals);
        return true;
    }

    std::string_view s_;
    size_t pos_ = 0;
    int depth_ = 0;
};

bool readLine(const std::string& line, Value& out)
{
    std::string t = xb::trimBlanks(line);
    // Plain numbers need no reader. Testing for quotes also catches the bracket form, because
    // quoteLiteral uses brackets only around a piece that holds both quote signs.
    bool brace = t.find('{') != std::string::npos;
    bool quote = t.find_first_of("'\"") != std::string::npos;
    if (!brace && !quote) {
        if (t.empty()) {
            out = Value();
            return true;
        }
        out = xb::xbVal(t);
        return true;
    }
    return LiteralReader(t).readAll(out);
}

}  // namespace

std::string AtoString(const Value& array, const std::string& delimiter, bool trimText, int elementLength,
                      int decimals, bool nilFlag, bool quote)
{
    if (!array.isArray())
        return "";
    // The step must live until the function returns: the nested calls below find the array in the
    // path only as long as it does.
    xb::ArrayPath::Step step(t_writing, array);
    if (!step.ok()) {
        cycleError("AtoString", array);
        return "";
    }
    std::string out;
    const auto& items = array.asArray().items;
    for (size_t i = 0; i < items.size(); ++i) {
        // The delimiter is set even when an element has no text, so the positions can still be
        // counted: 1, NIL, 3 gives "1,,3" without nilFlag.
        if (i > 0)
            out += delimiter;
        out += elementText(items[i], delimiter, trimText, elementLength, decimals, nilFlag, quote);
    }
    return out;
}

std::string AtoMemo(const Value& array)
{
    if (!array.isArray())
        return "";
    xb::ArrayPath::Step step(t_writing, array);
    if (!step.ok()) {
        cycleError("AtoMemo", array);
        return "";
    }
    std::string out;
    for (const Value& v : array.asArray().items) {
        switch (v.type()) {
        // A line end inside a text leaves as CHR(13)+CHR(10), here and in nested arrays, so a bare
        // CR LF in these texts cannot be mistaken for the end of an element.
        case xb::Type::Character: out += quoteLiteral(xb::trimBlanks(v.asStr())); break;
        case xb::Type::Numeric: out += numberText(v); break;
        case xb::Type::Array: out += "{" + AtoString(v, ",", false, 0, -1, false, true) + "}"; break;
        // Other types add no text, but the line end below is still written: element n stays on
        // line n, and an empty line reads back as NIL.
        default: break;
        }
        out += "\r\n";
    }
    return out;
}

Value MemotoA(const std::string& text, int* failedLines)
{
    std::vector<Value> items;
    auto take = [&](const std::string& line) {
        Value v;
        // A failed line leaves no gap, so the elements after it move up by one. The count is added
        // to what failedLines already holds; the caller sets it to zero.
        if (readLine(line, v))
            items.push_back(v);
        else if (failedLines)
            ++*failedLines;
    };
    size_t pos = 0;
    for (;;) {
        size_t end = text.find("\r\n", pos);
        if (end == std::string::npos)
            break;
        take(text.substr(pos, end - pos));
        pos = end + 2;
    }
    // A last line without a line end (AtoMemo never writes one) counts when it holds anything.
    if (pos < text.size() && !xb::trimBlanks(text.substr(pos)).empty())
        take(text.substr(pos));
    return Value::array(std::move(items));
}

std::string BtoNull(const std::string& value, int length)
{
    // Without a length the text sets the width, its blanks included: " 12" gives "012", and "7"
    // with length 3 gives "007".
    int width = length > 0 ? length : int(xb::utf8Length(value));
    std::string s = xb::xbStr(xb::xbVal(value), width);
    for (auto& c : s)
        if (c == ' ')
            c = '0';
    return s;
}

void registerMemoTextFunctions()
{
    xb::registerFunction("AtoMemo", [](xb::Args a) { return Value(AtoMemo(xb::arg(a, 0))); });
    xb::registerFunction("MemotoA", [](xb::Args a) { return MemotoA(xb::arg(a, 0).toStr()); });
    xb::registerFunction("AtoString", [](xb::Args a) {
        const Value& delim = xb::arg(a, 1);
        // Any delimiter that is not a text becomes ",". The decimals are tested for being numeric,
        // since a plain conversion could not tell a missing argument from a wanted 0; -1 leaves
        // the number's own form.
        return Value(AtoString(xb::arg(a, 0), delim.isString() ? delim.asStr() : ",", xb::arg(a, 2).toBool(),
                               int(xb::arg(a, 3).toNum()), xb::arg(a, 4).isNumeric() ? int(xb::arg(a, 4).asNum()) : -1,
                               xb::arg(a, 5).toBool(), xb::arg(a, 6).toBool()));
    });
    xb::registerFunction("BtoNull", [](xb::Args a) {
        return Value(BtoNull(xb::arg(a, 0).toStr(), int(xb::arg(a, 1).toNum())));
    });
}

}  // namespace zem
