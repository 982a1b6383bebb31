// The article info sheet for 1,000 marked articles of the article list over 1,000,000 sales-statistics
// rows (1,000 per article: its total, twenty years and the months), to a PDF file as a clerk prints it
// (print dialog answered, output to PDF). Target: under 10 s. A plain program; prints the median wall
// time of three runs and the sheets printed. OXA_BENCH_DIR keeps the installation between runs.
//
//   bench_articleinfo
#include "W32/lists/articlelists.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/output/llbinding.h"
#include "WFUNX/output/printdialog.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/tableaccess.h"
#include "bench/listsession.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/guithread.h"
#include "platform/xbp/stddialogs.h"

#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QPushButton>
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

std::string refOf(uint32_t article)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "B%09u", article);
    return buf;
}

// Row k of an article: its total, then twenty years, then months of forty years.
void statisticsRow(uint32_t i)
{
    const uint32_t article = i / kRowsPerArticle, k = i % kRowsPerArticle;
    dbe::FieldPut("DATAREFNRD", Value(refOf(article)));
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

// The bench articles, appended once beside the demo's.
bool articles()
{
    if (!zem::NeUse(Value("Wartikel"), Value("FILLART"), Value("G")))
        return false;
    dbe::WorkArea* wa = dbe::areaByAlias("FILLART");
    bool there = false;
    for (wa->goBottom(); !wa->eof() && !there; wa->skip(1))
        there = wa->fieldGet(wa->fieldPos("DATAREFNR")).toStr().starts_with("B");
    for (uint32_t a = 0; a < kArticles && !there; ++a) {
        if (!wa->append())
            return false;
        char number[16];
        std::snprintf(number, sizeof number, "B%05u", a);
        wa->fieldPut(wa->fieldPos("DATAREFNR"), Value(refOf(a)));
        wa->fieldPut(wa->fieldPos("ARTNR"), Value(number));
        wa->fieldPut(wa->fieldPos("ARTBEZ1"), Value("Titel " + std::to_string(a)));
        wa->fieldPut(wa->fieldPos("ARTBEZM"), Value("Titel " + std::to_string(a) + ", Roman"));
        wa->commit();
        wa->unlock();
    }
    zem::NeUse(Value(), Value("FILLART"));
    return true;
}

}  // namespace

int main()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    xb::xbp::ensureGuiApplication();
    if (!listbench::openSession("oxa-bench-articleinfo", "WKumsatz", "M", kArticles * kRowsPerArticle, statisticsRow) ||
        !articles())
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
    zem::setPrintDialogHook([](const zem::PrintDialogView& v) {
        for (const auto& r : v.rows) {
            if (auto box = std::dynamic_pointer_cast<zem::XbpchkBox>(r.control); box && r.label == "Vorschau : ")
                box->setData(Value(false));
            if (r.label == "Aktuelle Ausgabe : " && r.control)
                r.control->callSlot("lbClick", Value(), Value());
        }
        xb::xbp::postAppEvent(xb::xbe::P_Keyboard, Value(13), Value(), v.ok);
    });
    xb::xbp::setStandardDialogHook([&](QWidget* w) {
        if (auto* dest = w->findChild<QComboBox*>("ziel")) {
            dest->setCurrentIndex(2);  // PDF
            w->findChild<QPushButton*>("ok")->click();
        } else if (auto* save = qobject_cast<QFileDialog*>(w)) {
            fsys::remove(pdf);
            save->selectFile(QString::fromStdString(pdf.string()));
            static_cast<QDialog*>(save)->accept();
        } else if (auto* d = qobject_cast<QDialog*>(w)) {
            d->reject();
        }
    });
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
                "%.3f s (target < 10 s); PDF %ju bytes\n",
                kArticles, kArticles * kRowsPerArticle, sheets, walls[1], walls.front(),
                uintmax_t(written ? fsys::file_size(pdf) : 0));
    return written && sheets == long(kArticles) ? 0 : 1;
}
