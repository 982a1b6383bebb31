// A window beside the window it belongs to: right of it, else below, left or above, as the screen gives
// room; where no side has room, on the screen covering the least of the owner. And the opening of a
// marked dialog: beside its owner when it would stand over it, where it was put when it would not, and
// always where it was put when its owner is the main window. A frame over the screen's edge comes back.
#include "platform/xbp/controls.h"
#include "platform/xbp/menu.h"
#include "platform/xbp/placement.h"
#include "platform/xbp/tests/guienv.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWidget>

namespace xb::xbp::test {
namespace {

class Placement : public GuiTest {
protected:
    // Handles what the window system and the parts have pending.
    static void settle()
    {
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
            dispatchPendingEvents();
        }
    }
};

QRect screenRect() { return QGuiApplication::primaryScreen()->availableGeometry(); }

TEST_F(Placement, BesideTheOwnerWhereTheScreenHasRoom)
{
    const QRect s = screenRect();
    // Rectangles with the windows' frames, as the screen shows them.
    const QSize small(200, 150), huge(s.width() + 100, s.height() + 80);
    struct Case {
        const char* where;
        QRect owner;
        QSize child;
        QPoint expected;  // the child's top left; null: no side has room
        int maxOver;      // then: the most of the child's area over the owner
    };
    const Case cases[] = {
        {"right", {s.left(), s.top(), 300, 200}, small, {s.left() + 300, s.top()}, 0},
        {"below: the owner at the right edge", {s.right() - 299, s.top(), 300, 200}, small, {s.right() - 299, s.top() + 200}, 0},
        {"left: the owner at the right edge, as high as the screen", {s.right() - 299, s.top(), 300, s.height()}, small,
         {s.right() - 499, s.top()}, 0},
        {"left: no room right or below", {s.right() - 299, s.bottom() - 199, 300, 200}, small, {s.right() - 499, s.bottom() - 199}, 0},
        {"above: the owner as wide as the screen", {s.left(), s.bottom() - 199, s.width(), 200}, small, {s.left(), s.bottom() - 349}, 0},
        {"nowhere: the owner fills the screen but a strip", {s.left() + 50, s.top() + 50, s.width() - 100, s.height() - 100}, small,
         {}, (small.width() - 50) * (small.height() - 50)},
        {"nowhere: the owner fills the screen", s, small, {}, small.width() * small.height()},
        {"a window larger than the screen: sized to it", {s.left() + 100, s.top() + 100, 300, 200}, huge, s.topLeft(),
         huge.width() * huge.height()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        QWidget owner, win;
        owner.show();
        const QMargins frame(owner.geometry().left() - owner.frameGeometry().left(),
                             owner.geometry().top() - owner.frameGeometry().top(),
                             owner.frameGeometry().right() - owner.geometry().right(),
                             owner.frameGeometry().bottom() - owner.geometry().bottom());
        owner.setGeometry(c.owner.marginsRemoved(frame));
        win.resize(c.child.shrunkBy(frame));
        win.move(owner.pos());
        placeBeside(&win, &owner);
        const QRect got = win.geometry().marginsAdded(frame);
        EXPECT_EQ(got.size(), c.child.boundedTo(s.size()));
        EXPECT_TRUE(s.contains(got)) << got.x() << "," << got.y();
        if (!c.expected.isNull()) {
            EXPECT_EQ(got.topLeft(), c.expected);
        }
        const QRect over = got.intersected(c.owner);
        EXPECT_LE(over.width() * over.height(), c.maxOver);
    }
}

TEST_F(Placement, AFrameOverTheScreensEdgeComesBack)
{
    const QRect s = screenRect();
    struct Case {
        const char* what;
        QRect frame;
        QPoint expected;
    };
    const Case cases[] = {
        {"inside stays", {s.left() + 10, s.top() + 10, 300, 200}, {s.left() + 10, s.top() + 10}},
        {"over the right edge by its border", {s.right() - 298, s.top() + 10, 300, 200}, {s.right() - 299, s.top() + 10}},
        {"over the bottom by its handle", {s.left() + 10, s.bottom() - 194, 300, 200}, {s.left() + 10, s.bottom() - 199}},
        {"left of and above the screen", {s.left() - 40, s.top() - 20, 300, 200}, s.topLeft()},
        {"wider and higher than the screen", {s.left() + 30, s.top() + 30, s.width() + 50, s.height() + 50}, s.topLeft()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QRect got = insideScreen(c.frame, s);
        EXPECT_EQ(got.topLeft(), c.expected);
        EXPECT_EQ(got.size(), c.frame.size());
    }
}

TEST_F(Placement, AMarkedDialogOpensBesideItsOwnerWhenItWouldCoverIt)
{
    const QRect s = screenRect();
    enum Owner { List, Maximized, MainWindow };
    struct Case {
        const char* what;
        bool marked;
        QPoint at;  // where the child is put before it shows
        Owner owner;
        bool beside;
    };
    // The main window fills the screen: its windows keep the place they are given, marked or not.
    const Case cases[] = {
        {"marked, over the owner", true, {s.left() + 20, s.top() + 20}, List, true},
        {"marked, apart from the owner", true, {s.left() + 20, s.top() + 300}, List, false},
        {"not marked", false, {s.left() + 20, s.top() + 20}, List, false},
        {"marked, over a maximized owner", true, {s.left() + 40, s.top() + 40}, Maximized, false},
        // Last: the program's main window stays set.
        {"marked, over the program's main window", true, {s.left() + 40, s.top() + 40}, MainWindow, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto owner = makeDialog({300, 200}, "Liste");
        owner->widget()->move(s.topLeft());
        if (c.owner == Maximized)
            owner->widget()->window()->showMaximized();
        activate(owner);
        if (c.owner == MainWindow)
            setAppWindow(owner);
        auto d = std::make_shared<XbpDialog>();
        d->title = "Posten";
        d->configure(appDesktop(), owner, {0, 0}, {200, 150}, {}, false);
        ASSERT_TRUE(d->create());
        d->widget()->move(c.at);
        if (c.marked)
            markBesideOwner(*d);
        d->show();
        pumpUntil([&] { return d->widget()->isVisible(); });
        const QRect got = d->widget()->frameGeometry(), list = owner->widget()->frameGeometry();
        if (c.beside) {
            EXPECT_EQ(got.topLeft(), QPoint(list.right() + 1, list.top()));
        } else {
            EXPECT_EQ(got.topLeft(), c.at);
        }
        d->destroy();
        owner->destroy();
    }
}

TEST_F(Placement, AWindowFitsOnTheScreenMovedUpOrSizedToIt)
{
    const QRect s = screenRect();
    const QMargins frame(3, 22, 3, 3);
    struct Case {
        const char* what;
        QRect client;
        QSize minimum;
        QRect expected;  // the client rectangle
    };
    const Case cases[] = {
        {"inside stays", {s.left() + 10, s.top() + 30, 300, 200}, {}, {s.left() + 10, s.top() + 30, 300, 200}},
        {"below the bottom: moved up, its bottom border on the screen", {s.left() + 10, s.bottom() - 100, 300, 200}, {},
         {s.left() + 10, s.bottom() - 202, 300, 200}},
        {"higher than the screen: as high as it, title bar on the screen", {s.left() + 10, s.top() + 300, 300, s.height() + 40},
         {}, {s.left() + 10, s.top() + 22, 300, s.height() - 25}},
        {"wider than the screen", {s.left() + 50, s.top() + 40, s.width() + 10, 200}, {},
         {s.left() + 3, s.top() + 40, s.width() - 6, 200}},
        {"higher than the screen with a larger minimum: its title bar stays on it",
         {s.left() + 10, s.top() + 300, 300, s.height() + 40}, {300, s.height() + 40},
         {s.left() + 10, s.top() + 22, 300, s.height() + 40}},
        {"above and left of the screen", {s.left() - 50, s.top() - 10, 300, 200}, {}, {s.left() + 3, s.top() + 22, 300, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fitOnScreen(c.client, frame, s, c.minimum), c.expected);
    }
}

TEST_F(Placement, AShownWindowTheProgramMovesOrGrowsStaysOnTheScreen)
{
    const QRect s = screenRect();
    auto d = makeDialog({300, 200}, "Maske");
    d->show();
    pumpUntil([&] { return d->widget()->isVisible(); });
    // Below the screen's bottom (Xbase counts from the bottom up), then higher than the screen.
    d->setPos({20, -150});
    pumpUntil([&] { return s.contains(d->widget()->frameGeometry()); });
    EXPECT_TRUE(s.contains(d->widget()->frameGeometry())) << d->widget()->frameGeometry().y();
    d->setSize({300, s.height() + 200});
    pumpUntil([&] { return s.contains(d->widget()->frameGeometry()); });
    EXPECT_TRUE(s.contains(d->widget()->frameGeometry())) << d->widget()->frameGeometry().height();
    EXPECT_EQ(d->currentSize().h, d->widget()->height()) << "the dialog object knows the size its window took";
    d->destroy();
}

TEST_F(Placement, AChildBesideItsListLeavesTheListsMenuBarFree)
{
    const QRect s = screenRect();
    // The list fills the screen but for a strip: no side has room, and the child must lie over it.
    auto owner = makeDialog({300, 200}, "Liste");
    owner->menuBar()->addItem(Value::array({Value("~Datei"), Value()}));
    owner->widget()->setGeometry(s.adjusted(10, 30, -10, -10));
    activate(owner);
    const QRect bar = menuBarRect(owner->widget());
    ASSERT_FALSE(bar.isEmpty());
    QWidget win;
    win.resize(400, 300);
    win.move(owner->widget()->pos());
    placeBeside(&win, owner->widget());
    EXPECT_FALSE(win.frameGeometry().intersects(bar)) << win.frameGeometry().y() << " " << bar.bottom();
    EXPECT_TRUE(s.contains(win.geometry()));
    owner->destroy();
}

// With a maximized window that has a menu bar (the main window), a window the program opens or moves over
// that bar goes below it; one as high as the screen is made as high as the room below the bar (its content
// scrolls); one whose minimum is higher keeps the whole screen.
TEST_F(Placement, WindowsLeaveTheMainWindowsMenuBarInReach)
{
    const QRect s = screenRect();
    auto main = makeDialog({300, 200}, "Hauptfenster");
    main->menuBar()->addItem(Value::array({Value("~Stammdaten"), Value()}));
    main->setFrameState(xbe::FRAMESTATE_MAXIMIZED);
    activate(main);
    main->widget()->layout()->activate();
    pumpUntil([&] { return main->widget()->isMaximized(); });
    const QRect bar = menuBarRect(main->widget());
    ASSERT_FALSE(bar.isEmpty()) << "the main window shows no menu bar";
    EXPECT_EQ(availableFor(main->widget()), s) << "the main window itself takes the whole screen";
    EXPECT_EQ(availableFor(nullptr).top(), bar.bottom() + 1);
    struct Case {
        const char* what;
        int y;        // the client's top
        int height;   // its height
        int minimum;  // its minimum height
        bool below;   // expected below the bar
    };
    const Case cases[] = {
        {"at the screen's top", s.top(), 200, 0, true},
        {"over the bar's lower half", bar.center().y(), 200, 0, true},
        {"as high as the screen", s.top(), s.height(), 0, true},
        {"a minimum higher than the room below the bar", s.top(), s.height() - 10, s.bottom() - bar.bottom() + 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget win;
        win.setMinimumHeight(c.minimum);
        win.setGeometry(s.left() + 40, c.y, 300, c.height);
        win.show();
        pumpUntil([&] { return win.isVisible(); });
        keepOnScreen(&win);
        const QRect f = frameRectOf(&win);
        EXPECT_TRUE(s.contains(f)) << f.y() << " " << f.height();
        EXPECT_EQ(f.top() > bar.bottom(), c.below) << f.y() << " " << f.height() << ", the bar ends at " << bar.bottom();
    }
    main->destroy();
}

// A window smaller than its drawing area scrolls it: shown again it opens at the area's top left, a click
// on a check box in sight near the view's edge ticks it and moves nothing under the mouse, and a field
// that gets the focus comes into sight by its start.
TEST_F(Placement, AScrollingDrawingAreaMovesNoFurtherThanTheFocusNeeds)
{
    const QRect s = screenRect();
    auto d = makeDialog({300, 200}, "Maske");
    d->minSize = {s.width() + 400, s.height() + 400};
    d->applySizeLimits();
    const XbSize area{s.width() + 400, s.height() + 400};
    auto box = make<XbpCheckBox>(d->drawingArea(), {20, area.h - 40}, {120, 20}, [](XbpCheckBox& b) { b.caption = "Vorschau"; });
    auto far = make<XbpSle>(d->drawingArea(), {area.w - 200, 100}, {150, 22});
    activate(d);
    auto* scroll = d->widget()->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    const auto at = [scroll] { return QPoint(scroll->horizontalScrollBar()->value(), scroll->verticalScrollBar()->value()); };
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the area does not scroll";

    // The far field gets the focus: its start comes into sight, from its top to its bottom.
    far->setInputFocus();
    settle();
    QWidget* view = scroll->viewport();
    EXPECT_TRUE(view->rect().contains(QRect(far->widget()->mapTo(view, QPoint(0, 0)), QSize(40, far->widget()->height()))));

    // Scrolled so that the box lies just inside the view's top left corner: a click on it ticks it.
    scroll->horizontalScrollBar()->setValue(box->widget()->mapTo(scroll->widget(), QPoint(0, 0)).x() - 6);
    scroll->verticalScrollBar()->setValue(box->widget()->mapTo(scroll->widget(), QPoint(0, 0)).y() - 6);
    const QPoint before = at();
    QWidget* top = d->widget();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      box->widget()->mapTo(top, QPoint(8, box->widget()->height() / 2)));
    settle();
    EXPECT_TRUE(box->isSelected()) << "the click did not tick the box";
    EXPECT_EQ(at(), before) << "the click moved the area";

    // Hidden and shown again, as a record mask is: at the top left.
    d->hide();
    pumpUntil([&] { return !d->widget()->isVisible(); });
    activate(d);
    settle();
    EXPECT_EQ(at(), QPoint(0, 0));
    d->destroy();
}

}  // namespace
}  // namespace xb::xbp::test
