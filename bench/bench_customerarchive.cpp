// The cumulated sales archive of one customer with 20,000 posted lines in the range (over 500 articles
// beside the demo's, and 5,000 lines of other customers), printed from the address list to a PDF file as
// a clerk prints it (print dialog answered, output to PDF). Target: under 3 s. A plain program; prints the median wall
// time of three runs and the rows printed. OXA_BENCH_DIR keeps the installation between runs.
//
//   bench_customerarchive
#include "W32/lists/customerlists.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/output/llbinding.h"
#include "WFUNX/registry/masks.h"
#include "bench/listprint.h"
#include "bench/listsession.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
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

constexpr uint32_t kCustomerLines = 20000, kOtherLines = 5000, kArticles = 500;
constexpr const char* kCustomer = "0000000101";  // the demo bookshop 10000

// Line i: the customer's first, then the others'; every eighth a credit note; dates through 2026.
void archiveLine(uint32_t i)
{
    const bool ours = i < kCustomerLines;
    const bool credit = i % 8 == 7;
    char reference[32];
    std::snprintf(reference, sizeof reference, "%06u2026%02u%02u", 100000 + i / 4, i % 12 + 1, i % 28 + 1);
    dbe::FieldPut("AHISTORIE", Value("J"));
    dbe::FieldPut("DATAREFNRK", Value(ours ? kCustomer : "0000000102"));
    dbe::FieldPut("DATAREFNRA", Value(listbench::benchArticleRef('C', i % kArticles)));
    dbe::FieldPut("RVERWEIS", Value(reference));
    dbe::FieldPut("GUTSCHRIFT", Value(credit));
    dbe::FieldPut("MENGE", Value(double(i % 5 + 1)));
    dbe::FieldPut("GESAMT", Value((credit ? -1 : 1) * (double(i % 5 + 1) * 12.35)));
    dbe::FieldPut("TEXT", Value("Titel " + std::to_string(i % kArticles)));
}

}  // namespace

int main()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    xb::xbp::ensureGuiApplication();
    if (!listbench::openSession("oxa-bench-customerarchive", "WHREPOS", "M", kCustomerLines + kOtherLines, archiveLine) ||
        !listbench::benchArticles('C', kArticles, ", Roman, gebunden mit Schutzumschlag"))
        return 1;

    // The address list on the customer.
    dbe::WorkArea* list = nullptr;
    auto browse = listbench::openAddressList(list);
    if (!browse)
        return 1;
    for (list->goTop(); !list->eof(); list->skip(1))
        if (list->fieldGet(list->fieldPos("DATAREFNR")).toStr() == kCustomer)
            break;
    if (list->eof())
        return 1;
    browse->refreshAll();
    listbench::settle();

    const fsys::path pdf = fsys::path(benchdir::directory("oxa-bench-customerarchive")) / "umsatzarchiv.pdf";
    // The print dialog: the year as the range, no preview, the output chosen anew (PDF below), then OK.
    w32::lists::S_UmsatzDatumVon() = xb::Date::fromYmd(2026, 1, 1);
    w32::lists::S_UmsatzDatumBis() = xb::Date::fromYmd(2026, 12, 31);
    listbench::printToPdf(pdf);
    long printed = 0;
    const int printFields = zem::llRowOf("LlPrintFields");
    zem::setLlCallObserver([&](int row, xb::Args, const Value& answer) { printed += row == printFields && answer.toNum() == 0; });

    std::vector<double> walls;
    for (int round = 0; round < 3; ++round) {
        fsys::remove(pdf);
        printed = 0;
        const auto start = std::chrono::steady_clock::now();
        w32::lists::WkunArtPrArchivControll(Value("576_K"), Value(false), Value("UMSATZKUMULIERT"),
                                            Value("Umsatzarchiv kumuliert"), true);
        walls.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(walls.begin(), walls.end());
    const bool written = fsys::exists(pdf);
    std::printf("cumulated sales archive of a customer with %u lines in the range to PDF: %ld rows, median %.3f s, "
                "best %.3f s (target < 3 s); PDF %ju bytes\n",
                kCustomerLines, printed, walls[1], walls.front(), uintmax_t(written ? fsys::file_size(pdf) : 0));
    // The demo customer has posted lines of its own beside the bench articles.
    return written && printed >= long(kArticles) ? 0 : 1;
}
