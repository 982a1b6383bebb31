#include "app/oxastart.h"

#include "WFUNX/dictionary/installation.h"
#include "WFUNX/dictionary/installupdate.h"
#include "WFUNX/mask/dispmess.h"
#include "WFUNX/shell/errorhandler.h"
#include "WFUNX/shell/lingering.h"
#include "WFUNX/shell/startup.h"
#include "WFUNX/shell/tasksecret.h"
#include "WFUNX/shell/zemdef.h"
#include "app/registerall.h"
#include "platform/xbp/guiapplication.h"

#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace oxa {

namespace {

constexpr const char* kVncPort = "5900";

}  // namespace

bool needsVnc(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return false;
    for (const char* var : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* v = std::getenv(var); v && *v)
            return false;
    return true;
}

std::string basePath()
{
    if (const char* env = std::getenv("OXA_BASE"); env && *env)
        return env;
    return "oxa-data";
}

std::string installFolder()
{
    if (const char* env = std::getenv("OXA_INSTALL"); env && *env)
        return env;
#ifdef OXA_INSTALL_DIR
    return OXA_INSTALL_DIR;
#else
    return "install";
#endif
}

int runOxa(int argc, char** argv)
{
    // The command line Qt reads: ours, with the VNC platform added where no display exists.
    static std::vector<char*> args;
    static std::string vnc = std::string("vnc:size=1280x800:port=") + kVncPort;
    static char platformOption[] = "-platform";
    args.assign(argv, argv + argc);
    if (needsVnc(argc, argv)) {
        args.insert(args.begin() + 1, {platformOption, vnc.data()});
        std::printf("oxa: kein Bildschirm gefunden; Anzeige über VNC auf Port %s (VNC-Viewer mit localhost:%s "
                    "verbinden)\n",
                    kVncPort, kVncPort);
        std::fflush(stdout);
    }
    static int count = int(args.size());
    args.push_back(nullptr);
    if (!xb::xbp::startGuiApplication(count, args.data())) {
        std::fputs("oxa: die Oberfläche kann nicht gestartet werden\n", stderr);
        return 1;
    }
    // What Qt left over is the program's own command line.
    const std::vector<std::string> own(args.begin() + 1, args.begin() + count);

    zem::ErrorSys();
    registerAllFunctions();
    if (const std::vector<std::string> unset = unconnectedLayers(); !unset.empty()) {
        std::string names;
        for (const std::string& name : unset)
            names += (names.empty() ? "" : ", ") + name;
        std::fprintf(stderr, "oxa: Programmfehler, nicht verbunden: %s\n", names.c_str());
        return 1;
    }
    applyStartupSettings();

    namespace fs = std::filesystem;
    std::error_code ec;
    const std::string base = fs::absolute(basePath(), ec).lexically_normal().string();
    fs::create_directories(base, ec);
    if (ec || !fs::is_directory(base) || (fs::current_path(base, ec), ec)) {
        std::fprintf(stderr, "oxa: %s ist kein nutzbares Verzeichnis\n", base.c_str());
        return 1;
    }
    zem::dbeSys();
    zem::AppSys();
    // A clerk posts payments from a statement a few seconds apart: their tables stay open in between.
    zem::setLingerTime(std::chrono::seconds(60));
    if (!zem::installationExists(base)) {
        std::string error;
        if (!zem::createInstallation(base, installFolder(), &error)) {
            std::fprintf(stderr, "oxa: keine Installation in %s anzulegen: %s\n", base.c_str(), error.c_str());
            return 1;
        }
        std::printf("Neue Installation in %s angelegt (Mandant M0001, Anmeldung %s / %s)\n", base.c_str(),
                    zem::kDemoUser, zem::kDemoPassword);
        std::fflush(stdout);
    } else {
        // An installation made from earlier install files is brought up to this program's, once; a window
        // shows the table being brought up, or that another station's update is awaited.
        xb::Value progress;
        const zem::InstallationUpdate u =
            zem::updateInstallation(base, installFolder(), [&progress](const std::string& text) {
                if (progress.isNil())
                    progress = zem::ZemDispMess(xb::Value("Aktualisierung der Installation"), zem::RootWindow());
                zem::ZemDispDetails(xb::Value(text), progress);
                return progress;
            });
        if (!progress.isNil())
            zem::ZemDispMessClose(progress);
        if (u.result == zem::UpdateResult::Updated)
            std::printf("Installation in %s auf den Stand der Installationsdateien gebracht\n", base.c_str());
        else if (u.result == zem::UpdateResult::Incomplete)
            std::fprintf(stderr, "oxa: Installation nicht vollständig auf den Stand der Installationsdateien gebracht: "
                                 "%s (siehe Ereignisprotokoll)\n", zem::leftText(u).c_str());
        else if (u.result == zem::UpdateResult::Failed)
            std::fprintf(stderr, "oxa: Installation nicht aktualisiert: %s\n", u.error.c_str());
        std::fflush(stdout);
        // The data server runs unattended: the event log names the tables left.
        if (!zem::readCommandLine(own).dataServer)
            zem::tellIncompleteUpdate(u);
        // An installation made before task requests were signed gets its secret here; without it only
        // starting tasks on the data server fails.
        if (std::string error; !zem::createTaskSecret(&error))
            std::fprintf(stderr, "oxa: kein Aufgabenschlüssel: %s\n", error.c_str());
    }
    zem::ZemDef().set(zem::ZD::PAth, xb::Value(base));
    zem::Main(own);
}

}  // namespace oxa
