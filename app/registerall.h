// Registers every function a stored text may call: one registration call per module, in this list.
#pragma once

namespace oxa {

void registerAllFunctions();

// The settings the application starts with: SET DELETED ON (deleted records are hidden everywhere).
void applyStartupSettings();

}  // namespace oxa
