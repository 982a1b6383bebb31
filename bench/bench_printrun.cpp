// The print run of a document list: 100 marked invoices of 10 lines each printed to PDF through the
// invoice form, one job and one file a document, from the confirmed form choice (the driver's call) to
// the last file written; the first file's name comes from the save dialog's stand-in, the others are
// written beside it. Goal under 10 s.
// OXA_BENCH_DIR keeps the installation between runs.
#define OXA_NO_GTEST
#include "bench/benchwrite.h"
#include "W32/documents/printdriver.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/output/printdialog.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
#include "bench/listsession.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/macro.h"
#include "platform/value/date.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/stddialogs.h"

#include <QDialog>
#include <QFileDialog>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

using xb::Value;
namespace dbe = xb::dbe;
namespace fsys = std::filesystem;

constexpr uint32_t kDocuments = 100;
constexpr uint32_t kLinesEach = 10;

// The remainder keeps the result within 900000 to 900999, always six digits. Numbers are distinct
// only for up to 1,000 documents; the 100 here run from 900001 to 900100.
std::string number(uint32_t d)
{
    return std::to_string(900000 + d % 1000);
}

// Shared by the dialog hook, which is installed once, and the benchmark, which empties the
// directory and resets the counter. g_files counts the names asked for, not the files written.
fsys::path g_out;
int g_files = 0;

// The invoices and their lines, the invoice list open with all of them marked; made once.
bool session()
{
    // Data, list, marks and both hooks are set up at the first call, and the result is kept for
    // later ones. The hooks stay installed afterwards.
    static const bool ready = [] {
        if (!listbench::openSession("oxa-bench-printrun", "WPosten", "M", kDocuments * kLinesEach, [](uint32_t i) {
                // Row i belongs to document 1 + i / 10: i = 9 still gives "R900001", i = 10 gives
                // "R900002". The header loop below has to use the same numbers.
                dbe::FieldPut("NUMMER", Value("R" + number(1 + i / kLinesEach)));
                dbe::FieldPut("LPOSITION", Value(2000.0 * (i % kLinesEach + 1)));
                dbe::FieldPut("ARTNR", Value(i % 2 ? "1001" : "1002"));
                dbe::FieldPut("MENGE", Value(1.0 + i % 3));
                dbe::FieldPut("VK", Value(19.90));
                dbe::FieldPut("MWST", Value(1.0 + i % 2));
                dbe::FieldPut("GESAMT", Value(19.90 * (1 + i % 3)));
                dbe::FieldPut("TEXT", Value("Die Stadt am Fluss, Roman"));
            }))
            return false;
        xb::macroEval("Wrechnung()");
        listbench::settle();
        const std::string header = zem::MskAliasget(Value(551), Value(zem::slot::Wrech)).toStr();
        dbe::WorkArea* wa = dbe::areaByAlias(header);
        if (!wa)
            return false;
        std::vector<Value> marks;
        for (uint32_t d = 1; d <= kDocuments; ++d) {
            if (!zem::NeAppend(Value(header)))
                return false;
            benchwrite::must(wa->fieldPut(wa->fieldPos("RECHNUNG"), Value(number(d))));
            benchwrite::must(wa->fieldPut(wa->fieldPos("DATUM"), Value(xb::Date::today())));
            benchwrite::must(wa->fieldPut(wa->fieldPos("DATAREFNRK"), Value("0000000101")));
            benchwrite::must(wa->fieldPut(wa->fieldPos("MITMWST"), Value("J")));
            benchwrite::must(wa->fieldPut(wa->fieldPos("DLAGER"), Value(1.0)));
            // Read before the next append moves the area to another record.
            marks.emplace_back(double(wa->recNo()));
            benchwrite::must(zem::NeCommit(Value(header)));
            zem::NeUnlock(Value(header));
        }
        auto b = zem::XbpZemBrowse::of(zem::MskGetTb(Value("551")));
        if (!b)
            return false;
        b->TBSetMArkArr(Value::array(std::move(marks)));
        // Every print goes to a PDF file, named by the save dialog's stand-in.
        const fsys::path defaults = fsys::path(zem::GenFname("USER", Value("S"), Value(" "))) / "DEMO";
        // The same setting is written to both levels. The file name carries the form name
        // RECHNUNG, which the benchmark passes to the driver.
        for (const fsys::path& dir : {defaults, defaults / "M0001"}) {
            fsys::create_directories(dir);
            std::ofstream(dir / "RECHNUNG.LST.ausgabe") << "Ziel=PDF\n";
        }
        // Only the path is set here; the benchmark creates the directory. The hook reads g_out
        // when a dialog appears.
        g_out = fsys::path(benchdir::directory("oxa-bench-printrun")) / "pdf";
        xb::xbp::setStandardDialogHook([](QWidget* w) {
            // QFileDialog is itself a QDialog, so it must be tested first. In the other order the
            // save dialog would be accepted without a name.
            if (auto* save = qobject_cast<QFileDialog*>(w)) {
                // Counts before use: the first request gets 1.pdf, and a second one would get
                // 2.pdf and show up in the check after the run.
                save->selectFile(QString::fromStdString((g_out / (std::to_string(++g_files) + ".pdf")).string()));
                // Called by name through the meta-object because accept is protected in
                // QFileDialog.
                QMetaObject::invokeMethod(save, "accept");
            } else if (auto* dlg = qobject_cast<QDialog*>(w)) {
                dlg->accept();
            }
        });
        // Confirms the print dialog by posting an activation of its OK button to the event queue,
        // so the dialog handles it like any other event.
        zem::setPrintDialogHook([](const zem::PrintDialogView& v) {
            xb::xbp::postAppEvent(xb::xbe::P_Activate, Value(), Value(), v.ok);
        });
        return true;
    }();
    return ready;
}

void BM_MarkedInvoicesToPdf(benchmark::State& state)
{
    if (!session())
        return state.SkipWithError("no session");
    int files = 0;
    for (auto _ : state) {
        // Clearing the directory is not timed. PDF files left from an earlier run would otherwise
        // be counted as written by this one.
        state.PauseTiming();
        fsys::remove_all(g_out);
        fsys::create_directories(g_out);
        g_files = 0;
        state.ResumeTiming();
        // Runs through all marked documents in one call; the hooks answer the dialogs on the way.
        w32::documents::WpRechControll(Value("551"), Value(false), Value("RECHNUNG"), Value("Rechnung"), Value(),
                                       Value(551.0));
        state.PauseTiming();
        // Counted on disk and independent of g_files: each entry ending in .pdf adds 1.
        files = 0;
        for (const auto& e : fsys::directory_iterator(g_out))
            files += e.path().extension() == ".pdf";
        // Both must hold: one question for a name, and 100 files. The names of documents 2 to 100
        // therefore have to come about without the dialog.
        if (g_files != 1 || files != int(kDocuments))
            return state.SkipWithError("not every invoice was written, or a file name was asked more than once");
        // The library stops the timer itself when the loop ends, so it has to be running again by
        // then.
        state.ResumeTiming();
    }
    state.counters["files"] = files;
}
// One iteration is the whole run, so the time shown covers all 100 documents: 10 s would be 100 ms
// each.
BENCHMARK(BM_MarkedInvoicesToPdf)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
