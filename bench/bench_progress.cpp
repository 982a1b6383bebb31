// The table run of the dictionary (pack and reindex of one table) over 100,000 records, once without and
// once with the progress window open: the run calls ZemDispDetails for every record, and the window may
// cost at most a fifth more. A plain program; prints both times and their ratio.
//
//   bench_progress [records]
#include "WFUNX/dictionary/installation.h"
#include "WFUNX/dictionary/tablerun.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/dispmess.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/testsupport/runtime.h"
#include "platform/dbe/dbe.h"
#include "platform/xbp/guithread.h"

#include <QByteArray>
#include <QtGlobal>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

namespace fsys = std::filesystem;
using xb::Value;

namespace {

double seconds(const std::function<void()>& fn)
{
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    xb::xbp::ensureGuiApplication();
    const long records = argc > 1 ? std::atol(argv[1]) : 100000;
    oxa::test::registerRuntime();
    zem::registerMaskFunctions();
    zem::registerDispMessFunctions();
    zem::ZemDef().Initclass();
    zem::ZemDef().set(zem::ZD::User, "BENCH");
    zem::ZemDef().set(zem::ZD::UserNr, "7");

    const fsys::path root = fsys::temp_directory_path() / ("oxa-bench-progress-" + std::to_string(::getpid()));
    fsys::remove_all(root);
    const fsys::path install = root / "install";
    fsys::create_directories(install / "dictionary");
    const fsys::path repo = fsys::path(OXA_SOURCE_DIR) / "install";
    for (const char* f : {"DSTRUCD.txt", "DSTRUCS.txt", "RUNERROR.txt", "DATAREF.txt"})
        fsys::copy_file(repo / "dictionary" / f, install / "dictionary" / f);
    fsys::copy_file(repo / "messages.txt", install / "messages.txt");
    std::ofstream(install / "dictionary" / "KUNDEN.txt") << "@ KUNDEN | Kunden\n"
                                                            "F KUNR   C  6 | Kundennummer\n"
                                                            "F NAME   C 20 | Name\n"
                                                            "F BETRAG N  8 2 | Betrag\n"
                                                            "I KUNR | UPPER(KUNR) | Nummer\n"
                                                            "I NAME | UPPER(NAME)+KUNR | Name\n";
    std::string error;
    if (!zem::createInstallation((root / "base").string(), install.string(), &error)) {
        std::fprintf(stderr, "no installation: %s\n", error.c_str());
        return 1;
    }
    const std::string table = zem::GenFname("KUNDEN", Value("M"), Value("D"));
    if (!xb::dbe::DbUseArea(true, "", table, "FILL", false))
        return 1;
    for (long r = 1; r <= records; ++r) {
        xb::dbe::DbAppend();
        xb::dbe::FieldPut("KUNR", Value(std::to_string(r)));
        xb::dbe::FieldPut("NAME", Value("Kunde " + std::to_string(records - r)));
        xb::dbe::FieldPut("BETRAG", Value(double(r % 1000)));
    }
    xb::dbe::DbCloseArea();

    // Alternate the two runs so that neither gets a warmer cache.
    double plain = 0, shown = 0;
    for (int round = 0; round < 2; ++round) {
        plain += seconds([] { zem::UtHandle(Value(), "Dstrucd", "KUNDEN"); });
        shown += seconds([] {
            const Value line = zem::ZemDispMess(Value("Dateien Reorg "));
            zem::UtHandle(line, "Dstrucd", "KUNDEN");
            zem::ZemDispMessClose(line);
        });
    }
    std::printf("table run of %ld records: %.3f s without, %.3f s with the progress window: ratio %.2f (limit 1.20)\n",
                records, plain / 2, shown / 2, shown / plain);
    fsys::remove_all(root);
    return shown / plain <= 1.2 ? 0 : 2;
}
