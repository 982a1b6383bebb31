// The article info sheet for 1,000 marked articles of the article list over 1,000,000 sales-statistics
// rows (1,000 per article: its total, twenty years and the months), to a PDF file as a clerk prints it
// (print dialog answered, output to PDF). Goal: under 3 s. A plain program; prints the median wall
// time of three runs and the sheets printed. OXA_BENCH_DIR keeps the installation between runs.
//
//   bench_articleinfo
#include "W32/lists/articlelists.h"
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

constexpr uint32_t kArticles = 1000, kRowsPerArticle = 1000;
constexpr int kThisYear = 2026;

// Row k of an article: its total, then twenty years, then months of forty years.
void statisticsRow(uint32_t i)
{
    const uint32_t article = i / kRowsPerArticle, k = i % kRowsPerArticle;
    dbe::FieldPut("DATAREFNRD", Value(listbench::benchArticleRef('B', article)));
    if (k == 0) {
        dbe::FieldPut("ZUSATZ", Value("GESAMT"));
    } else if (k <= 20) {
        dbe::FieldPut("ZUSATZ", Value("JAHR"));
        dbe::FieldPut("JAHR", Value(std::to_string(kThisYear + 1 - int(k))));
    } else {
        char month[4];
        std::snprintf(month, sizeof month, "%02u", k % 12 + 1);
        dbe::FieldPut("ZUSATZ", Value("MONAT"));
        dbe::FieldPut("MONAT", Value(month));
        dbe::FieldPut("JAHR", Value(std::to_string(kThisYear - int(k / 12 % 40))));
    }
    dbe::FieldPut("UMSATZ", Value(double(k % 97) * 10.5 + article));
    dbe::FieldPut("MENGE", Value(double(k % 13)));
}

}  // namespace

int main()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    xb::xbp::ensureGuiApplication();
    if (!listbench::openSession("oxa-bench-articleinfo", "WKumsatz", "M", kArticles * kRowsPerArticle, statisticsRow) ||
        !listbench::benchArticles('B', kArticles, ", Roman"))
        return 1;

    // The article list with the bench articles marked.
    xb::callFunction("WArtikel", xb::Args());
    listbench::settle();
    auto browse = zem::XbpZemBrowse::of(zem::MskGetTb(Value("560")));
    dbe::WorkArea* list = browse ? dbe::areaByAlias(browse->alias()) : nullptr;
    if (!list)
        return 1;
    std::vector<Value> marks;
    for (list->goTop(); !list->eof(); list->skip(1))
        if (list->fieldGet(list->fieldPos("DATAREFNR")).toStr().starts_with("B"))
            marks.emplace_back(double(list->recNo()));
    list->goTop();
    browse->m(zem::TB::MArkArrTb) = Value::array(std::move(marks));

    const fsys::path pdf = fsys::path(benchdir::directory("oxa-bench-articleinfo")) / "infoblatt.pdf";
    // The print dialog: no preview, the output chosen anew (PDF below), then OK.
    listbench::printToPdf(pdf);
    long sheets = 0;
    const int printFields = zem::llRowOf("LlPrintFields");
    zem::setLlCallObserver([&](int row, xb::Args, const Value& answer) { sheets += row == printFields && answer.toNum() == 0; });

    std::vector<double> walls;
    for (int round = 0; round < 3; ++round) {
        fsys::remove(pdf);
        sheets = 0;
        const auto start = std::chrono::steady_clock::now();
        w32::lists::WlArtFunc(Value("560_I"), Value(false), Value("ARTINFO"), Value("Artikel Info-Blatt"), Value(),
                              Value(560.0), Value(), Value(), Value(), Value(true));
        walls.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(walls.begin(), walls.end());
    const bool written = fsys::exists(pdf);
    std::printf("info sheet of %u marked articles over %u statistics rows to PDF: %ld sheets, median %.3f s, best "
                "%.3f s (goal < 3 s); PDF %ju bytes\n",
                kArticles, kArticles * kRowsPerArticle, sheets, walls[1], walls.front(),
                uintmax_t(written ? fsys::file_size(pdf) : 0));
    return written && sheets == long(kArticles) ? 0 : 1;
}
