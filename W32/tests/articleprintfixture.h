// The article list with an article print going to PDF as a clerk's would: the form's printer defaults
// say PDF, the print dialog is confirmed with the preview off (or closed when cancelDialog is set), the
// save dialog takes pdfout/<n>.pdf, any other window of the layer (the designer) is noted by its title and
// closed. lastPdf reads the last file back.
#pragma once

#include "W32/articles/articleservices.h"
#include "W32/tests/articlesfixture.h"
#include "W32/tests/pdfcapture.h"
#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/output/printdialog.h"
#include "platform/report/tests/pdftext.h"
#include "platform/xbp/stddialogs.h"

#include <QDialog>
#include <QFileDialog>

#include <filesystem>
#include <fstream>

namespace w32test {

class ArticlePrintSession : public ArticleSession {
protected:
    // The project of the form printed (its printer defaults are set to PDF), e.g. "KOSTEN.LST".
    explicit ArticlePrintSession(const char* project) : project_(project) {}
    void SetUp() override
    {
        ArticleSession::SetUp();
        if (HasFatalFailure())
            return;
        w32::articles::S_Vorschau = false;
        std::filesystem::create_directories(temp.path() / "pdfout");
        xb::xbp::setStandardDialogHook([this](QWidget* w) { onDialog(w); });
        previousPrintHook = zem::setPrintDialogHook([this](const zem::PrintDialogView& v) {
            ++printDialogs;
            for (const auto& r : v.rows)
                if (auto box = std::dynamic_pointer_cast<zem::XbpchkBox>(r.control); box && r.label == "Vorschau : ")
                    box->setData(Value(false));
            xb::xbp::postAppEvent(cancelDialog ? xb::xbe::P_Close : xb::xbe::P_Activate, Value(), Value(),
                                  cancelDialog ? xb::xbp::PartRef(v.window) : xb::xbp::PartRef(v.ok));
        });
        const std::filesystem::path dir = std::filesystem::path(zem::GenFname("USER", Value("S"), Value(" "))) / "DEMO";
        for (const auto& sub : {dir, dir / "M0001"}) {
            std::filesystem::create_directories(sub);
            std::ofstream(sub / (std::string(project_) + ".ausgabe")) << "Ziel=PDF\n";
        }
    }
    void TearDown() override
    {
        xb::xbp::setStandardDialogHook(nullptr);
        zem::setPrintDialogHook(previousPrintHook);
        w32::articles::S_Vorschau = true;
        ArticleSession::TearDown();
    }
    void onDialog(QWidget* w)
    {
        w32test::answerReportWindow(w, [this] { return pdfPath(++saved); }, seen);
    }
    std::filesystem::path pdfPath(int n) const { return temp.path() / "pdfout" / (std::to_string(n) + ".pdf"); }
    std::string lastPdf() const
    {
        std::string all;
        for (const std::string& page : xb::report::test::pdfPages(pdfPath(saved).string()))
            all += page;
        // The text tool writes "ff" as its ligature.
        for (size_t at; (at = all.find("\xEF\xAC\x80")) != std::string::npos;)
            all.replace(at, 3, "ff");
        return all;
    }
    // The last PDF's pages as PNG pictures of the gallery, named name-1.png, … (when pdftoppm is there).
    void galleryPages(const char* name) const
    {
        if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0)
            return;
        const std::string cmd =
            "pdftoppm -r 60 -png '" + pdfPath(saved).string() + "' '" + W32_GALLERY_DIR + "/" + name + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }

    zem::PrintDialogHook previousPrintHook;
    std::vector<std::string> seen;
    int saved = 0, printDialogs = 0;
    bool cancelDialog = false;

private:
    const char* project_;
};

}  // namespace w32test
