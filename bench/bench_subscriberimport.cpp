// The scholarship-holder import: a home list of 5,000 holders against 20,000 addresses (half of them
// holders of the list, a quarter holders no longer in it) on a whole installation, logged in as DEMO;
// target under 30 s for the run (free numbers, the order on the list numbers, every row, the missing
// addresses, loose subscriptions, the reorganisation of Abo). Run it on a fresh installation (without
// OXA_BENCH_DIR, or an empty one): a second run finds every holder there.
#define OXA_NO_GTEST
#include "bench/benchwrite.h"
#include "W32/subscriptions/importframe.h"
#include "W32/subscriptions/scholarships.h"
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

// Holders 1 … 15,000 have addresses 30000 + i - 1 in the group's range; the list names 5,000 of them
// and 2,500 new ones.
bool session()
{
    static const bool ready =
        listbench::openSession("oxa-bench-stip", "Adressen", "M", kAddresses, [](uint32_t i) {
            char ref[16];
            std::snprintf(ref, sizeof ref, "%010u", 500000 + i);
            dbe::FieldPut("DATAREFNR", Value(ref));
            dbe::FieldPut("KUNR", Value(std::to_string(30000 + i)));
            dbe::FieldPut("NAME", Value("Stipendiat " + std::to_string(i)));
            if (i < 15000)
                dbe::FieldPut("STIPNR", Value(std::to_string(i + 1)));
        });
    return ready;
}

void put(const char* table, const char* dir, const std::vector<std::pair<const char*, Value>>& row)
{
    zem::NeUse(Value(table), Value("B_PUT"), dir ? Value(dir) : Value());
    dbe::WorkArea* wa = dbe::current();
    if (wa && wa->append()) {
        for (const auto& [f, v] : row)
            if (int p = wa->fieldPos(f))
                benchwrite::must(wa->fieldPut(p, v));
        benchwrite::must(wa->commit());
    }
    zem::NeUse(Value(), Value("B_PUT"));
}

void BM_ImportScholarships(benchmark::State& state)
{
    if (!session())
        return state.SkipWithError("no installation");
    const fs::path dir = fs::temp_directory_path() / "oxa-bench-stip-files";
    fs::create_directories(dir);
    const std::string home = (dir / "inland.csv").string(), abroad = (dir / "ausland.csv").string();
    {
        std::ofstream h(home, std::ios::binary), a(abroad, std::ios::binary);
        h << "Lfd;StipNr;Vorname;Name;Anrede;Titel;Titel2;x;x;x;Zusatz;Zusatz II;Stra\xdf" "e;Land;PLZ;Ort;;;\r\n";
        a << "Lfd;StipNr\r\n";
        for (int i = 0; i < kLines; ++i) {
            const int nr = i < 2500 ? 5000 + 2 * i : 20000 + i;  // 2,500 known, 2,500 new
            h << i << ";" << nr << ";Jürgen;M\xfcller " << i << ";Herr;Dr.;;;;;;;Weg " << i % 90
              << ";D;01234;G\xf6rlitz;;;\r\n";
        }
    }
    put("Kdgrp", nullptr, {{"GRUPPE", Value("BSTI")}, {"VON", Value(30000.0)}, {"BIS", Value(59999.0)},
                           {"LETZTE", Value(49999.0)}});
    put("Kdgrp", nullptr, {{"GRUPPE", Value("BSTA")}, {"VON", Value(60000.0)}, {"BIS", Value(60009.0)},
                           {"LETZTE", Value(59999.0)}});
    zem::NeUse(Value("MValues"), Value("B_VALUES"));
    zem::ZemDef().set(zem::ZD::ValAlias, Value("B_VALUES"));
    if (dbe::WorkArea* v = dbe::current(); v && v->goTo(1) && v->rlock()) {
        for (const auto& [f, s] : std::vector<std::pair<const char*, std::string>>{
                 {"STIPIN", "BSTI"}, {"STIPAUS", "BSTA"}, {"LWSTIPIN", home}, {"LWSTIPAUS", abroad}, {"AUTOASTIP", "1014"}})
            benchwrite::must(v->fieldPut(v->fieldPos(f), Value(s)));
        benchwrite::must(v->commit());
        v->unlock();
    }
    sub::ImportCounts n;
    for (auto _ : state)
        sub::runImport(sub::scholarshipImport(), sub::scholarshipSettings(), &n);
    state.counters["created"] = n.created;
    state.counters["updated"] = n.updated;
    state.counters["missing"] = n.missing;
}
// Once: a second round would find every holder there.
BENCHMARK(BM_ImportScholarships)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
