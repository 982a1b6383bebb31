// The runtime's function library: registers every string, number, date, array, token, crypt and
// file function under its name, so that stored texts can call them.
#pragma once

namespace xb {

// Registers all of them; safe to call more than once.
void registerToolsFunctions();

// Per area (each defined in its own file).
void registerStringFunctions();
void registerNumberFunctions();
void registerTransformFunctions();
void registerTypeFunctions();
void registerDateFunctions();
void registerArrayFunctions();
void registerTokenFunctions();
void registerCryptFunctions();
void registerFileFunctions();
void registerConsoleFunctions();

}  // namespace xb
