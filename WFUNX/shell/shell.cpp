/*
 * Makes the shell's functions known by name to the registry through which stored texts call them.
 * There is no logic of its own here: registerShellFunctions runs one registration routine per
 * shell module, and each routine enters its own module's functions, as registerShutdownFunctions
 * does with progend or Aliasclose. A new shell module therefore needs its header included above
 * and its call added to the list, or a path to it through a routine already called here.
 */
#include "WFUNX/shell/shell.h"

#include "WFUNX/shell/alternate.h"
#include "WFUNX/shell/codetables.h"
#include "WFUNX/shell/errorhandler.h"
#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/eventloop.h"
#include "WFUNX/shell/fonts.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/helpinfo.h"
#include "WFUNX/shell/linklabels.h"
#include "WFUNX/shell/mailpassword.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/odbcsession.h"
#include "WFUNX/shell/proginit.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/shutdown.h"
#include "WFUNX/shell/startup.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/userparams.h"
#include "WFUNX/shell/threadaliases.h"
#include "WFUNX/shell/windowhelpers.h"
#include "WFUNX/shell/winapi.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/shell/zemmailtables.h"
#include "WFUNX/shell/zemthread.h"

namespace zem {

void registerShellFunctions()
{
    registerZemDefFunctions();
    registerGenFnameFunctions();
    registerMemoTextFunctions();
    registerAlternateFunctions();
    registerMessageFunctions();
    registerEventLogFunctions();
    registerErrorHandlerFunctions();
    registerOdbcSessionFunctions();
    registerTableAccessFunctions();
    registerRecordFunctions();
    registerWinApiFunctions();
    registerZemMailFunctions();
    registerMailPasswordFunctions();
    registerEventLoopFunctions();
    registerWindowHelperFunctions();
    registerLinkLabelFunctions();
    registerHelpInfoFunctions();
    registerShutdownFunctions();
    registerThreadFunctions();
    registerThreadAliasFunctions();
    registerCodeTableFunctions();
    registerUserParamFunctions();
    registerFontFunctions();
    registerProgInitFunctions();
    // This call also brings in the login functions: registerStartupFunctions ends with
    // registerLoginFunctions, so they have no line here.
    registerStartupFunctions();
}

}  // namespace zem
