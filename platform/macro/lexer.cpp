/*
 * Splits an expression text into tokens for a parser. tokenize empties the output vector and runs
 * a Lexer, which skips white space and lets one() consume a single token per round, choosing the
 * reader by the first character. Readers share the cursor i_, append through push and report
 * through fail, which stores the error that run hands out. The token appended last also steers the
 * scan, because it decides whether '[' opens a string or an index.
 */
#include "platform/macro/lexer.h"

#include "platform/value/codepage.h"
#include "platform/value/text.h"

#include <cctype>
#include <cmath>
#include <charconv>

namespace xb {

namespace {

// Plain ASCII ranges, independent of the locale; a letter such as an umlaut cannot be part of a
// name.
bool isIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isIdentChar(char c) { return isIdentStart(c) || (c >= '0' && c <= '9'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A token after which '[' indexes instead of opening a string.
bool endsOperand(Tok t)
{
    switch (t) {
    case Tok::Number:
    case Tok::String:
    case Tok::Logical:
    case Tok::Ident:
    case Tok::MacroVar:
    case Tok::RParen:
    case Tok::RBracket:
    case Tok::RBrace:
    // After ++ or -- a bracket is taken as an index too, so x++[1] does not start a string.
    case Tok::Inc:
    case Tok::Dec: return true;
    default: return false;
    }
}

class Lexer {
public:
    Lexer(std::string_view s, std::vector<Token>& out) : s_(s), out_(out) {}

    bool run(LexError* error)
    {
        while (true) {
            while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '\n'))
                ++i_;
            if (i_ >= s_.size()) {
                // The closing End token is pushed only on success and lies one past the last
                // character.
                push(Tok::End, uint32_t(i_));
                return true;
            }
            if (!one()) {
                if (error)
                    *error = error_;
                return false;
            }
        }
    }

private:
    // The returned reference is valid only until the next push, which may move the vector's
    // storage.
    Token& push(Tok kind, uint32_t pos)
    {
        out_.push_back(Token{});
        out_.back().kind = kind;
        out_.back().pos = pos;
        return out_.back();
    }

    bool fail(size_t pos, std::string message)
    {
        // Replaces the whole error, so extra flags such as overflow must be set after this call.
        error_ = {uint32_t(pos), std::move(message)};
        return false;
    }

    // At the start of the text there is no operand, so a leading '[' opens a string.
    bool prevEndsOperand() const { return !out_.empty() && endsOperand(out_.back().kind); }

    bool one()
    {
        size_t start = i_;
        char c = s_[i_];
        char n = i_ + 1 < s_.size() ? s_[i_ + 1] : '\0';
        // Must come before the test for dot words, so that .5 is read as a number and not as a
        // broken operator.
        if (isDigit(c) || (c == '.' && isDigit(n)))
            return number();
        if (isIdentStart(c)) {
            while (i_ < s_.size() && isIdentChar(s_[i_]))
                ++i_;
            // Names are stored in upper case, so later lookups need not care how they were typed.
            push(Tok::Ident, uint32_t(start)).text = upperAscii(s_.substr(start, i_ - start));
            return true;
        }
        // White space does not matter, only the previous token: a [1] is an index, while in {[x]}
        // the bracket follows '{' and gives the string x.
        if (c == '"' || c == '\'' || (c == '[' && !prevEndsOperand()))
            return string(c == '[' ? ']' : c);
        if (c == '.')
            return dotWord();
        if (c == '&')
            return macro();
        struct Op {
            const char* text;
            Tok kind;
        };
        // Longest first, so that ':=' wins over ':' and '**=' over '**'.
        static const Op ops[] = {
            {"**=", Tok::PowAssign}, {":=", Tok::Assign}, {"+=", Tok::PlusAssign}, {"-=", Tok::MinusAssign},
            {"*=", Tok::MulAssign},  {"/=", Tok::DivAssign}, {"%=", Tok::ModAssign}, {"^=", Tok::PowAssign},
            {"++", Tok::Inc},        {"--", Tok::Dec},      {"->", Tok::Arrow},     {"**", Tok::Pow},
            {"==", Tok::ExactEq},    {"!=", Tok::NotEq},    {"<>", Tok::NotEq},     {"<=", Tok::LessEq},
            {">=", Tok::GreaterEq},  {"+", Tok::Plus},      {"-", Tok::Minus},      {"*", Tok::Mul},
            {"/", Tok::Div},         {"%", Tok::Mod},       {"^", Tok::Pow},        {"=", Tok::Eq},
            {"#", Tok::NotEq},       {"<", Tok::Less},      {">", Tok::Greater},    {"$", Tok::Dollar},
            {"!", Tok::Not},         {"(", Tok::LParen},    {")", Tok::RParen},     {"[", Tok::LBracket},
            {"]", Tok::RBracket},    {"{", Tok::LBrace},    {"}", Tok::RBrace},     {"|", Tok::Pipe},
            {",", Tok::Comma},       {":", Tok::Colon},     {"@", Tok::At},
        };
        // The first match wins without regard to the operands around it, so a--b gives a, -- and
        // b, never two minus signs.
        for (const Op& op : ops) {
            std::string_view t(op.text);
            if (s_.substr(i_, t.size()) == t) {
                i_ += t.size();
                push(op.kind, uint32_t(start));
                return true;
            }
        }
        size_t len = 1;
        // Takes the length of the whole UTF-8 character, so that the message does not quote half
        // of it.
        decodeUtf8(s_, start, &len);
        return fail(start, "unexpected character '" + std::string(s_.substr(start, len)) + "'");
    }

    // Digits with an optional fraction; the count of fraction digits is kept as the number's decimals.
    bool number()
    {
        size_t start = i_;
        if (c0() == '0' && (c1() == 'x' || c1() == 'X')) {
            i_ += 2;
            double v = 0;
            size_t digits = i_;
            // The cast is required: isxdigit is undefined for negative char values.
            while (i_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[i_]))) {
                char h = s_[i_++];
                // Setting bit 0x20 turns 'F' into 'f', worth 5 + 10 = 15; 0x1F thus goes 1, then 1
                // * 16 + 15 = 31.
                v = v * 16 + (isDigit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
            }
            // The value grows in a double, so a very long literal ends at infinity instead of
            // wrapping around.
            if (std::isinf(v)) {
                fail(start, "numeric literal out of range");
                error_.overflow = true;
                return false;
            }
            if (i_ == digits)
                return fail(start, "malformed number");
            push(Tok::Number, uint32_t(start)).num = v;
            return true;
        }
        while (i_ < s_.size() && isDigit(s_[i_]))
            ++i_;
        int dec = 0;
        // The point belongs to the number only when a digit follows; in 1.AND.2 it is left for
        // dotWord. 1.50 gets dec 2, so trailing zeros count.
        if (c0() == '.' && isDigit(c1())) {
            ++i_;
            while (i_ < s_.size() && isDigit(s_[i_]))
                ++i_, ++dec;
        }
        // from_chars rounds the literal correctly and ignores the locale (a German LC_NUMERIC wants ',').
        double v = 0;
        std::string_view literal = s_.substr(start, i_ - start);
        if (std::from_chars(literal.data(), literal.data() + literal.size(), v).ec == std::errc::result_out_of_range) {
            // Too many digits before the point is an overflow, not 0; too small a fraction is 0.
            if (literal.substr(0, literal.find('.')).find_first_not_of('0') != std::string_view::npos) {
                fail(start, "numeric literal out of range");
                error_.overflow = true;
                return false;
            }
            // Restated because from_chars leaves its target unchanged when the result is out of
            // range.
            v = 0;
        }
        // A letter directly after the digits is refused, so 12AB is an error and not two tokens;
        // 1e5 fails too, as there is no exponent form.
        if (i_ < s_.size() && isIdentStart(s_[i_]))
            return fail(i_, "malformed number");
        Token& t = push(Tok::Number, uint32_t(start));
        t.num = v;
        t.dec = dec;
        return true;
    }

    bool string(char close)
    {
        size_t start = i_++;
        // The next closing character ends the string: there are no escapes, and the content, line
        // breaks included, is kept as written. For '[' the closing character is ']'.
        size_t end = s_.find(close, i_);
        if (end == std::string_view::npos)
            return fail(start, "unterminated string");
        push(Tok::String, uint32_t(start)).text = std::string(s_.substr(i_, end - i_));
        i_ = end + 1;
        return true;
    }

    // .T. .F. .Y. .N. .AND. .OR. .NOT.
    bool dotWord()
    {
        size_t start = i_;
        size_t end = s_.find('.', i_ + 1);
        // The longest words, AND and NOT, put the second dot 4 characters after the first;
        // anything farther away cannot be one of them.
        if (end == std::string_view::npos || end - i_ > 4)
            return fail(start, "unexpected '.'");
        std::string w = upperAscii(s_.substr(i_ + 1, end - i_ - 1));
        i_ = end + 1;
        if (w == "T" || w == "Y" || w == "F" || w == "N")
            push(Tok::Logical, uint32_t(start)).num = (w == "T" || w == "Y") ? 1 : 0;
        else if (w == "AND")
            push(Tok::And, uint32_t(start));
        else if (w == "OR")
            push(Tok::Or, uint32_t(start));
        else if (w == "NOT")
            push(Tok::Not, uint32_t(start));
        else
            return fail(start, "unknown operator ." + w + ".");
        return true;
    }

    // &name, &name.suffix (the dot ends the name, the suffix is appended as text), &( … ).
    bool macro()
    {
        size_t start = i_++;
        if (c0() == '(') {
            // Only the '&' is consumed; the parenthesis becomes a token of its own in the next
            // round.
            push(Tok::Amp, uint32_t(start));
            return true;
        }
        if (!isIdentStart(c0()))
            return fail(start, "macro operator without a name");
        size_t nameStart = i_;
        while (i_ < s_.size() && isIdentChar(s_[i_]))
            ++i_;
        Token& t = push(Tok::MacroVar, uint32_t(start));
        t.text = upperAscii(s_.substr(nameStart, i_ - nameStart));
        if (c0() == '.') {
            // The dot is consumed even when no suffix follows. The suffix may begin with a digit
            // and keeps its case: &cName.1a gives text CNAME and suffix 1a.
            size_t sufStart = ++i_;
            while (i_ < s_.size() && isIdentChar(s_[i_]))
                ++i_;
            t.suffix = std::string(s_.substr(sufStart, i_ - sufStart));
        }
        return true;
    }

    // Lookahead past the end yields '\0', which matches none of the character classes, so callers
    // need no bounds check.
    char c0() const { return i_ < s_.size() ? s_[i_] : '\0'; }
    char c1() const { return i_ + 1 < s_.size() ? s_[i_ + 1] : '\0'; }

    // A view, not a copy: the text must stay alive while the lexer runs, whereas the tokens own
    // their strings.
    std::string_view s_;
    std::vector<Token>& out_;
    size_t i_ = 0;
    LexError error_;
};

}  // namespace

bool tokenize(std::string_view text, std::vector<Token>& out, LexError* error)
{
    // Old content is dropped first. After a failure the vector holds the tokens read so far,
    // without End.
    out.clear();
    out.reserve(text.size() / 3 + 2);
    return Lexer(text, out).run(error);
}

std::string tokenName(const Token& t)
{
    // Names the kind, not the spelling, for operators with several forms: '#' and '<>' both appear
    // as '!=', and '**=' appears as '^='.
    switch (t.kind) {
    case Tok::End: return "end of text";
    case Tok::Number: return "number";
    case Tok::String: return "string";
    case Tok::Logical: return t.num != 0 ? "'.T.'" : "'.F.'";
    case Tok::Ident: return "'" + t.text + "'";
    case Tok::MacroVar: return "'&" + t.text + "'";
    case Tok::Amp: return "'&'";
    case Tok::LParen: return "'('";
    case Tok::RParen: return "')'";
    case Tok::LBracket: return "'['";
    case Tok::RBracket: return "']'";
    case Tok::LBrace: return "'{'";
    case Tok::RBrace: return "'}'";
    case Tok::Pipe: return "'|'";
    case Tok::Comma: return "','";
    case Tok::Colon: return "':'";
    case Tok::Arrow: return "'->'";
    case Tok::At: return "'@'";
    case Tok::Assign: return "':='";
    case Tok::PlusAssign: return "'+='";
    case Tok::MinusAssign: return "'-='";
    case Tok::MulAssign: return "'*='";
    case Tok::DivAssign: return "'/='";
    case Tok::ModAssign: return "'%='";
    case Tok::PowAssign: return "'^='";
    case Tok::Inc: return "'++'";
    case Tok::Dec: return "'--'";
    case Tok::Plus: return "'+'";
    case Tok::Minus: return "'-'";
    case Tok::Mul: return "'*'";
    case Tok::Div: return "'/'";
    case Tok::Mod: return "'%'";
    case Tok::Pow: return "'**'";
    case Tok::Eq: return "'='";
    case Tok::ExactEq: return "'=='";
    case Tok::NotEq: return "'!='";
    case Tok::Less: return "'<'";
    case Tok::LessEq: return "'<='";
    case Tok::Greater: return "'>'";
    case Tok::GreaterEq: return "'>='";
    case Tok::Dollar: return "'$'";
    case Tok::And: return "'.AND.'";
    case Tok::Or: return "'.OR.'";
    case Tok::Not: return "'.NOT.'";
    }
    return "token";
}

}  // namespace xb
