// Column profiles on a new installation: the catalogue of a table of 200 offered fields (with colour
// rules and, for the group "CHART", the 20 sales columns), the heading menu of a browse with 100 profiles,
// and applying a profile of 20 columns (with the user's own layout read from UserDef) to a list window.
#include "bench/benchwrite.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browse/browsemask.h"
#include "WFUNX/browsetools/colprofiles.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/shell/messagebox.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/testsupport/installfiles.h"
#include "WFUNX/testsupport/runtime.h"
#include "app/registerall.h"
#include "platform/dbe/dbe.h"
#include "platform/testsupport/tempdir.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

using xb::Value;
using zem::TB;

// This number ties the test data together: it is in the profile records, in the user's own layout
// and in the list window. The mask name "B560" is written out as text in two places and has to be
// changed along with it.
constexpr int kBrowse = 560;
// The profile columns below reach up to F140, so the table needs at least that many fields. The
// names have three digits.
constexpr int kFields = 200;

// The installation once per run: the repository's files and a table of 200 offered fields.
void install()
{
    // The directory is static because the installation in it serves all the benchmarks of the run,
    // not just the one that calls install() first.
    static oxa::test::TempDir dir{"oxa-bench-colprof"};
    static bool done = false;
    if (done)
        return;
    done = true;
    std::string text = "@ BENCHTAB | Spalten\n";
    char line[200];
    for (int i = 1; i <= kFields; ++i) {
        // Every tenth field gets a colour rule, 20 out of 200. Field 10 becomes "F F010 C 20 |
        // Feld 10 | Pickname=Feld 010 | PickPict=X" followed by the Red and BAckLogic parts, field
        // 11 ends after PickPict.
        std::snprintf(line, sizeof line, "F F%03d C 20 | Feld %d | Pickname=Feld %03d | PickPict=X%s\n", i, i, i,
                      i % 10 == 0 ? " | Red=200 | BAckLogic=L_field = 'A'" : "");
        text += line;
    }
    oxa::test::registerRuntime();
    oxa::test::InstallFiles files;
    files.ownFiles["BENCHTAB.txt"] = text;
    std::string error;
    // Without an installation there is nothing to measure, so the program prints the reason and
    // ends with code 1.
    if (!oxa::test::installation(dir.path(), files, &error)) {
        std::fprintf(stderr, "installation: %s\n", error.c_str());
        std::exit(1);
    }
    oxa::registerAllFunctions();
    zem::setMessageBoxFn([](const zem::MessageBox&) { return 1; });
    // Has to agree with the USER field of the UserDef record written below, which holds this
    // user's own layout.
    zem::ZemDef().set(zem::ZD::User, Value("BENCH"));
    zem::ZemDef().set(zem::ZD::UserNr, Value("1"));
    zem::ZemDef().set(zem::ZD::IsAdmin, Value(true));
    zem::ZemDef().set(zem::ZD::ZemChartGruppe, Value(true));
    // 100 profiles of the browse, one of 20 columns; the user's own layout of it in mask "B560".
    std::vector<Value> twenty;
    // Picks every seventh field: F007, F014 and so on up to F140. For the heading, line + 1 skips
    // the letter F, so F007 is headed "Feld 007", the same text as its Pickname in the table
    // description.
    for (int i = 1; i <= 20; ++i) {
        std::snprintf(line, sizeof line, "F%03d", i * 7);
        twenty.push_back(Value::array({Value(line), Value(""), Value(std::string("Feld ") + (line + 1))}));
    }
    const Value columns = Value::array(twenty);
    zem::NeUse(Value("TwProfil"), Value("PF"), Value("S"), Value("R"));
    for (int p = 1; p <= 100; ++p) {
        benchwrite::must(zem::NeAppend(Value("PF")));
        // Record 1 gets 560, record 2 gets 562, record 3 gets 560 and record 4 gets 561. In all,
        // 34 records carry 560, and 561 and 562 have 33 each.
        xb::dbe::FieldPut("PROFIL", Value(p == 1 ? kBrowse : kBrowse + p % 3));
        // The users run from "0" to "4" in turn, and ALLE alternates between J for odd and N for
        // even records, so the records differ in owner and in release.
        xb::dbe::FieldPut("USER", Value(std::to_string(p % 5)));
        xb::dbe::FieldPut("ALLE", Value(p % 2 ? "J" : "N"));
        xb::dbe::FieldPut("HEADER", Value("Profil " + std::to_string(p)));
        xb::dbe::FieldPut("PROFILE", Value(zem::AtoMemo(columns)));
        xb::dbe::FieldPut("EDITFIELDS", Value(zem::AtoMemo(Value::array({Value("F007")}))));
        benchwrite::must(zem::NeCommit(Value("PF")));
        zem::NeUnlock(Value("PF"));
    }
    zem::NeUse(Value(), Value("PF"));
    // The profiles above are already written, so turning the list round affects only the user's
    // own layout. It begins with F140 and ends with F007, which tells it apart from the stored
    // profile.
    std::reverse(twenty.begin(), twenty.end());
    zem::NeUse(Value("UserDef"), Value("UD"), Value("C"));
    benchwrite::must(zem::NeAppend(Value("UD")));
    xb::dbe::FieldPut("USER", Value("BENCH"));
    // The mask name is the one listWindow() passes as o.profil, and the heading is that of the
    // first profile in capitals.
    xb::dbe::FieldPut("PROFIL", Value("B560"));
    xb::dbe::FieldPut("HEADER", Value("PROFIL 1"));
    xb::dbe::FieldPut("TBPROFIL", Value(kBrowse));
    xb::dbe::FieldPut("TBPROFILM", Value(zem::AtoMemo(Value::array(twenty))));
    benchwrite::must(zem::NeCommit(Value("UD")));
    zem::NeUnlock(Value("UD"));
    zem::NeUse(Value(), Value("UD"));
    // The alias BT stays open after install(), because listWindow() and the heading menu refer to
    // it.
    zem::NeUse(Value("BenchTab"), Value("BT"));
    for (int r = 0; r < 200; ++r) {
        benchwrite::must(zem::NeAppend(Value("BT")));
        // Only F007 is filled, with "A0" to "A199". It is the first column of the profiles and
        // also their one edit field.
        xb::dbe::FieldPut("F007", Value("A" + std::to_string(r)));
    }
    benchwrite::must(zem::NeCommit(Value("BT")));
    zem::NeUnlock(Value("BT"));
}

void BM_CatalogueOf200Fields(benchmark::State& state)
{
    install();
    size_t n = 0;
    for (auto _ : state)
        n = zem::TwColConfigArr(Value("BenchTab"), Value(kBrowse)).arrayLen();
    state.counters["entries"] = double(n);
}
BENCHMARK(BM_CatalogueOf200Fields)->Unit(benchmark::kMillisecond);

// The list window over BENCHTAB (its opening builds the catalogue and the heading menu too).
std::shared_ptr<zem::XbpZemBrowse> listWindow()
{
    // The window is opened once and then shared by the menu and the profile benchmark. install()
    // must have run before, since the opening needs the BT alias and the BenchTab table.
    static std::shared_ptr<zem::XbpZemBrowse> browse;
    if (browse)
        return browse;
    zem::GuiOpen o;
    o.titel = Value("Bench");
    o.disp = Value(true);
    o.profil = Value("B560");
    o.ualias = Value("BT");
    auto d = zem::GuiStdOPen(o);
    d->cargo = Value::array({Value(1), Value(1), Value("BT")});
    zem::ZemMskNew(*d);
    zem::TbNewArgs t;
    t.tbProNr = Value(kBrowse);
    t.alias = Value("BT");
    t.file = Value("BenchTab");
    t.rights = Value("KLMNS");
    browse = zem::XbpZemBrowse::of(zem::ZemTbNew(*d, t));
    browse->TBShowAtStart();
    return browse;
}

void BM_HeadingMenuOf100Profiles(benchmark::State& state)
{
    install();
    auto b = listWindow();
    for (auto _ : state) {
        // Emptied in every round, so that nothing from the previous menu is carried into the next
        // one.
        b->m(TB::TBIndexArr) = Value::array();
        Value menu = zem::TbColtwMenuGen(Value(kBrowse), b->m(TB::DialogObj), Value("BT"), Value("BenchTab"), Value(b));
        benchmark::DoNotOptimize(menu);
        state.PauseTiming();
        // Destroying the menu is not part of the figure, but without it the menus would pile up
        // over the rounds. A value that holds no part is passed over.
        if (auto m = xb::xbp::partFromValue(menu))
            m->destroy();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HeadingMenuOf100Profiles)->Unit(benchmark::kMillisecond);

void BM_ApplyProfileOf20Columns(benchmark::State& state)
{
    install();
    auto b = listWindow();
    for (auto _ : state) {
        // The arguments are the same in each round, so later rounds apply the profile to a browse
        // that has already been given it.
        zem::TwAct(Value(1), Value(false), Value(kBrowse));
        benchmark::DoNotOptimize(b->colCount());
    }
    // Reports how many columns the browse has after the last round, as a check that the profile
    // took effect.
    state.counters["columns"] = double(b->colCount());
}
BENCHMARK(BM_ApplyProfileOf20Columns)->Unit(benchmark::kMillisecond);

}  // namespace
