// A new installation with the demo client, logged in as DEMO with the main menu built, every function of
// the program registered, offscreen; message boxes are recorded and answered with `answer`.
#pragma once

#include "WFUNX/browse/getcolumn.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/getcontroller.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/messagebox.h"
#include "WFUNX/shell/startup.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/testsupport/demosession.h"
#include "WFUNX/testsupport/installation.h"
#include "WFUNX/testsupport/keys.h"
#include "app/registerall.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/testsupport/tempdir.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/column.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/eventqueue.h"
#include "platform/xbp/guithread.h"
#include "platform/xbp/menu.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <functional>
#include <set>

#include <sys/wait.h>
#include <unistd.h>

namespace w32test {

// Empties a table of the installation; dir: the directory kind (nullptr: the client's).
inline void emptyTable(const char* table, const char* dir)
{
    using xb::Value;
    ASSERT_TRUE(zem::NeUse(Value(table), Value("T_EMPTY"), dir ? Value(dir) : Value(), Value(), Value(), Value(true)));
    EXPECT_TRUE(xb::dbe::current()->zap());
    zem::NeUse(Value(), Value("T_EMPTY"));
}

using xb::Value;

// Another process (a second workstation) that runs a piece of work with work areas of its own; its exit
// code tells whether the work went well.
class OtherProcess {
public:
    explicit OtherProcess(const std::function<bool()>& work)
    {
        pid_ = fork();
        if (pid_ == 0) {
            // The parent's work areas share its open files (and so their locks): the child opens its own.
            xb::dbe::DbCloseAll();
            zem::ZemAliasReset();
            _exit(work() ? 0 : 1);
        }
    }
    // Waits for the end: true when the work went well.
    bool succeeded()
    {
        if (!ended_ && pid_ > 0)
            ended_ = waitpid(pid_, &status_, 0) == pid_;
        return ended_ && WIFEXITED(status_) && WEXITSTATUS(status_) == 0;
    }
    // Whether the work has ended, without waiting (the caller's event loop may have to run meanwhile).
    bool ended()
    {
        if (!ended_ && pid_ > 0)
            ended_ = waitpid(pid_, &status_, WNOHANG) == pid_;
        return ended_ || pid_ <= 0;
    }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = 0;
};

// A dialog a test answers from its hook: closed unless the answer went through (a failed check leaves the
// hook early, and the dialog's loop would wait on).
struct DialogAnswer {
    std::shared_ptr<zem::XbpZemDialog> dialog;
    bool answered = false;
    ~DialogAnswer()
    {
        if (!answered && dialog)
            dialog->callSlot("close", Value(), Value());
    }
};

// Chooses an entry of the root window's menu by its captions ("~" removed) as a click would: the path leads
// through sub-menus; false when an entry is not there.
inline bool chooseRootMenu(const std::vector<std::string>& path)
{
    auto root = std::dynamic_pointer_cast<xb::xbp::XbpDialog>(xb::xbp::partFromValue(zem::RootWindow()));
    std::shared_ptr<xb::xbp::XbpMenuBase> menu = root ? root->menuBar() : nullptr;
    for (size_t step = 0; menu && step < path.size(); ++step) {
        std::shared_ptr<xb::xbp::XbpMenuBase> next;
        for (int i = 1; i <= menu->numItems() && !next; ++i) {
            const Value item = menu->getItem(i)[0];
            auto sub = std::dynamic_pointer_cast<xb::xbp::XbpMenuBase>(xb::xbp::partFromValue(item));
            std::string caption = sub ? Value(sub->title).toStr() : item.toStr();
            std::erase(caption, '~');
            if (caption != path[step])
                continue;
            if (step + 1 == path.size())
                return menu->selectItem(i);
            next = sub;
        }
        menu = next;
    }
    return false;
}

class Session : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(xb::xbp::ensureGuiApplication());
        zem::ZemDef().Initclass();
        zem::MskResetRegistry();
        zem::XbpZemBrowse::resetRegistry();
        oxa::test::installation(temp.path());
        oxa::registerAllFunctions();
        previousBox = zem::setMessageBoxFn([this](const zem::MessageBox& box) {
            shown.push_back(box.id);
            return answer;
        });
        paramtest::startDemoSession(temp.path());
        if (HasFatalFailure())
            return;
        paramtest::buildMainMenu();
    }
    void TearDown() override
    {
        paramtest::endDemoSession(temp.path(), drain);
        zem::ZemAliasReset();
        zem::setMessageBoxFn(previousBox);
    }
    static void drain()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            xb::xbp::dispatchPendingEvents();
        }
    }
    // The work areas open in this thread.
    static int openAreas()
    {
        int n = 0;
        for (int i = 1; i <= 255; ++i)
            n += xb::dbe::areaAt(i) != nullptr;
        return n;
    }
    // Each table open under the browse number in its slot, from its directory kind (nullptr: the client's).
    struct SlotTable {
        int slot;
        const char* table;
        const char* dir = nullptr;
    };
    static void expectTablesInSlots(int browse, std::initializer_list<SlotTable> tables)
    {
        for (const SlotTable& s : tables) {
            const Value a = zem::MskAliasget(Value(browse), Value(s.slot));
            ASSERT_TRUE(a.isString()) << s.table;
            xb::dbe::WorkArea* wa = xb::dbe::areaByAlias(a.asStr());
            ASSERT_TRUE(wa) << s.table;
            EXPECT_EQ(xb::upperAscii(wa->path()),
                      xb::upperAscii(zem::GenFname(s.table, s.dir ? Value(s.dir) : Value(), Value("D"))))
                << s.table;
        }
    }
    static std::shared_ptr<zem::XbpZemDialog> window(const char* mask)
    {
        return zem::XbpZemDialog::of(zem::MskGet(Value(mask)));
    }
    // The edit field bound to a field of that name, anywhere below part.
    static std::shared_ptr<zem::XbpGet> field(xb::xbp::XbpPart& part, const std::string& name)
    {
        for (const auto& c : part.childList()) {
            if (auto g = std::dynamic_pointer_cast<zem::XbpGet>(c); g && g->m(zem::GM::OrgField).toStr().ends_with(name))
                return g;
            if (auto inner = field(*c, name))
                return inner;
        }
        return nullptr;
    }

    // Writes a field of the area's current row as another program would (under the lock, committed).
    static void storeField(xb::dbe::WorkArea* wa, const char* name, const Value& v)
    {
        ASSERT_TRUE(wa && wa->lockRecord(wa->recNo()));
        EXPECT_TRUE(wa->fieldPut(wa->fieldPos(name), v));
        EXPECT_TRUE(wa->commit());
        wa->unlock();
    }
    // Rows appended to a table of the client (or of the directory kind dir) before any window opens it.
    static void seed(const char* table, std::initializer_list<std::vector<std::pair<const char*, Value>>> rows,
                     const char* dir = nullptr)
    {
        ASSERT_TRUE(zem::NeUse(Value(table), Value("SEED"), dir ? Value(dir) : Value()));
        xb::dbe::WorkArea* wa = xb::dbe::areaByAlias("SEED");
        for (const auto& row : rows) {
            ASSERT_TRUE(wa->append());
            for (const auto& [name, v] : row) {
                EXPECT_TRUE(wa->fieldPut(wa->fieldPos(name), v));
            }
            EXPECT_TRUE(wa->commit());
            wa->unlock();
        }
        zem::NeUse(Value(), Value("SEED"));
    }
    // The texts of a column on the rows the browse shows, blank rows left out.
    static std::vector<std::string> shownIn(zem::XbpZemBrowse& b, int column)
    {
        std::vector<std::string> out;
        for (int r = 1; r <= b.filledRows(); ++r)
            if (std::string t = xb::trimBlanks(b.getColumn(column)->dataArea()->getCell(r).toStr()); !t.empty())
                out.push_back(t);
        return out;
    }

    // The texts of the column with that heading on the rows the browse shows, blank rows left out.
    static std::vector<std::string> columnTexts(zem::XbpZemBrowse& b, const std::string& heading)
    {
        std::vector<std::string> out;
        for (int c = 1; c <= b.colCount(); ++c) {
            auto col = b.getColumn(c);
            if (!col->heading() || xb::trimBlanks(col->heading()->caption()) != heading)
                continue;
            for (int r = 1; r <= b.filledRows(); ++r)
                if (std::string t = xb::trimBlanks(col->dataArea()->getCell(r).toStr()); !t.empty())
                    out.push_back(t);
            return out;
        }
        ADD_FAILURE() << "no column " << heading;
        return out;
    }

    // The fields of the browse's columns that have a cell editor.
    static std::set<std::string> edited(zem::XbpZemBrowse& b)
    {
        std::set<std::string> out;
        for (int c = 1; c <= b.colCount(); ++c)
            if (auto gc = std::dynamic_pointer_cast<zem::XbpGetColumn>(b.getColumn(c)); gc && gc->editor())
                out.insert(xb::upperAscii(xb::trimBlanks(gc->orgItem.toStr())));
        return out;
    }
    // The column of the browse edited in its cell that shows the field name; nullptr when there is none.
    static std::shared_ptr<zem::XbpGetColumn> cell(zem::XbpZemBrowse& b, const std::string& name)
    {
        for (int c = 1; c <= b.colCount(); ++c)
            if (auto gc = std::dynamic_pointer_cast<zem::XbpGetColumn>(b.getColumn(c));
                gc && gc->editor() && xb::upperAscii(xb::trimBlanks(gc->orgItem.toStr())) == name)
                return gc;
        return nullptr;
    }

    // Waits (up to a minute) until no open mask has a job running, e.g. a footer count on a loaded machine:
    // closing a window (or its parent) before would ask whether to close anyway (2100).
    static void awaitMaskJobs()
    {
        auto running = [] {
            for (const auto& rec : zem::ZemMasken::GetMAskArr())
                if (rec->get(zem::MK::ZemThreads).toNum() > 0)
                    return true;
            return false;
        };
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (running() && std::chrono::steady_clock::now() < giveUp) {
            settle();
            QTest::qWait(10);
        }
    }
    // Handles everything pending until nothing more comes.
    static void settle()
    {
        for (int quiet = 0, round = 0; quiet < 3 && round < 400; ++round) {
            QCoreApplication::processEvents();
            if (xb::xbp::dispatchPendingEvents() == 0) {
                ++quiet;
                QTest::qWait(2);
            } else {
                quiet = 0;
            }
        }
    }
    // A key pressed in part's window while part has the focus.
    static void press(const xb::xbp::PartRef& part, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        ASSERT_TRUE(part && part->widget());
        xb::xbp::setAppFocus(part);
        settle();
        QTest::keyClick(keytest::keyWindow(part->widget()), key, mods);
        settle();
    }
    // Characters typed into part's window while part has the focus.
    static void type(const xb::xbp::PartRef& part, const std::string& text)
    {
        ASSERT_TRUE(part && part->widget());
        xb::xbp::setAppFocus(part);
        settle();
        for (char c : text) {
            QTest::keyClick(keytest::keyWindow(part->widget()), c);
            settle();
        }
    }
    // The browse to the row that text finds: typed into the browse (its search field takes it), then Return.
    static void seekInBrowse(const std::shared_ptr<zem::XbpZemBrowse>& b, const std::string& text)
    {
        ASSERT_TRUE(b);
        type(b, text);
        press(xb::xbp::partFromValue(b->m(zem::TB::TBSearchget)), Qt::Key_Return);
    }
    // Types text over the entry of a field or box by keys, in its window: the old text marked and deleted,
    // the new typed; the focus stays there.
    static void retypeEntry(const xb::xbp::PartRef& part, const std::string& text)
    {
        ASSERT_TRUE(part && part->widget());
        xb::xbp::setAppFocus(part);
        settle();
        QWindow* w = keytest::keyWindow(part->widget());
        QTest::keyClick(w, Qt::Key_Home);
        QTest::keyClick(w, Qt::Key_End, Qt::ShiftModifier);
        QTest::keyClick(w, Qt::Key_Delete);
        for (char c : text)
            QTest::keyClick(w, c);
        settle();
    }
    // Types text over the field's content and leaves it with Tab; whether the focus left the field (a
    // refused entry keeps it).
    static bool typeInto(const std::shared_ptr<zem::XbpGet>& f, const std::string& text)
    {
        EXPECT_TRUE(f && f->widget());
        if (!f || !f->widget())
            return false;
        retypeEntry(f, text);
        QTest::keyClick(keytest::keyWindow(f->widget()), Qt::Key_Tab);
        settle();
        return xb::xbp::appFocus() != f;
    }
    // Chooses an entry of a window's menu bar as a click would; captions without their "~".
    static bool chooseMenu(const std::shared_ptr<zem::XbpZemDialog>& window, const std::string& head,
                           const std::string& entry)
    {
        auto caption = [](const Value& v) {
            std::string s = v.toStr();
            std::erase(s, '~');
            return s;
        };
        for (int i = 1; window && window->menuBar() && i <= window->menuBar()->numItems(); ++i) {
            auto sub = std::dynamic_pointer_cast<xb::xbp::XbpMenuBase>(
                xb::xbp::partFromValue(window->menuBar()->getItem(i)[0]));
            if (!sub || caption(Value(sub->title)) != head)
                continue;
            for (int j = 1; j <= sub->numItems(); ++j)
                if (caption(sub->getItem(j)[0]) == entry) {
                    const bool chosen = sub->selectItem(j);
                    settle();
                    return chosen;
                }
        }
        return false;
    }
    // Chooses an entry of a window's menu bar by the captions of its path through sub-menus, as clicks
    // would; false when an entry is not there.
    static bool chooseMenuPath(const std::shared_ptr<zem::XbpZemDialog>& window, const std::vector<std::string>& path)
    {
        auto caption = [](const Value& v) {
            std::string s = v.toStr();
            std::erase(s, '~');
            return s;
        };
        std::shared_ptr<xb::xbp::XbpMenuBase> menu = window ? window->menuBar() : nullptr;
        for (size_t step = 0; menu && step < path.size(); ++step) {
            std::shared_ptr<xb::xbp::XbpMenuBase> next;
            for (int i = 1; i <= menu->numItems() && !next; ++i) {
                const Value item = menu->getItem(i);
                auto sub = std::dynamic_pointer_cast<xb::xbp::XbpMenuBase>(xb::xbp::partFromValue(item[0]));
                if (sub && caption(Value(sub->title)) == path[step]) {
                    next = sub;
                } else if (!sub && step + 1 == path.size() && caption(item[0]) == path[step]) {
                    const bool chosen = menu->selectItem(i);
                    settle();
                    return chosen;
                }
            }
            menu = next;
        }
        return false;
    }
    // Chooses the entry of a menu as a click does; captions without their "~" and "\\".
    static bool chooseIn(const std::shared_ptr<xb::xbp::XbpMenuBase>& menu, const std::string& entry)
    {
        auto caption = [](const Value& v) {
            std::string s = v.toStr();
            std::erase(s, '~');
            return s;
        };
        for (int j = 1; menu && j <= menu->numItems(); ++j)
            if (caption(menu->getItem(j)[0]) == entry) {
                const bool chosen = menu->selectItem(j);
                settle();
                return chosen;
            }
        return false;
    }
    // The entry of the print popup of the open list of that mask (its bar's "Druckausgabe", Alt+D).
    static bool choosePrintPopup(const char* mask, const std::string& entry)
    {
        auto w = window(mask);
        return w && chooseIn(std::dynamic_pointer_cast<xb::xbp::XbpMenuBase>(xb::xbp::partFromValue(w->m(zem::ZM::DruckMenue))),
                             entry);
    }
    static void click(const xb::xbp::PartRef& part)
    {
        ASSERT_TRUE(part && part->widget());
        QTest::mouseClick(part->widget(), Qt::LeftButton, Qt::NoModifier, part->widget()->rect().center());
        settle();
    }
    // A click on the arrow of a combo box: its list opens.
    static void clickArrow(QComboBox* box)
    {
        QStyleOptionComboBox option;
        option.initFrom(box);
        option.editable = box->isEditable();
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier,
                          box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, box).center());
        settle();
    }
    // The caller: a mask (kCallerMask) titled so; its group takes the rows, then finishCaller makes the
    // controller over them and shows the mask.
    std::shared_ptr<zem::XbpZemStatic> openCaller(const char* title = "Beleg")
    {
        zem::GuiOpen o;
        o.titel = Value(title);
        o.task = Value(false);
        o.disp = Value(true);
        o.profil = Value(kCallerMask);
        caller = zem::GuiStdOPen(o);
        return zem::listwin::maskGroup(*caller, Value(kCallerMask), std::string(), 120);
    }
    void finishCaller()
    {
        controller = zem::listwin::controllerOver(caller);
        zem::ZemMskNew(*caller, Value(controller), Value(), Value("KLMNS"));
        controller->Rootmaske = Value(kCallerMask);
        caller->show();
        settle();
    }
    // The caller with one edit field whose F1 calls lookup; the field has the focus.
    std::shared_ptr<zem::XbpGet> callerField(const char* lookup, const char* label = "Nummer :")
    {
        auto grp = openCaller();
        grp->Grptxt({.titel = Value(label)});
        auto f = grp->GrpField({.len = Value(15), .help = Value(lookup)});
        finishCaller();
        xb::xbp::setAppFocus(f);
        f->setInputFocus();
        settle();
        return f;
    }
    static constexpr const char* kCallerMask = "W32CALL";

    oxa::test::TempDir temp{"oxa-w32"};
    std::shared_ptr<zem::XbpZemDialog> caller;
    std::shared_ptr<zem::XbpGetController> controller;
    std::vector<int> shown;
    int answer = 1;  // the first button: OK, or "Ja"
    zem::MessageBoxFn previousBox;
};

}  // namespace w32test
