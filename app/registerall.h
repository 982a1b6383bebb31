// Registers every function a stored text may call: the runtime library, the table engine and its orders,
// the GUI parts, the shell and the dictionary.
#pragma once

namespace oxa {

void registerAllFunctions();

}  // namespace oxa
