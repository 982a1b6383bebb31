// Helpers shared by the macro tests: a compact rendering of values for tables of expected results,
// small stand-ins of the library functions the stored texts call, and evaluation shortcuts.
#pragma once

#include "platform/macro/macro.h"

#include <string>

namespace xb::testing {

// "N:2.50" (numbers with their decimals), "C:text", "L:.T.", "D:20240131", "U", "A:{N:1,C:a}", "B", "O".
std::string render(const Value& v);

// Registers ALLTRIM STR VAL AT CHR SUBSTR SPACE UPPER EVAL LEN as minimal versions (the real ones live in
// the tools library, which these tests do not link).
void registerStandIns();

// Compiles and evaluates a text; the result rendered, or "error <genCode>/<subCode>" when an error
// ended the evaluation, or "syntax <position>" when it did not compile.
std::string evalRendered(const std::string& text);

// The error that ended the evaluation of a text (nullptr when there was none).
ErrorRef evalError(const std::string& text);

}  // namespace xb::testing
