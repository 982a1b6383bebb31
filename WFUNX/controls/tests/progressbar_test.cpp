/*
 * Checks the progress bar from its arithmetic up to its use by name from stored texts. The range
 * and the counted steps give a percentage, which is then looked for in the pixels of the drawn bar
 * or in a window title. Most tests call display themselves before looking, so that they need not
 * wait for the bar's display thread; the worker test leaves the painting to that thread. Every bar
 * that was created is destroyed again, which ends its thread and gives back the title it changed.
 */
#include "WFUNX/controls/progressbar.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/macro/registry.h"
#include "platform/xbp/guithread.h"
#include "platform/xbp/qtconvert.h"
#include "platform/xbp/tests/guienv.h"

#include <QImage>
#include <QWidget>

#include <atomic>
#include <functional>
#include <thread>

namespace zem {
namespace {

using namespace xb;
using namespace xb::xbp;
using xb::xbp::test::pumpUntil;

// Supplies a main window, which a bar made without an owner falls back on, and helpers to read
// single pixels of a drawn bar.
class ProgressBarTest : public xb::xbp::test::GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        root_ = makeDialog({500, 400}, "Oxa");
        ZemDef().set(ZD::ZemMainDialog, Value(root_));
    }
    void TearDown() override
    {
        // Cleared before the base class takes the GUI down, so that the global entry does not keep
        // the window beyond its test.
        ZemDef().set(ZD::ZemMainDialog, Value());
        GuiTest::TearDown();
    }
    // The bar as drawn; pixel(x, y) counts from the bottom left as the bar does.
    struct Shot {
        QImage img;
        // Image rows count from the top, so y is turned round: in a bar 30 high, y 4 is row 25.
        QColor at(int x, int y) const { return img.pixelColor(x, img.height() - 1 - y); }
    };
    // The grab runs on the GUI thread, where widgets have to be used, and the finished image is
    // handed back.
    static Shot shot(ProgressBar& bar)
    {
        return {onGuiResult([&] { return bar.widget()->grab().toImage(); })};
    }
    static QColor barColour() { return colorFromXb(-32); }
    static QColor background() { return colorFromXb(xbe::clr::BACKGROUND); }

    std::shared_ptr<XbpDialog> root_;
};

// The assignment rules and the percentage, without a window.
TEST_F(ProgressBarTest, RangeAssignmentsAndPercentage)
{
    // Each case starts from a new bar with the range 0 to 100 and nothing counted, so whatever its
    // steps leave alone shows the default.
    struct Case {
        const char* what;
        std::function<void(ProgressBar&)> run;
        // The wake-up interval is a hundredth of the range in whole steps, at least 1: 249 gives 2
        // and 1000 gives 10. The percentage is the count divided by the maximum, with an upper
        // limit of 100.
        double minimum, maximum, current, every, counted, percent;
    } cases[] = {
        {"1..250 and 99 steps", [](ProgressBar& b) {
             b.setMinimum(Value(1));
             b.setMaximum(Value(250));
             // Setting the current value starts the count there: 1 + 99 steps make 100, and 100 of
             // 250 is 40 %. The steps do not change current itself, which stays 1.
             b.setCurrent(Value(1));
             for (int i = 0; i < 99; ++i)
                 b.increment();
         }, 1, 250, 1, 2, 100, 40},
        {"a maximum below the minimum swaps them", [](ProgressBar& b) {
             b.setMinimum(Value(50));
             // These 7 steps are lost, because the swap that follows starts the count again at the
             // new minimum, 10. That is 10 of 50, or 20 %.
             b.increment(Value(7));
             b.setMaximum(Value(10));
         }, 10, 50, 10, 1, 10, 20},
        {"a minimum above the maximum swaps them", [](ProgressBar& b) {
             // 200 lies above the default maximum of 100, so the two change places and the count
             // starts at 100 of 200.
             b.setMinimum(Value(200));
         }, 100, 200, 100, 1, 100, 50},
        {"a range narrower than 100 wakes at every step", [](ProgressBar& b) {
             b.setMaximum(Value(50));
         }, 0, 50, 0, 1, 0, 0},
        {"beyond the maximum shows 100", [](ProgressBar& b) {
             b.setMaximum(Value(10));
             // The count itself has no limit and reaches 25; just the percentage stops at 100.
             for (int i = 0; i < 25; ++i)
                 b.increment();
         }, 0, 10, 0, 1, 25, 100},
        {"an empty range shows 0 %", [](ProgressBar& b) {
             // A maximum of 0 would mean dividing by zero, so the percentage answers 0 although a
             // step was counted.
             b.setMaximum(Value(0));
             b.increment();
         }, 0, 0, 0, 1, 1, 0},
        {"steps that are no number count 1, others their value", [](ProgressBar& b) {
             b.setMaximum(Value(1000));
             // Text and nil each count as 1, so with 2.5 between them the sum is 4.5, or 0.45 % of
             // 1000.
             b.increment(Value("x"));
             b.increment(Value(2.5));
             b.increment(Value());
         }, 0, 1000, 0, 10, 4.5, 0.45},
        {"a current that is no number is ignored", [](ProgressBar& b) {
             b.setMaximum(Value(400));
             b.setCurrent(Value(100));
             b.setCurrent(Value("viel"));
         }, 0, 400, 100, 4, 100, 25},
        {"the minimum does not enter the percentage; below 0 is not limited", [](ProgressBar& b) {
             // The count follows the minimum to -100, and -100 of 100 is -100 %. The interval does
             // use the whole range: 200 / 100 = 2.
             b.setMinimum(Value(-100));
         }, -100, 100, -100, 2, -100, -100},
    };
    for (const auto& c : cases) {
        ProgressBar b;
        c.run(b);
        EXPECT_EQ(b.minimum().toNum(), c.minimum) << c.what;
        EXPECT_EQ(b.maximum().toNum(), c.maximum) << c.what;
        EXPECT_EQ(b.current().toNum(), c.current) << c.what;
        EXPECT_EQ(b.every(), c.every) << c.what;
        EXPECT_DOUBLE_EQ(b.currentCount(), c.counted) << c.what;
        EXPECT_DOUBLE_EQ(b.ProgressProz(), c.percent) << c.what;
    }
}

// Where the filled part ends, on the rendered bar: free-standing, status-row and vertical.
TEST_F(ProgressBarTest, TheBarsEndAndFillOnScreen)
{
    auto d = makeDialog({400, 300}, "Artikel");
    auto area = d->drawingArea();

    auto free = std::make_shared<ProgressBar>();
    // With an explicit position and size the bar is free-standing, and its filled part keeps clear
    // of the border.
    free->init(area, d, XbPoint{10, 200}, XbSize{200, 30});
    free->createBar();
    free->setMinimum(Value(1));
    free->setMaximum(Value(250));
    free->setCurrent(Value(1));
    for (int i = 0; i < 99; ++i)
        free->increment();
    free->display();
    Shot s = shot(*free);
    EXPECT_EQ(s.at(4, 10), barColour()) << "the bar starts at x 4";
    // 40 % of 200 is 80, less 4 for the border.
    EXPECT_EQ(s.at(76, 10), barColour()) << "40 % of 200 ends at 76";
    EXPECT_EQ(s.at(77, 10), background()) << "the rest is the background, filled once";
    EXPECT_EQ(s.at(120, 2), background());
    EXPECT_EQ(s.at(40, 26), barColour()) << "up to h - 4";

    // The status-row field a mask gives its background runs: the bar fills it, on white.
    auto field = make<XbpStatic>(area, {10, 10}, {150, 20});
    auto row = std::make_shared<ProgressBar>();
    // Set before init and createBar, because it decides that the bar takes its place and size from
    // the field.
    row->Statusbar = true;
    row->init(field);
    row->createBar();
    EXPECT_EQ(row->currentSize(), (XbSize{150, 20}));
    EXPECT_EQ(row->currentPos(), (XbPoint{0, 0}));
    EXPECT_EQ(row->type, xbe::st::RECESSEDBOX);
    row->setMaximum(Value(100));
    row->increment(Value(40));
    row->display();
    s = shot(*row);
    EXPECT_EQ(s.at(1, 5), barColour());
    // There is no border to subtract here, so 40 % of 150 covers the 60 columns 0 to 59.
    EXPECT_EQ(s.at(59, 5), barColour()) << "40 % of 150 ends at 60 - 1";
    EXPECT_EQ(s.at(60, 5), QColor(Qt::white));

    // A bar at least as high as wide grows upward.
    auto up = std::make_shared<ProgressBar>();
    // At 15 by 100 the direction follows from the shape; nothing else asks for a vertical bar.
    up->init(area, d, XbPoint{300, 10}, XbSize{15, 100});
    up->createBar();
    up->setMaximum(Value(100));
    up->increment(Value(40));
    up->display();
    s = shot(*up);
    EXPECT_EQ(s.at(8, 40), barColour()) << "to h / 100 x 40";
    EXPECT_NE(s.at(8, 41), barColour());

    // 0 % in a free-standing bar: nothing beyond the start column.
    auto empty = std::make_shared<ProgressBar>();
    empty->init(area, d, XbPoint{10, 120}, XbSize{200, 30});
    empty->createBar();
    empty->display();
    s = shot(*empty);
    EXPECT_EQ(s.at(5, 10), background());

    // A falling percentage does not clear what was drawn.
    free->setCurrent(Value(1));
    free->display();
    EXPECT_EQ(shot(*free).at(76, 10), barColour());

    for (auto& b : {free, row, up, empty})
        b->destroy();
    EXPECT_TRUE(area->isVisible()) << "a free-standing bar leaves its window shown";
    EXPECT_FALSE(field->isVisible()) << "the status-row field is hidden with its bar";
}

// The bar puts its percentage in front of the title it stored at the start, and destroy writes
// that title back.
TEST_F(ProgressBarTest, PercentageBeforeTheWindowTitleAndBack)
{
    auto d = makeDialog({400, 300}, "Kartenexport");
    auto bar = std::make_shared<ProgressBar>();
    bar->init(d->drawingArea(), d);
    // Named before createBar, so that the title is known before the first percentage is written in
    // front of it.
    bar->TitleObj = Value(d);
    bar->createBar();
    bar->setMaximum(Value(200));
    bar->increment(Value(73));
    bar->display();
    EXPECT_EQ(d->getTitle(), "37% Kartenexport") << "36.5 rounds up";
    bar->increment(Value(20));
    bar->display();
    // 93 of 200 is 46.5, rounded up. Had the shown title been used, the old "37%" would still
    // stand behind the new one.
    EXPECT_EQ(d->getTitle(), "47% Kartenexport") << "the stored title, not the shown one";
    bar->destroy();
    EXPECT_EQ(d->getTitle(), "Kartenexport");
    EXPECT_FALSE(bar->displayRunning());
    EXPECT_EQ(bar->status(), PartStatus::Destroyed);
}

// A run in a worker counts 100,000 steps while the GUI thread goes on; the bar is repainted on the GUI
// thread, and destroy ends the display thread from either side.
TEST_F(ProgressBarTest, AWorkerCountsWhileTheGuiThreadRuns)
{
    // Both ways of ending are run in full, since destroy has to stop the display thread whether it
    // is called beside the GUI thread or on it.
    for (bool destroyOnWorker : {true, false}) {
        SCOPED_TRACE(destroyOnWorker ? "destroyed by the worker" : "destroyed by the GUI thread");
        auto d = makeDialog({400, 300}, "Lauf");
        std::shared_ptr<ProgressBar> bar;
        // 1 means created, 2 counted and 3 finished; being atomic, it can be polled while the
        // worker is still running.
        std::atomic<int> stage{0};
        std::thread worker([&] {
            auto b = std::make_shared<ProgressBar>();
            b->init(d->drawingArea(), d);
            b->createBar();
            b->setMinimum(Value(0));
            b->setMaximum(Value(100000));
            bar = b;
            stage = 1;
            // With this range the interval is 1000, so the display is woken about a hundred times
            // rather than at every step.
            for (int i = 0; i < 100000; ++i)
                b->increment();
            stage = 2;
            if (destroyOnWorker)
                b->destroy();
            stage = 3;
        });
        // Dispatches events while waiting instead of joining at once, because the bar's window
        // work needs this thread to go on running.
        ASSERT_TRUE(pumpUntil([&] { return stage.load() == 3; }));
        // After the join the worker no longer touches bar, so it can be read here without a lock.
        worker.join();
        EXPECT_DOUBLE_EQ(bar->currentCount(), 100000);
        if (!destroyOnWorker) {
            // A full bar ends 4 before its right edge, by the same border as in the rendering
            // test.
            const int end = bar->currentSize().w - 4;
            EXPECT_TRUE(pumpUntil([&] { return shot(*bar).at(end, 10) == barColour(); }))
                << "the last wake-up paints the full bar";
            bar->destroy();
        }
        EXPECT_FALSE(bar->displayRunning());
        EXPECT_EQ(bar->status(), PartStatus::Destroyed);
        EXPECT_TRUE(d->drawingArea()->isVisible());
        // The worker created, counted and perhaps destroyed the bar, yet no widget may have been
        // used outside the GUI thread.
        EXPECT_EQ(guiThreadViolations(), 0);
        d->destroy();
    }
}

TEST_F(ProgressBarTest, PlacesAndSizes)
{
    auto d = makeDialog({400, 300}, "Liste");
    auto bar = NewProgBar(d);
    // The bar stands at the right edge: 380 + 15 leaves 5 of the dialog's 400.
    EXPECT_EQ(bar->currentPos(), (XbPoint{380, 5}));
    EXPECT_EQ(bar->currentSize(), (XbSize{15, 270}));
    EXPECT_EQ(bar->parent(), d->drawingArea());
    EXPECT_EQ(bar->owner(), root_) << "owner NIL: the root window";
    EXPECT_TRUE(bar->isVisible());
    auto given = NewProgBar(d, Value(200));
    // A given height is reduced by 25: 200 becomes 175.
    EXPECT_EQ(given->currentSize(), (XbSize{15, 175}));
    // A stored text may pass any number: the height stays within what a window can be.
    for (auto [height, expected] : {std::pair{1e300, 99975}, std::pair{-1e300, 0}, std::pair{2147483648.0, 99975},
                                    std::pair{-2147483649.0, 0}, std::pair{std::nan(""), 270}}) {
        auto extreme = NewProgBar(d, Value(height));
        // Heights are limited before the 25 is taken off, so huge values end at 100000 - 25 =
        // 99975 and negative ones at 0. A value that is not a number counts as none given and gets
        // the default of 270.
        EXPECT_EQ(extreme->currentSize(), (XbSize{15, expected})) << height;
        extreme->destroy();
    }

    // Free-standing without size or position: half the owner's drawing area wide, 30 high, centred.
    auto centred = std::make_shared<ProgressBar>();
    centred->init(d->drawingArea(), d);
    centred->createBar();
    const XbSize area = d->drawingArea()->currentSize();
    EXPECT_EQ(centred->currentSize(), (XbSize{area.w / 2, 30}));
    EXPECT_EQ(centred->currentPos(), (XbPoint{(area.w - area.w / 2) / 2, (area.h - 30) / 2}));
    // One square for every whole 31 pixels of width; a bar 200 wide has 6.
    EXPECT_EQ(centred->squares(), area.w / 2 / 31);

    // A flat owner: the height shrinks to fit, down to 1.
    auto flat = make<XbpStatic>(d->drawingArea(), {0, 0}, {100, 12});
    ProgressBar b;
    // Half of 100 is 50, and the height is 12 - 2 = 10, because the usual 30 would not fit.
    EXPECT_EQ(sizeFromValue(b.ProgressSize(Value(), flat)), (XbSize{50, 10}));
    auto none = make<XbpStatic>(d->drawingArea(), {0, 0}, {0, 0});
    EXPECT_EQ(sizeFromValue(b.ProgressSize(Value(), none)), (XbSize{1, 1}));
    // A size that was passed in is kept as it is, even a negative one; the limits apply to
    // computed sizes.
    EXPECT_EQ(sizeFromValue(b.ProgressSize(Value::array({Value(90), Value(-5)}))), (XbSize{90, -5}));
    // This bar was never created, and still answers 1 rather than 0.
    EXPECT_EQ(b.squares(), 1);

    for (auto& p : {bar, given, centred})
        p->destroy();
}

// As the system's runs use it from stored texts: new with position and size, the range, create (which
// keeps what new was given and answers NIL), the steps and destroy.
TEST_F(ProgressBarTest, StoredTextsDriveTheBar)
{
    registerProgressBarFunctions();
    auto d = makeDialog({400, 300}, "Druck");
    // Made by name, so the test holds a plain object and reaches the bar through its named methods
    // and members.
    const ObjectRef bar = callFunction("ProgressBar", {}).asObject();
    // Fails the test when the object does not know the method, and otherwise hands back its
    // result, which is nil for methods that return nothing.
    auto call = [&](const char* method, std::vector<Value> args = {}) {
        Value r;
        EXPECT_TRUE(bar->callMethod(method, Args(args.data(), args.size()), r)) << method;
        return r;
    };
    // Answers the object itself, so a stored text can go on working with the result of new.
    Value made = call("new", {Value(d->drawingArea()), Value(d), pointValue({10, 10}), sizeValue({200, 30})});
    EXPECT_EQ(made.asObject(), bar);
    EXPECT_TRUE(bar->setMember("minimum", Value(1)));
    EXPECT_TRUE(bar->setMember("maximum", Value(250)));
    EXPECT_TRUE(bar->setMember("current", Value(1)));
    // Called without arguments, so the place and size given to new must still apply; they are
    // checked below.
    EXPECT_TRUE(call("create").isNil());
    Value thread;
    ASSERT_TRUE(bar->getMember("Thread", thread));
    EXPECT_TRUE(thread.toBool()) << "the display thread runs";
    for (int i = 0; i < 99; ++i)
        call("increment");
    EXPECT_DOUBLE_EQ(call("ProgressProz").toNum(), 40);
    // The cast holds because the function called above makes a ProgressBar; it gives access to the
    // size and the drawn image.
    auto& b = static_cast<ProgressBar&>(*bar);
    EXPECT_EQ(b.currentPos(), (XbPoint{10, 10}));
    EXPECT_EQ(b.currentSize(), (XbSize{200, 30}));
    EXPECT_EQ(b.type, xbe::st::RAISEDBOX);
    call("display");
    // The same pixel as for the bar driven directly, so both routes lead to the same drawing.
    EXPECT_EQ(shot(b).at(76, 10), barColour());
    call("terminate");
    EXPECT_TRUE(call("Isterminated").toBool());
    // Still needed after terminate: this is the step after which the Thread member is nil.
    call("destroy");
    ASSERT_TRUE(bar->getMember("Thread", thread));
    EXPECT_TRUE(thread.isNil());
}

}  // namespace
}  // namespace zem
