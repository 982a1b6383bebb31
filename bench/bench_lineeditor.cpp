// The line editor of invoices on a whole installation, logged in as DEMO, over a line table of 20,000
// lines in which one invoice has 200: opening the editor on that invoice until its browse is stable with
// the footer filled, and the invoice list moving onto that invoice from a short one (the lines scoped
// again, the page redrawn). Goal under 200 ms each. OXA_BENCH_DIR keeps the installation between runs.
#define OXA_NO_GTEST
#include "bench/benchwrite.h"
#include "W32/documents/lineeditor.h"
#include "WFUNX/browse/browsemask.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/tableaccess.h"
#include "bench/listsession.h"
#include "platform/dbe/dbe.h"

#include <cstdio>
#include <filesystem>

namespace {

using xb::Value;
using zem::XbpZemBrowse;
namespace dbe = xb::dbe;

constexpr uint32_t kLines = 20000;
constexpr uint32_t kLongDocument = 200;  // the lines of invoice 1; the others spread over 99 invoices

using listbench::paint;
using listbench::settle;

std::string number(uint32_t d)
{
    char text[8];
    std::snprintf(text, sizeof text, "%06u", d);
    return text;
}

std::string header;

// The installation with its lines, the invoice headers and the invoice list; made once.
bool session()
{
    // Runs once for both benchmarks. A failure is remembered too, so each of them then skips
    // instead of trying again.
    static const bool ready = [] {
        if (!listbench::openSession("oxa-bench-lineeditor", "WPosten", "M", kLines, [](uint32_t i) {
                const uint32_t d = i < kLongDocument ? 1 : 2 + i % 99;
                // The lines carry the invoice number with an "R" in front, "R000001", while the
                // header's RECHNUNG below holds "000001".
                dbe::FieldPut("NUMMER", Value("R" + number(d)));
                // Rises through the whole table, 2000, 4000 and so on, so positions are distinct
                // and ordered within each invoice.
                dbe::FieldPut("LPOSITION", Value(2000.0 * (i + 1)));
                dbe::FieldPut("ARTNR", Value("1001"));
                dbe::FieldPut("DATAREFNRA", Value("0000000201"));
                dbe::FieldPut("MENGE", Value(1 + i % 5));
                dbe::FieldPut("VK", Value(20.56));
                dbe::FieldPut("GESAMT", Value(20.56 * (1 + i % 5)));
                dbe::FieldPut("TEXT", Value("Die Stadt am Fluss"));
            }))
            return false;
        const std::string path = zem::GenFname("Wrech");
        // A kept installation already has the headers; they are then only opened, as alias H, and
        // not appended a second time.
        if (!std::filesystem::exists(path)) {
            const dbe::Structure fields{{"DATAREFNR", 'C', 10, 0}, {"RECHNUNG", 'C', 6, 0}, {"SUMME", 'N', 12, 2},
                                        {"GEWICHT", 'N', 12, 2},   {"DLAGER", 'N', 1, 0},   {"VERBREF", 'C', 10, 0},
                                        {"LPOSITION", 'N', 16, 6}, {"MITMWST", 'C', 1, 0},  {"RABPCT", 'N', 5, 2}};
            if (!dbe::DbCreate(path, fields) || !zem::NeUse(Value("Wrech"), Value("H")))
                return false;
            // Appending to the new, empty table in this order makes record d the header of invoice
            // d. The DbGoto calls here and in listOn rely on that.
            for (uint32_t d = 1; d <= 100; ++d) {
                benchwrite::must(dbe::DbAppend());
                dbe::FieldPut("RECHNUNG", Value(number(d)));
                dbe::FieldPut("DLAGER", Value(1));
            }
            dbe::DbCommit();
        } else if (!zem::NeUse(Value("Wrech"), Value("H"))) {
            return false;
        }
        header = "H";
        if (!zem::NeUse(Value("WPosten"), Value("P")) || !zem::NeUse(Value("WArtikel"), Value("A")) ||
            !zem::NeUse(Value("MValues"), Value("PAR")))
            return false;
        zem::ZemDef().set(zem::ZD::ValAlias, Value("PAR"));
        // The number 551 ties the parts together: the aliases are registered under it, the list
        // and its browse are opened with it, and the benchmarks pass it to Wposten.
        zem::MskAliasAdd(Value(551), Value("H"), Value(zem::slot::Wrech));
        zem::MskAliasAdd(Value(551), Value("P"), Value(zem::slot::WPosten));
        zem::MskAliasAdd(Value(551), Value("A"), Value(zem::slot::WArtikel));
        zem::GuiOpen o;
        o.titel = Value("Rechnungen");
        o.disp = Value(true);
        o.profil = Value("551");
        o.ualias = Value("H");
        auto list = zem::GuiStdOPen(o);
        list->cargo = Value::array({Value(1), Value(1), Value("H")});
        zem::ZemMskNew(*list);
        zem::TbNewArgs t;
        t.tbProNr = Value(551);
        t.alias = Value("H");
        t.rights = Value("KLMNS");
        auto b = XbpZemBrowse::of(zem::ZemTbNew(*list, t));
        if (!b)
            return false;
        b->TbGenColumns(Value::array({Value::array({Value::array({Value("RECHNUNG"), Value(""), Value("Nr")})})}),
                        Value(true), Value(false), Value(false));
        // H has to be selected again, because the tables opened since then have changed the
        // current area and DbGoto moves whichever is current.
        dbe::DbSelectArea("H");
        dbe::DbGoto(1);
        b->TBShowAtStart();
        settle();
        return true;
    }();
    return ready;
}

// Looked up anew on each call, as closeEditor removes the mask and the next opening makes another
// browse. Null means that no editor is open.
std::shared_ptr<XbpZemBrowse> lines() { return XbpZemBrowse::of(zem::MskGetTb(Value("551_POSTEN"))); }

void closeEditor()
{
    // The test lets this be called with no editor open, as at the start of BM_OpenEditor.
    if (zem::MskGet(Value("551_POSTEN")).isObject())
        zem::Mskdel(Value("551_POSTEN"), Value(552));
    settle();
}

// The list on invoice d, its display (the editor's lines follow) run.
void listOn(uint32_t d)
{
    // The header area is selected first because work in the editor may leave another one current;
    // the record number equals the invoice number.
    dbe::DbSelectArea("H");
    dbe::DbGoto(d);
    zem::MskDisp(Value("551"));
}

void BM_OpenEditor(benchmark::State& state)
{
    if (!session())
        return state.SkipWithError("no session");
    // An editor left open by an earlier benchmark would make the first opening differ from the
    // rest, so each iteration starts with it closed.
    closeEditor();
    listOn(1);
    for (auto _ : state) {
        w32::documents::Wposten(Value(551));
        auto b = lines();
        if (!b)
            return state.SkipWithError("no editor");
        // Stabilising and painting belong to the measured time: the opening counts as done only
        // when the rows are filled and drawn.
        b->forceStable();
        paint(*b);
        // The row count is read before closing, while the browse still has its lines; neither step
        // is timed.
        state.PauseTiming();
        state.counters["rows"] = b->filledRows();
        closeEditor();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenEditor)->Unit(benchmark::kMillisecond);

void BM_ListMovesOntoTheDocument(benchmark::State& state)
{
    if (!session())
        return state.SkipWithError("no session");
    // The editor is opened once and stays open throughout. Opening it here if needed lets this
    // benchmark run alone or after BM_OpenEditor, which closes its own.
    if (!lines()) {
        w32::documents::Wposten(Value(551));
        settle();
    }
    auto b = lines();
    if (!b)
        return state.SkipWithError("no editor");
    for (auto _ : state) {
        // Moves away to invoice 2 outside the measure, since a list already on invoice 1 would
        // have nothing to change. Stabilising before the clock resumes keeps the work for invoice
        // 2 out of the time for invoice 1.
        state.PauseTiming();
        listOn(2);
        b->forceStable();
        state.ResumeTiming();
        listOn(1);
        b->forceStable();
        paint(*b);
    }
    state.counters["rows"] = b->filledRows();
}
BENCHMARK(BM_ListMovesOntoTheDocument)->Unit(benchmark::kMillisecond);

}  // namespace
