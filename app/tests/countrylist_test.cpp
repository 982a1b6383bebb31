// The demo list of a new installation as the supervisor meets it: "Länderliste" in the print menu opens the
// countries and their form choice; the form prints to the preview and to a PDF file and opens in the
// designer. Dialogs are answered through the hooks, as a user would.
#include "WFUNX/params/tests/paramfixture.h"

#include "WFUNX/output/printdialog.h"
#include "platform/report/output.h"
#include "platform/report/tests/pdftext.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/stddialogs.h"

#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrinter>
#include <QPushButton>

#include <optional>

namespace paramtest {
namespace {

namespace xbp = xb::xbp;

class CountryList : public ParamTest {
protected:
    void SetUp() override
    {
        ParamTest::SetUp();
        if (HasFatalFailure())
            return;
        ZemDef().set(ZD::IsAdmin, Value(true));
        // The print pull-down, as the program's main menu has it.
        zem::MenuBuild print;
        print.menuBar = root->menuBar();
        print.head = "650";
        zem::MenuCreate(print);
        xbp::setStandardDialogHook([this](QWidget* w) { onDialog(w); });
        previousPrintHook = zem::setPrintDialogHook([this](const zem::PrintDialogView& v) { onPrintDialog(v); });
    }
    void TearDown() override
    {
        xbp::setStandardDialogHook(nullptr);
        zem::setPrintDialogHook(previousPrintHook);
        ParamTest::TearDown();
    }

    // The print dialog: the output line opens the options dialog, where the destination is chosen (or,
    // with preview set, only the preview box is ticked or left); then OK.
    void onPrintDialog(const zem::PrintDialogView& v)
    {
        ++printDialogs;
        for (const auto& row : v.rows) {
            if (row.label == "Aktuelle Ausgabe : " && row.control && !preview)
                row.control->callSlot("lbClick", Value(), Value());
            if (row.label == "Vorschau : " && preview) {
                previewOffered = row.control && row.control->isEnabled();
                if (auto box = std::dynamic_pointer_cast<xbp::XbpCheckBox>(row.control))
                    box->setData(Value(*preview));
            }
        }
        if (!printShot.empty() && v.window && v.window->widget()) {
            drain();
            v.window->widget()->grab().save(QString::fromStdString(std::string(PARAMS_GALLERY_DIR) + "/" + printShot));
            printShot.clear();
        }
        xbp::postAppEvent(xb::xbe::P_Keyboard, Value(13), Value(), v.ok);
    }
    void onDialog(QWidget* w)
    {
        const std::string title = w->windowTitle().toStdString();
        seen.push_back(title.substr(0, title.find(" –")));
        if (auto* box = qobject_cast<QMessageBox*>(w))
            seen.back() = box->text().toStdString();
        if (auto* dest = w->findChild<QComboBox*>("ziel")) {
            dest->setCurrentIndex(destination);
            w->findChild<QPushButton*>("ok")->click();
            return;
        }
        if (auto* save = qobject_cast<QFileDialog*>(w)) {
            save->selectFile(QString::fromStdString((temp.path() / "laender.pdf").string()));
            static_cast<QDialog*>(save)->accept();
            return;
        }
        if (!shot.empty()) {
            w->grab().save(QString::fromStdString(std::string(PARAMS_GALLERY_DIR) + "/" + shot));
            shot.clear();
        }
        if (auto* dlg = qobject_cast<QDialog*>(w))
            dlg->reject();
        else
            w->close();
    }

    int destination = 1;  // in the options dialog: 0 printer, 1 preview, 2 PDF
    std::optional<bool> preview;  // set: the print dialog's preview box, no options dialog
    bool previewOffered = false;
    std::string printShot;  // a picture of the next print dialog
    std::string shot;
    std::vector<std::string> seen;
    int printDialogs = 0;
    zem::PrintDialogHook previousPrintHook;
};

TEST_F(CountryList, PrintsTheCountriesToPreviewAndPdfAndOpensTheDesigner)
{
    auto print = menuAt({"~Druck"});
    ASSERT_TRUE(print);
    ASSERT_TRUE(runEntry(*print, "~Länderliste"));
    auto countries = window("109");
    ASSERT_TRUE(countries) << "the countries' window is open";
    auto choice = window("200");
    ASSERT_TRUE(choice) << "the forms of the countries' list";
    savePicture(choice, "countries_forms");

    // Preview.
    shot = "countries_preview.png";
    xb::evalBlock(choice->m(zem::ZM::ZemSelectFunc));
    drain();
    EXPECT_EQ(printDialogs, 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"Druckoptionen", "Vorschau"}));
    EXPECT_TRUE(shown.empty()) << shown.front();

    // PDF file.
    seen.clear();
    destination = 2;
    xb::evalBlock(choice->m(zem::ZM::ZemSelectFunc));
    drain();
    EXPECT_EQ(seen, (std::vector<std::string>{"Druckoptionen", "Ausgabe speichern unter"}));
    const std::string text = xb::report::test::run("pdftotext -layout '" + (temp.path() / "laender.pdf").string() + "' -");
    for (const char* expected : {"Länderliste", "Deutschland", "Österreich", "Schweiz", "Ende der Liste"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in " << text;

    // Designer.
    seen.clear();
    shot = "countries_designer.png";
    xb::evalBlockWith(choice->m(zem::ZM::ZemDesignfunc), Value(true));
    drain();
    EXPECT_EQ(seen, std::vector<std::string>{"Designer"});
    EXPECT_TRUE(shown.empty());
    // The countries' window keeps its record and order.
    EXPECT_TRUE(window("109"));
}

// A new installation's print starts at the printer: ticking "Vorschau" shows the preview, leaving it prints
// on the printer where there is one and says so where there is none; what a print keeps as the project's
// printer defaults is where the next one starts.
TEST_F(CountryList, AFreshPrintGoesWhereThePrintDialogSays)
{
    auto print = menuAt({"~Druck"});
    ASSERT_TRUE(print);
    ASSERT_TRUE(runEntry(*print, "~Länderliste"));
    auto choice = window("200");
    ASSERT_TRUE(choice);
    const fs::path printed = temp.path() / "gedruckt.pdf";
    auto defaultsFiles = [&] {
        std::vector<fs::path> out;
        for (const auto& e : fs::recursive_directory_iterator(temp.path()))
            if (e.path().extension() == ".ausgabe")
                out.push_back(e.path());
        return out;
    };
    struct Case {
        const char* what;
        const char* stored;  // the project's printer defaults before the print, nullptr: none (fresh)
        bool tick;           // the preview box
        bool printer;        // a printer exists (the printer hook takes its pages)
        bool offered;        // the preview box can be ticked
        std::vector<std::string> dialogs;
        bool onPrinter;
        const char* keeps;   // the first line of the printer defaults afterwards
    } cases[] = {
        {"fresh, preview ticked", nullptr, true, false, true, {"Vorschau"}, false, "Ziel=PRV"},
        {"fresh, to the printer", nullptr, false, true, true, {}, true, "Ziel=PRN"},
        {"fresh, no printer", nullptr, false, false, true, {"Fehler Ausgabe Kein Drucker vorhanden"}, false, nullptr},
        {"kept preview", "Ziel=PRV\nDrucker=\n", false, false, false, {"Vorschau"}, false, "Ziel=PRV"},
        {"kept printer, preview ticked", "Ziel=PRN\nDrucker=\n", true, false, true, {"Vorschau"}, false, "Ziel=PRV"},
        {"kept PDF", "Ziel=PDF\nDrucker=\n", false, false, false, {"Ausgabe speichern unter"}, false, "Ziel=PDF"},
    };
    // The run's directory of printer defaults, found after a first print.
    fs::path defaultsDir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.printer && !xb::report::printerNames().empty())
            continue;  // only where the hook is the one printer
        if (!c.printer && !c.tick && !c.stored && !xb::report::printerNames().empty())
            continue;  // this machine has a printer
        for (const auto& f : defaultsFiles())
            fs::remove(f);
        if (c.stored) {
            ASSERT_FALSE(defaultsDir.empty());
            std::ofstream(defaultsDir / "LAENDER.LST.ausgabe") << c.stored;
        }
        fs::remove(printed);
        xb::report::setPrinterHook(nullptr);
        if (c.printer)
            xb::report::setPrinterHook([&](QPrinter& p, const xb::report::PrinterRequest&) {
                p.setOutputFormat(QPrinter::PdfFormat);
                p.setOutputFileName(QString::fromStdString(printed.string()));
            });
        preview = c.tick;
        if (&c == &cases[0])
            printShot = "params_countries_print.png";
        seen.clear();
        xb::evalBlock(choice->m(zem::ZM::ZemSelectFunc));
        drain();
        xb::report::setPrinterHook(nullptr);
        EXPECT_EQ(previewOffered, c.offered);
        EXPECT_EQ(seen, c.dialogs);
        EXPECT_TRUE(shown.empty());
        EXPECT_EQ(fs::exists(printed), c.onPrinter);
        if (c.onPrinter) {
            const std::string text = xb::report::test::run("pdftotext -layout '" + printed.string() + "' -");
            EXPECT_NE(text.find("Österreich"), std::string::npos) << text;
        }
        const auto kept = defaultsFiles();
        if (!c.keeps) {
            EXPECT_TRUE(kept.empty());
            continue;
        }
        ASSERT_EQ(kept.size(), 1u);
        defaultsDir = kept[0].parent_path();
        std::ifstream in(kept[0]);
        std::string first;
        std::getline(in, first);
        EXPECT_EQ(first, c.keeps);
    }
}

}  // namespace
}  // namespace paramtest
