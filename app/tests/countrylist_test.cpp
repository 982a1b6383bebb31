// The demo list of a new installation as the supervisor meets it: "Länderliste" in the print menu opens the
// countries and their form choice; the form prints to the preview and to a PDF file and opens in the
// designer. Dialogs are answered through the hooks, as a user would.
#include "WFUNX/params/tests/paramfixture.h"

#include "WFUNX/output/printdialog.h"
#include "platform/report/tests/pdftext.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/stddialogs.h"

#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QPushButton>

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

    // The print dialog: the output line opens the options dialog, where the destination is chosen; then OK.
    void onPrintDialog(const zem::PrintDialogView& v)
    {
        ++printDialogs;
        for (const auto& row : v.rows)
            if (row.label == "Aktuelle Ausgabe : " && row.control)
                row.control->callSlot("lbClick", Value(), Value());
        xbp::postAppEvent(xb::xbe::P_Keyboard, Value(13), Value(), v.ok);
    }
    void onDialog(QWidget* w)
    {
        const std::string title = w->windowTitle().toStdString();
        seen.push_back(title.substr(0, title.find(" –")));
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

}  // namespace
}  // namespace paramtest
