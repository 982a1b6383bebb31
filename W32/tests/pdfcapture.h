// Document prints of the tests go to PDFs below the test's folder: each file the print asks for is
// pdf/<n>.pdf, the print dialog is confirmed, previews and the designer are noted and closed, and the
// texts of the files written are read back. A capture lives for one test.
#pragma once

#include "WFUNX/output/printdialog.h"
#include "WFUNX/shell/genfname.h"
#include "platform/report/tests/pdftext.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/eventqueue.h"
#include "platform/xbp/stddialogs.h"

#include <QDialog>
#include <QFileDialog>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace w32test {

// Answers a window of the report layer as a clerk printing to files would: a save dialog takes the file
// next() names (or is cancelled), the title of any other window is noted in seen, a dialog is accepted and
// any other window closed.
template <class Next>
void answerReportWindow(QWidget* w, Next next, std::vector<std::string>& seen, bool cancelSave = false)
{
    if (auto* save = qobject_cast<QFileDialog*>(w)) {
        if (cancelSave) {
            QMetaObject::invokeMethod(save, "reject");
            return;
        }
        save->selectFile(QString::fromStdString(std::filesystem::path(next()).string()));
        QMetaObject::invokeMethod(save, "accept");
        return;
    }
    const std::string title = w->windowTitle().toStdString();
    seen.push_back(title.substr(0, title.find(" –")));
    if (auto* dlg = qobject_cast<QDialog*>(w))
        dlg->accept();
    else
        w->close();
}

class PdfCapture {
public:
    explicit PdfCapture(const std::filesystem::path& root) : root_(root)
    {
        namespace fsys = std::filesystem;
        previousDir_ = fsys::current_path();
        fsys::current_path(root);
        fsys::create_directories(root / "tmp");
        fsys::create_directories(root / "pdf");
        if (const char* t = std::getenv("TMPDIR"))
            previousTmp_ = t;
        setenv("TMPDIR", (root / "tmp").c_str(), 1);
        xb::xbp::setStandardDialogHook([this](QWidget* w) { onDialog(w); });
        previousPrintHook_ = zem::setPrintDialogHook([this](const zem::PrintDialogView& v) {
            ++printDialogs;
            xb::xbp::postAppEvent(xb::xbe::P_Activate, xb::Value(), xb::Value(), v.ok);
        });
    }
    ~PdfCapture()
    {
        xb::xbp::setStandardDialogHook(nullptr);
        zem::setPrintDialogHook(previousPrintHook_);
        std::filesystem::current_path(previousDir_);
        if (previousTmp_.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", previousTmp_.c_str(), 1);
    }
    PdfCapture(const PdfCapture&) = delete;
    PdfCapture& operator=(const PdfCapture&) = delete;

    // Where the forms' next print goes ("PDF", "PRN"): the printer defaults of the user's client.
    static void startsOn(const char* medium, std::initializer_list<const char*> forms)
    {
        namespace fsys = std::filesystem;
        const fsys::path user = fsys::path(zem::GenFname("USER", xb::Value("S"), xb::Value(" ")));
        const fsys::path dir = user / "DEMO";
        fsys::create_directories(dir / "M0001");
        for (const char* form : forms)
            for (const auto& sub : {dir, dir / "M0001"})
                std::ofstream(sub / (std::string(form) + ".ausgabe")) << "Ziel=" << medium << "\n";
    }
    // The path of the n-th file written (from 1).
    std::filesystem::path file(int n) const { return root_ / "pdf" / (std::to_string(n) + ".pdf"); }
    // The texts of the files written, in their order.
    std::vector<std::string> pdfs() const
    {
        std::vector<std::string> out;
        for (int n = 1; n <= saved; ++n) {
            std::string all;
            for (const std::string& page : xb::report::test::pdfPages(file(n).string()))
                all += page;
            out.push_back(all);
        }
        return out;
    }

    int saved = 0;
    int printDialogs = 0;
    std::vector<std::string> seen;  // the titles of the other windows of the print (preview, designer)

private:
    void onDialog(QWidget* w)
    {
        answerReportWindow(w, [this] { return file(++saved); }, seen);
    }

    std::filesystem::path root_, previousDir_;
    std::string previousTmp_;
    zem::PrintDialogHook previousPrintHook_;
};

}  // namespace w32test
