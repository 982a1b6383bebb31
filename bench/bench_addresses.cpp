// The address list "Adressen" over 100,000 generated addresses (German names, streets and towns; 70 %
// customers, 1 % suppliers, 3 % authors) on a whole installation, logged in as DEMO: opening the list (five
// tables, window, first page), each key typed into the search field in name order (advice, seek, page
// redrawn), ticking "/L" in name order until the first page is painted, and the same filter asked record by
// record; Enter until the record mask shows the address, and a step down the list with the mask open; a
// step down the list with the address's four sub-lists open beside it; the monthly sales window attached
// to the list over 1,000,000 statistics rows: a step down the list until it shows the next customer's
// figures (target under 30 ms), and the figures of 1,000 marked addresses computed (target under 1 s); the
// serial-letter data file of 10,000 marked addresses (target under 2 s). The list opens in the same order of
// time over 1,000,000 addresses (OXA_BENCH_RECORDS=1000000; target under 60 ms, 40 ms over 100,000), also
// right after another station's write; its status row's count follows in the event loop (BM_OpenListCounted).
// OXA_BENCH_DIR keeps the installation between runs (one folder per number of addresses).
#define OXA_NO_GTEST
#include "bench/benchwrite.h"
#include "W32/addresses/addresslist.h"
#include "W32/addresses/letters.h"
#include "W32/addresses/subrecords.h"
#include "W32/statistics/salesdisplay.h"
#include "W32/statistics/saleswindow.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/eventloop.h"
#include "WFUNX/shell/tableaccess.h"
#include "bench/listsession.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/value/block.h"
#include "platform/value/date.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/controls.h"

#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using xb::Value;
using zem::TB;
using zem::XbpZemBrowse;
namespace dbe = xb::dbe;

const uint32_t kAddresses = getenv("OXA_BENCH_RECORDS") ? uint32_t(std::atol(getenv("OXA_BENCH_RECORDS"))) : 100000;

const char* const kFirst[] = {"Anna",   "Jürgen", "Lena",   "Günther", "Hannelore", "Friedrich", "Sabine", "Klaus",
                              "Ursula", "Jörg",   "Monika", "Stefan",  "Bärbel",    "Thomas",    "Petra",  "Wolfgang"};
const char* const kLast[] = {"Müller",  "Schmidt", "Schneider", "Fischer",  "Weber",  "Meyer",   "Wagner",   "Becker",
                             "Schulz",  "Hoffmann", "Schäfer",  "Koch",     "Bauer",  "Richter", "Klein",    "Wolf",
                             "Schröder", "Neumann", "Schwarz",  "Zimmermann", "Braun", "Krüger", "Hofmann",  "Hartmann",
                             "Lange",   "Schmitt", "Werner",    "Schmitz",  "Krause", "Meier",   "Lehmann",  "Köhler"};
const char* const kStreets[] = {"Hauptstraße", "Schulstraße", "Gartenweg", "Bahnhofstraße", "Lindenallee", "Kirchplatz"};
const struct {
    const char* plz;
    const char* ort;
} kTowns[] = {{"10115", "Berlin"},   {"20095", "Hamburg"},  {"80331", "München"},   {"50667", "Köln"},
              {"60311", "Frankfurt am Main"}, {"70173", "Stuttgart"}, {"04109", "Leipzig"}, {"97070", "Würzburg"},
              {"79098", "Freiburg im Breisgau"}, {"37073", "Göttingen"}, {"01067", "Dresden"}, {"90402", "Nürnberg"}};

using listbench::paint;
using listbench::pick;
using listbench::settle;

// The installation with its addresses, made once; the session logged in.
bool session()
{
    static const bool ready =
        listbench::openSession("oxa-bench-addresses", "Adressen", "M", kAddresses, [](uint32_t i) {
            const bool supplier = i % 100 == 7, author = i % 100 < 3, customer = i % 10 < 7;
            char number[16];
            std::snprintf(number, sizeof number, "%010u", 1000 + i);
            dbe::FieldPut("DATAREFNR", Value(number));
            dbe::FieldPut("NAME", Value(std::string(pick(kLast, i)) + (i % 5 == 0 ? " GmbH" : "")));
            dbe::FieldPut("VORNAME", Value(pick(kFirst, i * 7 + 3)));
            dbe::FieldPut("STRASSE", Value(std::string(pick(kStreets, i * 3 + 1)) + " " + std::to_string(i % 97 + 1)));
            const auto& town = pick(kTowns, i * 11 + 5);
            dbe::FieldPut("PLZ", Value(town.plz));
            dbe::FieldPut("ORT", Value(town.ort));
            dbe::FieldPut("FLAGKUNDE", Value(customer ? "J" : "N"));
            dbe::FieldPut("FLAGLIEFER", Value(supplier ? "J" : "N"));
            dbe::FieldPut("FLAGAUTOR", Value(author ? "J" : "N"));
            dbe::FieldPut("FLAGSONST", Value(customer || supplier || author ? "N" : "J"));
            dbe::FieldPut("FLAGREST", Value("N"));
            if (customer)
                dbe::FieldPut("KUNR", Value(std::to_string(20000 + i)));
            if (supplier)
                dbe::FieldPut("LNR", Value(std::to_string(80000 + i / 100)));
        });
    return ready;
}

std::shared_ptr<XbpZemBrowse> browse() { return XbpZemBrowse::of(zem::MskGetTb(Value("2000"))); }

// The list open in name order, shown.
std::shared_ptr<XbpZemBrowse> openList()
{
    if (!browse()) {
        w32::addresses::Adressen();
        settle();
    }
    auto b = browse();
    if (b) {
        b->TBSetIndex(Value("Name"), Value(true));
        b->TBGOTop();
        b->refreshAll();
        settle();
    }
    return b;
}

void closeList()
{
    if (auto d = zem::XbpZemDialog::of(zem::MskGet(Value("2000"))))
        d->callSlot("close", Value(), Value());
    settle();
}

// Another workstation's write, a process of its own (oxatool, so that this process is not copied): the
// deletion flag of an address turned and the name of another changed (a key written), committed.
bool writeElsewhere(uint32_t round)
{
    const std::string path = zem::GenFname("Adressen", Value("M"), Value("D"));
    const std::string text = "(DbUseArea(.T., 'FOXCDX', '" + path + "', 'DORT', .T., .F.), DbGoto(" +
                             std::to_string(100 + round % 1000) + "), RLock(), IIF(Deleted(), DbRecall(), DbDelete()), " +
                             "DbCommit(), DbGoto(" + std::to_string(2000 + round % 1000) +
                             "), RLock(), FieldPut(FieldPos('NAME'), '" + pick(kLast, round) + " " + std::to_string(round) +
                             "'), DbCommit(), DbCloseAll())";
    const std::string tool = OXATOOL;
    char* argv[] = {const_cast<char*>(tool.c_str()), const_cast<char*>("eval"), const_cast<char*>(text.c_str()), nullptr};
    pid_t pid = -1;
    int status = -1;
    return posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv, environ) == 0 && waitpid(pid, &status, 0) == pid &&
           WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The list opened with its first page painted; false when it did not open.
bool openPainted()
{
    w32::addresses::Adressen();
    auto b = browse();
    if (b)
        paint(*b);
    return b != nullptr;
}

// The list opened: window, bar, first page painted (Arg 1: right after another station's write).
void BM_OpenList(benchmark::State& state)
{
    if (!session())
        return state.SkipWithError("no session");
    closeList();
    uint32_t round = 0;
    for (auto _ : state) {
        if (state.range(0)) {
            state.PauseTiming();
            if (!writeElsewhere(round++))
                return state.SkipWithError("the other station did not write");
            state.ResumeTiming();
        }
        if (!openPainted())
            return state.SkipWithError("no list");
        state.PauseTiming();
        closeList();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenList)->Arg(0)->Arg(1)->ArgName("afterOtherStation")->Unit(benchmark::kMillisecond);

// The status row's count of the opened list: the event loop's passes from the first page until the row
// shows it (the deletion flags of every address read between the passes, the first time through a fresh
// mapping of the table).
void BM_OpenListCounted(benchmark::State& state)
{
    if (!session())
        return state.SkipWithError("no session");
    closeList();
    for (auto _ : state) {
        state.PauseTiming();
        if (!openPainted())
            return state.SkipWithError("no list");
        state.ResumeTiming();
        while (XbpZemBrowse::TbCountStep(false))
            zem::ZemAppEvent(Value(1), Value(0));
        state.PauseTiming();
        closeList();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenListCounted)->Unit(benchmark::kMillisecond);

// One key of "SCHMIDT" typed into the search field: the field's advice list, the seek, the page redrawn.
void BM_SearchKey(benchmark::State& state)
{
    if (!session())
        return state.SkipWithError("no session");
    auto b = openList();
    if (!b)
        return state.SkipWithError("no list");
    auto field = std::dynamic_pointer_cast<zem::XbpGetCombobox>(xb::xbp::partFromValue(b->m(TB::TBSearchget)));
    if (!field)
        return state.SkipWithError("no search field");
    field->show();
    const std::string keys = "SCHMIDT";
    size_t i = 0;
    for (auto _ : state) {
        if (i % keys.size() == 0) {
            state.PauseTiming();
            field->setEditBuffer("");
            state.ResumeTiming();
        }
        field->keyboard(keys[i++ % keys.size()]);
        b->TbSearchGet(Value(field));
        paint(*b);
    }
}
BENCHMARK(BM_SearchKey)->Unit(benchmark::kMillisecond);

// "/L" ticked in name order until the first page is painted (Arg 0), and the same suppliers through a
// filter no tag answers, asked record by record (Arg 1).
void BM_SupplierFilter(benchmark::State& state)
{
    if (!session())
        return state.SkipWithError("no session");
    auto b = openList();
    if (!b)
        return state.SkipWithError("no list");
    auto box = std::dynamic_pointer_cast<xb::xbp::XbpSelectable>(
        xb::xbp::partFromValue(zem::listwin::barControl(Value(b), "/L")));
    const std::string alias = b->alias();
    const Value recordByRecord(xb::makeBlock(
        [](xb::Args) {
            dbe::WorkArea* wa = dbe::current();
            return Value(wa && wa->fieldGet(wa->fieldPos("FLAGLIEFER")).toStr() == "J");
        },
        "{|| Left(FlagLiefer, 1) = 'J'}"));
    for (auto _ : state) {
        if (state.range(0) == 0) {
            box->setSelected(true);
            w32::addresses::PAveSwitchAdrFilter(Value(b), Value(alias), Value());
        } else {
            b->TbSetRealRushMore(recordByRecord, Value("{|| Left(FlagLiefer, 1) = 'J'}"));
            b->TBGOTop();
            b->refreshAll();
        }
        paint(*b);
        state.PauseTiming();
        box->setSelected(false);
        w32::addresses::PAveAdrFilterdelete(Value(), Value(alias), Value(b));
        settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SupplierFilter)->Arg(0)->Arg(1)->ArgName("recordByRecord")->Unit(benchmark::kMillisecond);

// The address record mask: Enter on a row of the list until the mask shows that address (every page read,
// the display blocks run, the mask painted) with the mask hidden before (Arg 0), and one step down the
// list with the mask open (Arg 1).
void BM_AddressMask(benchmark::State& state)
{
    if (!session())
        return state.SkipWithError("no session");
    auto b = openList();
    auto mask = zem::XbpZemDialog::of(zem::MskGet(Value("2000M")));
    if (!b || !mask)
        return state.SkipWithError("no list or mask");
    constexpr int kEnter = xb::xbe::K_ENTER, kDown = xb::xbe::K_DOWN;
    b->keyboard(kEnter);
    settle();
    for (auto _ : state) {
        if (state.range(0) == 0) {
            state.PauseTiming();
            mask->hide();
            b->keyboard(kDown);
            settle();
            state.ResumeTiming();
            b->keyboard(kEnter);
        } else {
            b->keyboard(kDown);
        }
        settle();
        mask->widget()->repaint();
        benchmark::DoNotOptimize(mask->getTitle());
    }
}
BENCHMARK(BM_AddressMask)->Arg(0)->Arg(1)->ArgName("stepWithMaskOpen")->Unit(benchmark::kMillisecond);

// A row for every twentieth address in each sub-table of the four sub-lists, made once.
bool subRows()
{
    for (const char* table : {"APAdr", "AkMahnPr", "MailAdr", "AdrDomn"}) {
        if (!zem::NeUse(Value(table), Value("SUBSEED")))
            return false;
        dbe::WorkArea* wa = dbe::areaByAlias("SUBSEED");
        for (uint32_t i = 0; wa->lastRec() == 0 && i < kAddresses; i += 20) {
            char owner[16];
            std::snprintf(owner, sizeof owner, "%010u", 1000 + i);
            benchwrite::must(wa->append());
            benchwrite::must(wa->fieldPut(wa->fieldPos("DATAREFNRK"), Value(owner)));
            if (const int name = wa->fieldPos("NAME"))
                benchwrite::must(wa->fieldPut(name, Value(pick(kLast, i))));
            if (const int domain = wa->fieldPos("DOMAINADR"))
                benchwrite::must(wa->fieldPut(domain, Value(std::string(pick(kLast, i)) + ".de")));
            benchwrite::must(wa->commit());
            wa->unlock();
        }
        zem::NeUse(Value(), Value("SUBSEED"));
    }
    return true;
}

// One step down the list with the contact persons, the dunning archive, the mail archive and the e-mail
// domains open beside it, until each of them shows the rows of the new address.
void BM_StepWithSubLists(benchmark::State& state)
{
    if (!session() || !subRows())
        return state.SkipWithError("no session");
    closeList();
    auto b = openList();
    if (!b)
        return state.SkipWithError("no list");
    w32::addresses::AdrApartner();
    w32::addresses::AdrMAhnH(Value(), Value("7020121"));
    w32::addresses::AdrMailArchiv();
    w32::addresses::AdrAssignDomain();
    settle();
    std::vector<std::shared_ptr<XbpZemBrowse>> subs;
    for (const char* mask : {"2000_PADR", "2000_ADR_MAHNH", "2000_MAILARCHIV", "2000_DOMAIN"})
        if (auto s = XbpZemBrowse::of(zem::MskGetTb(Value(mask))))
            subs.push_back(s);
    if (subs.size() != 4)
        return state.SkipWithError("a sub-list did not open");
    for (auto _ : state) {
        b->keyboard(xb::xbe::K_DOWN);
        settle();
        for (const auto& s : subs)
            paint(*s);
    }
    closeList();
}
BENCHMARK(BM_StepWithSubLists)->Unit(benchmark::kMillisecond);

// Ten statistics rows for each address, 1,000,000 in all, made once: months of this year and the two
// before, the year row and the all-time row.
bool salesRows()
{
    if (!zem::NeUse(Value("WkUmsatz"), Value("UMSSEED")))
        return false;
    dbe::WorkArea* wa = dbe::areaByAlias("UMSSEED");
    const int year = xb::Date::today().year();
    const int owner = wa->fieldPos("DATAREFNRD"), kind = wa->fieldPos("ZUSATZ"), month = wa->fieldPos("MONAT"),
              jahr = wa->fieldPos("JAHR"), amount = wa->fieldPos("UMSATZ"), quantity = wa->fieldPos("MENGE");
    for (uint32_t i = 0; wa->lastRec() == 0 && i < kAddresses; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%010u", 1000 + i);
        for (int k = 0; k < 10; ++k) {
            benchwrite::must(wa->append());
            benchwrite::must(wa->fieldPut(owner, Value(number)));
            // Months 1 to 8 over the three years, then the year row and the all-time row.
            static const char* const kinds[] = {"", "", "", "", "", "", "", "", "JAHR", "GESAMT"};
            static const char* const months[] = {" 1", " 2", " 3", " 4", " 5", " 6", " 7", " 8", "", ""};
            static const int back[] = {0, 1, 2, 0, 1, 2, 0, 1, 0, -1};
            benchwrite::must(wa->fieldPut(kind, Value(kinds[k])));
            benchwrite::must(wa->fieldPut(month, Value(months[k])));
            benchwrite::must(wa->fieldPut(jahr, Value(back[k] < 0 ? "" : std::to_string(year - back[k]).c_str())));
            benchwrite::must(wa->fieldPut(amount, Value(double(i % 1000) + k)));
            benchwrite::must(wa->fieldPut(quantity, Value(double(k + 1))));
        }
        if (i % 1000 == 999)
            benchwrite::must(wa->commit());
    }
    benchwrite::must(wa->commit());
    wa->unlock();
    zem::NeUse(Value(), Value("UMSSEED"));
    return true;
}

std::shared_ptr<zem::XbpZemDialog> salesWindow()
{
    return zem::XbpZemDialog::of(zem::MskGet(Value("2000400" + w32::statistics::salesWindowOffset())));
}

// One step down the list until the attached sales window shows the figures of the next address.
void BM_SalesWindowStep(benchmark::State& state)
{
    if (!session() || !salesRows())
        return state.SkipWithError("no session");
    closeList();
    auto b = openList();
    if (!b)
        return state.SkipWithError("no list");
    w32::statistics::WkunUmDisp();
    settle();
    auto w = salesWindow();
    if (!w)
        return state.SkipWithError("no sales window");
    for (auto _ : state) {
        b->keyboard(xb::xbe::K_DOWN);
        settle();
        w->widget()->repaint();
    }
    w->callSlot("close", Value(), Value());
    closeList();
}
BENCHMARK(BM_SalesWindowStep)->Unit(benchmark::kMillisecond);

// The three years of 1,000 marked addresses computed from scratch (36 seeks and the totals per address).
void BM_SalesOfMarkedAddresses(benchmark::State& state)
{
    if (!session() || !salesRows())
        return state.SkipWithError("no session");
    auto b = openList();
    if (!b || !zem::NeUse(Value("WkUmsatz"), Value("UMSBENCH")))
        return state.SkipWithError("no list");
    std::vector<Value> marks(1000);
    for (uint32_t r = 0; r < marks.size(); ++r)
        marks[r] = Value(double((r + 1) * 97 % kAddresses + 1));
    b->m(TB::MArkArrTb) = Value::array(marks);
    namespace st = w32::statistics;
    auto o = std::make_shared<st::ZemDispUmsatz>();
    (*o)[st::DU::Menge] = Value(false);
    (*o)[st::DU::Maske] = Value("2000");
    (*o)[st::DU::Seekblock] = st::salesSeekBlock("");
    (*o)[st::DU::CompareBlock] = st::salesCompareBlock("");
    (*o)[st::DU::Datum] = Value(xb::Date::today());
    (*o)[st::DU::Alias] = Value("UMSBENCH");
    (*o)[st::DU::HAlias] = Value(b->alias());
    (*o)[st::DU::Einzel] = Value(false);
    (*o)[st::DU::Wait] = Value(false);
    for (auto _ : state) {
        (*o)[st::DU::RecordCount] = Value(0);
        st::WuUmsatzCalc(Value(o));
    }
    if ((*o)[st::DU::RecordCount].toNum() != 1000)
        state.SkipWithError("not 1,000 records");
    b->m(TB::MArkArrTb) = Value::array(0);
    zem::NeUse(Value(), Value("UMSBENCH"));
}
BENCHMARK(BM_SalesOfMarkedAddresses)->Unit(benchmark::kMillisecond);

// The mail-merge data file of 10,000 marked addresses (every tenth of the list): placeholders from the
// dictionary, two salutation lines and the country of each, converted and written.
void BM_SerialLetterDataFile(benchmark::State& state)
{
    if (!session())
        return state.SkipWithError("no session");
    auto b = openList();
    if (!b)
        return state.SkipWithError("no list");
    std::vector<Value> marks;
    for (uint32_t r = 1; r <= kAddresses; r += 10)
        marks.emplace_back(double(r));
    b->TBSetMArkArr(Value::array(std::move(marks)));
    for (auto _ : state)
        if (!w32::addresses::AdrWordDataFile(Value(2000), Value("serienbrief.txt")))
            return state.SkipWithError("not written");
    b->TbArrdelete();
}
BENCHMARK(BM_SerialLetterDataFile)->Unit(benchmark::kMillisecond);

}  // namespace
