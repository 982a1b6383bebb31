// The main menu built from a Menu table of 1,000 entries in 100 submenus.
#include "bench/benchwrite.h"
#include "WFUNX/dictionary/dictfunctions.h"
#include "WFUNX/dictionary/installation.h"
#include "WFUNX/registry/menus.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/testsupport/runtime.h"
#include "platform/dbe/dbe.h"
#include "platform/testsupport/tempdir.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/functions.h"
#include "platform/xbp/guithread.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

namespace fsys = std::filesystem;
using xb::Value;

// Leaves 991 records in the table: the head 500 plus 99 submenus of ten records each (1 + 99 *
// 10). A number extends its parent's by two digits, so 500 leads to 50007 and that to 5000703.
// Both benchmarks pass 500 as the head of their walk.
void fillMenu()
{
    zem::NeUse(Value("Menu"), Value("MB"), Value("C"), Value("C"), Value(), Value(true));
    // Emptied first, so the number of records depends on the loops below alone.
    xb::dbe::__dbZap();
    // Writes to the current work area, so MB has to stay selected until the last entry is added.
    auto add = [](const std::string& nr, const std::string& prompt, const std::string& call) {
        benchwrite::must(xb::dbe::DbAppend());
        xb::dbe::FieldPut("NUMMER", Value(nr));
        xb::dbe::FieldPut("PROMPT", Value(prompt));
        xb::dbe::FieldPut("FUNKTION", Value(call));
        xb::dbe::FieldPut("USER1", Value("Ç"));
        xb::dbe::FieldPut("KEYS", Value("!"));
    };
    add("500", "\\Hauptmenü", "");
    char nr[32];
    for (int s = 1; s <= 99; ++s) {
        // The zero padding keeps each level two digits wide; without it submenu 1 would be 5001
        // instead of 50001.
        std::snprintf(nr, sizeof nr, "500%02d", s);
        add(nr, "Untermenü " + std::to_string(s), "");
        for (int i = 1; i <= 9; ++i) {
            std::snprintf(nr, sizeof nr, "500%02d%02d", s, i);
            add(nr, "Eintrag " + std::to_string(i), "Funktion" + std::to_string(i));
        }
    }
    zem::NeUse(Value(), Value("MB"));
}

// Installation and table are set up before the loop and so are not timed, but creating and
// destroying the dialog is part of each measured pass.
void BM_MainMenu(benchmark::State& state)
{
    oxa::test::TempDir tmp("oxa-bench-menu");
    const fsys::path& root = tmp.path();
    std::string error;
    if (!zem::createInstallation((root / "base").string(), OXA_INSTALL_DIR, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    zem::ZemDef().set(zem::ZD::User, "DEMO");
    zem::ZemDef().set(zem::ZD::UserNr, "1");
    fillMenu();
    for (auto _ : state) {
        auto dlg = std::make_shared<xb::xbp::XbpDialog>();
        dlg->configure(xb::xbp::appDesktop(), nullptr, {10, 10}, {400, 300}, {}, false);
        dlg->create();
        zem::MenuBuild b;
        b.menuBar = dlg->menuBar();
        b.head = "500";
        b.reset = true;
        zem::MenuCreate(b);
        dlg->destroy();
    }
    // Runs before tmp goes out of scope, so the tables are closed while the directory object still
    // exists.
    xb::dbe::DbCloseAll();
}
BENCHMARK(BM_MainMenu)->Unit(benchmark::kMillisecond);

// The same walk without building anything: what reading the table costs.
void BM_MenuWalkOnly(benchmark::State& state)
{
    oxa::test::TempDir tmp("oxa-bench-menu");
    const fsys::path& root = tmp.path();
    std::string error;
    zem::createInstallation((root / "base").string(), OXA_INSTALL_DIR, &error);
    zem::ZemDef().set(zem::ZD::User, "DEMO");
    zem::ZemDef().set(zem::ZD::UserNr, "1");
    fillMenu();
    for (auto _ : state) {
        zem::MenuBuild b;
        b.head = "500";
        // No menu bar or dialog is set up here, so the gap to BM_MainMenu covers the dialog as
        // well as the menu items.
        b.skip = true;
        zem::MenuCreate(b);
    }
    xb::dbe::DbCloseAll();
}
BENCHMARK(BM_MenuWalkOnly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // The final 0 keeps a platform already set in the environment. This must come before the
    // application is created, because Qt reads the variable then.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    xb::xbp::ensureGuiApplication();
    oxa::test::registerRuntime();
    xb::xbp::registerXbpFunctions();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
