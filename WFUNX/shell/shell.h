// Registration of the application shell's functions for stored texts, listed in app/registerall.cpp.
#pragma once

namespace zem {

void registerShellFunctions();

}  // namespace zem
