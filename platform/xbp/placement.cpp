#include "platform/xbp/placement.h"

#include "platform/xbp/browsegrid.h"
#include "platform/xbp/guithread.h"
#include "platform/xbp/part.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QMainWindow>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <tuple>
#include <vector>

namespace xb::xbp {
namespace {

constexpr const char* kBesideOwner = "xbpBesideOwner";

long long area(const QRect& r) { return r.isEmpty() ? 0 : (long long)r.width() * r.height(); }

// The whole frame of the last window seen framed and not maximized: a maximized window tells only its
// title bar, and a window placed at the screen's edge with that would leave it by its borders.
QMargins g_fullFrame;
bool g_fullFrameKnown = false;

QMargins marginsOf(const QWidget* t)
{
    const QRect f = t->frameGeometry(), g = t->geometry();
    return {g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom()};
}

}  // namespace

void noteWindowFrame(const QWidget* win)
{
    if (!win || !win->isVisible() || win->isMaximized() || win->isFullScreen() ||
        win->frameGeometry() == win->geometry())
        return;
    g_fullFrame = marginsOf(win);
    g_fullFrameKnown = true;
}

QRect insideScreen(const QRect& frame, const QRect& avail)
{
    QRect r = frame;
    if (r.right() > avail.right())
        r.moveRight(avail.right());
    if (r.bottom() > avail.bottom())
        r.moveBottom(avail.bottom());
    if (r.left() < avail.left())
        r.moveLeft(avail.left());
    if (r.top() < avail.top())
        r.moveTop(avail.top());
    return r;
}

QRect fitOnScreen(const QRect& client, const QMargins& frame, const QRect& avail, const QSize& minimum)
{
    QRect f = client.marginsAdded(frame);
    const QSize least = minimum.grownBy(frame);
    if (f.width() > avail.width())
        f.setWidth(std::max(avail.width(), least.width()));
    if (f.height() > avail.height())
        f.setHeight(std::max(avail.height(), least.height()));
    return insideScreen(f, avail).marginsRemoved(frame);
}

QSize roomOnScreen(const QWidget* win)
{
    QScreen* screen = win && win->screen() ? win->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    const QMargins frame = win && win->isVisible() && win->frameGeometry() != win->geometry()
                               ? marginsOf(win)
                               : knownWindowFrame(win);
    return screen->availableGeometry().size().shrunkBy(frame).expandedTo({1, 1});
}

namespace {
constexpr const char* kStateHeld = "xbpStateHeld";
}

void holdWindowState(QWidget* win, bool held)
{
    if (win)
        win->setProperty(kStateHeld, held);
}

void keepOnScreen(QWidget* win)
{
    if (!win || !win->isWindow() || win->property(kStateHeld).toBool() || win->isMaximized() ||
        win->isFullScreen() || win->isMinimized() ||
        win->windowType() == Qt::Popup || win->windowType() == Qt::ToolTip)
        return;
    QScreen* screen = win->screen() ? win->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const bool framed = win->isVisible() && win->frameGeometry() != win->geometry();
    const QMargins frame = framed ? marginsOf(win) : knownWindowFrame(win);
    const QRect r = fitOnScreen(win->geometry(), frame, screen->availableGeometry(), win->minimumSize());
    if (r != win->geometry())
        win->setGeometry(r);
}

QRect menuBarRect(const QWidget* window)
{
    const auto* mw = qobject_cast<const QMainWindow*>(window);
    const QWidget* bar = mw ? mw->menuWidget() : nullptr;
    if (!bar || !bar->isVisible() || bar->height() <= 0)
        return {};
    return QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size());
}

QMargins knownWindowFrame(const QWidget* except)
{
    // A maximized window has no side borders (window managers take them away): its frame tells the title
    // bar only, so it counts when no other window of ours is shown.
    QMargins fallback;
    for (QWidget* t : QApplication::topLevelWidgets()) {
        if (t == except || !t->isVisible() || t->windowType() == Qt::Popup || t->windowType() == Qt::ToolTip)
            continue;
        if (t->frameGeometry() == t->geometry())
            continue;
        const QMargins m = marginsOf(t);
        if (!t->isMaximized() && !t->isFullScreen()) {
            noteWindowFrame(t);
            return m;
        }
        fallback = m;
    }
    // The borders a window had before: a maximized window's frame lacks them.
    if (g_fullFrameKnown)
        return g_fullFrame;
    return fallback;
}

QRect frameRectOf(const QWidget* win)
{
    if (win->isVisible() && win->frameGeometry() != win->geometry())
        return win->frameGeometry();
    return win->geometry().marginsAdded(knownWindowFrame(win));
}

QRect currentRowRect(const QWidget* window)
{
    const QWidget* focus = window->focusWidget();
    const BrowseGrid* best = nullptr;
    // The grid has no meta object of its own: Qt's cast would take any frame for one.
    for (const QFrame* f : window->findChildren<QFrame*>()) {
        const auto* g = dynamic_cast<const BrowseGrid*>(f);
        if (!g || !g->isVisibleTo(window) || !g->page())
            continue;
        if (focus && (focus == g || g->isAncestorOf(focus))) {
            best = g;
            break;
        }
        if (!best || area(g->rect()) > area(best->rect()))
            best = g;
    }
    if (!best)
        return {};
    const BrowsePage& page = *best->page();
    const QWidget* view = best->viewport();
    const int rowH = std::max(page.rowHeight, 1);
    const int top = std::clamp((page.rowPos - 1) * rowH, 0, std::max(view->height() - rowH, 0));
    return QRect(view->mapToGlobal(QPoint(0, top)), QSize(view->width(), rowH));
}

void placeBeside(QWidget* win, const QWidget* owner)
{
    if (!win || !owner || win == owner)
        return;
    QScreen* screen = owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect avail = screen->availableGeometry();
    const QMargins frame = knownWindowFrame(win);
    // Larger than the screen, it is first made to fit.
    const QSize client = fitOnScreen(win->geometry(), frame, avail, win->minimumSize()).size();
    const QSize size = client.grownBy(frame);
    const QRect own = frameRectOf(owner);
    const QRect row = currentRowRect(owner);
    const QRect bar = menuBarRect(owner);

    // Inside the screen; a window larger than the screen keeps its top left corner on it.
    const auto fit = [&](int x, int y) {
        x = std::max(avail.left(), std::min(x, avail.right() + 1 - size.width()));
        y = std::max(avail.top(), std::min(y, avail.bottom() + 1 - size.height()));
        return QRect(QPoint(x, y), size);
    };
    // The four sides first, in the order a reader looks; then every mix of their edges with the screen's
    // and the row's, for when no side has room.
    std::vector<QRect> places{fit(own.right() + 1, own.top()), fit(own.left(), own.bottom() + 1),
                              fit(own.left() - size.width(), own.top()), fit(own.left(), own.top() - size.height())};
    std::vector<int> xs{own.right() + 1, own.left() - size.width(), own.left(), avail.right() + 1 - size.width(),
                        avail.left()};
    std::vector<int> ys{own.top(), own.bottom() + 1, own.top() - size.height(), avail.top(),
                        avail.bottom() + 1 - size.height()};
    if (!row.isEmpty()) {
        ys.push_back(row.bottom() + 1);
        ys.push_back(row.top() - size.height());
    }
    if (!bar.isEmpty())
        ys.push_back(bar.bottom() + 1);
    for (int y : ys)
        for (int x : xs)
            places.push_back(fit(x, y));

    const auto cost = [&](const QRect& r) {
        return std::make_tuple(!row.isEmpty() && r.intersects(row), !bar.isEmpty() && r.intersects(bar),
                               area(r.intersected(own)));
    };
    QRect best = places.front();
    for (const QRect& r : places)
        if (cost(r) < cost(best))
            best = r;
    const QRect target(best.topLeft() + QPoint(frame.left(), frame.top()), client);
    if (target != win->geometry())
        win->setGeometry(target);
}

namespace {

constexpr const char* kFrameDue = "xbpFrameDue";
// How long a state the window system reports must last to be the window's own (milliseconds).
constexpr int kStateLasts = 500;

bool keptWindow(const QWidget* w)
{
    return w && w->isWindow() && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip &&
           w->windowType() != Qt::Desktop;
}

// A window shown, or back from maximized or minimized, was placed with the frame windows had before (or
// none): once the window system tells its own, it is brought onto the screen with it. Once: later moves
// are the user's.
void keepFrameOnScreen(QWidget* w)
{
    if (!w->property(kFrameDue).toBool() || !w->isVisible() || w->frameGeometry() == w->geometry())
        return;
    w->setProperty(kFrameDue, false);
    noteWindowFrame(w);
    keepOnScreen(w);
}

class ScreenKeeper : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        const QEvent::Type t = e->type();
        if (t == QEvent::Expose) {
            // The first picture of a window comes once the window system has framed it.
            if (auto* handle = qobject_cast<QWindow*>(o); handle && handle->isTopLevel() && handle->handle())
                if (QWidget* w = QWidget::find(handle->winId()); keptWindow(w))
                    keepFrameOnScreen(w);
            return false;
        }
        if (t != QEvent::Show && t != QEvent::Resize && t != QEvent::Move && t != QEvent::WindowStateChange)
            return false;
        auto* w = qobject_cast<QWidget*>(o);
        if (!keptWindow(w))
            return false;
        switch (t) {
        case QEvent::Show:
            // Each time it shows, not only the first: a window hidden and shown again (a record mask) may
            // have been moved or sized meanwhile.
            if (!e->spontaneous()) {
                w->setProperty(kFrameDue, true);
                keepOnScreen(w);
            }
            break;
        case QEvent::Resize:
            // Grown by its content, by the program or by leaving the maximized state: never beyond the
            // screen.
            if (w->isVisible()) {
                keepFrameOnScreen(w);
                keepOnScreen(w);
            }
            break;
        case QEvent::Move:
            keepFrameOnScreen(w);
            break;
        default:  // WindowStateChange: a window back to normal gets its frame back
            w->setProperty(kFrameDue, true);
            // A window held maximized or minimized that the window system reports normal: once that
            // lasted (not a passing state of its animation), the user made it normal and it is kept
            // on the screen again.
            if (e->spontaneous() && w->property(kStateHeld).toBool() &&
                !(w->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
                QTimer::singleShot(kStateLasts, w, [w] {
                    if (w->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))
                        return;
                    holdWindowState(w, false);
                    keepFrameOnScreen(w);
                    keepOnScreen(w);
                });
            break;
        }
        return false;
    }
};

}  // namespace

void keepWindowsOnScreen()
{
    static ScreenKeeper* keeper = nullptr;
    if (keeper || !qApp)
        return;
    keeper = new ScreenKeeper(qApp);
    qApp->installEventFilter(keeper);
}

void markBesideOwner(XbpPart& window)
{
    onGui([&window] {
        if (QWidget* w = window.widget())
            w->setProperty(kBesideOwner, true);
    });
}

bool markedBesideOwner(const QWidget* win) { return win && win->property(kBesideOwner).toBool(); }

}  // namespace xb::xbp
