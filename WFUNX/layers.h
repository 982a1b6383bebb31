// The framework's layers joined at start: every hook a lower layer declares in its upcalls.h is set here to
// the service of the layer above that gives it. Called by the program's start (app/registerall.cpp) and by
// every test program over the framework, before the check that no hook is left unset.
#pragma once

namespace zem {

void connectFramework();

}  // namespace zem
