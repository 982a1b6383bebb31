/*
 * Exercises the tooltip watch: when a tip appears, what hides it, which text it shows and when a
 * control is blocked. Except in the last test, no timer runs. The fixture posts an event, takes it
 * from the queue so that it is the last one taken, and calls tick() itself, while the watch reads
 * its time from now_. Elapsed time therefore exists only where a test advances now_, which makes
 * limits such as exactly one second testable. The last test calls start() instead and lets the GUI
 * thread's timer do the ticking.
 */
#include "WFUNX/controls/tooltips.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/xbp/guithread.h"
#include "platform/xbp/qtconvert.h"
#include "platform/xbp/tests/guienv.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>

namespace zem {
namespace {

using namespace xb;
using namespace xb::xbp;
using xb::xbp::test::pumpUntil;

// The watch is driven tick by tick with a clock of the test's own; the events reach it as they reach
// it in the program, as the GUI thread's last taken event.
class ToolTipTest : public xb::xbp::test::GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        registerToolTipFunctions();
        tips_ = std::make_shared<MagicHelp>();
        // The lambda reads now_ at each call, so changing the member is enough to move the watch's
        // time.
        tips_->setClock([this] { return now_; });
        d_ = makeDialog({400, 300}, "Zahlungen");
        area_ = d_->drawingArea();
        b1_ = button({10, 200}, label(Value("  Übernehmen  ")));
        b2_ = button({100, 200}, label(Value(makeBlock([](Args a) {
                         // The block gets the control as its first argument. With the caption
                         // "Buchen" it returns "  Summe: Buchen ", and the tip is expected without
                         // the outer blanks.
                         Value caption;
                         a[0].asObject()->getMember("caption", caption);
                         return Value("  Summe: " + caption.toStr() + " ");
                     }))));
        // Has no help label, so moving onto it ends a tip without starting another.
        other_ = button({200, 200}, Value());
        // Gives inGroup_ a parent other than area_, which the chaining test needs.
        group_ = make<XbpStatic>(area_, {10, 20}, {300, 120}, [](XbpStatic& s) { s.type = xbe::st::GROUPBOX; });
        inGroup_ = make<XbpPushButton>(group_, {10, 10}, {80, 24});
        inGroup_->helpLink = label(Value("Filter Kunden"));
    }
    void TearDown() override
    {
        // Also runs when start() was never called, and a second time after the test that stops the
        // watch itself.
        tips_->stop();
        GuiTest::TearDown();
    }
    static Value label(const Value& text)
    {
        auto l = std::make_shared<MagicHelpLabel>();
        l->ChangeId(text);
        return Value(l);
    }
    std::shared_ptr<XbpPushButton> button(XbPoint at, const Value& help)
    {
        auto b = make<XbpPushButton>(area_, at, {80, 24}, [](XbpPushButton& p) { p.caption = Value("Buchen"); });
        b->helpLink = help;
        return b;
    }
    // The GUI thread takes an event (it becomes the last one), and the watch wakes up.
    void feed(int event, const PartRef& part, XbPoint pos = {10, 10})
    {
        // Empties the queue first, so that leftovers of earlier steps are not taken after the
        // event posted here.
        takeQueued();
        postAppEvent(event, pointValue(pos), Value(), part);
        Value mp1, mp2;
        ObjectRef obj;
        int taken = 0;
        // Other events may come out first; the loop ends only when this very event for this very
        // part has been taken, so the tick sees it as the last one.
        while (!(taken == event && obj == part))
            taken = appEvent(mp1, mp2, obj, 1);
        tips_->tick();
    }
    // Wake-ups while nothing else happens.
    void wait(double seconds)
    {
        // Goes in quarter seconds with a tick after each, rounding up: wait(0.3) advances 0.5 s.
        // Quarters are exact in binary, so a wait of 1.0 moves now_ from 1000 to exactly 1001.
        for (double waited = 0; waited + 1e-9 < seconds; waited += 0.25) {
            now_ += 0.25;
            tips_->tick();
        }
    }
    // An empty result means either no tip or a tip without text; tests that need the difference
    // also look at tipWindow().
    std::string shownText() const
    {
        auto t = tips_->tipWindow();
        return tips_->tipIsShown() && t ? t->cargo.toStr() : std::string();
    }
    void restOn(const PartRef& part, XbPoint pos = {10, 10})
    {
        feed(xbe::M_Motion, part, pos);
        // 1.25 s is the first quarter step beyond the one-second limit.
        wait(1.25);
    }

    double now_ = 1000;
    std::shared_ptr<MagicHelp> tips_;
    std::shared_ptr<XbpDialog> d_;
    PartRef area_;
    std::shared_ptr<XbpPushButton> b1_, b2_, other_, inGroup_;
    std::shared_ptr<XbpStatic> group_;
};

TEST_F(ToolTipTest, ARestOfMoreThanASecondShowsTheTipBelowRightOfThePointer)
{
    feed(xbe::M_Motion, b1_, {10, 12});
    // The GUI thread's wait times out while the pointer rests: the motion stays the last event.
    takeQueued();
    Value mp1, mp2;
    ObjectRef obj;
    ASSERT_EQ(appEvent(mp1, mp2, obj, 1), 0);
    wait(1.0);
    EXPECT_FALSE(tips_->tipIsShown()) << "a rest of exactly 1 s is not enough";
    wait(0.25);
    ASSERT_EQ(shownText(), "Übernehmen");

    auto tip = tips_->tipWindow();
    const XbPoint at = calcAbsolutePosition({10, 12}, b1_);
    // With y counted upwards, subtracting 30 moves down: a pointer at (200, 300) puts the tip at
    // (206, 270).
    EXPECT_EQ(tip->currentPos(), (XbPoint{at.x + 6, at.y - 30}));
    // The control's corner on the screen, as Qt places it, in the bottom-left convention.
    const XbPoint corner = onGuiResult([&] {
        QWidget* w = b1_->widget();
        const QPoint g = w->mapToGlobal(QPoint(0, w->height()));
        // Qt counts y from the top of the screen, so it is flipped: on a screen 1080 high, a lower
        // edge at 800 becomes 280.
        return XbPoint{g.x(), QGuiApplication::primaryScreen()->geometry().height() - g.y()};
    });
    EXPECT_EQ(calcAbsolutePosition({0, 0}, b1_), corner);

    const QImage img = onGuiResult([&] { return tip->widget()->grab().toImage(); });
    EXPECT_GT(img.width(), 8);
    EXPECT_GT(img.height(), 4);
    EXPECT_EQ(img.width(), tip->currentSize().w);
    EXPECT_EQ(img.pixelColor(2, 2), colorFromXb(-57)) << "the tip background";
    int text = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            text += img.pixelColor(x, y) == colorFromXb(-56);
    EXPECT_GT(text, 0) << "the text";
    EXPECT_TRUE(onGuiResult([&] { return tip->widget()->isVisible(); }));

    // Moving inside the control, and a repaint, keep the tip.
    feed(xbe::M_Motion, b1_, {30, 12});
    wait(0.5);
    feed(xbe::P_Paint, b1_);
    EXPECT_TRUE(tips_->tipIsShown());
    // A key for another control hides it without blocking anything.
    feed(xbe::P_Keyboard, other_);
    EXPECT_FALSE(tips_->tipIsShown());
    // The pointer taken while the tip was showing keeps the object alive, so its status can still
    // be read.
    EXPECT_EQ(tip->status(), PartStatus::Destroyed) << "each showing makes its own window";
    EXPECT_EQ(tips_->blocked(), nullptr);
}

TEST_F(ToolTipTest, TheNeighboursTipFollowsAtOnceWithinHalfASecond)
{
    restOn(b1_);
    ASSERT_TRUE(tips_->tipIsShown());
    feed(xbe::M_Motion, b2_);
    EXPECT_EQ(shownText(), "Summe: Buchen") << "at once, the block's text for its control, trimmed";

    // A control of another parent waits for a full rest.
    feed(xbe::M_Motion, inGroup_);
    EXPECT_FALSE(tips_->tipIsShown());
    wait(1.25);
    EXPECT_EQ(shownText(), "Filter Kunden");

    // The chaining counts from when the last tip was hidden.
    struct Case {
        double after;
        bool atOnce;
    } cases[] = {{0.25, true}, {0.5, true}, {0.75, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after);
        // Ends the tip left by the previous round, so that every case starts from a fresh tip on
        // b1_.
        feed(xbe::M_Motion, other_);
        restOn(b1_);
        ASSERT_TRUE(tips_->tipIsShown());
        feed(xbe::P_Keyboard, other_);
        ASSERT_FALSE(tips_->tipIsShown());
        // Moves the clock without a tick, so the next feed is the watch's first look at the new
        // time. A gap of exactly 0.5 s still chains.
        now_ += c.after;
        feed(xbe::M_Motion, b2_);
        EXPECT_EQ(tips_->tipIsShown(), c.atOnce);
        wait(1.25);
        EXPECT_TRUE(tips_->tipIsShown()) << "else after a full rest";
    }
}

TEST_F(ToolTipTest, AClickBlocksTheControlUntilThePointerWasElsewhere)
{
    restOn(b1_);
    ASSERT_TRUE(tips_->tipIsShown());
    feed(xbe::M_LbDown, b1_);
    EXPECT_FALSE(tips_->tipIsShown());
    EXPECT_EQ(tips_->blocked(), b1_);
    // Another position inside the same control does not lift the block, however long the pointer
    // rests.
    restOn(b1_, {20, 10});
    wait(2);
    EXPECT_FALSE(tips_->tipIsShown()) << "no tip on the clicked control";

    now_ += 1;
    feed(xbe::M_Motion, area_, {150, 150});
    EXPECT_EQ(tips_->blocked(), nullptr);
    restOn(b1_);
    EXPECT_EQ(shownText(), "Übernehmen");
}

TEST_F(ToolTipTest, WhereTheTextComesFrom)
{
    // The window's label serves the drawing area, but does not step in for the controls below
    // whose own text is blank, empty or not a text.
    d_->helpLink = label(Value("Rechnungen"));
    auto blank = button({10, 160}, label(Value("   ")));
    blank->setToolTipText("nie");
    auto progress = make<XbpStatic>(area_, {100, 160}, {80, 20});
    progress->setToolTipText("Fortschritt ");
    auto emptyText = make<XbpStatic>(area_, {200, 160}, {80, 20});
    emptyText->setToolTipText("");
    auto numbered = button({300, 160}, label(Value(4711)));

    struct Case {
        PartRef part;
        const char* tip;
        const char* what;
    } cases[] = {
        {b1_, "Übernehmen", "a label's text, trimmed"},
        {b2_, "Summe: Buchen", "a label's block for its control, trimmed"},
        {progress, "Fortschritt ", "toolTipText as it stands"},
        {blank, "", "a blank label, also beside a toolTipText"},
        {emptyText, "", "an empty toolTipText"},
        {numbered, "", "a label holding no text"},
        {area_, "Rechnungen", "the drawing area counts as its window"},
    };
    for (const auto& c : cases) {
        // Hides the previous case's tip; otherwise the check for no window could meet the old one.
        feed(xbe::P_Keyboard, other_);
        restOn(c.part);
        EXPECT_EQ(shownText(), c.tip) << c.what;
        if (!*c.tip) {
            EXPECT_EQ(tips_->tipWindow(), nullptr) << c.what << ": no window is made";
        }
    }

    auto l = std::dynamic_pointer_cast<MagicHelpLabel>(b1_->helpLink.asObject());
    // Changes the label object b1_ already holds; the next showing picks up the new text.
    l->ChangeId(Value("Zahlungseingang buchen"));
    EXPECT_EQ(l->getID().toStr(), "Zahlungseingang buchen");
    feed(xbe::P_Keyboard, other_);
    restOn(b1_);
    EXPECT_EQ(shownText(), "Zahlungseingang buchen");

    // A stored text makes its labels the same way.
    Value made = callFunction("MagicHelpLabel", {});
    Value r;
    Value args[] = {Value("Filter")};
    ASSERT_TRUE(made.asObject()->callMethod("new", Args(args, 1), r));
    ASSERT_TRUE(made.asObject()->callMethod("getID", {}, r));
    EXPECT_EQ(r.toStr(), "Filter");
}

TEST_F(ToolTipTest, ADestroyedControlIsNeverRead)
{
    restOn(b1_);
    ASSERT_TRUE(tips_->tipIsShown());
    b2_->destroy();
    // As a neighbour of b1_, a living b2_ would show its tip at once here. The fixture's pointer
    // still holds the destroyed control, so the event can carry it.
    feed(xbe::M_Motion, b2_);
    wait(2);
    EXPECT_EQ(shownText(), "Übernehmen") << "the event of a destroyed control changes nothing";
}

// Started as the program starts it: the layer's own tips step aside and a timer of the GUI thread wakes
// the watch.
TEST_F(ToolTipTest, StartedTheWatchRunsOnTheGuiThread)
{
    tips_->start();
    EXPECT_FALSE(hoverTips());
    postAppEvent(xbe::M_Motion, pointValue({10, 10}), Value(), b1_);
    EXPECT_TRUE(pumpUntil([&] {
        // Each poll adds only 0.05 s, so the rest takes more than twenty polls, while the ticks
        // come from the watch's own timer.
        now_ += 0.05;
        return tips_->tipIsShown();
    }));
    EXPECT_EQ(shownText(), "Übernehmen");
    tips_->stop();
    EXPECT_TRUE(hoverTips());
    EXPECT_FALSE(tips_->tipIsShown());
    EXPECT_EQ(guiThreadViolations(), 0);
}

}  // namespace
}  // namespace zem
