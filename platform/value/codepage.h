// Conversion between the program's UTF-8 and the single-byte code pages of stored files.
#pragma once

#include <string>
#include <string_view>

namespace xb {

enum class CodePage { CP850, CP1252 };

// The DBF header byte 29 for a code page, and back (0 and unknown marks read as 850).
unsigned char codePageMark(CodePage cp);
CodePage codePageFromMark(unsigned char mark);

// UTF-8 to the code page. A character the page lacks (or a malformed UTF-8 sequence) becomes '?' and is
// counted in *lost when given.
std::string fromUtf8(std::string_view utf8, CodePage cp, size_t* lost = nullptr);
// The code page to UTF-8; every byte has a character.
std::string toUtf8(std::string_view bytes, CodePage cp);

// One character of UTF-8: its code point and byte length at s[pos] (malformed bytes count as U+FFFD, length 1).
char32_t decodeUtf8(std::string_view s, size_t pos, size_t* len);
void appendUtf8(std::string& out, char32_t cp);
// Number of characters in a UTF-8 text.
size_t utf8Length(std::string_view s);
// Byte offset of character index i (clamped to the end).
size_t utf8Offset(std::string_view s, size_t i);

}  // namespace xb
