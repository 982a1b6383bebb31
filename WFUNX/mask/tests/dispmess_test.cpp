// The progress window: opened, detail text, throttled repaints with the last text shown, a run on the GUI
// thread getting it on the screen, hidden windows, closing, use from a worker thread, the dictionary's
// unattended reorganisation showing its tables in it, and the window as a picture.
#include "WFUNX/dictionary/reorg.h"
#include "WFUNX/mask/dispmess.h"
#include "WFUNX/mask/tests/layoutfixture.h"
#include "WFUNX/mask/tests/maskfixture.h"
#include "platform/macro/registry.h"

#include <QFileInfo>
#include <QPixmap>
#include <QWidget>
#include <QWindow>

#include <thread>

namespace layouttest {
namespace {

std::shared_ptr<zem::XbpZemDialog> windowOf(const Value& line)
{
    auto grp = zem::XbpZemStatic::of(line);
    return grp ? zem::XbpZemDialog::of(grp->RootObject) : nullptr;
}
std::string caption(const Value& line) { return zem::XbpZemStatic::of(line)->caption.toStr(); }
bool waitFor(const std::function<bool()>& cond)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

class Progress : public LayoutFixture {};

TEST_F(Progress, OpensShowsDetailsAndCloses)
{
    auto owner = window("700", {600, 400});
    owner->widget()->show();
    const Value line = zem::ZemDispMess(Value("Dateien Reorg "), Value(owner));
    auto w = windowOf(line);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->title, "Dateien Reorg ");
    EXPECT_EQ(w->currentSize(), (xbp::XbSize{350, 80}));
    EXPECT_EQ(w->getModalState(), xbe::MODALSTATE_APPLICATION);
    EXPECT_FALSE(w->taskList || w->sysMenu || w->minButton || w->maxButton);
    EXPECT_EQ(w->owner(), owner);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(caption(line), "Initialisierung");
    EXPECT_EQ(zem::XbpZemStatic::of(line)->currentSize(), (xbp::XbSize{350, 30}));

    zem::ZemDispDetails(Value("  Satz 12  "), line);
    EXPECT_EQ(caption(line), "Satz 12 ...");
    // Many details at once: at most one repaint in a tenth of a second, the last text shown after it.
    for (int i = 1; i <= 1000; ++i)
        zem::ZemDispDetails(Value("Kunden : " + std::to_string(i)), line);
    EXPECT_EQ(caption(line), "Satz 12 ...");
    EXPECT_TRUE(waitFor([&] { return caption(line) == "Kunden : 1000 ..."; }));

    // The picture while it is open.
    zem::ZemDispDetails(Value("Kunden :    7/ 12"), line);
    waitFor([&] { return caption(line) == "Kunden :    7/ 12 ..."; });
    drain();
    QPixmap shot = w->widget()->grab();
    const QString path = (QString(MASK_GALLERY_DIR) + QStringLiteral("/mask_progress_window.png"));
    ASSERT_TRUE(shot.save(path));
    EXPECT_GT(QFileInfo(path).size(), 500);

    zem::ZemDispMessClose(line);
    EXPECT_FALSE(w->isCreated());
    EXPECT_EQ(w->getModalState(), xbe::MODALSTATE_NONE);
    zem::ZemDispMessClose(line);  // a second close does nothing
    EXPECT_FALSE(w->isCreated());

    // Without arguments: untitled, over the thread's application window or the screen.
    const Value plain = zem::ZemDispMess();
    EXPECT_EQ(windowOf(plain)->title, "");
    EXPECT_EQ(caption(plain), "Initialisierung");
    zem::ZemDispMessClose(plain);

    // A line without a window: nothing happens.
    auto lone = std::make_shared<zem::XbpZemStatic>();
    zem::ZemDispMessClose(Value(lone));
    zem::ZemDispDetails(Value("x"), Value(lone));
    EXPECT_EQ(lone->caption.toStr(), "x ...");
}

// A run on the GUI thread handles no events until it ends: the window must reach the screen all the same
// (mapped and exposed by the window system), or its repaints go nowhere.
TEST_F(Progress, AGuiThreadRunGetsTheWindowOnTheScreen)
{
    const Value line = zem::ZemDispMess(Value("Dateien Reorg "));
    auto w = windowOf(line);
    ASSERT_TRUE(w);
    for (int i = 1; i <= 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(110));
        zem::ZemDispDetails(Value("Satz " + std::to_string(i)), line);
    }
    QWindow* handle = w->widget()->windowHandle();
    ASSERT_TRUE(handle);
    EXPECT_TRUE(handle->isExposed());
    EXPECT_EQ(caption(line), "Satz 3 ...");
    zem::ZemDispMessClose(line);
}

TEST_F(Progress, HiddenWindowsStayHidden)
{
    const Value line = zem::ZemDispMess(Value("Verborgen"), Value(), Value(true));
    auto w = windowOf(line);
    ASSERT_TRUE(w && w->isCreated());
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->widget()->isVisible());
    zem::ZemDispDetails(Value("Satz 1"), line);
    EXPECT_FALSE(w->widget()->isVisible());
    zem::ZemDispMessClose(line);
    EXPECT_FALSE(w->isCreated());
}

TEST_F(Progress, FromAWorkerThread)
{
    // The run neither waits for the GUI thread nor is waited for: it ends before any event is handled.
    Value line;
    std::thread worker([&] {
        line = zem::ZemDispMess(Value("Buchen"));
        for (int i = 1; i <= 20000; ++i)
            zem::ZemDispDetails(Value("Rechnung " + std::to_string(i)), line);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        zem::ZemDispDetails(Value("Rechnung fertig"), line);
    });
    worker.join();
    // The GUI thread makes the window, shows the details, the last one after all.
    EXPECT_TRUE(waitFor([&] { return windowOf(line) && windowOf(line)->isCreated(); }));
    EXPECT_EQ(windowOf(line)->title, "Buchen");
    EXPECT_TRUE(waitFor([&] { return caption(line) == "Rechnung fertig ..."; }));
    std::thread closer([&] { zem::ZemDispMessClose(line); });
    closer.join();
    EXPECT_TRUE(waitFor([&] { return !windowOf(line)->isCreated(); }));
}

}  // namespace
}  // namespace layouttest

namespace masktest {
namespace {

std::vector<std::string> g_lines, g_texts;
xb::NativeFn g_details = nullptr;

class ProgressReorg : public MaskFixture {};

TEST_F(ProgressReorg, TheUnattendedReorganisationShowsItsTables)
{
    zem::registerDispMessFunctions();
    // What the line shows after each detail of the run.
    g_details = xb::findFunction("ZemDispDetails");
    g_lines.clear();
    g_texts.clear();
    xb::registerFunction("ZemDispDetails", [](xb::Args a) {
        g_texts.push_back(a[0].toStr());
        Value r = g_details(a);
        g_lines.push_back(zem::XbpZemStatic::of(a[1])->caption.toStr());
        return r;
    });
    static std::string title;
    static xb::NativeFn mess = xb::findFunction("ZemDispMess");
    xb::registerFunction("ZemDispMess", [](xb::Args a) {
        Value line = mess(a);
        title = zem::XbpZemDialog::of(zem::XbpZemStatic::of(line)->RootObject)->title;
        return line;
    });
    EXPECT_TRUE(zem::PdDatareorg(Value(), Value::array({Value("kunden")})));
    zem::registerDispMessFunctions();
    EXPECT_EQ(title, "Dateien Reorg ");
    // The table's name is painted at once; the details that follow within a tenth of a second wait.
    ASSERT_FALSE(g_lines.empty());
    EXPECT_EQ(g_lines.front(), "KUNDEN ...");
    EXPECT_EQ(g_texts.front(), "KUNDEN  ") << "the name as the dictionary holds it";
    EXPECT_NE(std::find(g_texts.begin(), g_texts.end(), "Packen von Kunden"), g_texts.end());
}

}  // namespace
}  // namespace masktest
