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
#include <QStyle>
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

// Whether the window system told the window's frame: a frame around its client rectangle. A passing state
// (a frame of one pixel at the corner while the window is mapped) is none.
bool framed(const QWidget* w)
{
    const QRect f = w->frameGeometry(), g = w->geometry();
    return f != g && f.contains(g);
}

QMargins marginsOf(const QWidget* t)
{
    const QRect f = t->frameGeometry(), g = t->geometry();
    return {g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom()};
}

}  // namespace

void noteWindowFrame(const QWidget* win)
{
    if (!win || !win->isVisible() || win->isMaximized() || win->isFullScreen() ||
        !framed(win))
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

QRect availableFor(const QWidget* win)
{
    QScreen* screen = win && win->screen() ? win->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    QRect avail = screen->availableGeometry();
    if (win && win->isWindow() && (win->isMaximized() || win->isFullScreen()))
        return avail;
    for (QWidget* t : QApplication::topLevelWidgets()) {
        if (t == win || !t->isVisible() || !t->isMaximized() || t->screen() != screen)
            continue;
        const QRect bar = menuBarRect(t);
        if (!bar.isEmpty() && bar.bottom() >= avail.top() && bar.bottom() < avail.bottom())
            avail.setTop(bar.bottom() + 1);
    }
    return avail;
}

QRect roomFor(const QWidget* win, const QMargins& frame)
{
    const QRect room = availableFor(win);
    QScreen* screen = win->screen() ? win->screen() : QGuiApplication::primaryScreen();
    const QRect avail = screen ? screen->availableGeometry() : room;
    const QSize least = win->minimumSize().grownBy(frame);
    return least.width() <= room.width() && least.height() <= room.height() ? room : avail;
}

QSize roomOnScreen(const QWidget* win)
{
    const QRect room = availableFor(win);
    if (room.isEmpty())
        return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    const QMargins frame = win && win->isVisible() && framed(win)
                               ? marginsOf(win)
                               : knownWindowFrame(win);
    return room.size().shrunkBy(frame).expandedTo({1, 1});
}

int scrollBarHeight(const QWidget* win)
{
    const QStyle* style = win ? win->style() : QApplication::style();
    return style ? style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, win) : 0;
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
    if (!win->screen() && !QGuiApplication::primaryScreen())
        return;
    const QMargins frame = win->isVisible() && framed(win) ? marginsOf(win) : knownWindowFrame(win);
    const QRect r = fitOnScreen(win->geometry(), frame, roomFor(win, frame), win->minimumSize());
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
        if (!framed(t))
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
    if (win->isVisible() && framed(win))
        return win->frameGeometry();
    return win->geometry().marginsAdded(knownWindowFrame(win));
}

namespace {

// The list a window shows: the grid with the focus, else the largest.
const BrowseGrid* listGrid(const QWidget* window)
{
    const QWidget* focus = window->focusWidget();
    const BrowseGrid* best = nullptr;
    // The grid has no meta object of its own: Qt's cast would take any frame for one.
    for (const QFrame* f : window->findChildren<QFrame*>()) {
        const auto* g = dynamic_cast<const BrowseGrid*>(f);
        if (!g || !g->isVisibleTo(window) || !g->page())
            continue;
        if (focus && (focus == g || g->isAncestorOf(focus)))
            return g;
        if (!best || area(g->rect()) > area(best->rect()))
            best = g;
    }
    return best;
}

// What of a list's window a window beside it leaves in sight where it can, in this order: the current row,
// the first two columns of the rows (a document's number and date, a name), the menu bar, and what stands
// below the list (its footer: totals, remarks).
struct ListParts {
    QRect row, columns, bar;
    std::vector<QRect> footer;  // its labels, values and fields
};

ListParts listParts(const QWidget* window)
{
    ListParts p;
    p.row = currentRowRect(window);
    p.bar = menuBarRect(window);
    const BrowseGrid* grid = listGrid(window);
    if (!grid)
        return p;
    const QWidget* view = grid->viewport();
    std::vector<BrowseColumnView> cols = grid->page()->columns;
    std::sort(cols.begin(), cols.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
    if (!cols.empty()) {
        const BrowseColumnView& second = cols[std::min<size_t>(1, cols.size() - 1)];
        const QPoint topLeft = grid->mapToGlobal(QPoint(0, 0));
        const int right = view->mapToGlobal(QPoint(std::min(second.x + second.width, view->width()), 0)).x();
        p.columns = QRect(topLeft, QPoint(right, view->mapToGlobal(QPoint(0, view->height())).y() - 1));
    }
    const int below = grid->mapToGlobal(QPoint(0, grid->height())).y();
    const QRect inside(window->mapToGlobal(QPoint(0, 0)), window->size());
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        if (w->isWindow() || !w->isVisibleTo(window) || !w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty())
            continue;
        const QRect r = QRect(w->mapToGlobal(QPoint(0, 0)), w->size()).intersected(inside);
        if (!r.isEmpty() && r.top() >= below)
            p.footer.push_back(r);
    }
    return p;
}

}  // namespace

QRect currentRowRect(const QWidget* window)
{
    const BrowseGrid* best = listGrid(window);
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
    if (!win || !owner || win == owner || (!owner->screen() && !QGuiApplication::primaryScreen()))
        return;
    const QMargins frame = knownWindowFrame(win);
    const QRect avail = roomFor(win, frame);
    // Larger than the screen, it is first made to fit.
    const QSize client = fitOnScreen(win->geometry(), frame, avail, win->minimumSize()).size();
    const QSize size = client.grownBy(frame);
    const QRect own = frameRectOf(owner);
    const ListParts parts = listParts(owner);

    // Inside the screen; a window larger than the screen keeps its top left corner on it.
    const auto fit = [&](int x, int y, QSize sz) {
        x = std::max(avail.left(), std::min(x, avail.right() + 1 - sz.width()));
        y = std::max(avail.top(), std::min(y, avail.bottom() + 1 - sz.height()));
        return QRect(QPoint(x, y), sz);
    };
    const auto place = [&](const QRect& r) {
        const QRect target(r.topLeft() + QPoint(frame.left(), frame.top()), r.size().shrunkBy(frame));
        if (target != win->geometry())
            win->setGeometry(target);
    };
    // The four sides first, in the order a reader looks.
    const QRect sides[] = {fit(own.right() + 1, own.top(), size), fit(own.left(), own.bottom() + 1, size),
                           fit(own.left() - size.width(), own.top(), size),
                           fit(own.left(), own.top() - size.height(), size)};
    for (const QRect& r : sides)
        if (!r.intersects(own))
            return place(r);
    // Then, for a list, a side that leaves it two thirds of its size (and its minimum): narrower or lower
    // there it shows fewer rows or columns, and covers nothing of its owner. A mask keeps its size.
    const QSize least = listGrid(win) ? win->minimumSize().grownBy(frame).expandedTo(size * 2 / 3)
                                      : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const QRect narrowed[] = {
        QRect(QPoint(own.right() + 1, 0), QPoint(avail.right(), 0)), QRect(QPoint(0, own.bottom() + 1), QPoint(0, avail.bottom())),
        QRect(QPoint(avail.left(), 0), QPoint(own.left() - 1, 0)), QRect(QPoint(0, avail.top()), QPoint(0, own.top() - 1))};
    for (int i = 0; i < 4; ++i) {
        const bool beside = i % 2 == 0;
        const int room = beside ? narrowed[i].width() : narrowed[i].height();
        if (room < (beside ? least.width() : least.height()))
            continue;
        const QSize sz = beside ? QSize(std::min(room, size.width()), size.height())
                                : QSize(size.width(), std::min(room, size.height()));
        const QRect r = fit(beside ? narrowed[i].left() : own.left(), beside ? own.top() : narrowed[i].top(), sz);
        if (!r.intersects(own))
            return place(r);
    }
    // No side has room: every mix of the sides' edges with the screen's and the row's.
    std::vector<int> xs{own.right() + 1, own.left() - size.width(), own.left(), avail.right() + 1 - size.width(),
                        avail.left()};
    std::vector<int> ys{own.top(), own.bottom() + 1, own.top() - size.height(), avail.top(),
                        avail.bottom() + 1 - size.height()};
    if (!parts.row.isEmpty()) {
        ys.push_back(parts.row.bottom() + 1);
        ys.push_back(parts.row.top() - size.height());
    }
    if (!parts.bar.isEmpty())
        ys.push_back(parts.bar.bottom() + 1);
    if (!parts.columns.isEmpty())
        xs.push_back(parts.columns.right() + 1);
    std::vector<QRect> places(std::begin(sides), std::end(sides));
    for (int y : ys)
        for (int x : xs)
            places.push_back(fit(x, y, size));

    const auto covers = [](const QRect& r, const QRect& part) { return !part.isEmpty() && r.intersects(part); };
    const auto cost = [&](const QRect& r) {
        long long footer = 0;
        for (const QRect& f : parts.footer)
            footer += area(r.intersected(f));
        return std::make_tuple(covers(r, parts.row), covers(r, parts.columns), covers(r, parts.bar), footer,
                               area(r.intersected(own)));
    };
    QRect best = places.front();
    for (const QRect& r : places)
        if (cost(r) < cost(best))
            best = r;
    place(best);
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

// How often, and how far apart (milliseconds), a shown window is looked at again for the frame its window
// manager has not told yet: its first picture may come before, and nothing else may follow. A window
// manager on a busy machine may take seconds to frame a window (five here).
constexpr int kFrameLooks = 100;
constexpr int kFrameLookPause = 50;
constexpr const char* kFrameLooksLeft = "xbpFrameLooksLeft";

// A window shown, or back from maximized or minimized, was placed with the frame windows had before (or
// none): once the window system tells its own, it is brought onto the screen with it. Once: later moves
// are the user's.
void keepFrameOnScreen(QWidget* w)
{
    if (!w->property(kFrameDue).toBool() || !w->isVisible())
        return;
    if (!framed(w)) {
        // Without a window system that frames windows no frame comes.
        if (const QString platform = QGuiApplication::platformName(); platform == "offscreen" || platform == "minimal")
            return;
        const int left = w->property(kFrameLooksLeft).isValid() ? w->property(kFrameLooksLeft).toInt() : kFrameLooks;
        w->setProperty(kFrameLooksLeft, left - 1);
        if (left > 0)
            QTimer::singleShot(kFrameLookPause, w, [w] { keepFrameOnScreen(w); });
        return;
    }
    w->setProperty(kFrameDue, false);
    w->setProperty(kFrameLooksLeft, QVariant());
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
                w->setProperty(kFrameLooksLeft, QVariant());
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
            w->setProperty(kFrameLooksLeft, QVariant());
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
