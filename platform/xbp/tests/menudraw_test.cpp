/*
 * Checks menus and menu bars whose items are measured and drawn by program callbacks. A test
 * builds a dialog and a menu, sets the measureItem or drawItem slot, then makes Qt paint with
 * grab() so that the drawing callback runs. The callbacks note what they were given in local
 * variables, and the assertions compare those notes with the geometry, the actions and the pixels
 * on the Qt side. A presentation space handed to a callback draws only while that paint lasts,
 * which a shared helper checks on a kept one.
 */
#include "platform/macro/error.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/graphics.h"
#include "platform/xbp/menu.h"
#include "platform/xbp/tests/guienv.h"

#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWidgetAction>

namespace xb::xbp::test {
namespace {

Value pt(double x, double y) { return Value::array({Value(x), Value(y)}); }

// Args gets a pointer and a length into the by-value vector, which stays alive until the call has
// returned.
Value gra(const char* fn, std::vector<Value> args) { return callFunction(fn, Args(args.data(), args.size())); }

// What a program could try with a presentation space it kept: each must fail without drawing.
void expectDrawsNowhere(const Value& ps, const std::string& where)
{
    // A failed ASSERT leaves only this helper; the calling test goes on after it.
    ASSERT_TRUE(ps.isObject()) << where;
    EXPECT_FALSE(gra("GraBox", {ps, pt(0, 0), pt(5, 5), Value(gra::FILL)}).toBool()) << where;
    EXPECT_FALSE(gra("GraLine", {ps, pt(0, 0), pt(5, 5)}).toBool()) << where;
    EXPECT_FALSE(gra("GraMarker", {ps, pt(2, 2)}).toBool()) << where;
    EXPECT_FALSE(gra("GraStringAt", {ps, pt(2, 2), Value("x")}).toBool()) << where;
    // A segment may still be recorded, but drawing it has nowhere to go.
    const int seg = int(gra("GraSegOpen", {ps}).toNum());
    // Without a real segment number the GraSegDraw below would fail for another reason than the
    // missing drawing target.
    ASSERT_GT(seg, 0) << where;
    gra("GraBox", {ps, pt(0, 0), pt(5, 5), Value(gra::FILL)});
    gra("GraSegClose", {ps});
    EXPECT_FALSE(gra("GraSegDraw", {ps, Value(seg)}).toBool()) << where;
}

class MenuDrawTest : public GuiTest {};

TEST_F(MenuDrawTest, APresentationSpaceKeptFromAPopupItemsPaintNoLongerDraws)
{
    auto d = makeDialog();
    auto menu = make<XbpMenu>(appDesktop(), {}, {});
    std::vector<Value> kept;
    std::vector<bool> drewDuringPaint;
    // The result of GraBox is noted while the paint runs, as the counterpart to the later
    // failures: the same call with the same space must succeed here.
    menu->setSlot("drawItem", [&](const Value& ps, const Value&, XbpPart&) {
        drewDuringPaint.push_back(gra("GraBox", {ps, pt(0, 0), pt(5, 5), Value(gra::FILL)}).toBool());
        kept.push_back(ps);
        return Value(true);
    });
    menu->addItem(Value::array({Value("~Drucken"), Value(), Value(xbe::MIS_OWNERDRAW)}));
    ASSERT_TRUE(menu->popUp(d->drawingArea(), {10, 10}));
    (void)static_cast<QMenu*>(menu->widget())->grab();

    // An empty list would let the loop below pass without checking anything, and kept.back() needs
    // at least one element.
    ASSERT_FALSE(kept.empty());
    for (bool drew : drewDuringPaint)
        EXPECT_TRUE(drew) << "during the paint the space draws";
    expectDrawsNowhere(kept.back(), "popup item");
}

// A menu drawn by the program adds its items without the owner-draw style.
TEST_F(MenuDrawTest, ADrawItemCallbackMakesEveryItemOfThePopupOwnerDrawn)
{
    auto d = makeDialog();
    auto menu = make<XbpMenu>(appDesktop(), {}, {});
    auto sub = make<XbpMenu>(menu, {}, {});
    sub->title = "~Weitere";
    sub->addItem(Value::array({Value("Etiketten"), Value()}));
    menu->addItem(Value::array({Value("~Drucken"), Value()}));
    menu->addItem(Value::array({Value(), Value(), Value(xbe::MIS_SEPARATOR)}));
    menu->addItem(Value::array({Value(sub), Value()}));
    auto* qmenu = static_cast<QMenu*>(menu->widget());
    // Menu items count from 1, Qt's actions from 0, so item 3 is actions()[2]. The list is read
    // afresh at each call: setting the slot turns item 1 from a plain action into a QWidgetAction,
    // which takes a new action object, so a pointer kept from before would be stale.
    auto drawnByProgram = [&](int item) { return qobject_cast<QWidgetAction*>(qmenu->actions()[item - 1]) != nullptr; };
    EXPECT_FALSE(drawnByProgram(1)) << "no callback yet";

    std::vector<int> drawn;
    menu->setSlot("drawItem", [&](const Value&, const Value& info, XbpPart&) {
        drawn.push_back(int(info[0].toNum()));
        return Value(true);
    });
    // Swapping the actions must neither add nor lose one, or the item numbers would no longer
    // match the positions.
    ASSERT_EQ(qmenu->actions().size(), 3);
    EXPECT_TRUE(drawnByProgram(1));
    EXPECT_TRUE(drawnByProgram(2)) << "separators too";
    EXPECT_FALSE(drawnByProgram(3)) << "a sub-menu item stays Qt's, so that it opens its sub-menu";
    EXPECT_EQ(qmenu->actions()[2]->menu(), sub->widget());

    ASSERT_TRUE(menu->popUp(d->drawingArea(), {10, 10}));
    (void)qmenu->grab();
    // The three searches ask whether an item was drawn at all, since showing the popup and
    // grabbing it may each paint the same item.
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), 1), drawn.end());
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), 2), drawn.end());
    EXPECT_EQ(std::find(drawn.begin(), drawn.end(), 3), drawn.end());
}

// A mask's menu bar gets its measuring and drawing callbacks after its pull-downs were added.
TEST_F(MenuDrawTest, MenuBarItemsAreMeasuredAndDrawnByTheProgram)
{
    auto d = makeDialog({400, 300});
    auto bar = d->menuBar();
    std::vector<std::shared_ptr<XbpMenu>> pulldowns;
    for (const char* title : {"~Datei", "~Drucken"}) {
        auto m = make<XbpMenu>(bar, {}, {});
        m->title = title;
        m->addItem(Value::array({Value("~Vorschau"), Value()}));
        // The pull-down itself stands where a caption would, and its title becomes the text in the
        // bar.
        bar->addItem(Value::array({Value(m), Value()}));
        pulldowns.push_back(m);
    }
    auto* qbar = static_cast<QMenuBar*>(bar->widget());
    ASSERT_EQ(qbar->actions().size(), 2);

    const int widths[] = {90, 130};
    const int colours[] = {xbe::clr::RED, xbe::clr::BLUE};
    // The sizes go back through the array in dims, not through the return value. Item 1 reads
    // widths[0] and asks for 90 by 26, item 2 for 130 by 26.
    bar->setSlot("measureItem", [&](const Value& item, const Value& dims, XbpPart&) {
        dims[0] = Value(widths[int(item.toNum()) - 1]);
        dims[1] = Value(26);
        return Value();
    });
    std::vector<Value> infos;
    Value kept;
    bar->setSlot("drawItem", [&](const Value& ps, const Value& info, XbpPart&) {
        infos.push_back(info);
        kept = ps;
        const Value& r = info[3];
        gra("GraSetAttrArea", {ps, Value::array({Value(colours[int(info[0].toNum()) - 1])})});
        // Right and top in info[3] lie one past the item's last pixel, while GraBox fills up to
        // and including its corner. An item from 0 to 90 is therefore filled from 0 to 89.
        gra("GraBox", {ps, pt(r[0].toNum(), r[1].toNum()), pt(r[2].toNum() - 1, r[3].toNum() - 1), Value(gra::FILL)});
        return Value(true);
    });

    dispatchPendingEvents();  // the window lays out its bar again
    const QRect g[] = {qbar->actionGeometry(qbar->actions()[0]), qbar->actionGeometry(qbar->actions()[1])};
    EXPECT_EQ(g[0].width(), 90);
    EXPECT_EQ(g[1].width(), 130);
    // The bar may make an item higher than the 26 asked for, so only a lower bound holds here,
    // unlike the widths.
    EXPECT_GE(g[0].height(), 26);

    const QImage img = qbar->grab().toImage();
    ASSERT_GE(infos.size(), 2u);
    const int h = qbar->height();
    for (int item : {1, 2}) {
        // Takes the first record of the item, as it may have been painted more than once.
        auto it = std::find_if(infos.begin(), infos.end(), [&](const Value& v) { return v[0].toNum() == item; });
        ASSERT_NE(it, infos.end()) << "item " << item << " drawn";
        const Value& info = *it;
        const QRect& r = g[item - 1];
        EXPECT_EQ(info[1].toNum(), 1) << "action: draw the whole item";
        EXPECT_EQ(info[2].toNum(), 0) << "not selected";
        const Value& box = info[3];  // {left, bottom, right, top}, y upwards in the bar
        EXPECT_EQ(box[0].toNum(), r.left()) << item;
        // QRect::right() would be one less, as Qt counts the last pixel inside, so the edge is
        // worked out as left plus width.
        EXPECT_EQ(box[2].toNum(), r.left() + r.width()) << item;
        // Turns Qt's downward y round: in a bar 30 high, an item with top 2 and height 26 has its
        // upper edge at 28 and its lower edge at 2.
        EXPECT_EQ(box[3].toNum(), h - r.top()) << item;
        EXPECT_EQ(box[3].toNum() - box[1].toNum(), r.height()) << item;
        EXPECT_EQ(img.pixelColor(r.center()), item == 1 ? QColor(Qt::red) : QColor(Qt::blue)) << item;
    }
    expectDrawsNowhere(kept, "menu-bar item");

    // The drawn item still opens its pull-down.
    QTest::mouseClick(qbar, Qt::LeftButton, {}, g[1].center());
    EXPECT_TRUE(pulldowns[1]->isPoppedUp());
    // An open popup would go on grabbing the input, so it is closed before the test ends.
    static_cast<QMenu*>(pulldowns[1]->widget())->close();
}

TEST_F(MenuDrawTest, CallbacksThatBreakOffOrDeclineLeaveQtsBarItems)
{
    auto d = makeDialog({400, 300});
    auto bar = d->menuBar();
    auto m = make<XbpMenu>(bar, {}, {});
    m->title = "~Datei";
    bar->addItem(Value::array({Value(m), Value()}));
    auto* qbar = static_cast<QMenuBar*>(bar->widget());
    // Measured before any slot is set, as the width Qt gives the item by itself.
    const int plain = qbar->actionGeometry(qbar->actions()[0]).width();
    // A callback that breaks off, or one that declines, leaves the item as Qt makes it.
    bar->setSlot("measureItem", [](const Value&, const Value&, XbpPart&) -> Value { throw BreakException{Value()}; });
    bar->setSlot("drawItem", [](const Value&, const Value&, XbpPart&) { return Value(false); });
    EXPECT_EQ(qbar->actionGeometry(qbar->actions()[0]).width(), plain);
    (void)qbar->grab();
}

// The hot key of a caption chooses an item the program draws, as in any popup.
TEST_F(MenuDrawTest, HotKeyChoosesAnOwnerDrawnPopupItem)
{
    auto d = makeDialog();
    auto menu = make<XbpMenu>(appDesktop(), {}, {});
    menu->setSlot("drawItem", [](const Value&, const Value&, XbpPart&) { return Value(true); });
    std::vector<int> chosen;
    // A chosen item's block gets the item number as its first argument, so one block serves all
    // three captions.
    const Value choose(makeBlock([&chosen](Args a) {
        chosen.push_back(int(arg(a, 0).toNum()));
        return Value();
    }));
    for (const char* caption : {"~Formulare", "~Etiketten", "~Liste"})
        menu->addItem(Value::array({Value(caption), choose}));
    ASSERT_TRUE(menu->popUp(d->drawingArea(), {10, 10}));
    QTest::keyClick(static_cast<QMenu*>(menu->widget()), Qt::Key_E);
    dispatchPendingEvents();
    // The E belongs to "~Etiketten", the second item. The number is noted once the queued choice
    // has been dispatched.
    EXPECT_EQ(chosen, (std::vector<int>{2}));
    EXPECT_FALSE(menu->isPoppedUp());
}

}  // namespace
}  // namespace xb::xbp::test
