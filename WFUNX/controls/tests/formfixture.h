// A mask window over a small article table (C, N with decimals, D, L fields), edit fields bound to it,
// the GUI running offscreen, recording message boxes, a recording record write and plain message boxes
// closed as they open.
#pragma once

#include "WFUNX/controls/getcontroller.h"
#include "WFUNX/controls/tests/guiinput.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/testsupport/keys.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/structure.h"
#include "platform/macro/compare.h"
#include "platform/macro/macro.h"
#include "platform/testsupport/tempdir.h"
#include "platform/tools/format.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/guithread.h"
#include "platform/xbp/stddialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace formtest {

using xb::Value;
namespace dbe = xb::dbe;
namespace xbe = xb::xbe;
namespace xbp = xb::xbp;
namespace fsys = std::filesystem;

// A record mask window whose record write is recorded instead of done.
class TestMask : public zem::XbpZemDialog {
public:
    std::string className() const override { return "XbpZemDialog"; }
    bool callMethod(std::string_view name, xb::Args args, Value& result) override
    {
        std::string n = xb::upperAscii(name);
        if (n == "ZEMWRITEDATA") {
            writes.push_back(args.empty() ? std::string("NIL") : args[0].toStr());
            result = Value(true);
            return true;
        }
        return XbpZemDialog::callMethod(name, args, result);
    }
    std::vector<std::string> writes;
};

// The memo field's class name, for the controller's class tests (the memo field itself comes later).
class TestMemo : public xbp::XbpMle {
public:
    std::string className() const override { return "XbpGetMemo"; }
};

class FormFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(xbp::ensureGuiApplication());
        dbe::dbeSys();
        zem::ZemDef().Initclass();
        zem::ZemDef().set(zem::ZD::User, "TESTER");
        zem::ZemDef().set(zem::ZD::ZemTEstWindow, Value(true));
        zem::registerGetControllerFunctions();
        table = (root / "ARTIKEL.DBF").string();
        const dbe::Structure fields = {
            {"NAME", 'C', 20, 0}, {"PREIS", 'N', 10, 2}, {"DATUM", 'D', 8, 0}, {"AKTIV", 'L', 1, 0}};
        ASSERT_TRUE(dbe::DbCreate(table, fields));
        ASSERT_TRUE(dbe::DbUseArea(true, "", table, "ART", false));
        ASSERT_TRUE(dbe::DbAppend());
        dbe::FieldPut("NAME", Value("Dorn"));
        dbe::FieldPut("PREIS", Value(12.5));
        dbe::FieldPut("DATUM", Value(xb::Date::fromYmd(2024, 3, 15)));
        dbe::FieldPut("AKTIV", Value(true));
        dbe::DbCommit();
        previousBox = zem::setMessageBoxFn([this](const zem::MessageBox& box) {
            shown.push_back(box.id);
            return 1;
        });
        xbp::setStandardDialogHook([this](QWidget* dlg) {
            if (auto* box = qobject_cast<QMessageBox*>(dlg)) {
                plainBoxes.push_back(box->text().toStdString());
                box->accept();
            } else {
                dlg->close();
            }
        });
        xbp::setReadInsert(true);
        drain();
    }
    void TearDown() override
    {
        for (auto& c : controllers)
            c->destroy();
        controllers.clear();
        for (auto& p : xbp::topLevelParts())
            p->destroy();
        drain();
        xbp::setStandardDialogHook(nullptr);
        zem::setMessageBoxFn(previousBox);
        zem::MskResetRegistry();
        dbe::DbCloseAll();
        zem::ZemDef().Initclass();
    }

    // Drops queued events without handling them.
    static void drain()
    {
        QCoreApplication::processEvents();
        auto q = xbp::currentEventQueue();
        xbp::AppEventRec ev;
        while (q->take(ev, std::chrono::steady_clock::now())) {
        }
    }
    static void pump() { zem::test::pump(); }

    std::shared_ptr<TestMask> makeMask(const char* name = "ARTMASKE", xbp::XbSize size = {420, 300})
    {
        auto d = std::make_shared<TestMask>();
        d->title = "Artikel";
        d->m(zem::ZM::ZemMaske) = Value(name);
        d->cargo = Value::array({Value(1), Value(1), Value("ART")});
        d->configure(xbp::appDesktop(), nullptr, {60, 60}, size, {}, true);
        EXPECT_TRUE(d->create());
        drain();
        return d;
    }
    static void activate(const std::shared_ptr<xbp::XbpDialog>& d)
    {
        QWidget* w = d->widget();
        w->show();
        w->raise();
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w, 30'000));
        pump();
    }

    static Value fieldLink(const std::string& field)
    {
        return xb::macroEval("{|x| IIF(x == NIL, ART->" + field + ", ART->" + field + " := x)}");
    }
    // An edit field bound to ART->field at row y of parent (the mask's drawing area unless given).
    std::shared_ptr<zem::XbpGet> field(const xbp::PartRef& parent, const std::string& name, int y,
                                       const char* picture = nullptr)
    {
        auto g = std::make_shared<zem::XbpGet>();
        g->configure(parent, nullptr, {120, y}, {200, 24}, {}, true);
        if (!name.empty()) {
            g->dataLink = fieldLink(name);
            g->m(zem::GM::OrgField) = Value("ART->" + name);
        }
        if (picture)
            g->setPicture(Value(picture));
        EXPECT_TRUE(g->create());
        return g;
    }
    std::shared_ptr<xbp::XbpPushButton> button(const xbp::PartRef& parent, const char* caption, int y)
    {
        auto b = std::make_shared<xbp::XbpPushButton>();
        b->caption = Value(caption);
        b->configure(parent, nullptr, {120, y}, {100, 26}, {}, true);
        EXPECT_TRUE(b->create());
        return b;
    }
    std::shared_ptr<zem::XbpGetController> controllerFor(const xbp::PartRef& window)
    {
        auto c = std::make_shared<zem::XbpGetController>();
        c->init(window);
        c->create();
        controllers.push_back(c);
        return c;
    }

    // A key as the user types it into the control that has the focus.
    static void key(int code) { zem::test::key(code); }
    static void type(const std::string& text) { zem::test::type(text); }
    // Real key events on a window's handle, as a keyboard sends them (the modifiers going down first): a key
    // with modifiers, a text typed character by character.
    static void pressOn(const xbp::PartRef& window, Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        keytest::keyboardClick(window->widget()->window()->windowHandle(), k, mods);
        pump();
    }
    static void typeOn(const xbp::PartRef& window, const std::string& text)
    {
        for (char c : text) {
            keytest::keyboardChar(window->widget()->window()->windowHandle(), c);
            pump();
        }
    }
    // Gives the focus as a mouse click does.
    static void click(const xbp::PartRef& part)
    {
        xbp::setAppFocus(part);
        pump();
    }
    static bool focused(const xbp::PartRef& part) { return part->hasInputFocus(); }
    // Enters the field afresh (through another field when it has the focus already), as a user finds it:
    // the engine's cursor at pos, the caret drawn for the mode, or the given range marked.
    static void enterAt(const std::shared_ptr<zem::XbpGet>& g, const std::shared_ptr<zem::XbpGet>& other, int pos,
                        bool insert, std::pair<int, int> marked = {0, 0})
    {
        if (g->hasInputFocus())
            click(other);
        click(g);
        ASSERT_TRUE(g->editing());
        xbp::setReadInsert(insert);
        g->engine()->setPos(pos);
        if (marked.first)
            g->setMarked(marked.first, marked.second);
        else
            g->setMarked(pos, insert ? pos : pos + 1);
    }
    // The text the field shows, without trailing blanks.
    static std::string shownText(const std::shared_ptr<zem::XbpGet>& g)
    {
        return std::string(xb::rtrim(g->editBuffer()));
    }
    static std::string fileBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    oxa::test::TempDir rootDir{"oxa-controls"};
    const fsys::path& root = rootDir.path();
    std::string table;
    std::vector<int> shown;
    std::vector<std::string> plainBoxes;
    std::vector<std::shared_ptr<zem::XbpGetController>> controllers;
    zem::MessageBoxFn previousBox;
};

}  // namespace formtest
