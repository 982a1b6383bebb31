// The posting of a document list: 1,000 marked invoices of 10 lines each (two VAT rates, a cash
// discount, the booking journal on) posted in one run, from the driver's call in posting mode to the last
// header deleted, while another station holds the tables open. Goal under 5 s (5 ms a document, ms_per_doc).
// The installation is made anew for each run of the program (posting empties the list).
#define OXA_NO_GTEST
#include "bench/benchwrite.h"
#include "W32/documents/printdriver.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
#include "bench/listsession.h"
#include "bench/otherstation.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/dbffile.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/macro.h"
#include "platform/value/date.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

namespace {

using xb::Value;
namespace dbe = xb::dbe;
namespace fsys = std::filesystem;

// Sets three things that must agree: 1000 × 10 = 10,000 line rows, 1,000 headers with their marks,
// and the divisor of the figures per document.
constexpr uint32_t kDocuments = 1000;
constexpr uint32_t kLinesEach = 10;

// Joins headers and lines. Document 1 is "800001" in the header's RECHNUNG and "R800001" in its
// lines' NUMMER, so both sides must build the text here.
std::string number(uint32_t d) { return std::to_string(800000 + d); }

// Writes through the area it is given, whichever area is selected at the time.
void put(dbe::WorkArea& wa, const char* field, const Value& v) { benchwrite::must(wa.fieldPut(wa.fieldPos(field), v)); }

// The invoices and their lines, the invoice list open with all of them marked.
bool session()
{
    // The lambda runs at the first call only. Its result is kept, false included, so a failed
    // setup is not tried again.
    static const bool ready = [] {
        // Has to come before openSession, which works in the same directory. Only "base" is
        // deleted.
        fsys::remove_all(fsys::path(benchdir::directory("oxa-bench-posting")) / "base");
        if (!listbench::openSession("oxa-bench-posting", "WPosten", "M", kDocuments * kLinesEach, [](uint32_t i) {
                // Integer division groups the rows by document: i = 0 to 9 give document 1, i = 10
                // starts document 2, and i = 9999 gives 1 + 999 = 1000, the last header.
                dbe::FieldPut("NUMMER", Value("R" + number(1 + i / kLinesEach)));
                dbe::FieldPut("LPOSITION", Value(double(i % kLinesEach + 1)));
                dbe::FieldPut("ARTNR", Value(i % 2 ? "1001" : "1002"));
                dbe::FieldPut("MENGE", Value(1.0 + i % 3));
                dbe::FieldPut("VK", Value(19.90));
                // The rate alternates from row to row, and with ten lines a document each invoice
                // gets five lines of either rate.
                dbe::FieldPut("MWST", Value(1.0 + i % 2));
                // Equals VK times MENGE: i = 2 gives 3 × 19.90 = 59.70.
                dbe::FieldPut("GESAMT", Value(19.90 * (1 + i % 3)));
                dbe::FieldPut("TEXT", Value("Die Stadt am Fluss, Roman"));
            }))
            return false;
        // The journal is on: the parameter record is the client's values, as after a login.
        std::string values = xb::trimBlanks(zem::ZemDef().get(zem::ZD::ValAlias).toStr());
        // No parameter area is registered yet, so one is opened here. Alias() reads the selected
        // area and must therefore be asked before the earlier selection is restored.
        if (values.empty()) {
            const int selected = dbe::Select();
            if (!zem::NeUse(Value("MValues")))
                return false;
            values = dbe::Alias();
            dbe::DbSelectArea(selected);
            zem::ZemDef().set(zem::ZD::ValAlias, Value(values));
        }
        // The fields are written only while the record lock is held.
        if (dbe::WorkArea* p = dbe::areaByAlias(values); p && zem::NeRLock(Value(p->alias()))) {
            put(*p, "DATEVAN", Value("J"));
            put(*p, "KONTOWA1", Value("8300"));
            put(*p, "KONTOWA2", Value("8400"));
            zem::NeUnlock(Value(p->alias()));
        }
        xb::macroEval("Wrechnung()");
        listbench::settle();
        // The alias comes from the registry of mask 551, so the list has to be open before this is
        // asked.
        const std::string header = zem::MskAliasget(Value(551), Value(zem::slot::Wrech)).toStr();
        dbe::WorkArea* wa = dbe::areaByAlias(header);
        if (!wa)
            return false;
        std::vector<Value> marks;
        for (uint32_t d = 1; d <= kDocuments; ++d) {
            if (!zem::NeAppend(Value(header)))
                return false;
            put(*wa, "RECHNUNG", Value(number(d)));
            put(*wa, "DATUM", Value(xb::Date::today()));
            put(*wa, "DATAREFNRK", Value("0000000101"));
            put(*wa, "KUNR", Value("10000"));
            put(*wa, "MITMWST", Value("J"));
            put(*wa, "DLAGER", Value(1.0));
            put(*wa, "SKTO1PCT", Value(2.0));
            put(*wa, "SKTO1TAGE", Value(14.0));
            put(*wa, "ZLGTAGE", Value(30.0));
            // Taken while the area still stands on the appended record. The browse is given these
            // record numbers as its marks.
            marks.emplace_back(double(wa->recNo()));
            // The commit precedes the unlock, so the row is written while this station still holds
            // it.
            benchwrite::must(zem::NeCommit(Value(header)));
            zem::NeUnlock(Value(header));
        }
        auto b = zem::XbpZemBrowse::of(zem::MskGetTb(Value("551")));
        if (!b)
            return false;
        b->TBSetMArkArr(Value::array(std::move(marks)));
        return true;
    }();
    return ready;
}

// Opens the table a second time under the alias COUNT and puts the earlier selection back. A
// result of 0 means an empty table or one that could not be opened, and callers use the difference
// of two calls.
uint32_t rowsIn(const char* table)
{
    const int selected = dbe::Select();
    uint32_t n = 0;
    if (zem::NeUse(Value(table), Value("COUNT"))) {
        n = dbe::areaByAlias("COUNT")->lastRec();
        zem::NeUse(Value(), Value("COUNT"));
    }
    dbe::DbSelectArea(selected);
    return n;
}

void BM_PostMarkedInvoices(benchmark::State& state)
{
    if (!session())
        return state.SkipWithError("no session");
    benchstation::OtherStation other({"Wrech", "WPosten", "WKumsatz", "WhRech", "WhRePos", "DtvBuch", "WopDeb", "WVerbLog"});
    // Starting counts, taken before the clock runs. Only the growth during the run is reported, so
    // rows already there do not matter.
    const uint32_t archived = rowsIn("WhRech"), journal = rowsIn("DtvBuch"), items = rowsIn("WopDeb");
    const uint64_t syncs = dbe::tableFileSyncs();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        w32::documents::WpRechControll(Value(), Value(false), Value(""), Value(""), Value(), Value(551.0), Value(true));
    // The time is fixed before rowsIn opens tables again for the counters. 5,000 ms would give 5
    // ms_per_doc.
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.counters["ms_per_doc"] = ms / kDocuments;
    state.counters["archived"] = rowsIn("WhRech") - archived;
    state.counters["journal"] = rowsIn("DtvBuch") - journal;
    state.counters["items"] = rowsIn("WopDeb") - items;
    state.counters["flushes_per_doc"] = double(dbe::tableFileSyncs() - syncs) / kDocuments;
    // A run that stopped early would look fast, so the archive must have grown by exactly
    // kDocuments.
    if (rowsIn("WhRech") - archived != kDocuments)
        state.SkipWithError("not every invoice was posted");
}
// One iteration only: the first call uses up the marked headers, and session() does not make them
// again.
BENCHMARK(BM_PostMarkedInvoices)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
