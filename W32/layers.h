// The business library joined at start: the framework's hooks into it (WFUNX/*/upcalls.h, set by the
// business library) and the hooks of each subsystem into the subsystems above it (W32/*/upcalls.h) are set
// here. Called by the program's start (app/registerall.cpp) after zem::connectFramework.
#pragma once

namespace w32 {

void connectBusiness();

}  // namespace w32
