// Every window the main menu reaches, on a screen of 1024x768 (a child process of this program on the
// offscreen platform configured to that size, windows framed): each entry's windows, the record mask of
// each list it opens (Return on its first row), the windows of the lists' own menus a clerk opens beside
// them, the task lists, a print preview. Each one lies wholly on the available screen with its frame, also
// the main window after the preview; a mask larger than the screen scrolls inside itself, and a field
// that gets the focus comes into sight.
#include "WFUNX/params/tests/paramfixture.h"

#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/output/printdialog.h"
#include "WFUNX/tasks/systasks.h"
#include "WFUNX/testsupport/keys.h"
#include "app/tests/childrun.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/modal.h"
#include "platform/xbp/stddialogs.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <cstdlib>
#include <regex>
#include <set>

namespace paramtest {
namespace {

constexpr const char* kScreenEnv = "OXA_TEST_SCREEN";

QRect screenRect() { return QGuiApplication::primaryScreen()->availableGeometry(); }

std::string describe(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

// The program's windows on the screen: top-level, shown, not menus or tool tips.
std::vector<QWidget*> shownWindows()
{
    std::vector<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !w->isMinimized() && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip &&
            w->windowType() != Qt::Desktop)
            out.push_back(w);
    return out;
}

// The mask window a top-level widget shows, or null.
std::shared_ptr<zem::XbpZemDialog> dialogOf(QWidget* w)
{
    xb::xbp::XbpPart* part = w ? xb::xbp::XbpPart::partOf(w) : nullptr;
    return part ? std::dynamic_pointer_cast<zem::XbpZemDialog>(part->weak_from_this().lock()) : nullptr;
}

class MenuWindows : public ParamTest {
protected:
    void SetUp() override
    {
        if (!std::getenv(kScreenEnv))
            GTEST_SKIP() << "run by MenuWindowsFit in a child process at the screen's size";
        ParamTest::SetUp();
        if (HasFatalFailure())
            return;
        // As the program takes it at its start: the desktop's size.
        const QRect desk = QGuiApplication::primaryScreen()->geometry();
        zem::ZemSetMaxScreenSize(Value::array({Value(desk.width()), Value(desk.height())}));
        // Questions are answered "Nein": an entry shows its windows and starts nothing.
        answer = -1;
        mainWindow = root->widget();
        zem::ZemRegisterTasks();  // as the start-up registers the task modules
        // The main menu as the program builds it after the login: with its print, window and help heads.
        auto bar = root->menuBar();
        for (int i = bar->numItems(); i >= 1; --i)
            bar->delItem(i);
        zem::AppMenu(Value(bar));
        Value menuArgs[] = {zem::AppMenu(), Value(zem::kMainMenuHead), Value(true), Value(true),
                            Value(true),    Value(true),               Value(true), Value(true)};
        xb::callIfRegistered("MenuCreate", xb::Args(menuArgs, 8));
        // A standard dialog (a print preview, a question of the toolkit's) is looked at once it shows, then
        // cancelled.
        xb::xbp::setStandardDialogHook([this](QWidget* w) {
            look(w, path);
            if (auto* d = qobject_cast<QDialog*>(w))
                d->reject();
            else
                w->close();
        });
    }
    void TearDown() override
    {
        xb::xbp::setStandardDialogHook(nullptr);
        ParamTest::TearDown();
    }

    // A window seen: where it lay when it was looked at, and on the way to which entry.
    void look(QWidget* w, const std::string& where)
    {
        const std::string title = w->windowTitle().toStdString();
        seen.insert(title);
        const QRect f = w->frameGeometry();
        if (!screenRect().contains(f))
            off.push_back(where + ": \"" + title + "\" at " + describe(f));
        ++looked;
    }

    // Runs what opens windows while a watch looks at every new window as soon as it shows (a modal one
    // waits for its close inside), and closes the modal ones by Esc, else by their close button.
    void opening(const std::string& entry, const std::function<void()>& open, bool closeModal = true)
    {
        path = entry;
        std::set<QWidget*> before;
        for (QWidget* w : shownWindows())
            before.insert(w);
        std::map<QWidget*, int> ticks;
        QTimer watch;
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            for (QWidget* w : shownWindows()) {
                if (before.count(w))
                    continue;
                int& t = ticks[w];
                if (t++ == 0)
                    look(w, path);
                const bool modal = w == QApplication::activeModalWidget() || w == xb::xbp::currentModalWindow();
                if (!modal || !closeModal)
                    continue;
                if (t == 3 && w->windowHandle())
                    QTest::keyClick(w->windowHandle(), Qt::Key_Escape);
                else if (t == 60)
                    w->close();
            }
        });
        watch.start();
        open();
        keytest::settle();
        watch.stop();
        // The windows left open, once everything settled: where they lie now.
        for (QWidget* w : shownWindows())
            if (!before.count(w))
                look(w, path);
        lookAtMain(path);
    }

    // The main window stays maximized, wholly on the screen.
    void lookAtMain(const std::string& where)
    {
        ASSERT_TRUE(mainWindow);
        if (!mainWindow->isMaximized() || !screenRect().contains(mainWindow->frameGeometry()))
            off.push_back(where + ": the main window " + (mainWindow->isMaximized() ? "" : "(not maximized) ") + "at " +
                          describe(mainWindow->frameGeometry()));
    }

    // Closes the windows opened since before, the newest first, as their close buttons do (a list's close
    // takes its mask with it).
    static void closeNew(const std::set<QWidget*>& before)
    {
        for (int round = 0; round < 5; ++round) {
            std::vector<QPointer<QWidget>> left;
            for (QWidget* w : shownWindows())
                if (!before.count(w))
                    left.emplace_back(w);
            if (left.empty())
                return;
            for (auto it = left.rbegin(); it != left.rend(); ++it) {
                if (!*it || !(*it)->isVisible())
                    continue;
                if (auto d = dialogOf(*it))
                    d->callSlot("close", Value(), Value());
                else
                    (*it)->close();
                keytest::settle();
            }
        }
        for (QWidget* w : shownWindows())
            if (!before.count(w))
                w->hide();
    }

    static std::set<QWidget*> shownNow()
    {
        std::set<QWidget*> s;
        for (QWidget* w : shownWindows())
            s.insert(w);
        return s;
    }

    // The entries of a menu and its submenus: caption path and action.
    void entries(xb::xbp::XbpMenuBase& m, const std::string& path, std::vector<std::pair<std::string, Value>>& out)
    {
        for (int i = 1; i <= m.numItems(); ++i) {
            const Value it = m.getItem(i);
            if (it[0].isObject()) {
                if (auto sub = std::dynamic_pointer_cast<xb::xbp::XbpMenuBase>(it[0].asObject()))
                    entries(*sub, path + "/" + sub->title, out);
            } else if (it[1].isBlock()) {
                out.emplace_back(path + "/" + it[0].toStr(), it[1]);
            }
        }
    }

    // A list window by its mask name, in front, with the focus in its browse.
    static std::shared_ptr<zem::XbpZemDialog> listInFront(const std::string& mask)
    {
        auto list = window(mask);
        EXPECT_TRUE(list && list->isVisible()) << mask << " is not open";
        if (!list || !list->isVisible())
            return nullptr;
        QWidget* top = list->widget()->window();
        top->raise();
        top->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(top, 30'000)) << mask << " does not become active";
        if (auto b = zem::XbpZemBrowse::of(zem::MskGetTb(Value(mask))))
            xb::xbp::setAppFocus(b);
        keytest::settle();
        return list;
    }

    // From a list: keys (a menu's Alt letter and an entry's letter, or the list's own key) open windows.
    void fromList(const std::string& path, const std::string& mask,
                  std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys, const char* expected)
    {
        const std::set<QWidget*> before = shownNow();
        opening(path, [&] {
            auto list = listInFront(mask);
            if (!list)
                return;
            for (auto [k, mods] : keys)
                keytest::press(list, k, mods);
        });
        EXPECT_TRUE(seen.count(expected)) << path << ": \"" << expected << "\" did not open";
        closeNew(before);
    }

    std::string path;  // the entry being opened
    std::set<std::string> seen;
    std::vector<std::string> off;
    int looked = 0;
    QWidget* mainWindow = nullptr;
};

TEST_F(MenuWindows, EveryWindowLiesOnTheScreen)
{
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), QSize(1024, 768))
        << "the offscreen platform did not take the screen's size";
    std::vector<std::pair<std::string, Value>> all;
    entries(*root->menuBar(), "", all);
    ASSERT_GT(all.size(), 50u) << "the main menu";
    // Left out: what ends the session, changes the user or the client, or edits the autostart menu.
    const std::regex skipped("AppQuit|MnChangeUser|MnAuto|UtMandWahl");
    int run = 0;
    for (const auto& [path, block] : all) {
        if (std::regex_search(block.asBlock()->text(), skipped))
            continue;
        ++run;
        const std::set<QWidget*> before = shownNow();
        opening(path, [&block] {
            Value args[] = {Value(), Value(), Value()};
            xb::evalBlock(block, xb::Args(args, 3));
        });
        // The record mask of each list the entry opened: Return on its current row.
        for (QWidget* w : shownWindows()) {
            if (before.count(w))
                continue;
            auto list = dialogOf(w);
            const std::string mask = list ? list->m(zem::ZM::ZemMaske).toStr() : std::string();
            if (mask.empty() || !zem::MskGet(Value(mask + "M")).isObject() || !zem::MskGetTb(Value(mask)).isObject())
                continue;
            opening(path + " (Return)", [&] {
                if (auto shown = listInFront(mask))
                    keytest::press(shown, Qt::Key_Return);
            });
        }
        closeNew(before);
    }
    EXPECT_GT(run, 50);

    // The windows a clerk opens from the lists: an address's subscriptions, sales, bank accounts and
    // their mask (Alt+N), tasks; an article's authors, stock transfer and tasks; the open items' tasks.
    ASSERT_TRUE(runEntry(*menuAt({"~Stammdaten"}), "A~dressen"));
    fromList("Adressen/Aktionen/Abo´s zur Adresse", "2000", {{Qt::Key_K, Qt::AltModifier}, {Qt::Key_T, {}}},
             "Abo´s zur Adresse");
    fromList("Adressen/Aktionen/Umsatz Kunde", "2000", {{Qt::Key_K, Qt::AltModifier}, {Qt::Key_U, {}}}, "Umsatz");
    fromList("Adressen/Aufgaben", "2000", {{Qt::Key_A, Qt::AltModifier}}, "Aufgabenfestlegung : Adressen");
    {
        const std::set<QWidget*> before = shownNow();
        opening("Adressen/Aktionen/Bankverbindung", [&] {
            if (auto list = listInFront("2000")) {
                keytest::press(list, Qt::Key_K, Qt::AltModifier);
                keytest::press(list, Qt::Key_B);
            }
        });
        ASSERT_TRUE(seen.count("Bankverbindung"));
        auto banks = dialogOf(QApplication::activeWindow());
        ASSERT_TRUE(banks);
        opening("Adressen/Bankverbindung/Neu", [&] { keytest::press(banks, Qt::Key_N, Qt::AltModifier); });
        ASSERT_TRUE(seen.count("Maske Bankverbindung"));
        // Wider than the screen: the window fits it, its drawing area scrolls; the field that gets the
        // focus comes into sight.
        QWidget* maskWindow = QApplication::activeWindow();
        ASSERT_TRUE(maskWindow);
        EXPECT_EQ(maskWindow->windowTitle().toStdString(), "Maske Bankverbindung");
        auto* scroll = qobject_cast<QScrollArea*>(static_cast<QMainWindow*>(maskWindow)->centralWidget());
        EXPECT_TRUE(scroll && scroll->widget()) << "the mask's drawing area does not scroll";
        if (scroll && scroll->widget()) {
            EXPECT_GT(scroll->widget()->width(), scroll->viewport()->width()) << "its content is wider than the screen";
            EXPECT_TRUE(scroll->horizontalScrollBar()->isVisible()) << "it scrolls";
            QWidget* rightmost = nullptr;
            const auto rightEdge = [&](QWidget* c) { return c->mapTo(scroll->widget(), QPoint(c->width(), 0)).x(); };
            for (QWidget* c : scroll->widget()->findChildren<QWidget*>())
                if (c->isVisibleTo(scroll->widget()) && (c->focusPolicy() & Qt::TabFocus) &&
                    (!rightmost || rightEdge(c) > rightEdge(rightmost)))
                    rightmost = c;
            ASSERT_TRUE(rightmost);
            rightmost->setFocus();
            keytest::settle();
            const QRect inView(rightmost->mapTo(scroll->viewport(), QPoint(0, 0)), rightmost->size());
            EXPECT_TRUE(scroll->viewport()->rect().intersects(inView))
                << "the focused field at " << describe(inView) << " is out of sight";
        }
        closeNew(before);
    }
    closeNew({});
    ASSERT_TRUE(runEntry(*menuAt({"~Stammdaten"}), "~Artikel"));
    fromList("Artikel/Auswertungen/Autoren", "560", {{Qt::Key_W, Qt::AltModifier}, {Qt::Key_O, {}}}, "Autoren");
    fromList("Artikel/Bearbeiten/Lagerumbuchungen", "560", {{Qt::Key_B, Qt::AltModifier}, {Qt::Key_U, {}}},
             "Lagerumbuchungen");
    fromList("Artikel/Aufgaben", "560", {{Qt::Key_A, Qt::AltModifier}}, "Aufgabenfestlegung : Artikel-Nrn.");
    closeNew({});
    ASSERT_TRUE(runEntry(*menuAt({"~Stammdaten"}), "~Forderungen"));
    fromList("Forderungen/Aufgaben", "532", {{Qt::Key_A, Qt::AltModifier}}, "Aufgabenfestlegung : Forderungen");
    closeNew({});

    // A print preview of "Länderliste": Return on its form, "Vorschau" ticked in the print dialog, which is
    // confirmed. The main window, minimized while the preview shows, comes back maximized.
    ASSERT_TRUE(runEntry(*menuAt({"~Druck"}), "~Länderliste"));
    auto choice = window("200");
    ASSERT_TRUE(choice);
    const zem::PrintDialogHook previousPrint = zem::setPrintDialogHook([this](const zem::PrintDialogView& v) {
        ASSERT_TRUE(v.window && v.window->widget());
        look(v.window->widget()->window(), path);
        for (const auto& row : v.rows)
            if (auto box = std::dynamic_pointer_cast<xb::xbp::XbpCheckBox>(row.control); box && row.label == "Vorschau : ")
                box->setData(Value(true));
        xb::xbp::postAppEvent(xb::xbe::P_Keyboard, Value(13), Value(), v.ok);
    });
    {
        const std::set<QWidget*> before = shownNow();
        opening("Druck/Länderliste/Vorschau", [&] { keytest::press(choice, Qt::Key_Return); }, false);
        closeNew(before);
    }
    zem::setPrintDialogHook(previousPrint);
    EXPECT_TRUE(seen.count("Vorschau – Länderliste")) << "no preview";
    closeNew({});

    for (const char* title : {"Maske Artikel-Nrn.", "Posten Rechnungen", "Maske Mailparameter", "Adressen"})
        EXPECT_TRUE(seen.count(title)) << "\"" << title << "\" was not opened";
    EXPECT_TRUE(off.empty()) << off.size() << " of " << looked << " windows leave the screen:\n"
                             << ::testing::PrintToString(off);
}

// The walk in a child process whose offscreen screen is 1024x768, windows framed.
TEST(MenuWindowsFit, At1024x768)
{
    if (std::getenv(kScreenEnv))
        GTEST_SKIP() << "the child itself";
    oxa::test::TempDir dir;
    const std::string config = (dir.path() / "screen.json").string();
    std::ofstream(config) << R"({"windowFrameMargins": true, "screens": [{"name": "S", "x": 0, "y": 0, )"
                          << R"("width": 1024, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96}]})";
    const oxatest::ChildRun run = oxatest::runChild(
        "/proc/self/exe", {"--gtest_filter=MenuWindows.*"},
        {900, 0, {{"QT_QPA_PLATFORM", "offscreen:configfile=" + config}, {kScreenEnv, "1024x768"}}, {}});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace paramtest
