// Tokens of the Xbase expression language.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace xb {

enum class Tok : uint8_t {
    End,
    Number,     // num, dec
    String,     // text
    Logical,    // num 1 or 0
    Ident,      // text (upper case)
    MacroVar,   // &name or &name.suffix: text = upper-case name, suffix = the suffix as written
    Amp,        // & followed by '('
    LParen, RParen, LBracket, RBracket, LBrace, RBrace, Pipe, Comma, Colon, Arrow, At,
    Assign, PlusAssign, MinusAssign, MulAssign, DivAssign, ModAssign, PowAssign,
    Inc, Dec,
    Plus, Minus, Mul, Div, Mod, Pow,
    Eq, ExactEq, NotEq, Less, LessEq, Greater, GreaterEq, Dollar,
    And, Or, Not,
};

struct Token {
    Tok kind = Tok::End;
    uint32_t pos = 0;  // byte offset in the text
    double num = 0;
    int dec = 0;
    std::string text;
    std::string suffix;
};

struct LexError {
    uint32_t pos = 0;
    std::string message;
    bool overflow = false;  // a numeric literal beyond the range of a number
};

// Splits a text into tokens ending with Tok::End. '[' starts a string unless it follows an operand, as in
// the runtime. False with *error set on a malformed text.
bool tokenize(std::string_view text, std::vector<Token>& out, LexError* error);

// The token as a reader would name it in a message ("')'", "end of text").
std::string tokenName(const Token& t);

}  // namespace xb
