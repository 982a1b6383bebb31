// The German collation of index keys and character comparison (umlauts beside their base letter,
// upper case before lower case), as a 256-entry weight table per code page.
#pragma once

#include "platform/value/codepage.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace xb {

// Weight of each byte value of the code page; a permutation of 0..255.
const std::array<uint8_t, 256>& collationWeights(CodePage cp);
// Upper and lower case mapping of code-page bytes (umlauts included).
unsigned char cpUpper(unsigned char c, CodePage cp);
unsigned char cpLower(unsigned char c, CodePage cp);

// Compares code-page bytes through the weight table; a shorter text that is a prefix of the other sorts first.
int collateBytes(std::string_view a, std::string_view b, CodePage cp = CodePage::CP850);
// Compares two UTF-8 texts in the German collation (through code page 850; characters it lacks
// compare after every 850 character, by code point).
int collateUtf8(std::string_view a, std::string_view b);

// Upper/lower case of UTF-8 text, German umlauts included (ß stays ß).
std::string upperUtf8(std::string_view s);
std::string lowerUtf8(std::string_view s);

}  // namespace xb
