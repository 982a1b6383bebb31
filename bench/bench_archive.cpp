// The invoice archive of one customer on a whole installation, logged in as DEMO, over 100,000 archived
// documents of 1,000 customers with 1,000,000 lines (ten each): the address list moving to another
// customer, the archive scoped to his documents and its open line window to the lines of his first one,
// both pages redrawn. Goal under 50 ms. OXA_BENCH_DIR keeps the installation between runs.
#define OXA_NO_GTEST
#include "bench/benchwrite.h"
#include "W32/documents/archive.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/masks.h"
#include "bench/listsession.h"
#include "platform/dbe/dbe.h"
#include "platform/macro/macro.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

using xb::Value;
using zem::XbpZemBrowse;
namespace dbe = xb::dbe;
using listbench::paint;
using listbench::settle;

constexpr uint32_t kDocuments = 100000;
constexpr uint32_t kCustomers = 1000;  // document d belongs to customer d % kCustomers
constexpr uint32_t kLinesEach = 10;

// The references of the demo addresses and of customers without an address: 0000000101, 0000000102, ...
std::string customerRef(uint32_t d)
{
    char ref[16];
    std::snprintf(ref, sizeof ref, "%010u", 101 + d % kCustomers);
    return ref;
}
std::string number(uint32_t d)
{
    char text[8];
    std::snprintf(text, sizeof text, "%06u", d % 1000000);
    return text;
}
xb::Date dateOf(uint32_t d) { return xb::Date::fromYmd(2020 + int(d % 6), 1 + int(d % 12), 1 + int(d % 28)); }

// The lines of every archived document; made once, beside the headers the session made.
bool fillLines()
{
    const std::filesystem::path marker = std::filesystem::path(benchdir::directory("oxa-bench-archive")) / "lines";
    if (std::filesystem::exists(marker))
        return true;
    if (!dbe::DbUseArea(true, "FOXCDX", zem::GenFname("WhRePos", Value(), Value("D")), "FILL", false, false))
        return false;
    for (uint32_t d = 0; d < kDocuments; ++d)
        for (uint32_t l = 1; l <= kLinesEach; ++l) {
            benchwrite::must(dbe::DbAppend());
            dbe::FieldPut("NUMMER", Value("R" + number(d)));
            dbe::FieldPut("LPOSITION", Value(double(l)));
            dbe::FieldPut("RVERWEIS", Value(number(d) + dateOf(d).toDtos()));
            dbe::FieldPut("DATAREFNRK", Value(customerRef(d)));
            dbe::FieldPut("ARTNR", Value("1001"));
            dbe::FieldPut("MENGE", Value(double(l)));
            dbe::FieldPut("VK", Value(20.56));
            dbe::FieldPut("GESAMT", Value(20.56 * l));
            dbe::FieldPut("TEXT", Value("Die Stadt am Fluss"));
        }
    dbe::DbCommit();
    dbe::DbCloseArea();
    std::ofstream(marker) << "";
    return true;
}

std::string addressAlias;

// The installation, the address list, the archive of its current customer and the archive's lines.
bool session()
{
    static const bool ready = [] {
        if (!listbench::openSession("oxa-bench-archive", "WhRech", "M", kDocuments, [](uint32_t d) {
                dbe::FieldPut("RECHNUNG", Value(number(d)));
                dbe::FieldPut("TYP", Value(d % 7 ? "R" : "G"));
                dbe::FieldPut("DATUM", Value(dateOf(d)));
                dbe::FieldPut("DATAREFNRK", Value(customerRef(d)));
                dbe::FieldPut("SUMME", Value(100.0 + d % 900));
                dbe::FieldPut("SUMMEB", Value(107.0 + d % 900));
            }) ||
            !fillLines())
            return false;
        xb::macroEval("Adressen()");
        settle();
        auto addresses = zem::XbpZemDialog::of(zem::MskGet(Value("2000")));
        if (!addresses)
            return false;
        addressAlias = addresses->cargo[2].toStr();
        w32::documents::WkunReH();
        settle();
        w32::documents::WRechHP(Value(w32::documents::kArchiveOfCustomer));
        settle();
        return zem::MskGet(Value("2000_RECH_H_P")).isObject();
    }();
    return ready;
}

// The address list on its record rec, its display run (the archive and its lines follow).
void addressOn(uint32_t rec)
{
    dbe::DbSelectArea(addressAlias);
    dbe::DbGoto(rec);
    zem::MskDisp(Value("2000"));
}

void BM_AddressListMovesToAnotherCustomer(benchmark::State& state)
{
    if (!session())
        return state.SkipWithError("no session");
    auto archive = XbpZemBrowse::of(zem::MskGetTb(Value("2000_RECH_H")));
    auto lines = XbpZemBrowse::of(zem::MskGetTb(Value("2000_RECH_H_P")));
    if (!archive || !lines)
        return state.SkipWithError("no archive");
    for (auto _ : state) {
        state.PauseTiming();
        addressOn(1);
        archive->forceStable();
        lines->forceStable();
        state.ResumeTiming();
        addressOn(2);
        archive->forceStable();
        lines->forceStable();
        paint(*archive);
        paint(*lines);
    }
    state.counters["documents"] = archive->filledRows();
    state.counters["lines"] = lines->filledRows();
}
BENCHMARK(BM_AddressListMovesToAnotherCustomer)->Unit(benchmark::kMillisecond);

}  // namespace
