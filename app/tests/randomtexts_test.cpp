// Random stored texts through the evaluator: with a fixed seed, a few thousand calls of the registered
// functions with plain arguments (no windows, no objects) must each end, with a value or an error,
// never with a crash or a hang. The run happens in a scratch folder.
#include "app/registerall.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/macro/macro.h"
#include "platform/macro/registry.h"
#include "platform/testsupport/tempdir.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fsys = std::filesystem;

// Functions left out, and why: the run is unattended and must not end the process, start programs,
// wait for a person or a clock, or reach the network.
const std::set<std::string> kLeftOut = {
    "APPQUIT", "PROGEND", "TBSHUTDOWN", "ERRORSYS", "STANDARDEH", "ZEMSTANDARDEH",  // end the process
    "PASSWORD", "SETTITLEROOTWINDOW", "UTMANDANTWAHL",  // the login and the title check end the process
    "ZEMSTARTBROWSER", "ZEMSTARTEMAILCLIENT", "ZEMSTARTEXPLORER", "TAPIREQUESTMAKECALL",  // start programs
    "ZEMSENDMAIL", "ZEMOPENDACSESSION",                                  // reach servers
    "SLEEP", "APPEVENT", "ZEMAPPEVENT",                                  // wait for a clock
    "MSGBOX", "CONFIRMBOX", "ALERTBOX",                                  // wait for a person
    "PDDATAREORG", "ZEMREADFILENAME",                                    // its dialog waits for a person
    "COM_OPEN", "COM_INIT", "COM_SOFT", "COM_DTR", "COM_RTS", "COM_CTS", "COM_SEND", "COM_CLOSE",
    "ZEMTELEFONANWAHL",                                                  // reach a modem and wait for it
    "LLDEFINELAYOUT",                                                    // its designer waits for a person
    "LLPRINTOPTIONSDIALOG", "LLPRINTSELECTOFFSETEX",                     // their dialogs wait for a person
    "QOUT", "QQOUT",                                                     // write to the console
    "ZEMINITDATASERVER", "TBDSSHUTDOWN",     // the data server's loop holds the process, its shutdown ends it
    "TBSTARTSOCKETTASK",                     // starts a stored task and mails its user
    "ADRSHOWMAPS", "ZEMSHOWGE", "ZEMSHOWPOLYGE",  // hand a web address or a file to the desktop's program
};

// Arguments: plain values of every type, edge numbers, texts with control bytes and umlauts, arrays.
const std::vector<std::string> kArguments = {
    "NIL", "0", "1", "-1", "2.5", "1e300", "-7.25", "100000", "''", "'a'", "'Müller, Köln'",
    "CHR(0) + 'x' + CHR(27)", "REPLICATE('ab', 300)", "'C:\\\\TEMP\\\\X.TXT'", "'*.*'", ".T.", ".F.",
    "CTOD('24.12.2026')", "CTOD('')", "{}", "{1, 'a', {2}}", "{|x| x}", "'UPPER(NAME)'", "'1 +'",
};

std::string randomText(std::mt19937& rng, const std::vector<std::string>& names, int depth)
{
    std::string text = names[rng() % names.size()] + "(";
    int count = int(rng() % 5);
    for (int i = 0; i < count; ++i) {
        if (i)
            text += ", ";
        if (depth < 1 && rng() % 6 == 0)
            text += randomText(rng, names, depth + 1);
        else
            text += kArguments[rng() % kArguments.size()];
    }
    return text + ")";
}

TEST(RandomTexts, EveryCallEndsWithAValueOrAnError)
{
    // The drawing and part functions need an application; they get plain values, never a window.
    int argc = 1;
    char name[] = "app_tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    oxa::registerAllFunctions();
    oxa::applyStartupSettings();
    std::vector<std::string> names;
    for (const std::string& name : xb::registeredFunctions())
        if (!kLeftOut.count(name))
            names.push_back(name);
    ASSERT_GT(names.size(), 250u);

    oxa::test::TempDir scratch("oxa-randomtexts");
    const fsys::path& dir = scratch.path();
    fsys::path previous = fsys::current_path();
    fsys::current_path(dir);
    zem::ZemDef().set(zem::ZD::PAth, dir.string());
    // Unattended, as the data server: messages are logged, never shown.
    zem::ZemDef().set(zem::ZD::IsDataServer, true);

    // A window a call opens would wait for a person: it is closed at once, as a user would close it.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                w->close();
    });
    closer.start(200);
    // A window a call leaves open is put away before the next call: called with plain values, a window
    // may refuse its close, and a modal one (a progress window only its caller ends) would hold every
    // window drawn by a later call, whose own loop would then wait for ever.
    const auto putAway = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                w->hide();
    };

    const bool trace = std::getenv("OXA_RANDOMTEXTS_TRACE") != nullptr;
    // A hang found by the trace is narrowed down by replaying its texts, one per line, from a file.
    if (const char* replay = std::getenv("OXA_RANDOMTEXTS_FILE")) {
        std::ifstream in(replay);
        std::string line;
        while (std::getline(in, line)) {
            std::fprintf(stderr, "%s\n", line.c_str());
            xb::evalTextSafely(line);
            putAway();
        }
        fsys::current_path(previous);
        return;
    }
    // Another seed draws other texts: OXA_RANDOMTEXTS_SEED=n looks further than the fixed run.
    const char* seed = std::getenv("OXA_RANDOMTEXTS_SEED");
    std::mt19937 rng(seed ? unsigned(std::strtoul(seed, nullptr, 10)) : 20261212u);
    int values = 0, errors = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string text = randomText(rng, names, 0);
        SCOPED_TRACE(text);
        if (trace)  // a crash names no text: OXA_RANDOMTEXTS_TRACE=1 shows each before it runs
            std::fprintf(stderr, "%d %s\n", i, text.c_str());
        xb::EvalOutcome r = xb::evalTextSafely(text);
        (r.error ? errors : values)++;
        putAway();
    }
    fsys::current_path(previous);
    // Both outcomes occur: the texts reach the functions' bodies, not only their argument checks.
    EXPECT_GT(values, 300);
    EXPECT_GT(errors, 300);
}

}  // namespace
