// The picture language shared by TRANSFORM and the edit buffer engine (Get), and the reading of a
// number typed into an edit buffer. A picture is "@functions template"; either part may be missing.
#pragma once

#include "platform/value/value.h"

#include <string_view>

namespace xb {

struct Functions {
    bool zeroBlank = false, leftJustify = false, parens = false, debit = false, credit = false, upper = false,
         insertLiterals = false;
    bool clearOnKey = false;  // @K: the first typed character empties the edit buffer
};

struct Picture {
    Functions f;
    std::string_view tmpl;  // points into the text given to parsePicture
};

Picture parsePicture(std::string_view pic);

// Template characters: digit positions of a number, and the positions of a text that take a character.
inline bool isDigitPos(char c) { return c == '9' || c == '#' || c == '*' || c == '$'; }
inline bool isTextPlaceholder(char c)
{
    return c == 'A' || c == 'N' || c == 'X' || c == '9' || c == '#' || c == '!' || c == 'L' || c == 'Y';
}

// The number in an edit buffer or a typed text, read with the German marks: leading and trailing blanks
// trimmed, every "." and blank dropped (thousands), "," is the decimal separator; the rest is read as VAL
// reads it. "1.234,56" is 1234.56, "12,5" 12.5, "12.5" 125, "-3,25" -3.25, "" 0. The result keeps the
// number of decimals written.
Value editBufferNumber(std::string_view text);

}  // namespace xb
