// Field values between record bytes (in the table's code page) and Values.
#pragma once

#include "platform/dbe/structure.h"
#include "platform/value/codepage.h"
#include "platform/value/value.h"

#include <string>
#include <string_view>

namespace xb::dbe {

// A field's value from its bytes. Memo fields are not decoded here (see memoPointer).
Value decodeField(const FieldDesc& f, std::string_view raw, CodePage cp);

enum class EncodeResult { Ok, TypeMismatch, TooWide };
// Writes a value into the field's bytes at dest (f.len bytes). Character values are converted from UTF-8
// and padded or cut to the width; characters the code page lacks add to *lost. A number too wide for
// the field fills it with asterisks and gives TooWide.
EncodeResult encodeField(const FieldDesc& f, const Value& v, CodePage cp, char* dest, size_t* lost);

// A number right-aligned in width with dec decimals, rounded half away from zero on the decimal value
// (2.675 -> "2.68"); "" when it does not fit.
std::string formatNumber(double v, int width, int dec);
// Tolerant reading of a stored number: blanks, empty and garbage give 0.
double parseNumber(std::string_view s);

// The VALTYPE letter of a field type's values (C N D L).
char valueTypeOf(char fieldType);

// A new record: live, every field blank (binary fields zero).
std::string blankRecord(const Structure& fields, uint32_t recordLen);

// The block a memo field points to (0 = none), and the bytes that point to a block.
uint32_t memoPointer(std::string_view raw);
void setMemoPointer(char* dest, int len, uint32_t block);

}  // namespace xb::dbe
