// oxatool init DIR: a new installation; oxatool eval --base DIR TEXT: a stored text evaluated with that
// installation's application context loaded (no windows: messages go to the event log, as on the data
// server), so that any registered function can be tried from the command line.
#include "app/oxatool.h"

#include "app/registerall.h"
#include "WFUNX/dictionary/installation.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace oxatool {

namespace {

// The install files: $OXA_INSTALL, else the repository's install/ this tool was built from.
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

// The client of the installation: the first record of Mandant, loaded as the client choice would.
void loadClient()
{
    if (!zem::NeUse(xb::Value("Mandant"), xb::Value(), xb::Value("C"), xb::Value("C"), xb::Value(), xb::Value(),
                    xb::Value(true)))
        return;
    if (xb::dbe::WorkArea* wa = xb::dbe::current()) {
        wa->goTop();
        auto text = [&](const char* f) {
            int pos = wa->fieldPos(f);
            std::string s = pos ? wa->fieldGet(pos).toStr() : std::string();
            size_t end = s.find_last_not_of(' ');
            return end == std::string::npos ? std::string() : s.substr(0, end + 1);
        };
        if (!wa->eof()) {
            zem::ZemDef().set(zem::ZD::MAndNr, xb::Value(text("MANDNR")));
            zem::ZemDef().set(zem::ZD::Mandant, xb::Value(text("MANDANT")));
            zem::ZemDef().set(zem::ZD::Gruppe, xb::Value(text("GROUPNR")));
        }
    }
    zem::NeUse(xb::Value(), xb::Value(xb::dbe::Alias()));
}

}  // namespace

int initCommand(int argc, char** argv)
{
    if (argc != 1) {
        std::fputs("usage: oxatool init DIR\n", stderr);
        return 2;
    }
    oxa::registerAllFunctions();
    auto start = std::chrono::steady_clock::now();
    std::error_code ec;
    std::filesystem::create_directories(argv[0], ec);
    std::string base = std::filesystem::absolute(argv[0]).string();
    std::string error;
    std::vector<std::string> tables;
    if (!zem::createInstallation(base, installFolder(), &error, &tables)) {
        std::fprintf(stderr, "oxatool init: %s\n", error.c_str());
        return 1;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%zu tables created in %s (%.1f s)\nlogin: user %s, password %s\n", tables.size(), base.c_str(),
                seconds, zem::kDemoUser, zem::kDemoPassword);
    return 0;
}

int evalBaseCommand(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: oxatool eval --base DIR TEXT\n", stderr);
        return 2;
    }
    oxa::registerAllFunctions();
    std::string base = std::filesystem::absolute(argv[0]).string();
    if (!zem::installationExists(base)) {
        std::fprintf(stderr, "oxatool eval: %s holds no installation (oxatool init %s)\n", base.c_str(), argv[0]);
        return 1;
    }
    zem::ZemDef().set(zem::ZD::PAth, xb::Value(base));
    zem::ZemDef().set(zem::ZD::IsDataServer, xb::Value(true));
    zem::ZemDef().set(zem::ZD::User, xb::Value("OXATOOL"));
    loadClient();
    return evalCommand(argc - 1, argv + 1);
}

}  // namespace oxatool
