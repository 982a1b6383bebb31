// Support shared by the framework's tests: the functions a test registers where no program start-up runs.
#pragma once

#include "WFUNX/dictionary/dictfunctions.h"
#include "WFUNX/shell/shell.h"
#include "platform/dbe/dbe.h"
#include "platform/os/os.h"
#include "platform/tools/tools.h"

namespace oxa::test {

// The runtime library, the table engine with its orders, the OS functions, the shell and the dictionary,
// with deleted records hidden as the application keeps them: app/registerall.cpp without the GUI layer
// and the later subsystems, which a test registers itself when it needs them.
inline void registerRuntime()
{
    xb::registerToolsFunctions();
    xb::dbe::dbeSys();
    xb::os::registerOsFunctions();
    zem::registerShellFunctions();
    zem::registerDictionaryFunctions();
    xb::dbe::setDeletedHidden(true);
}

}  // namespace oxa::test
