// A session that prints lists as a clerk does: the entry of a menu, Enter on the form in the form choice,
// the print dialog answered through its hook (criteria, sort, current order, PDF or preview). Each printed
// row's fields are read from the report job as the row is printed (rows, and the variables in variables);
// the PDF is read back with pdftotext; the designer's names and every dialog shown are recorded.
#pragma once

#include "W32/lists/listframe.h"
#include "W32/tests/w32fixture.h"
#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/output/printdialog.h"
#include "WFUNX/registry/menus.h"
#include "WFUNX/shell/startup.h"
#include "platform/dbe/order.h"
#include "platform/report/job.h"
#include "platform/report/tests/pdftext.h"
#include "platform/tools/dates.h"
#include "platform/value/collation.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/stddialogs.h"

#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>

#include <filesystem>
#include <map>
#include <set>

namespace w32test {

// One printed row: its fields by name in upper case (dates dd.mm.yyyy).
using PrintedRow = std::map<std::string, std::string>;

// Over any session fixture (the plain session, or one that posts documents first).
template <class Base>
class ListPrinting : public Base {
protected:
    using Row = PrintedRow;
    using ListPrintSession = ListPrinting;  // as the fixtures over the plain session name their base
    using Base::HasFatalFailure;
    using Base::press;
    using Base::settle;
    using Base::temp;
    using Base::window;
    void SetUp() override
    {
        Base::SetUp();
        if (HasFatalFailure())
            return;
        w32::lists::S_Vorschau() = false;
        // The print pull-down, as the program's main menu has it.
        auto root = std::dynamic_pointer_cast<xb::xbp::XbpDialog>(xb::xbp::partFromValue(zem::RootWindow()));
        ASSERT_TRUE(root);
        zem::MenuBuild print;
        print.menuBar = root->menuBar();
        print.head = "650";
        zem::MenuCreate(print);
        previousRow = w32::lists::setListRowHook([this](int job, int) {
            Row row;
            for (const xb::report::DefinedName& d : xb::report::definedNames(job))
                (d.kind == 1 ? row : variables)[xb::upperUtf8(d.name)] = d.contents;
            rows.push_back(row);
            if (xb::dbe::WorkArea* wa = xb::dbe::current(); wa && rows.size() == 1)
                if (xb::dbe::OrderLayer* l = xb::dbe::OrderLayer::of(*wa))
                    firstScope = l->scope(xb::dbe::ScopeEnd::Top).toStr();
        });
        previousPrint = zem::setPrintDialogHook([this](const zem::PrintDialogView& v) { onPrintDialog(v); });
        xb::xbp::setStandardDialogHook([this](QWidget* w) { onDialog(w); });
    }
    void TearDown() override
    {
        xb::xbp::setStandardDialogHook(nullptr);
        zem::setPrintDialogHook(previousPrint);
        w32::lists::setListRowHook(previousRow);
        Base::TearDown();
    }

    // The print dialog as the clerk fills it: the criteria, the sort, the current order, the preview or the
    // PDF, then OK.
    void onPrintDialog(const zem::PrintDialogView& v)
    {
        ++printDialogs;
        for (const auto& r : v.criteria)
            for (const auto& [label, value] : criteria)
                if (r.label.starts_with(label)) {
                    if (auto f = zem::XbpGet::of(Value(r.control))) {
                        f->m(zem::GM::value) = value;
                        f->SetEditBuffer(Value(value.isDate() ? xb::dtoc(value.asDate()) : value.toStr()));
                    } else if (auto combo = std::dynamic_pointer_cast<xb::xbp::XbpComboBox>(r.control)) {
                        combo->setEditBuffer(value.toStr());
                    }
                }
        labels.clear();
        for (const auto& r : v.rows) {
            labels.insert(r.label);
            auto box = std::dynamic_pointer_cast<zem::XbpchkBox>(r.control);
            if (r.label == "Vorschau : " && box) {
                previewOffered = box->getData().toBool();
                box->setData(Value(preview));
            }
            if (r.label == "Aktuelle Sortierung : " && box)
                box->setData(Value(currentOrder));
            if (r.label == "Sortierfolge : " && !sort.empty())
                if (auto combo = std::dynamic_pointer_cast<xb::xbp::XbpComboBox>(r.control))
                    combo->setEditBuffer(sort);
            if (r.label == "Aktuelle Ausgabe : " && r.control && !preview)
                r.control->callSlot("lbClick", Value(), Value());
        }
        if (!printShot.empty() && v.window && v.window->widget()) {
            settle();
            v.window->widget()->grab().save(QString::fromStdString(std::string(W32_GALLERY_DIR) + "/" + printShot));
            printShot.clear();
        }
        xb::xbp::postAppEvent(xb::xbe::P_Keyboard, Value(13), Value(), v.ok);
    }
    void onDialog(QWidget* w)
    {
        // The designer's list of names: each field and variable with its value.
        if (auto* names = w->findChild<QTreeWidget*>("namen"))
            for (int g = 0; g < names->topLevelItemCount(); ++g)
                for (int i = 0; i < names->topLevelItem(g)->childCount(); ++i) {
                    const QTreeWidgetItem* it = names->topLevelItem(g)->child(i);
                    designerNames[it->text(0).toStdString()] = it->text(2).toStdString();
                }
        const std::string title = w->windowTitle().toStdString();
        dialogs.push_back(title.substr(0, title.find(" –")));
        if (auto* box = qobject_cast<QMessageBox*>(w))
            dialogs.back() = box->text().toStdString();
        if (auto* dest = w->findChild<QComboBox*>("ziel")) {
            dest->setCurrentIndex(2);  // PDF
            w->findChild<QPushButton*>("ok")->click();
            return;
        }
        if (auto* save = qobject_cast<QFileDialog*>(w)) {
            std::filesystem::remove(pdf());  // no question whether to overwrite it
            save->selectFile(QString::fromStdString(pdf().string()));
            static_cast<QDialog*>(save)->accept();
            return;
        }
        if (auto* dlg = qobject_cast<QDialog*>(w))
            dlg->reject();
        else
            w->close();
    }
    std::filesystem::path pdf() const { return temp.path() / "liste.pdf"; }
    std::string pdfText() const
    {
        return xb::report::test::run("pdftotext -layout '" + pdf().string() + "' - 2>/dev/null");
    }

    // The form choice of the entry that just ran: Enter on its first form prints it.
    void printFirstForm()
    {
        rows.clear();
        variables.clear();
        firstScope.clear();
        std::filesystem::remove(pdf());
        auto choice = window("200");
        ASSERT_TRUE(choice) << "the form choice is open";
        press(xb::xbp::partFromValue(zem::MskGetTb(Value("200"))), Qt::Key_Return);
        settle();
        // The form choice closes by Esc (it keeps the form table open while it is there).
        if (auto choice = window("200"))
            press(xb::xbp::partFromValue(zem::MskGetTb(Value("200"))), Qt::Key_Escape);
        EXPECT_FALSE(window("200")) << "Esc closes the form choice";
    }
    // Runs an entry of the main menu's print pull-down and prints its first form.
    void printFromMenu(const char* entry)
    {
        auto root = std::dynamic_pointer_cast<xb::xbp::XbpDialog>(xb::xbp::partFromValue(zem::RootWindow()));
        ASSERT_TRUE(root && root->menuBar());
        std::shared_ptr<xb::xbp::XbpMenuBase> print;
        for (int i = 1; i <= root->menuBar()->numItems(); ++i)
            if (auto sub = std::dynamic_pointer_cast<xb::xbp::XbpMenuBase>(
                    xb::xbp::partFromValue(root->menuBar()->getItem(i)[0]));
                sub && sub->title == "~Druck")
                print = sub;
        ASSERT_TRUE(this->chooseIn(print, entry)) << entry;
        printFirstForm();
    }
    std::vector<std::string> column(const char* name) const
    {
        std::vector<std::string> out;
        for (const Row& r : rows)
            out.push_back(r.count(name) ? r.at(name) : std::string("(none)"));
        return out;
    }
    // A column as trimmed texts; as numbers read back (-1 where a row has none).
    std::vector<std::string> trimmedColumn(const char* name) const
    {
        std::vector<std::string> out;
        for (const std::string& s : column(name))
            out.push_back(xb::trimBlanks(s));
        return out;
    }
    std::vector<double> numbers(const char* name) const
    {
        std::vector<double> out;
        for (const std::string& s : column(name))
            out.push_back(s.empty() || s == "(none)" ? -1 : std::stod(s));
        return out;
    }
    std::set<std::string> columnSet(const char* name) const
    {
        const auto c = column(name);
        return {c.begin(), c.end()};
    }

    // A list window over a table for the browses the lists take marks from (the archive of all customers,
    std::vector<Row> rows;
    Row variables;
    std::string firstScope;
    std::map<std::string, Value> criteria;  // label start -> value
    std::string sort;
    std::string printShot;  // a picture of the next print dialog
    bool preview = false, previewOffered = false, currentOrder = true;
    std::set<std::string> labels;
    std::map<std::string, std::string> designerNames;
    std::vector<std::string> dialogs;
    int printDialogs = 0;
    w32::lists::ListRowHook previousRow;
    zem::PrintDialogHook previousPrint;
};

using ListPrintSession = ListPrinting<Session>;

}  // namespace w32test
