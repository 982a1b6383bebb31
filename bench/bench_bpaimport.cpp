// The BPA subscriber import: a list of 5,000 subscribers against 20,000 addresses on a whole
// installation, logged in as DEMO; 4,000 of the subscribers hold addresses of the group's range, 1,000
// are new, and every fifth new one has the name and postcode of an address already there; half of those
// addresses are subscribers the list renames, so the duplicate pass finds 100. Target under 30 s for the run (free numbers, the order on the subscriber
// numbers, every row, the missing addresses, loose subscriptions, the duplicate pass, the reorganisation
// of Abo). Run it on a fresh installation (without OXA_BENCH_DIR, or an empty one). The second bench: a
// list of 100,000 rows (target under 120 s).
#define OXA_NO_GTEST
#include "bench/benchwrite.h"
#include "W32/subscriptions/importframe.h"
#include "W32/subscriptions/listimports.h"
#include "WFUNX/shell/tableaccess.h"
#include "bench/listsession.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

using xb::Value;
namespace dbe = xb::dbe;
namespace sub = w32::subscriptions;
namespace fs = std::filesystem;

constexpr uint32_t kAddresses = 20000;
constexpr int kLines = 5000;
constexpr int kNew = 1000;

// Addresses 30000 + i - 1; the first 10,000 are subscribers 1 … 10,000 of the group's range.
bool session()
{
    static const bool ready =
        listbench::openSession("oxa-bench-bpa", "Adressen", "M", kAddresses, [](uint32_t i) {
            char ref[16];
            std::snprintf(ref, sizeof ref, "%010u", 600000 + i);
            dbe::FieldPut("DATAREFNR", Value(ref));
            dbe::FieldPut("KUNR", Value(std::to_string(30000 + i - 1)));
            dbe::FieldPut("VORNAME", Value("Petra"));
            dbe::FieldPut("NAME", Value("Abonnentin " + std::to_string(i)));
            dbe::FieldPut("PLZ", Value(std::to_string(10000 + i % 80000)));
            if (i <= 10000)
                dbe::FieldPut("STIPNR", Value(std::to_string(i)));
        });
    return ready;
}

void put(const char* table, const std::vector<std::pair<const char*, Value>>& row)
{
    zem::NeUse(Value(table), Value("B_PUT"));
    dbe::WorkArea* wa = dbe::current();
    if (wa && wa->append()) {
        for (const auto& [f, v] : row)
            if (int p = wa->fieldPos(f))
                benchwrite::must(wa->fieldPut(p, v));
        benchwrite::must(wa->commit());
    }
    zem::NeUse(Value(), Value("B_PUT"));
}

// The group of the list and the settings of the import, then the run timed: its counts.
sub::ImportCounts importInto(benchmark::State& state, const std::string& file, const char* group, double from,
                             double to, double letzte)
{
    put("Kdgrp", {{"GRUPPE", Value(group)}, {"VON", Value(from)}, {"BIS", Value(to)}, {"LETZTE", Value(letzte)}});
    zem::NeUse(Value("MValues"), Value("B_VALUES"));
    zem::ZemDef().set(zem::ZD::ValAlias, Value("B_VALUES"));
    if (dbe::WorkArea* v = dbe::current(); v && v->goTo(1) && v->rlock()) {
        for (const auto& [f, s] : std::vector<std::pair<const char*, std::string>>{
                 {"BPAGRUPPE", group}, {"BPALW", file}, {"AUTOASTIP", "1014"}})
            benchwrite::must(v->fieldPut(v->fieldPos(f), Value(s)));
        benchwrite::must(v->commit());
        v->unlock();
    }
    sub::ImportCounts n;
    for (auto _ : state)
        sub::runImport(sub::bpaImport(), sub::bpaSettings(), &n);
    return n;
}

void BM_ImportBpa(benchmark::State& state)
{
    if (!session())
        return state.SkipWithError("no installation");
    const fs::path dir = fs::temp_directory_path() / "oxa-bench-bpa-files";
    fs::create_directories(dir);
    const std::string file = (dir / "bpa.csv").string();
    {
        std::ofstream f(file, std::ios::binary);
        f << "Lfd;AboNr;Name;Vorname;Anrede;Titel;Titel2;x;x;x;Zusatz;Zusatz II;Stra\xdf" "e;Land;PLZ;Ort;;;\r\n";
        for (int i = 0; i < kLines; ++i) {
            const bool known = i < kLines - kNew;
            const int nr = known ? 2 * i + 1 : 50000 + i;  // 4,000 known, 1,000 new
            // A new one like address 7 + i: every fifth.
            const int like = 7 + i;
            const std::string name = !known && i % 5 == 0 ? "Abonnentin " + std::to_string(like) : "M\xfcller " + std::to_string(i);
            const std::string plz = !known && i % 5 == 0 ? std::to_string(10000 + like % 80000) : "01234";
            f << i << ";" << nr << ";" << name << ";Petra;Frau;;;;;;;;Weg " << i % 90 << ";D;" << plz
              << ";G\xf6rlitz;;;\r\n";
        }
    }
    const sub::ImportCounts n = importInto(state, file, "BBPA", 30000, 39999, 29999);
    state.counters["created"] = n.created;
    state.counters["updated"] = n.updated;
    state.counters["missing"] = n.missing;
    state.counters["duplicates"] = n.duplicates;
}
// Once: a second round would find every subscriber there.
BENCHMARK(BM_ImportBpa)->Iterations(1)->Unit(benchmark::kMillisecond);

// A list of 100,000 rows against 80,000 subscribers (customer numbers 10000 to 89999 of the group's
// range 10000 to 99999): every subscriber updated and given a subscription, 10,000 new subscribers taking
// the last free numbers of the range, and 10,000 rows naming a subscriber a second time. Target under 120 s.
constexpr uint32_t kLarge = 80000;

bool largeSession()
{
    static const bool ready =
        listbench::openSession("oxa-bench-bpa100k", "Adressen", "M", kLarge, [](uint32_t i) {
            char ref[16];
            std::snprintf(ref, sizeof ref, "%010u", 800000 + i);
            dbe::FieldPut("DATAREFNR", Value(ref));
            dbe::FieldPut("KUNR", Value(std::to_string(10000 + i)));
            dbe::FieldPut("VORNAME", Value("Petra"));
            dbe::FieldPut("NAME", Value("Abonnentin " + std::to_string(i)));
            dbe::FieldPut("PLZ", Value(std::to_string(10000 + i % 80000)));
            dbe::FieldPut("STIPNR", Value(std::to_string(i + 1)));
        });
    return ready;
}

void BM_ImportBpa100000Rows(benchmark::State& state)
{
    if (!largeSession())
        return state.SkipWithError("no installation");
    const fs::path dir = fs::temp_directory_path() / "oxa-bench-bpa100k-files";
    fs::create_directories(dir);
    const std::string file = (dir / "bpa.csv").string();
    {
        std::ofstream f(file, std::ios::binary);
        f << "Lfd;AboNr;Name;Vorname;Anrede;Titel;Titel2;x;x;x;Zusatz;Zusatz II;Stra\xdf" "e;Land;PLZ;Ort;;;\r\n";
        for (uint32_t i = 0; i < 100000; ++i) {
            const uint32_t nr = i < kLarge ? i + 1 : i < kLarge + 10000 ? 900000 + i : i - kLarge - 10000 + 1;
            f << i << ";" << nr << ";M\xfcller " << i << ";Petra;Frau;;;;;;;;Weg " << i % 90 << ";D;01234;G\xf6rlitz;;;\r\n";
        }
    }
    const sub::ImportCounts n = importInto(state, file, "BBIG", 10000, 99999, 89999);
    state.counters["rows"] = n.rows;
    state.counters["created"] = n.created;
    state.counters["updated"] = n.updated;
    state.counters["repeated"] = n.repeated;
    state.counters["subscriptions"] = n.subscriptions;
}
BENCHMARK(BM_ImportBpa100000Rows)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
