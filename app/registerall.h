// Registers every function a stored text may call: one registration call per module, in this list.
#pragma once

#include <string>
#include <vector>

namespace oxa {

void registerAllFunctions();

// Joins the layers: every hook a lower layer takes from a higher one is set (zem::connectFramework,
// w32::connectBusiness). registerAllFunctions does it first.
void connectLayers();

// The hooks still unset after connectLayers, by name; the program does not start while there is one.
std::vector<std::string> unconnectedLayers();

// The settings the application starts with: SET DELETED ON (deleted records are hidden everywhere).
void applyStartupSettings();

}  // namespace oxa
