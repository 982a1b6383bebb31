// Text forms of values as the runtime makes them: STR, VAL, ROUND, TRANSFORM, padding, and the one-line
// display of any value. Numbers are doubles; every rounding and every shown digit is decimal-correct
// (the double's 15 significant digits are rounded, half away from zero), so 2.675 rounds to 2.68.
#pragma once

#include "platform/value/text.h"
#include "platform/value/value.h"

#include <string>
#include <string_view>

namespace xb {

// ROUND(n, dec): dec may be negative (ROUND(1250, -2) is 1300).
double xbRound(double n, int dec);

// The number with exactly dec decimals (dec >= 0), "." as decimal point, "-" for negatives, no padding:
// fixedText(-2.675, 2) is "-2.68". A value that rounds to zero has no sign.
std::string fixedText(double n, int dec);

// The decimals a number shows without explicit ones: its own, else 0 when it is whole and 2 otherwise
// (the runtime's default SET DECIMALS).
int shownDecimals(const Value& n);

// STR(n, width, dec): right-aligned in width characters with dec decimals and "." as decimal point; a
// number that does not fit gives width asterisks. width < 1: the number's own width when it carries one,
// else 10 integer positions (20 from 10^10 up and from -10^9 down) plus its decimals. dec < 0: with an explicit width 0, else shownDecimals(n).
std::string xbStr(const Value& n, int width = -1, int dec = -1);
std::string xbStr(double n, int width = -1, int dec = -1);

// VAL(text): the number at the start of the text after leading blanks ("-12.50abc" is -12.5), 0 when
// there is none; the result keeps the number of decimals written in the text and the text's length as
// its width. STR/VAL use ".".
Value xbVal(std::string_view text);

// EMPTY(value): NIL, .F., 0, a text of blanks, an empty date or an empty array.
bool isEmptyValue(const Value& v);

// TRANSFORM(value, picture): "@functions template", shown with the German national setting (see
// transform.cpp for the picture rules). Values TRANSFORM cannot show (NIL, arrays, blocks) give "".
std::string xbTransform(const Value& v, std::string_view picture);

// A number as a clerk reads it: "1.999.915", "-2.000.000,00" with the decimals given.
std::string germanNumber(double v, int decimals);

// An amount of money as the screen and the messages show it: two decimals after ",", "." between the
// thousands, a leading "-" for a negative amount, no padding ("1.000,00", "-6,30", "0,00"). Files that
// ask for a decimal point do not use it.
std::string moneyText(double amount);

// PADR/PADL/PADC on characters (not bytes). A text longer than width is cut to its first width
// characters; fill is the first character of the text given (a blank when empty).
std::string padR(std::string_view s, size_t width, std::string_view fill = " ");
std::string padL(std::string_view s, size_t width, std::string_view fill = " ");
std::string padC(std::string_view s, size_t width, std::string_view fill = " ");

// The one-line text oxatool eval and protocols print for any value: texts as they are, numbers with
// shownDecimals and "." and no padding (never asterisks for a wide number; "***" for infinity), dates "dd.mm.yyyy", logicals .T./.F., NIL, arrays as
// {elements} with texts quoted, blocks by their source text, error objects by their message.
std::string displayValue(const Value& v);

}  // namespace xb
