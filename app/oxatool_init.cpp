// oxatool init DIR: a new installation; oxatool update DIR: an installation made from earlier install files
// brought up to the program's; oxatool eval --base DIR TEXT: a stored text evaluated with that
// installation's application context loaded (no windows: messages go to the event log, as on the data
// server), so that any registered function can be tried from the command line.
#include "app/oxatool.h"

#include "app/oxastart.h"
#include "app/registerall.h"
#include "WFUNX/dictionary/installation.h"
#include "WFUNX/dictionary/installupdate.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/fileswap.h"
#include "platform/dbe/workarea.h"
#include "platform/value/text.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace oxatool {

namespace {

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
            return pos ? std::string(xb::rtrim(wa->fieldGet(pos).toStr())) : std::string();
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
    oxa::applyStartupSettings();
    auto start = std::chrono::steady_clock::now();
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path target = fs::absolute(argv[0]).lexically_normal();
    if (!target.has_filename())
        target = target.parent_path();
    const std::string base = target.string();
    if (zem::installationExists(base)) {
        std::fprintf(stderr, "oxatool init: %s holds an installation already\n", base.c_str());
        return 1;
    }
    if (fs::exists(target) && !fs::is_empty(target, ec)) {
        std::fprintf(stderr, "oxatool init: %s is not empty\n", base.c_str());
        return 1;
    }
    // The installation is built in a work folder beside and renamed into place when complete: a killed
    // run leaves no half installation, and the next run starts the work folder afresh.
    const fs::path work = target.parent_path() / ("." + target.filename().string() + ".init");
    fs::remove_all(work, ec);
    fs::create_directories(work, ec);
    std::string error;
    std::vector<std::string> tables;
    bool ok = zem::createInstallation(work.string(), oxa::installFolder(), &error, &tables);
    xb::dbe::DbCloseAll();
    if (ok) {
        xb::dbe::crashPoint("init-built");
        if (fs::exists(target))
            fs::remove(target, ec);  // empty, as checked above
        fs::rename(work, target, ec);
        if (ec) {
            ok = false;
            error = "cannot rename " + work.string() + " to " + base + ": " + ec.message();
        }
    }
    if (!ok) {
        fs::remove_all(work, ec);
        std::fprintf(stderr, "oxatool init: %s\n", error.c_str());
        return 1;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%zu tables created in %s (%.1f s)\nlogin: user %s, password %s\n", tables.size(), base.c_str(),
                seconds, zem::kDemoUser, zem::kDemoPassword);
    return 0;
}

int updateCommand(int argc, char** argv)
{
    if (argc != 1) {
        std::fputs("usage: oxatool update DIR\n", stderr);
        return 2;
    }
    oxa::registerAllFunctions();
    oxa::applyStartupSettings();
    const std::string base = std::filesystem::absolute(argv[0]).lexically_normal().string();
    if (!zem::installationExists(base)) {
        std::fprintf(stderr, "oxatool update: %s holds no installation\n", base.c_str());
        return 1;
    }
    zem::ZemDef().set(zem::ZD::PAth, xb::Value(base));
    zem::ZemDef().set(zem::ZD::User, xb::Value("OXATOOL"));
    loadClient();
    const zem::InstallationUpdate u = zem::updateInstallation(base, oxa::installFolder());
    for (const std::string& line : u.protocol)
        std::printf("%s\n", line.c_str());
    xb::dbe::DbCloseAll();
    switch (u.result) {
    case zem::UpdateResult::Current:
        std::printf("%s is at the install files already\n", base.c_str());
        return 0;
    case zem::UpdateResult::Updated:
        std::printf("%s brought up to the install files %s\n", base.c_str(), u.to.substr(0, 12).c_str());
        return 0;
    case zem::UpdateResult::Incomplete:
        std::fprintf(stderr, "oxatool update: %s not brought up to the install files completely: %s; run it again "
                             "once the causes are removed\n", base.c_str(), zem::leftText(u).c_str());
        return 1;
    case zem::UpdateResult::Failed: break;
    }
    std::fprintf(stderr, "oxatool update: %s\n", u.error.c_str());
    return 1;
}

int evalBaseCommand(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: oxatool eval --base DIR TEXT\n", stderr);
        return 2;
    }
    oxa::registerAllFunctions();
    oxa::applyStartupSettings();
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
