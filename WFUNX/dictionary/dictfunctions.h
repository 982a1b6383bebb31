// Registration of the dictionary runs for stored texts (menu actions, system tasks). The shell does not
// call this (it may not depend on subsystem 2); the programs and the tests do.
#pragma once

namespace zem {

// UtHandle, UtCreateFile, UtReorgFile, PdDatareorg.
void registerDictionaryFunctions();

// Everything a dictionary run needs where no program start-up has run (oxatool, tests): the tools, the
// table engine with its orders, the shell's functions and these; deleted records hidden, as the
// application keeps them.
void registerDictionaryRuntime();

}  // namespace zem
