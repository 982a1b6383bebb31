// What the list-print benches share: articles of their own appended once beside the demo's, and the
// answers a clerk gives when printing to a PDF file (print dialog confirmed without preview, the output
// chosen anew: PDF, that file).
#pragma once

#include "bench/benchwrite.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/output/printdialog.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/eventqueue.h"
#include "platform/xbp/stddialogs.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QPushButton>

#include <cstdio>
#include <filesystem>
#include <string>

namespace listbench {

// Article a of the bench: identity prefix + 9 digits, number prefix + 5 digits.
inline std::string benchArticleRef(char prefix, uint32_t a)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%c%09u", prefix, a);
    return buf;
}

// The bench's articles, appended once (their identities begin with prefix).
inline bool benchArticles(char prefix, uint32_t count, const std::string& memoTail)
{
    using xb::Value;
    namespace dbe = xb::dbe;
    if (!zem::NeUse(Value("Wartikel"), Value("FILLART"), Value("G")))
        return false;
    dbe::WorkArea* wa = dbe::areaByAlias("FILLART");
    bool there = false;
    for (wa->goBottom(); !wa->eof() && !there; wa->skip(1))
        there = wa->fieldGet(wa->fieldPos("DATAREFNR")).toStr().starts_with(prefix);
    for (uint32_t a = 0; a < count && !there; ++a) {
        if (!wa->append())
            return false;
        char number[16];
        std::snprintf(number, sizeof number, "%c%05u", prefix, a);
        benchwrite::must(wa->fieldPut(wa->fieldPos("DATAREFNR"), Value(benchArticleRef(prefix, a))));
        benchwrite::must(wa->fieldPut(wa->fieldPos("ARTNR"), Value(number)));
        benchwrite::must(wa->fieldPut(wa->fieldPos("ARTBEZ1"), Value("Titel " + std::to_string(a))));
        benchwrite::must(wa->fieldPut(wa->fieldPos("ARTBEZM"), Value("Titel " + std::to_string(a) + memoTail)));
        benchwrite::must(wa->commit());
        wa->unlock();
    }
    zem::NeUse(Value(), Value("FILLART"));
    return true;
}

// Every print from now on goes to the PDF file pdf, without preview.
inline void printToPdf(const std::filesystem::path& pdf)
{
    using xb::Value;
    zem::setPrintDialogHook([](const zem::PrintDialogView& v) {
        for (const auto& r : v.rows) {
            if (auto box = std::dynamic_pointer_cast<zem::XbpchkBox>(r.control); box && r.label == "Vorschau : ")
                box->setData(Value(false));
            if (r.label == "Aktuelle Ausgabe : " && r.control)
                r.control->callSlot("lbClick", Value(), Value());
        }
        xb::xbp::postAppEvent(xb::xbe::P_Keyboard, Value(13), Value(), v.ok);
    });
    xb::xbp::setStandardDialogHook([pdf](QWidget* w) {
        if (auto* dest = w->findChild<QComboBox*>("ziel")) {
            dest->setCurrentIndex(2);  // PDF
            w->findChild<QPushButton*>("ok")->click();
        } else if (auto* save = qobject_cast<QFileDialog*>(w)) {
            std::filesystem::remove(pdf);
            save->selectFile(QString::fromStdString(pdf.string()));
            static_cast<QDialog*>(save)->accept();
        } else if (auto* d = qobject_cast<QDialog*>(w)) {
            d->reject();
        }
    });
}

// The address list opened as its menu entry opens it; its browse and the work area it shows (nullptr when
// it did not open).
inline std::shared_ptr<zem::XbpZemBrowse> openAddressList(xb::dbe::WorkArea*& area)
{
    xb::callFunction("Adressen", xb::Args());
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        xb::xbp::dispatchPendingEvents();
    }
    auto browse = zem::XbpZemBrowse::of(zem::MskGetTb(xb::Value("2000")));
    area = browse ? xb::dbe::areaByAlias(browse->alias()) : nullptr;
    return area ? browse : nullptr;
}

}  // namespace listbench
