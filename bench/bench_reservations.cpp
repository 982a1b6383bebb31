// The reservations list over 200,000 document lines, 20,000 of them order lines (2,000 orders of ten
// lines, every tenth a text line), printed to a PDF file as a clerk prints it from the print menu (print
// dialog answered, output to PDF). Target: under 5 s. A plain program; prints the median wall time of
// three runs and the rows printed. OXA_BENCH_DIR keeps the installation between runs.
//
//   bench_reservations
#include "bench/benchwrite.h"
#include "W32/lists/doclists.h"
#include "WFUNX/output/llbinding.h"
#include "WFUNX/shell/tableaccess.h"
#include "bench/listprint.h"
#include "bench/listsession.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/xbp/guithread.h"

#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fsys = std::filesystem;
using xb::Value;
namespace dbe = xb::dbe;

namespace {

constexpr uint32_t kLines = 200000, kOrderLines = 20000, kLinesPerOrder = 10, kArticles = 500;
const char* const kCustomers[] = {"0000000101", "0000000102", "0000000103", "0000000104"};

std::string number(uint32_t n)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%06u", n);
    return buf;
}

// Line i: order lines in the middle of the table's key range ("B" between "A" and "L"), the rest
// delivery notes and invoices.
void documentLine(uint32_t i)
{
    const bool order = i >= kLines - kOrderLines;
    const uint32_t k = order ? i - (kLines - kOrderLines) : i;
    const char kind = order ? 'B' : (k % 2 ? 'L' : 'R');
    const bool text = k % kLinesPerOrder == 9;
    char article[16];
    std::snprintf(article, sizeof article, "R%05u", (k * 7919) % kArticles);
    dbe::FieldPut("NUMMER", Value(kind + number(100 + k / kLinesPerOrder)));
    dbe::FieldPut("LPOSITION", Value(double(k % kLinesPerOrder + 1)));
    dbe::FieldPut("PTEXT", Value(text));
    dbe::FieldPut("ARTNR", Value(text ? "" : article));
    dbe::FieldPut("TEXT", Value(text ? std::string("Bitte mit der Vorschau liefern") : std::string("Titel ") + article));
    dbe::FieldPut("MENGE", Value(double(k % 5 + 1)));
    dbe::FieldPut("VK", Value(12.35));
    dbe::FieldPut("GESAMT", Value(double(k % 5 + 1) * 12.35));
}

// The orders of the lines, appended once.
bool orders()
{
    if (!zem::NeUse(Value("WAuftrag"), Value("FILLAUF")))
        return false;
    dbe::WorkArea* wa = dbe::areaByAlias("FILLAUF");
    const bool there = wa->lastRec() >= kOrderLines / kLinesPerOrder;
    for (uint32_t o = 0; o < kOrderLines / kLinesPerOrder && !there; ++o) {
        if (!wa->append())
            return false;
        benchwrite::must(wa->fieldPut(wa->fieldPos("NUMMER"), Value(number(100 + o))));
        benchwrite::must(wa->fieldPut(wa->fieldPos("DATAREFNRK"), Value(kCustomers[o % 4])));
        benchwrite::must(wa->fieldPut(wa->fieldPos("DATUM"), Value(xb::Date::fromYmd(2026, o % 12 + 1, o % 28 + 1))));
        benchwrite::must(wa->fieldPut(wa->fieldPos("LIEFKW"), Value(std::to_string(o % 52 + 1) + "/2026")));
        benchwrite::must(wa->commit());
        wa->unlock();
    }
    zem::NeUse(Value(), Value("FILLAUF"));
    return true;
}

}  // namespace

int main()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    xb::xbp::ensureGuiApplication();
    if (!listbench::openSession("oxa-bench-reservations", "WPOSTEN", "M", kLines, documentLine) || !orders())
        return 1;

    const fsys::path pdf = fsys::path(benchdir::directory("oxa-bench-reservations")) / "reservierungen.pdf";
    listbench::printToPdf(pdf);
    long printed = 0;
    const int printFields = zem::llRowOf("LlPrintFields");
    zem::setLlCallObserver([&](int row, xb::Args, const Value& answer) { printed += row == printFields && answer.toNum() == 0; });

    std::vector<double> walls;
    for (int round = 0; round < 3; ++round) {
        fsys::remove(pdf);
        printed = 0;
        const auto start = std::chrono::steady_clock::now();
        w32::lists::WLreservierungControll(Value("524_LST_"), Value(false), Value("RESERVIERUNGEN"),
                                           Value("Reservierungen"));
        walls.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(walls.begin(), walls.end());
    const bool written = fsys::exists(pdf);
    std::printf("reservations list over %u document lines (%u order lines) to PDF: %ld rows, median %.3f s, "
                "best %.3f s (target < 5 s); PDF %ju bytes\n",
                kLines, kOrderLines, printed, walls[1], walls.front(), uintmax_t(written ? fsys::file_size(pdf) : 0));
    // The article lines of the bench's orders (nine of ten), and the demo orders' besides.
    return written && printed >= long(kOrderLines / kLinesPerOrder * 9) ? 0 : 1;
}
