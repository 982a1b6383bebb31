// Registration of the dictionary runs for stored texts (menu actions, system tasks), listed in
// app/registerall.cpp.
#pragma once

namespace zem {

// UtHandle, UtCreateFile, UtReorgFile, PdDatareorg, the client choice and the memo text dialog.
void registerDictionaryFunctions();

}  // namespace zem
