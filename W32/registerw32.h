// Registers the functions of every business subsystem for stored texts: one call per subsystem, in the
// order of the subsystem numbers.
#pragma once

namespace w32 {

void registerBusinessFunctions();

}  // namespace w32
