/*
 * Prepares the process for evaluating stored texts: the hooks between the layers are joined, then
 * module after module registers its functions, so that they can be found by name. The startup
 * settings are a separate call, which the commands working on an installation make right after the
 * registration.
 */
#include "app/registerall.h"

#include "W32/layers.h"
#include "W32/registerw32.h"
#include "WFUNX/layers.h"
#include "WFUNX/browse/dictmasks.h"
#include "WFUNX/browsetools/tbget.h"
#include "WFUNX/controls/controlsfunctions.h"
#include "WFUNX/dictionary/dictfunctions.h"
#include "WFUNX/mask/aboutbox.h"
#include "WFUNX/mask/alertbox.h"
#include "WFUNX/mask/calendar.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/output/outputfunctions.h"
#include "WFUNX/params/parampages.h"
#include "WFUNX/params/textshortcuts.h"
#include "WFUNX/params/wordtemplates.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/autostart.h"
#include "WFUNX/registry/callstack.h"
#include "WFUNX/registry/history.h"
#include "WFUNX/registry/imagemenu.h"
#include "WFUNX/registry/lookup.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/registry/menus.h"
#include "WFUNX/registry/modality.h"
#include "WFUNX/registry/rights.h"
#include "WFUNX/registry/shortcuts.h"
#include "WFUNX/shell/layerhook.h"
#include "WFUNX/shell/shell.h"
#include "WFUNX/tasks/zemtasks.h"
#include "platform/dbe/dbe.h"
#include "platform/os/os.h"
#include "platform/tools/tools.h"
#include "platform/xbp/functions.h"

namespace oxa {

void connectLayers()
{
    zem::connectFramework();
    w32::connectBusiness();
}

// An empty result means that both connect calls have set the hooks assigned to them. Asked before
// connectLayers, it would also name hooks that are merely not joined yet.
std::vector<std::string> unconnectedLayers()
{
    std::vector<std::string> names = zem::unsetLayerHooks(zem::HookSetBy::Framework);
    // The framework's names stay in front and the business layer's follow; the strings are moved
    // because the second list is not used after the loop.
    for (std::string& name : zem::unsetLayerHooks(zem::HookSetBy::Business))
        names.push_back(std::move(name));
    return names;
}

// Works upwards from the platform through the framework to the business functions. A new module
// needs its call added here, or stored texts cannot reach its functions.
void registerAllFunctions()
{
    connectLayers();
    xb::registerToolsFunctions();
    xb::dbe::dbeSys();  // the table engine with its order functions
    xb::os::registerOsFunctions();
    xb::xbp::registerXbpFunctions();
    zem::registerShellFunctions();
    zem::registerDictionaryFunctions();
    zem::registerMaskRegistryFunctions();
    zem::registerModalityFunctions();
    zem::registerLookupFunctions();
    zem::registerAboutFunctions();
    zem::registerAliasRegistryFunctions();
    zem::registerHistoryFunctions();
    zem::registerMaskFunctions();
    zem::registerControlsFunctions();
    // The message box and the calendar are mask windows.
    zem::registerAlertBoxFunctions();
    zem::registerCalendarFunctions();
    zem::registerRightsFunctions();
    zem::registerMenuFunctions();
    zem::registerImageMenuFunctions();
    zem::registerCallStackFunctions();
    zem::registerShortcutFunctions();
    zem::registerAutostartFunctions();
    zem::registerBrowseToolFunctions();
    zem::registerDictMaskFunctions();
    zem::registerTaskClassFunctions();
    zem::registerOutputFunctions();
    zem::registerTextShortcutFunctions();
    zem::registerWordTemplateFunctions();
    zem::registerParamFunctions();
    w32::registerBusinessFunctions();
}

// Not part of registerAllFunctions, so a caller that reads tables has to make both calls; listing
// the function names needs just the registration.
void applyStartupSettings() { xb::dbe::setDeletedHidden(true); }

}  // namespace oxa
