/*
 * Checks which tip text a part shows under the pointer, and that a second thread can put up a
 * window of its own. Labels are made through the function registry, hung on a part as its
 * helpLink, and questioned by sending the widget a tooltip event and reading the tip back. The
 * thread test works differently: worker and test thread take turns through a stage counter, and
 * the test thread pumps events while it waits.
 */
#include "platform/macro/error.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/graphics.h"
#include "platform/xbp/guithread.h"
#include "platform/xbp/helplabel.h"
#include "platform/xbp/tests/guienv.h"

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QToolTip>
#include <QWidget>

#include <atomic>
#include <thread>

namespace xb::xbp::test {
namespace {

const QString kNoTip = "(kein Tipp)";

class HelpLabelTest : public GuiTest {
protected:
    void TearDown() override
    {
        // The switch belongs to no window, so destroying the windows does not reset it. A test
        // that stopped while it was off would leave later tests without tips.
        setHoverTips(true);
        GuiTest::TearDown();
    }
    // The tip shown when the pointer rests on w; kNoTip when none is shown. A sentinel tip is up before,
    // so a tip left from an earlier question cannot pass for an answer.
    QString hover(QWidget* w)
    {
        const QPoint at(5, 5);
        QToolTip::showText(w->mapToGlobal(at), kNoTip, w);
        QHelpEvent e(QEvent::ToolTip, at, w->mapToGlobal(at));
        // sendEvent returns only after the widget has handled the event, so the text can be read
        // at once, without pumping.
        QApplication::sendEvent(w, &e);
        return QToolTip::text();
    }
    // A label made as a stored text makes it: XbpHelpLabel():new(x).
    static Value label(const Value& text)
    {
        Value l = callFunction("XbpHelpLabel", {});
        Value r;
        Value args[] = {text};
        // EXPECT rather than ASSERT, because ASSERT can only be used in functions that return
        // void.
        EXPECT_TRUE(l.asObject()->callMethod("new", Args(args, 1), r));
        return l;
    }
};

TEST_F(HelpLabelTest, AnyPartShowsItsLabelsTextOnHover)
{
    auto d = makeDialog();
    auto area = d->drawingArea();
    d->setMember("helpLink", label(Value("Rechnungen")));
    auto fixed = make<XbpPushButton>(area, {10, 200}, {80, 24});
    auto byBlock =
        make<XbpPushButton>(area, {10, 170}, {80, 24}, [](XbpPushButton& b) { b.caption = Value("Buchen"); });
    auto progress = make<XbpStatic>(area, {10, 140}, {80, 24});
    auto blank = make<XbpCheckBox>(area, {10, 110}, {80, 24});
    auto broken = make<XbpCheckBox>(area, {10, 80}, {80, 24});
    auto number = make<XbpStatic>(area, {10, 50}, {80, 24});

    fixed->setMember("helpLink", label(Value("  Übernehmen  ")));
    // The block reads the caption when it is called, not when the label is made. That is why
    // setCaption further down changes the tip without a new label.
    Value captionOf = Value(makeBlock([](Args a) {
        Value caption;
        a[0].asObject()->getMember("caption", caption);
        return caption;
    }));
    byBlock->setMember("helpLink", label(captionOf));
    progress->setToolTipText("Fortschritt");
    // A label rules out toolTipText, also when it gives no text.
    blank->setMember("helpLink", label(Value("   ")));
    blank->setToolTipText("nie");
    // The return type is spelled out because a lambda that only throws would be deduced as void.
    // The exception has to end inside the tip lookup, or it would leave hover and fail the test.
    broken->setMember("helpLink", label(Value(makeBlock([](Args) -> Value { throw BreakException{Value()}; }))));
    number->setMember("helpLink", label(Value(4711)));

    struct Case {
        PartRef part;
        QString tip;
        const char* what;
    } cases[] = {
        {fixed, "Übernehmen", "a fixed text, without the blanks around it"},
        {byBlock, "Buchen", "a block called with its control"},
        {progress, "Fortschritt", "toolTipText without a label"},
        {blank, kNoTip, "a label without text"},
        {broken, kNoTip, "a block that breaks off"},
        {number, kNoTip, "a label holding no text"},
        {area, "Rechnungen", "the empty area of a dialog shows the dialog's tip"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hover(c.part->widget()), c.tip) << c.what;

    byBlock->setCaption(Value("Stornieren"));
    EXPECT_EQ(hover(byBlock->widget()), "Stornieren") << "the block runs each time the tip is shown";
    // Changes the label in place; the part's helpLink is not set again.
    auto l = helpLabelOf(*fixed);
    ASSERT_TRUE(l);
    l->setHelpObject(Value("Filter Kunden"));
    EXPECT_EQ(hover(fixed->widget()), "Filter Kunden") << "a changed text";
    EXPECT_EQ(tipTextFor(fixed), "Filter Kunden");
}

TEST_F(HelpLabelTest, AProgramWithTipsOfItsOwnTurnsTheLayersOff)
{
    auto d = makeDialog();
    auto b = make<XbpPushButton>(d->drawingArea(), {10, 10}, {80, 24});
    b->setMember("helpLink", label(Value("Filter Kunden")));
    // Both texts are set, so the answers below also show the label winning over toolTipText.
    b->setToolTipText("Filter");
    setHoverTips(false);
    EXPECT_EQ(hover(b->widget()), kNoTip);
    EXPECT_EQ(tipTextFor(b), "Filter Kunden") << "the program still reads the text";
    setHoverTips(true);
    EXPECT_EQ(hover(b->widget()), "Filter Kunden");
}

// A program's tip thread makes its own tip window: a static on the desktop, sized to the text measured
// in its presentation space, filled and written there, then shown, hidden and destroyed.
TEST_F(HelpLabelTest, AnotherThreadPaintsATipWindowOnTheDesktop)
{
    const std::string text = "Zahlungseingang buchen";
    std::shared_ptr<XbpStatic> tip;
    XbSize size;
    // The hand-over runs 0, 1, 2, 3: the worker sets 1 when the window is shown, the test thread
    // sets 2 when it has looked at it, and the worker sets 3 after destroying it. tip and size are
    // plain variables; they may be read here only after stage 1 has been seen, since the worker
    // writes them before that store.
    std::atomic<int> stage{0};
    std::atomic<bool> drewAll{false};
    std::thread tipThread([&] {
        auto t = std::make_shared<XbpStatic>();
        t->cargo = Value(text);
        t->configure(appDesktop(), appDesktop(), {300, 300}, {0, 0}, {}, false);
        t->create();
        auto ps = lockPresSpace(*t);
        Value box = ps->queryTextBox(text);
        // The 8 extra pixels leave 4 on either side of a text that starts at x = 4. A text
        // measured as 120 by 14 gives a static of 128 by 18.
        size = {int(box[2][0].toNum() - box[0][0].toNum()) + 8, int(box[0][1].toNum() - box[1][1].toNum()) + 4};
        t->setSize(size);
        // Locked again after the resize, because the first lock was taken while the static was
        // still 0 by 0.
        ps = lockPresSpace(*t);
        auto pt = [](double x, double y) { return GraPoint{x, y}; };
        ps->setAttrArea(Value::array({Value(xbe::clr::RED)}));
        ps->setAttrLine(Value::array({Value(xbe::clr::RED)}));
        bool ok = ps->box(pt(0, 0), pt(size.w - 1, size.h - 1), gra::OUTLINEFILL);
        ps->setAttrString(Value::array({Value(xbe::clr::BLUE)}));
        // The call stands before ok, so the text is drawn even when the box failed.
        ok = ps->stringAt(pt(4, 4), text) && ok;
        drewAll = ok;
        t->show();
        tip = t;
        stage = 1;
        while (stage != 2)
            std::this_thread::yield();
        t->hide();
        t->destroy();
        stage = 3;
    });
    ASSERT_TRUE(pumpUntil([&] { return stage.load() == 1; }));
    EXPECT_TRUE(drewAll);
    EXPECT_GT(size.w, 8);
    EXPECT_GT(size.h, 4);
    QWidget* w = tip->widget();
    EXPECT_TRUE(w->isWindow());
    EXPECT_EQ(w->size(), QSize(size.w, size.h));
    const QImage img = w->grab().toImage();
    // Outline and fill are both red, so one pixel in from the corner has the same colour whichever
    // of them painted it.
    EXPECT_EQ(img.pixelColor(1, 1), QColor(Qt::red)) << "filled to the top left corner";
    EXPECT_EQ(img.pixelColor(size.w - 2, size.h - 2), QColor(Qt::red)) << "and to the bottom right";
    int blue = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            blue += img.pixelColor(x, y) == QColor(Qt::blue);
    EXPECT_GT(blue, 0) << "the text";
    stage = 2;
    ASSERT_TRUE(pumpUntil([&] { return stage.load() == 3; }));
    // Joining blocks the GUI thread, so it waits for stage 3, after which the worker makes no more
    // calls on the window. tip still holds the part, so its status can be read afterwards.
    tipThread.join();
    EXPECT_EQ(tip->status(), PartStatus::Destroyed);
    EXPECT_EQ(guiThreadViolations(), 0);
}

}  // namespace
}  // namespace xb::xbp::test
