// A window beside the window it belongs to: right of it, else below, left or above, as the screen gives
// room; where no side has room, on the screen covering the least of the owner. And the opening of a
// marked dialog: beside its owner when it would stand over it, where it was put when it would not.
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
    const QSize child(200, 150);
    struct Case {
        const char* where;
        QRect owner;
        QPoint expected;  // the child's top left; null: no side has room
    };
    const Case cases[] = {
        {"right", {s.left(), s.top(), 300, 200}, {s.left() + 300, s.top()}},
        {"below: no room right", {s.right() - 299, s.top(), 300, 200}, {s.right() - 299, s.top() + 200}},
        {"left: no room right or below", {s.right() - 299, s.bottom() - 199, 300, 200}, {s.right() - 499, s.bottom() - 199}},
        {"above: the owner as wide as the screen", {s.left(), s.bottom() - 199, s.width(), 200}, {s.left(), s.bottom() - 349}},
        {"nowhere: the owner fills the screen but a strip", {s.left() + 50, s.top() + 50, s.width() - 100, s.height() - 100}, {}},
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
        win.resize(child.shrunkBy(frame));
        win.move(owner.pos());
        placeBeside(&win, &owner);
        const QRect got = win.geometry().marginsAdded(frame);
        EXPECT_EQ(got.size(), child);
        EXPECT_TRUE(s.contains(got)) << got.x() << "," << got.y();
        if (!c.expected.isNull()) {
            EXPECT_EQ(got.topLeft(), c.expected);
            EXPECT_FALSE(got.intersects(c.owner));
        } else {
            // Into a corner of the screen: a strip of the window over the owner, the rest beside it.
            const QRect over = got.intersected(c.owner);
            EXPECT_LE(over.width() * over.height(), (child.width() - 50) * (child.height() - 50));
        }
    }
}

TEST_F(Placement, AMarkedDialogOpensBesideItsOwnerWhenItWouldCoverIt)
{
    const QRect s = screenRect();
    auto owner = makeDialog({300, 200}, "Liste");
    owner->widget()->move(s.topLeft());
    activate(owner);
    struct Case {
        const char* what;
        bool marked;
        QPoint at;  // where the child is put before it shows
        bool beside;
    };
    const Case cases[] = {
        {"marked, over the owner", true, {s.left() + 20, s.top() + 20}, true},
        {"marked, apart from the owner", true, {s.left() + 20, s.top() + 300}, false},
        {"not marked", false, {s.left() + 20, s.top() + 20}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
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
    }
}

}  // namespace
}  // namespace xb::xbp::test
