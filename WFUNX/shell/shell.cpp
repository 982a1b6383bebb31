#include "WFUNX/shell/shell.h"

#include "WFUNX/shell/alternate.h"
#include "WFUNX/shell/errorhandler.h"
#include "WFUNX/shell/eventloop.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/mailpassword.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/odbcsession.h"
#include "WFUNX/shell/shutdown.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/windowhelpers.h"
#include "WFUNX/shell/winapi.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/shell/zemmail.h"
#include "WFUNX/shell/zemmailtables.h"
#include "platform/os/os.h"

namespace zem {

void registerShellFunctions()
{
    registerZemDefFunctions();
    registerGenFnameFunctions();
    registerMemoTextFunctions();
    registerAlternateFunctions();
    registerMessageFunctions();
    registerErrorHandlerFunctions();
    registerOdbcSessionFunctions();
    registerTableAccessFunctions();
    registerWinApiFunctions();
    registerZemMailFunctions();
    registerMailPasswordFunctions();
    registerEventLoopFunctions();
    registerWindowHelperFunctions();
    registerShutdownFunctions();
    installZemMailTables();
    xb::os::registerOsFunctions();
}

}  // namespace zem
