// A window beside the window it belongs to: right of it, else below, left or above, as the screen gives
// room; where no side has room, on the screen covering the least of the owner. And the opening of a
// marked dialog: beside its owner when it would stand over it, where it was put when it would not, and
// always where it was put when its owner is the main window. A frame over the screen's edge comes back.
#include "platform/xbp/placement.h"
#include "platform/xbp/tests/guienv.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace xb::xbp::test {
namespace {

class Placement : public GuiTest {};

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
        {"a window larger than the screen", {s.left() + 100, s.top() + 100, 300, 200}, huge, s.topLeft(),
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
        EXPECT_EQ(got.size(), c.child);
        // Never beyond the screen's top or left edge, where a title bar could not be reached.
        EXPECT_TRUE(s.contains(got.topLeft())) << got.x() << "," << got.y();
        if (c.child.width() <= s.width() && c.child.height() <= s.height()) {
            EXPECT_TRUE(s.contains(got)) << got.x() << "," << got.y();
        }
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

}  // namespace
}  // namespace xb::xbp::test
