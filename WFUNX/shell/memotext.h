// Arrays stored as memo text (one element per line, each line an array literal element), the general
// array-to-text function and zero-filled number texts.
#pragma once

#include "platform/value/value.h"

#include <string>

namespace zem {

// One line per element, each ended by CR LF: texts quoted and trimmed, numbers as STR shows them without
// leading blanks, NIL as an empty line, arrays as literals; dates, logicals and blocks at the top level as
// empty lines. Texts holding a quote or a control character are written as a concatenation of quoted
// pieces and CHR() terms, so that they read back intact.
std::string AtoMemo(const xb::Value& array);

// Reads an array memo text back. Only literals are read, nothing is compiled or run. A line that is not a
// literal adds nothing; failedLines, when given, counts such lines.
xb::Value MemotoA(const std::string& text, int* failedLines = nullptr);

// The elements of an array as one text joined by the delimiter. Defaults: delimiter ",", no trimming,
// NIL as nothing, no quotes; elementLength cuts texts when > 0; decimals >= 0 formats numbers with them.
std::string AtoString(const xb::Value& array, const std::string& delimiter = ",", bool trim = false,
                      int elementLength = 0, int decimals = -1, bool nilFlag = false, bool quote = false);

// A text holding a number as a whole number right-aligned in length, blanks replaced by "0"; length 0 takes
// the length of the text. Asterisks when the number does not fit.
std::string BtoNull(const std::string& value, int length = 0);

void registerMemoTextFunctions();

}  // namespace zem
