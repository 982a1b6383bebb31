// oxa: the desktop program. It opens the installation in OXA_BASE (default ./oxa-data) and builds a new
// one with a demo client there when the folder holds none. The start-up sequence with login and menu is not
// built yet: after the installation is ready the program reports its version and exits.
#include "WFUNX/dictionary/installation.h"
#include "WFUNX/shell/errorhandler.h"
#include "WFUNX/shell/systasks.h"
#include "WFUNX/shell/zemdef.h"
#include "app/registerall.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string installFolder()
{
    if (const char* env = std::getenv("OXA_INSTALL"); env && *env)
        return env;
    return OXA_INSTALL_DIR;
}

std::string basePath()
{
    if (const char* env = std::getenv("OXA_BASE"); env && *env)
        return env;
    return "oxa-data";
}

}  // namespace

int main()
{
    // Every unhandled run-time error of any thread goes to the error handler and its protocol.
    zem::ErrorSys();
    oxa::registerAllFunctions();
    oxa::applyStartupSettings();
    // What the task engine offers, before the first login.
    zem::ZemRegisterTasks();
    std::string base = basePath();
    if (!zem::installationExists(base)) {
        std::string error;
        if (!zem::createInstallation(base, installFolder(), &error)) {
            std::fprintf(stderr, "oxa: keine Installation in %s anzulegen: %s\n", base.c_str(), error.c_str());
            return 1;
        }
        std::printf("Neue Installation in %s angelegt (Mandant M0001, Anmeldung %s / %s)\n", base.c_str(),
                    zem::kDemoUser, zem::kDemoPassword);
    }
    std::puts(zem::ZemDef().getStr(zem::ZD::Version).c_str());
    return 0;
}
