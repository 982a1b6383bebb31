// Every window opens wholly on the available screen with its frame, at 1280x1024 and at 1024x768, whatever
// place the cascade gives it: the invoice list and its mask opened by Alt+N with the list pushed to the
// screen's bottom, the article list and its mask by Return, the masks grown by the program beyond the
// screen, and a message box over a window at the bottom edge; a child never covers its list's menu bar.
// Each screen size runs in a child process of this program on the offscreen platform configured to it.
#include "W32/tests/docfixture.h"
#include "WFUNX/mask/alertbox.h"
#include "app/tests/childrun.h"
#include "platform/testsupport/tempdir.h"
#include "platform/xbp/placement.h"

#include <QApplication>
#include <QScreen>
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
        EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
    }
}

}  // namespace
