// Every window opens wholly on the available screen with its frame, at 1280x1024 and at 1024x768, whatever
// place the cascade gives it: the invoice list and its mask opened by Alt+N with the list pushed to the
// screen's bottom, the article list and its mask by Return, the masks grown by the program beyond the
// screen, and a message box over a window at the bottom edge; a child never covers its list's menu bar; the
// address mask keeps one layout for a stored and a new address, however often its list was opened.
// Each screen size runs in a child process of this program on the offscreen platform configured to it.
#include "W32/tests/docfixture.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/mask/alertbox.h"
#include "WFUNX/output/printdialog.h"
#include "app/tests/childrun.h"
#include "platform/testsupport/tempdir.h"
#include "platform/xbp/browsegrid.h"
#include "platform/xbp/placement.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <cstdlib>
#include <fstream>

namespace {

using xb::Value;
namespace xbp = xb::xbp;

constexpr const char* kScreenEnv = "OXA_TEST_SCREEN";

class WindowsOnTheScreen : public w32test::DocSession {
protected:
    void SetUp() override
    {
        if (!std::getenv(kScreenEnv))
            GTEST_SKIP() << "run by ScreenFit in a child process at each screen size";
        w32test::DocSession::SetUp();
    }
    static QRect screen() { return QGuiApplication::primaryScreen()->availableGeometry(); }
    static QRect frameOf(const std::shared_ptr<zem::XbpZemDialog>& d) { return d->widget()->window()->frameGeometry(); }
    static void expectOnScreen(const std::shared_ptr<zem::XbpZemDialog>& d, const std::string& what)
    {
        ASSERT_TRUE(d) << what << ": not open";
        ASSERT_TRUE(d->widget()->window()->isVisible()) << what << ": not shown";
        const QRect f = frameOf(d);
        EXPECT_TRUE(screen().contains(f)) << what << " \"" << d->title << "\" at " << f.x() << "," << f.y() << " "
                                          << f.width() << "x" << f.height() << " on " << screen().width() << "x"
                                          << screen().height();
        EXPECT_GT(f.height(), 0);
    }
    // The list's window at the screen's bottom right, as a cascade leaves a late window.
    static void toBottom(const std::shared_ptr<zem::XbpZemDialog>& d)
    {
        QWidget* w = d->widget()->window();
        w->move(screen().right() - w->frameGeometry().width() + 1, screen().bottom() - w->frameGeometry().height() + 1);
        settle();
        w->raise();
        w->activateWindow();
        settle();
    }
    // Where the screen has room for the child above or below its list's menu bar, it leaves the bar free.
    static void expectMenuBarFree(const std::shared_ptr<zem::XbpZemDialog>& child,
                                  const std::shared_ptr<zem::XbpZemDialog>& list, const std::string& what)
    {
        const QRect bar = xbp::menuBarRect(list->widget()->window());
        const int room = std::max(bar.top() - screen().top(), screen().bottom() - bar.bottom());
        if (!bar.isEmpty() && frameOf(child).height() <= room) {
            const QRect c = frameOf(child);
            EXPECT_FALSE(c.intersects(bar)) << what << " at " << c.x() << "," << c.y() << " " << c.width() << "x"
                                            << c.height() << " covers its list's menu bar at " << bar.x() << ","
                                            << bar.y() << " " << bar.width() << "x" << bar.height();
        }
    }
    // The program grows a shown window beyond the screen: it stays on it.
    static void growBeyond(const std::shared_ptr<zem::XbpZemDialog>& d, const std::string& what)
    {
        d->maxSize = {};
        d->setSize({screen().width() + 200, screen().height() + 300});
        settle();
        expectOnScreen(d, what + " grown beyond the screen");
    }
};

TEST_F(WindowsOnTheScreen, ListsMasksAndBoxesOpenInside)
{
    const char* wanted = std::getenv(kScreenEnv);
    const QRect whole = QGuiApplication::primaryScreen()->geometry();
    ASSERT_EQ(std::to_string(whole.width()) + "x" + std::to_string(whole.height()), wanted)
        << "the offscreen platform did not take the screen's size";

    // The invoice list, pushed to the screen's bottom right; "Neu" (Alt+N) opens the invoice mask.
    xb::callFunction("Wrechnung", xb::Args());
    settle();
    auto invoices = window("551");
    expectOnScreen(invoices, "the invoice list");
    expectOnScreen(window("551_POSTEN"), "the invoice lines");
    toBottom(invoices);
    press(zem::XbpZemBrowse::of(zem::MskGetTb(Value("551"))), Qt::Key_N, Qt::AltModifier);
    auto invoiceMask = window("551M");
    ASSERT_TRUE(invoiceMask) << "Alt+N in the invoice list opened no invoice mask";
    expectOnScreen(invoiceMask, "the invoice mask");
    expectMenuBarFree(invoiceMask, invoices, "the invoice mask");

    // The article list at the bottom; Return opens the article's mask.
    xb::callFunction("WArtikel", xb::Args());
    settle();
    auto articles = window("560");
    expectOnScreen(articles, "the article list");
    toBottom(articles);
    press(zem::XbpZemBrowse::of(zem::MskGetTb(Value("560"))), Qt::Key_Return);
    auto articleMask = window("560M");
    ASSERT_TRUE(articleMask) << "Return in the article list opened no article mask";
    expectOnScreen(articleMask, "the article mask");
    expectMenuBarFree(articleMask, articles, "the article mask");
    growBeyond(articleMask, "the article mask");
    growBeyond(invoiceMask, "the invoice mask");

    // A message box over a window at the screen's bottom.
    QRect box;
    zem::setAlertBoxHook([&box](const zem::AlertBoxView& view) {
        box = view.window->widget()->window()->frameGeometry();
        std::weak_ptr<zem::XbpZemDialog> weak = view.window;
        QTimer::singleShot(0, [weak] {
            if (auto w = weak.lock(); w && w->isCreated() && w->widget() && w->widget()->windowHandle())
                QTest::keyClick(w->widget()->windowHandle(), Qt::Key_Escape);
        });
    });
    toBottom(articles);
    zem::AlertBox(Value(1508), Value(articles), Value("Eine Meldung;über zwei Zeilen"));
    zem::setAlertBoxHook(nullptr);
    ASSERT_FALSE(box.isEmpty()) << "no message box";
    EXPECT_TRUE(screen().contains(box)) << "the message box at " << box.x() << "," << box.y() << " " << box.width()
                                        << "x" << box.height();
}

// With the main window maximized, as the start leaves it: the windows a clerk opens leave its menu bar in
// reach where the screen has room below it (the invoice list and its lines, the form choice, the print
// dialog, the accounts of an address and their mask); the lines of an invoice opened beside the list
// where no side has room for them whole leave the list's first two columns and its footer in sight; a
// print dialog that scrolls ticks "Vorschau" at a click on it, and a mask that scrolls opens at its top
// with its buttons whole, and keeps them whole when the focus goes to a field in sight. Keys and clicks go
// to the windows' handles.
TEST_F(WindowsOnTheScreen, TheMainMenuBarAndTheListsPartsStayInSight)
{
    auto root = std::dynamic_pointer_cast<xbp::XbpDialog>(xbp::partFromValue(zem::RootWindow()));
    ASSERT_TRUE(root && root->widget());
    QWidget* main = root->widget()->window();
    if (!main->isVisible() || !main->isMaximized()) {
        root->show();
        root->setFrameState(xb::xbe::FRAMESTATE_MAXIMIZED);
        settle();
    }
    ASSERT_TRUE(main->isVisible() && main->isMaximized());
    main->layout()->activate();
    const QRect bar = xbp::menuBarRect(main);
    ASSERT_FALSE(bar.isEmpty()) << "the main window shows no menu bar";
    const auto belowBar = [&](QWidget* w, const std::string& what) {
        ASSERT_TRUE(w && w->isVisible()) << what << ": not shown";
        const QRect f = w->frameGeometry();
        if (f.height() <= screen().bottom() - bar.bottom()) {
            EXPECT_GT(f.top(), bar.bottom()) << what << " at " << f.x() << "," << f.y() << " " << f.width() << "x"
                                             << f.height() << " covers the main window's menu bar";
        }
    };
    // The view of a window's drawing area that scrolls.
    const auto scrollOf = [](QWidget* w) { return w->findChild<QScrollArea*>(); };
    // Its buttons at the area's top lie wholly in the view.
    const auto buttonsWhole = [](QWidget* w, const std::string& what) {
        QScrollArea* area = w->findChild<QScrollArea*>();
        ASSERT_TRUE(area);
        const QRect view(area->viewport()->mapToGlobal(QPoint(0, 0)), area->viewport()->size());
        int seen = 0;
        for (QAbstractButton* b : area->widget()->findChildren<QAbstractButton*>())
            if (b->isVisible() && !qobject_cast<QCheckBox*>(b) && b->mapTo(area->widget(), QPoint(0, 0)).y() < 40) {
                ++seen;
                const QRect r(b->mapToGlobal(QPoint(0, 0)), b->size());
                EXPECT_TRUE(view.contains(r)) << what << ": a button at the top is cut, at " << r.x() << "," << r.y()
                                              << " " << r.width() << "x" << r.height() << " in the view " << view.x()
                                              << "," << view.y() << " " << view.width() << "x" << view.height();
            }
        EXPECT_GT(seen, 0) << what << ": no buttons at the top";
    };

    // The invoice list with its lines; the list moved right of the middle, the lines opened again from
    // its menu (Alt+B, P): no side has room for them whole.
    xb::callFunction("Wrechnung", xb::Args());
    settle();
    auto list = window("551");
    ASSERT_TRUE(list && window("551_POSTEN"));
    belowBar(list->widget()->window(), "the invoice list");
    belowBar(window("551_POSTEN")->widget()->window(), "the invoice lines");
    window("551_POSTEN")->post(xb::xbe::P_Close);
    settle();
    zem::Mskdel(Value("551_POSTEN"), Value(552));
    settle();
    ASSERT_FALSE(window("551_POSTEN"));
    QWidget* listWindow = list->widget()->window();
    listWindow->move(screen().left() + screen().width() * 2 / 5, bar.bottom() + 60);
    settle();
    listWindow->raise();
    listWindow->activateWindow();
    settle();
    auto listBrowse = zem::XbpZemBrowse::of(zem::MskGetTb(Value("551")));
    press(listBrowse, Qt::Key_B, Qt::AltModifier);
    ASSERT_TRUE(qobject_cast<QMenu*>(QApplication::activePopupWidget())) << "Alt+B opened no menu";
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_P);
    settle();
    auto lines = window("551_POSTEN");
    ASSERT_TRUE(lines) << "no line window from the list's menu";
    belowBar(lines->widget()->window(), "the invoice lines beside the moved list");
    {
        const QRect l = lines->widget()->window()->frameGeometry();
        xbp::BrowseGrid* grid = nullptr;
        for (QFrame* f : listWindow->findChildren<QFrame*>())
            if (auto* g = dynamic_cast<xbp::BrowseGrid*>(f); g && g->isVisible() && g->page())
                grid = g;
        ASSERT_TRUE(grid);
        std::vector<xbp::BrowseColumnView> cols = grid->page()->columns;
        ASSERT_GE(cols.size(), 2u);
        std::sort(cols.begin(), cols.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
        const QRect columns(grid->mapToGlobal(QPoint(0, 0)),
                            grid->viewport()->mapToGlobal(QPoint(cols[1].x + cols[1].width, grid->viewport()->height())));
        EXPECT_FALSE(l.intersects(columns)) << "the lines at " << l.x() << "," << l.y() << " " << l.width() << "x"
                                            << l.height() << " cover the list's Rechnung and Datum";
        const int below = grid->mapToGlobal(QPoint(0, grid->height())).y();
        for (QLabel* text : listWindow->findChildren<QLabel*>())
            if (text->isVisible() && !text->text().trimmed().isEmpty() && text->mapToGlobal(QPoint(0, 0)).y() >= below) {
                EXPECT_FALSE(l.intersects(QRect(text->mapToGlobal(QPoint(0, 0)), text->size())))
                    << "the lines cover \"" << text->text().toStdString() << "\" of the list's footer";
            }
    }

    // The form choice of the invoice list print ("Druck" → "Rechnungsliste") and its print dialog; a click
    // on "Vorschau" ticks it.
    xb::callFunction("WlRechH", xb::Args());
    settle();
    auto choice = window("200");
    ASSERT_TRUE(choice) << "no form choice";
    belowBar(choice->widget()->window(), "the form choice");
    bool asked = false;
    const auto previous = zem::setPrintDialogHook([&](const zem::PrintDialogView& v) {
        asked = true;
        QWidget* w = v.window->widget()->window();
        belowBar(w, "the print dialog");
        std::shared_ptr<zem::XbpchkBox> preview;
        for (const auto& r : v.rows)
            if (r.label == "Vorschau : ")
                preview = std::dynamic_pointer_cast<zem::XbpchkBox>(r.control);
        if (preview && preview->widget() && preview->isEnabled()) {
            QScrollArea* area = scrollOf(w);
            const QPoint scrolled = area ? QPoint(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value())
                                         : QPoint();
            const bool before = preview->isSelected();
            QWidget* box = preview->widget();
            QTest::mouseClick(w->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                              box->mapTo(w, box->rect().center()));
            settle();
            EXPECT_NE(preview->isSelected(), before) << "the click on \"Vorschau\" did not tick it";
            if (area) {
                EXPECT_EQ(QPoint(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value()), scrolled)
                    << "the click scrolled the form";
            }
        } else {
            ADD_FAILURE() << "no \"Vorschau\" box to click";
        }
        QTest::keyClick(w->windowHandle(), Qt::Key_Escape);
    });
    press(zem::XbpZemBrowse::of(zem::MskGetTb(Value("200"))), Qt::Key_Return);
    zem::setPrintDialogHook(previous);
    EXPECT_TRUE(asked) << "Return on the form opened no print dialog";
    if (auto c = window("200"))
        QTest::keyClick(keytest::keyWindow(c->widget()), Qt::Key_Escape);
    settle();

    // The accounts of an address and the mask of a new one (Alt+N): it opens at its top, its buttons
    // whole; a bank code typed and left puts the focus in the bank's name, in sight: nothing moves.
    xb::callFunction("Adressen", xb::Args());
    settle();
    ASSERT_TRUE(chooseMenu(window("2000"), "Aktionen", "Bankverbindung"));
    auto banks = window("2000_BANK");
    ASSERT_TRUE(banks && banks->isVisible());
    belowBar(banks->widget()->window(), "the accounts");
    press(zem::XbpZemBrowse::of(zem::MskGetTb(Value("2000_BANK"))), Qt::Key_N, Qt::AltModifier);
    auto account = window("2000_BANKM");
    ASSERT_TRUE(account && account->isVisible()) << "Alt+N opened no account mask";
    QWidget* accountWindow = account->widget()->window();
    belowBar(accountWindow, "the account mask");
    buttonsWhole(accountWindow, "the account mask as it opens");
    EXPECT_TRUE(typeInto(field(*account->drawingArea(), "->BLZ"), "37050198"));
    buttonsWhole(accountWindow, "the account mask with the focus in the bank's name");
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

// The address mask has one layout whatever record it shows and whenever its list made it: a stored
// address opened by Return; the list closed and opened again, so that the mask is made anew at the size it
// was left at; a new address made by Alt+N and a click on " Neuer Eintrag "; a stored one after it. Each
// time the mask fits below the main window's menu bar without scroll bars, its window has the same size
// and "Zusatz" stands at the same place in it: a click aimed at a field finds it.
TEST_F(WindowsOnTheScreen, TheAddressMaskHasOneLayoutForANewAndAStoredAddress)
{
    auto root = std::dynamic_pointer_cast<xbp::XbpDialog>(xbp::partFromValue(zem::RootWindow()));
    ASSERT_TRUE(root && root->widget());
    if (!root->widget()->window()->isMaximized()) {
        root->show();
        root->setFrameState(xb::xbe::FRAMESTATE_MAXIMIZED);
        settle();
    }
    const auto text = [](const QRect& r) {
        return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
               std::to_string(r.height());
    };
    const struct {
        const char* what;
        bool created;
    } steps[] = {{"a stored address", false},
                 {"a stored address, the list opened again", false},
                 {"a new address", true},
                 {"a stored address after the new one", false}};
    std::string firstWindow, firstExtra;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        xb::callFunction("Adressen", xb::Args());
        settle();
        auto browse = zem::XbpZemBrowse::of(zem::MskGetTb(Value("2000")));
        ASSERT_TRUE(browse);
        if (step.created) {
            press(browse, Qt::Key_N, Qt::AltModifier);
            ASSERT_TRUE(window("2610")) << "Alt+N opened no customer groups";
            auto button = xbp::partFromValue(zem::listwin::barControl(zem::MskGetTb(Value("2610")), "Übernehmen"));
            ASSERT_TRUE(button && button->widget()) << "no \" Neuer Eintrag \"";
            QWidget* top = button->widget()->window();
            QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                              button->widget()->mapTo(top, button->widget()->rect().center()));
            settle();
        } else {
            press(browse, Qt::Key_Down);
            press(browse, Qt::Key_Return);
        }
        auto m = window("2000M");
        ASSERT_TRUE(m && m->isVisible()) << "no address mask";
        QWidget* w = m->widget()->window();
        auto extra = field(*m->drawingArea(), "->ZUSATZ");
        QScrollArea* area = w->findChild<QScrollArea*>();
        ASSERT_TRUE(extra && extra->widget() && area);
        EXPECT_FALSE(area->horizontalScrollBar()->isVisible() || area->verticalScrollBar()->isVisible())
            << "the mask scrolls: its content " << text(area->widget()->rect()) << ", its view "
            << text(area->viewport()->rect());
        const std::string size = text(QRect(QPoint(), w->size()));
        const std::string at = text(QRect(extra->widget()->mapTo(w, QPoint(0, 0)), extra->widget()->size()));
        if (firstWindow.empty()) {
            firstWindow = size;
            firstExtra = at;
        }
        EXPECT_EQ(size, firstWindow) << "the window";
        EXPECT_EQ(at, firstExtra) << "\"Zusatz\" in the window";
        // Esc on the mask, then on the list: the list closes and takes its mask with it.
        QTest::keyClick(w->windowHandle(), Qt::Key_Escape);
        settle();
        QTest::keyClick(keytest::keyWindow(window("2000")->widget()), Qt::Key_Escape);
        settle();
        ASSERT_FALSE(window("2000")) << "Esc does not close the address list";
    }
}

// A mask wider than the screen scrolls sideways and shows its top whole: the scroll bar takes no height
// from its rows (they stand from the bottom up), so its save and undo buttons are in sight as it opens.
TEST_F(WindowsOnTheScreen, AMaskScrolledSidewaysShowsItsButtonsWhole)
{
    xb::callFunction("Adressen", xb::Args());
    settle();
    ASSERT_TRUE(window("2000"));
    ASSERT_TRUE(chooseMenu(window("2000"), "Aktionen", "Bankverbindung"));
    auto list = window("2000_BANK");
    ASSERT_TRUE(list && list->isVisible());
    QTest::keyClick(keytest::keyWindow(list->widget()), Qt::Key_N, Qt::AltModifier);
    settle();
    auto m = window("2000_BANKM");
    ASSERT_TRUE(m && m->isVisible()) << "Alt+N opened no bank mask";
    QWidget* w = m->widget()->window();
    QScrollArea* area = w->findChild<QScrollArea*>();
    ASSERT_TRUE(area && area->widget());
    std::vector<QWidget*> buttons;
    for (auto* b : area->widget()->findChildren<QAbstractButton*>())
        if (b->isVisible() && !qobject_cast<QCheckBox*>(b))
            buttons.push_back(b);
    ASSERT_FALSE(buttons.empty());
    for (QWidget* b : buttons) {
        const QRect r(b->mapTo(area->viewport(), QPoint(0, 0)), b->size());
        EXPECT_TRUE(area->viewport()->rect().contains(r.topLeft()) && r.bottom() < area->viewport()->height())
            << "a button at " << r.x() << "," << r.y() << " of a view " << area->viewport()->width() << "x"
            << area->viewport()->height();
    }
    EXPECT_EQ(area->verticalScrollBar()->value(), 0);
    if (area->horizontalScrollBar()->isVisible()) {
        EXPECT_GE(area->widget()->minimumHeight(), area->widget()->height())
            << "scrolled sideways, the area keeps the height its rows were laid out at";
        EXPECT_FALSE(area->verticalScrollBar()->isVisible()) << "the window grew by the scroll bar";
    }
    QTest::keyClick(w->windowHandle(), Qt::Key_Escape);
    settle();
    QTest::keyClick(keytest::keyWindow(list->widget()), Qt::Key_Escape);
    settle();
    QTest::keyClick(keytest::keyWindow(window("2000")->widget()), Qt::Key_Escape);
    settle();
}

// The windows at each screen size, in a child process whose offscreen screen has that size.
TEST(ScreenFit, AtTwoScreenSizes)
{
    if (std::getenv(kScreenEnv))
        GTEST_SKIP() << "the child itself";
    oxa::test::TempDir dir;
    for (const auto& [w, h] : {std::pair{1280, 1024}, std::pair{1024, 768}}) {
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        SCOPED_TRACE(size);
        const std::string config = (dir.path() / ("screen" + size + ".json")).string();
        std::ofstream(config) << R"({"windowFrameMargins": true, "screens": [{"name": "S", "x": 0, "y": 0, "width": )"
                              << w << R"(, "height": )" << h << R"(, "logicalDpi": 96, "logicalBaseDpi": 96}]})";
        const oxatest::ChildRun run = oxatest::runChild(
            "/proc/self/exe", {"--gtest_filter=WindowsOnTheScreen.*"},
            {600, 0, {{"QT_QPA_PLATFORM", "offscreen:configfile=" + config}, {kScreenEnv, size}}, {}});
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("[  PASSED  ] 4 tests"), std::string::npos) << run.out;
    }
}

}  // namespace
