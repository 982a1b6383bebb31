// Registration of the dictionary runs for stored texts (menu actions, system tasks). The shell does not
// call this (it may not depend on subsystem 2); the programs and the tests do.
#pragma once

namespace zem {

// UtHandle, UtCreateFile, UtReorgFile, PdDatareorg.
void registerDictionaryFunctions();

}  // namespace zem
