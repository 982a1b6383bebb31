// Registration of the application shell's functions for stored texts.
#pragma once

namespace zem {

void registerShellFunctions();

}  // namespace zem
