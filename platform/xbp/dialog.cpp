#include "platform/xbp/dialog.h"

#include "platform/xbp/appevent.h"
#include "platform/xbp/eventqueue.h"
#include "platform/xbp/guithread.h"
#include "platform/xbp/menu.h"
#include "platform/xbp/modal.h"
#include "platform/xbp/placement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace xb::xbp {
namespace {

// The window a new window belongs to: its owner's, else the program's main window.
QWidget* ownerWindow(const XbpDialog& d, const QWidget* self)
{
    if (isKeptUsable(self))
        return nullptr;
    QWidget* w = nullptr;
    if (auto o = d.owner(); o && o->isCreated() && o->widget())
        w = o->widget()->window();
    if (!w || w == self || !w->isVisible())
        if (auto main = std::dynamic_pointer_cast<XbpPart>(appWindow()); main && main->isCreated() && main->widget())
            w = main->widget()->window();
    // A window opened while a modal window is up (a run's progress window) belongs to that one when its
    // owner lies outside it: else the modal window would take its keys and clicks, and the question
    // opened inside a run could never be answered.
    if (QWidget* modal = currentModalWindow(); modal && modal != self && (!w || isBlockedByModal(w)))
        w = modal;
    if (!w || w == self || !w->windowHandle())
        return nullptr;
    // Never a window that belongs to this one (no loop of owners).
    for (QWindow* up = w->windowHandle(); up; up = up->transientParent())
        if (up == self->windowHandle())
            return nullptr;
    return w;
}

// The window a marked window goes beside (its owner's, shown, not the main window); none for a window
// that holds the others (it stays where a question is expected) or one of fixed size.
QWidget* besideWhom(const XbpDialog& d, const QWidget* self)
{
    if (!markedBesideOwner(self) || d.getModalState() == xbe::MODALSTATE_APPLICATION ||
        self->minimumSize() == self->maximumSize())
        return nullptr;
    auto o = d.owner();
    QWidget* w = o && o->isCreated() && o->widget() ? o->widget()->window() : nullptr;
    // The main window fills the screen: nothing lies beside it, and its windows keep their own places.
    if (!w || w == self || !w->isVisible() || w->isMaximized() || w->isFullScreen())
        return nullptr;
    if (auto main = std::dynamic_pointer_cast<XbpPart>(appWindow()); main && main->isCreated() && main->widget() &&
                                                                       main->widget()->window() == w)
        return nullptr;
    return w;
}

// A window about to appear the first time: it belongs to its owner's window, so the window manager keeps
// it in front of that one (a click into the owner, or into the main window's menu bar, does not bury it);
// it lies inside the screen with its frame, below the main window's menu bar where it fits there; and it
// does not cover a window of ours at the same place exactly: it moves on down and to the right from there,
// back to the screen's corner where it would leave the screen.
void placeNewWindow(QWidget* w, QWidget* owner)
{
    if (owner && w->windowHandle())
        w->windowHandle()->setTransientParent(owner->windowHandle());
    if ((!w->screen() && !QGuiApplication::primaryScreen()) || w->isMaximized() || w->isFullScreen())
        return;
    const QMargins frame = knownWindowFrame(w);
    const QRect avail = roomFor(w, frame);
    QRect r = w->geometry();
    const auto fitInside = [&](const QRect& g) { return fitOnScreen(g, frame, avail, w->minimumSize()); };
    r = fitInside(r);
    // A window of fixed size keeps the place it was given (a fixed profile puts it back at every move),
    // only brought inside the screen: its frame was not known when it was placed.
    if (w->minimumSize() == w->maximumSize()) {
        if (r != w->geometry())
            w->setGeometry(r);
        return;
    }
    const int step = std::max(frame.top(), 24);
    const auto taken = [&](const QRect& g) {
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t != w && t->isVisible() && t->windowType() != Qt::Popup && t->windowType() != Qt::ToolTip &&
                !t->isMaximized() && (t->geometry().topLeft() - g.topLeft()).manhattanLength() < step / 2)
                return true;
        return false;
    };
    for (int i = 0; i < 20 && taken(r); ++i) {
        QRect next = r.translated(step, step);
        if (fitInside(next) != next) {
            next.moveTopLeft(avail.topLeft() + QPoint(frame.left(), frame.top()) + QPoint(step, step) * (i % 4));
            // A window nearly as large as the screen has no room to step aside: it stays inside.
            next = fitInside(next);
        }
        r = next;
    }
    if (r != w->geometry())
        w->setGeometry(r);
}

// The dialog's window: closing, moving and resizing become events of its part.
class DialogWindow : public QMainWindow {
public:
    explicit DialogWindow(XbpDialog* d) : dialog_(d) {}

    // Whether the window belongs to another one (its owner's, else the main window), decided once when
    // it is made: a window that changed its kind would be made anew by Qt.
    bool belongsToAnother()
    {
        if (owned_ < 0)
            owned_ = ownerWindow(*dialog_, this) != nullptr;
        return owned_ > 0;
    }
    // The state the window comes back to when it leaves the minimized state.
    Qt::WindowStates restoredState() const { return restored_; }
    // The program minimizes the window: it comes back as it is now, whatever the window system reports
    // of it meanwhile (a window manager that animates the window to its icon reports passing states).
    void minimizeByProgram()
    {
        if (!minimizedByProgram_ && !(windowState() & Qt::WindowMinimized))
            restored_ = windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
        minimizedByProgram_ = true;
    }
    // Whether the program minimized it and has not brought it back yet (the window manager may have).
    bool minimizedByProgram() const { return minimizedByProgram_; }
    void backByProgram() { minimizedByProgram_ = false; }

protected:
    void showEvent(QShowEvent* e) override
    {
        // Never larger than the screen it shows on: what its minimum asks beyond scrolls inside it.
        if (!e->spontaneous())
            dialog_->applySizeLimits();
        // Before the window is mapped: placing it now spares a visible jump. The first time only; the
        // screen keeper brings it onto the screen each time it shows.
        if (!placed_ && !e->spontaneous()) {
            placed_ = true;
            if (QWidget* o = besideWhom(*dialog_, this); o && frameRectOf(this).intersects(frameRectOf(o)))
                placeBeside(this, o);
            placeNewWindow(this, ownerWindow(*dialog_, this));
        }
        QMainWindow::showEvent(e);
    }
    void closeEvent(QCloseEvent* e) override
    {
        e->ignore();
        if (!isBlockedByModal(this))
            dialog_->post(xbe::P_Close);
    }
    void moveEvent(QMoveEvent* e) override
    {
        QMainWindow::moveEvent(e);
        dialog_->windowMoved();
    }
    void resizeEvent(QResizeEvent* e) override
    {
        QMainWindow::resizeEvent(e);
        dialog_->windowResized();
    }
    void changeEvent(QEvent* e) override
    {
        // The state to come back to from minimized is the one the window had before it: X11 reports a
        // maximized window its window manager minimized as minimized only, not maximized as well.
        if (e->type() == QEvent::WindowStateChange && !minimizedByProgram_ && !(windowState() & Qt::WindowMinimized))
            restored_ = windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
        QMainWindow::changeEvent(e);
    }

private:
    XbpDialog* dialog_;
    Qt::WindowStates restored_ = Qt::WindowNoState;
    bool minimizedByProgram_ = false;
    bool placed_ = false;
    int owned_ = -1;
};

int screenHeight()
{
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().height() : 0;
}

// The height the window's layout gives its menu bar (none, or hidden: 0).
int menuBarHeight(const QMainWindow& mw)
{
    const QWidget* bar = mw.menuWidget();
    if (!bar || bar->isHidden())
        return 0;
    int h = bar->heightForWidth(std::max(mw.width(), bar->minimumWidth()));
    if (h < 0)
        h = bar->sizeHint().height();
    return std::max(std::min(h, bar->maximumHeight()), bar->minimumSizeHint().height());
}

// The frame of a dialog's drawing area. It shows the area whole while the window holds it; where the
// screen leaves the window smaller than the area's minimum, the area scrolls inside it: it opens at its
// top left, and the control with the focus is brought into sight, moving the area no further than that
// takes (a click on a control in sight, a check box, moves nothing under the mouse). It takes no keys and
// no focus: they stay the window's.
class DrawingScroll : public QScrollArea {
public:
    DrawingScroll()
    {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setFocusPolicy(Qt::NoFocus);
        // Once the view is laid out for what the focus changed (scroll bars that come or go).
        QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (now && widget() && widget()->isAncestorOf(now))
                QTimer::singleShot(0, this, [this, focus = QPointer<QWidget>(now)] {
                    if (focus && focus->hasFocus() && widget() && widget()->isAncestorOf(focus))
                        bringIntoSight(focus);
                });
        });
    }

    // The window's layout asks no more room of it than of the drawing area alone (not its scroll bars),
    // and not the area's minimum either: that one scrolls.
    QSize sizeHint() const override { return widget() ? widget()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return widget() ? widget()->minimumSizeHint() : QSize(); }

protected:
    void keyPressEvent(QKeyEvent* e) override { e->ignore(); }
    void showEvent(QShowEvent* e) override
    {
        QScrollArea::showEvent(e);
        if (e->spontaneous())
            return;
        horizontalScrollBar()->setValue(0);
        verticalScrollBar()->setValue(0);
        // Once laid out: the focus may lie beyond the window's first view.
        QTimer::singleShot(0, this, [this] {
            if (QWidget* f = QApplication::focusWidget(); f && widget() && widget()->isAncestorOf(f))
                bringIntoSight(f);
        });
    }

private:
    // A control is brought into the view by its start (its left edge, where its text begins, with as much
    // of it as the view has room for), and wholly from top to bottom where its height fits; one whose start
    // is in sight moves nothing sideways (the labels and buttons at the left stay in sight).
    void bringIntoSight(const QWidget* w)
    {
        constexpr int kMargin = 4;
        const QRect r(w->mapTo(widget(), QPoint(0, 0)), w->size());
        QScrollBar* h = horizontalScrollBar();
        const int room = viewport()->width();
        if (r.left() < h->value() || r.left() >= h->value() + room)
            h->setValue(std::min(r.left(), r.left() + std::min(r.width(), room) - room + kMargin) - kMargin);
        QScrollBar* v = verticalScrollBar();
        const int high = viewport()->height();
        if (r.top() < v->value() || r.height() > high)
            v->setValue(r.top() - kMargin);
        else if (r.bottom() >= v->value() + high)
            v->setValue(r.bottom() + 1 - high + kMargin);
    }
};

DrawingScroll* scrollOf(const QWidget* window)
{
    const auto* mw = qobject_cast<const QMainWindow*>(window);
    return mw ? dynamic_cast<DrawingScroll*>(mw->centralWidget()) : nullptr;
}

// The dialog window whose drawing area the widget is, or null.
QMainWindow* windowOfArea(const QWidget* area)
{
    const QWidget* viewport = area ? area->parentWidget() : nullptr;
    auto* scroll = viewport ? dynamic_cast<DrawingScroll*>(viewport->parentWidget()) : nullptr;
    if (!scroll || scroll->widget() != area)
        return nullptr;
    return qobject_cast<QMainWindow*>(scroll->parentWidget());
}

// What of the drawing area lies beyond the window's view of it: what its minimum asks beyond the view.
// Not its present size, which a hidden or new window lays out late: a window read with that stale size
// and again once laid out would report a resize that never happened (and a mask's first resize puts the
// focus back on its first control).
QSize overflowOf(const QWidget* window)
{
    const DrawingScroll* scroll = scrollOf(window);
    if (!scroll || !scroll->widget())
        return {0, 0};
    return (scroll->widget()->minimumSize() - scroll->viewport()->size()).expandedTo({0, 0});
}

// The room the drawing area's scroll bars take from the window (one along the bottom: its height; one at
// the side: its width).
QSize barsOf(const QWidget* window)
{
    const DrawingScroll* scroll = scrollOf(window);
    if (!scroll)
        return {0, 0};
    const QScrollBar* h = scroll->horizontalScrollBar();
    const QScrollBar* v = scroll->verticalScrollBar();
    return {v && v->isVisible() ? v->width() : 0, h && h->isVisible() ? h->height() : 0};
}

}  // namespace

QWidget* XbpIWindow::createWidget(QWidget* parentWidget)
{
    auto* w = new QWidget;
    w->setProperty("xbpManaged", true);
    if (auto* mw = qobject_cast<QMainWindow*>(parentWidget)) {
        auto* scroll = new DrawingScroll;
        scroll->setWidget(w);
        mw->setCentralWidget(scroll);
    } else
        w->setParent(parentWidget);
    w->setFocusPolicy(Qt::ClickFocus);
    return w;
}

XbSize XbpIWindow::currentSize() const
{
    if (!isCreated())
        return XbpPart::currentSize();
    return onGuiResult([this] {
        QWidget* w = widget();
        // A hidden window lays out its drawing area only when it is shown: until then the area keeps an
        // old size. It will be the window less its menu bar, as Qt's layout places them, but never less
        // than its minimum (the window then scrolls it).
        if (QMainWindow* mw = windowOfArea(w); mw && !mw->isVisible())
            return XbSize{std::max(mw->width(), w->minimumWidth()),
                          std::max({0, mw->height() - menuBarHeight(*mw), w->minimumHeight()})};
        // The dialog lays out its client area lazily; settle it before reading.
        if (QLayout* l = w->window()->layout())
            l->activate();
        return XbSize{w->width(), w->height()};
    });
}

bool XbpIWindow::widgetEvent(QObject* watched, QEvent* e)
{
    if (watched == widget() && e->type() == QEvent::Resize) {
        XbSize now{widget()->width(), widget()->height()};
        XbSize old = reported_;
        reported_ = now;
        if (!(old == XbSize{}) && !(old == now))
            post(xbe::P_Resize, sizeValue(old), sizeValue(now));
        // The window's size counts what it scrolls of its area.
        if (auto d = std::dynamic_pointer_cast<XbpDialog>(parent()); d && windowOfArea(widget()))
            d->windowResized();
    }
    return XbpPart::widgetEvent(watched, e);
}

const ClassTable<XbpIWindow>& XbpIWindow::classTable()
{
    static const ClassTable<XbpIWindow> t;
    return t;
}

QWidget* XbpDialog::createWidget(QWidget*)
{
    auto* w = new DialogWindow(this);
    w->setFocusPolicy(Qt::ClickFocus);
    // A window made modal before it exists is modal from its first show: made modal once shown, it would
    // be hidden and shown again.
    if (modalState_ == xbe::MODALSTATE_APPLICATION) {
        registerModal(w);
        w->setWindowModality(applicationModality(w));
    }
    return w;
}

bool XbpDialog::create()
{
    if (!XbpPart::create())
        return false;
    auto da = std::make_shared<XbpIWindow>();
    da->configure(self(), self(), {}, {}, {}, true);
    da->create();
    drawingArea_ = da;
    onGui([this] {
        auto* mw = static_cast<QMainWindow*>(widget());
        // The drawing area takes the presentation of the dialog (font, colours).
        QWidget* area = childContainer();
        area->setFont(mw->font());
        area->setPalette(mw->palette());
        area->setAutoFillBackground(mw->autoFillBackground());
        // Its frame is shown with it, not a round of events later as Qt shows a new child of a shown
        // window: an area inside a hidden frame would be neither laid out nor sized until then, and what
        // is placed in it meanwhile would take its old size for its own. Shown once the area reports its
        // sizes, so that its first layout is no resize and every later one is.
        if (QWidget* scroll = scrollOf(mw))
            scroll->show();
    });
    return true;
}

QWidget* XbpDialog::childContainer() const
{
    // Read from the window itself: the GUI thread may ask while the creating thread sets drawingArea_.
    auto* mw = static_cast<QMainWindow*>(widget());
    if (const DrawingScroll* scroll = scrollOf(mw); scroll && scroll->widget())
        return scroll->widget();
    return mw;
}

void XbpDialog::applyWindowFlags()
{
    QWidget* w = widget();
    Qt::WindowFlags f = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (sysMenu)
        f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (minButton)
        f |= Qt::WindowMinimizeButtonHint;
    if (maxButton)
        f |= Qt::WindowMaximizeButtonHint;
    if (alwaysOnTop)
        f |= Qt::WindowStaysOnTopHint;
    if (!taskList)
        f |= Qt::Tool;
    // A window that belongs to another one is a dialog to the window system: X keeps only a dialog's (or a
    // tool's) owner below it, so a click into the main window's menu bar would bury a plain window.
    if (auto* dw = dynamic_cast<DialogWindow*>(w); dw && dw->belongsToAnother())
        f |= Qt::Dialog;
    if (border == xbe::bd::NONE)
        f |= Qt::FramelessWindowHint;
    if (w->windowFlags() != f) {
        bool vis = w->isVisible();
        w->setWindowFlags(f);
        if (vis)
            w->show();
    }
}

void XbpDialog::syncWidget()
{
    QWidget* w = widget();
    w->setWindowTitle(QString::fromStdString(title));
    applyWindowFlags();
    applySizeLimits();
}

void XbpDialog::applySizeLimits()
{
    auto* w = static_cast<QMainWindow*>(widget());
    if (maxSize.w > 0 || maxSize.h > 0)
        w->setMaximumSize(maxSize.w > 0 ? maxSize.w : QWIDGETSIZE_MAX, maxSize.h > 0 ? maxSize.h : QWIDGETSIZE_MAX);
    if (minSize.w <= 0 && minSize.h <= 0)
        return;
    // The window is never made larger than the screen for its minimum: its drawing area keeps that
    // minimum and scrolls inside it.
    w->setMinimumSize(QSize(minSize.w, minSize.h).boundedTo(roomOnScreen(w)));
    if (QWidget* area = childContainer(); area != w)
        area->setMinimumSize(std::max(0, minSize.w), std::max(0, minSize.h - menuBarHeight(*w)));
}

XbPoint XbpDialog::origin() const
{
    if (!isCreated())
        return currentPos();
    return onGuiResult([this] {
        QWidget* area = childContainer();
        QPoint bottomLeft = area->mapToGlobal(QPoint(0, area->height()));
        return XbPoint{bottomLeft.x(), screenHeight() - bottomLeft.y()};
    });
}

void XbpDialog::setTitle(const std::string& t)
{
    title = t;
    changed();
}

bool XbpDialog::setModalState(int state)
{
    if (state != xbe::MODALSTATE_NONE && state != xbe::MODALSTATE_APPLICATION)
        return false;
    modalState_ = state;
    if (!isCreated())
        return true;
    onGui([this, state] {
        QWidget* w = widget();
        if (state == xbe::MODALSTATE_APPLICATION)
            registerModal(w);
        else
            unregisterModal(w);
        const Qt::WindowModality modality =
            state == xbe::MODALSTATE_APPLICATION ? applicationModality(w) : Qt::NonModal;
        // A shown window hidden and shown again may be left unmapped by a busy window manager, modal but never
        // on the screen: never for the modality it has already. Windows that know their modality before they
        // open take it from their first show (createWidget).
        if (w->windowModality() == modality)
            return;
        // Qt takes a new modality only while the window is hidden.
        bool vis = w->isVisible();
        if (vis)
            w->hide();
        w->setWindowModality(modality);
        if (vis)
            w->show();
    });
    return true;
}

bool XbpDialog::setFrameState(int state)
{
    if (!isCreated())
        return false;
    onGui([this, state] {
        QWidget* w = widget();
        auto* dw = dynamic_cast<DialogWindow*>(w);
        switch (state) {
        case xbe::FRAMESTATE_MINIMIZED:
            if (dw)
                dw->minimizeByProgram();
            holdWindowState(w, true);
            w->showMinimized();
            break;
        case xbe::FRAMESTATE_MAXIMIZED:
            if (dw)
                dw->backByProgram();
            holdWindowState(w, true);
            w->showMaximized();
            break;
        default:
            // A minimized window comes back as it was before (a maximized one maximized), as the system
            // restores it, also where the window manager brought it back meanwhile (with a window of its
            // own shown over it); a maximized one becomes normal.
            if (w->isMinimized() || (dw && dw->minimizedByProgram())) {
                const Qt::WindowStates back =
                    dw ? dw->restoredState() : w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
                if (dw)
                    dw->backByProgram();
                holdWindowState(w, back != Qt::WindowNoState);
                w->setWindowState(back | Qt::WindowActive);
                w->show();
            } else {
                holdWindowState(w, false);
                w->showNormal();
            }
            break;
        }
    });
    return true;
}

int XbpDialog::getFrameState() const
{
    if (!isCreated())
        return xbe::FRAMESTATE_NORMAL;
    return onGuiResult([this] {
        const QWidget* w = const_cast<XbpDialog*>(this)->widget();
        if (w->isMinimized())
            return xbe::FRAMESTATE_MINIMIZED;
        if (w->isMaximized())
            return xbe::FRAMESTATE_MAXIMIZED;
        return xbe::FRAMESTATE_NORMAL;
    });
}

bool XbpDialog::toFront()
{
    if (!isCreated())
        return false;
    onGui([this] {
        widget()->raise();
        widget()->activateWindow();
    });
    return true;
}

bool XbpDialog::toBack()
{
    if (!isCreated())
        return false;
    onGui([this] { widget()->lower(); });
    return true;
}

Value XbpDialog::calcFrameRect(const Value& rect, bool clientToFrame) const
{
    int x = 0, y = 0, w = 0, h = 0;
    if (rect.isArray() && rect.arrayLen() >= 4) {
        x = int(rect[0].toNum()), y = int(rect[1].toNum());
        w = int(rect[2].toNum()), h = int(rect[3].toNum());
    }
    // Frame margins as the window system reports them; the menu bar belongs to the frame.
    QMargins m;
    if (isCreated())
        onGui([&] {
            auto* mw = static_cast<QMainWindow*>(const_cast<XbpDialog*>(this)->widget());
            QRect fg = mw->frameGeometry(), g = mw->geometry();
            m = QMargins(g.left() - fg.left(), g.top() - fg.top(), fg.right() - g.right(), fg.bottom() - g.bottom());
            if (mw->menuWidget())
                m.setTop(m.top() + mw->menuWidget()->sizeHint().height());
        });
    int s = clientToFrame ? 1 : -1;
    return Value::array({Value(x - s * m.left()), Value(y - s * m.bottom()), Value(w + s * (m.left() + m.right())),
                         Value(h + s * (m.top() + m.bottom()))});
}

std::shared_ptr<XbpMenuBar> XbpDialog::menuBar()
{
    if (!menuBar_) {
        menuBar_ = std::make_shared<XbpMenuBar>();
        menuBar_->configure(self(), self(), {}, {}, {}, true);
        if (isCreated())
            menuBar_->create();
    }
    return menuBar_;
}

void XbpDialog::windowMoved()
{
    QWidget* w = widget();
    if (!w)
        return;
    // The client geometry, as applyGeometry places the window: the frame's position (x(), y()) would
    // shift a window by its frame at every round trip of setPos and currentPos.
    const QRect g = w->geometry();
    XbPoint now{g.x(), screenHeight() - g.y() - g.height()};
    XbPoint old;
    {
        std::lock_guard lock(stateMutex());
        old = pos_;
        pos_ = now;
    }
    if (!(old == now))
        post(xbe::P_Move, pointValue(old), pointValue(now));
}

void XbpDialog::windowResized()
{
    QWidget* w = widget();
    if (!w)
        return;
    // What it scrolls of its drawing area counts: the window's content has that size. A scroll bar shown
    // takes its room from the area, not from the content: the size the masks lay out at is the area's.
    const QSize over = overflowOf(w) - barsOf(w);
    XbSize now{w->width() + over.width(), w->height() + over.height()};
    const QRect g = w->geometry();
    XbPoint pos{g.x(), screenHeight() - g.y() - g.height()};
    {
        std::lock_guard lock(stateMutex());
        size_ = now;
        pos_ = pos;
    }
    XbSize old = windowSize_;
    windowSize_ = now;
    // The drawing area lays out its children on its own resize.
    if (!(old == now) && !(old == XbSize{}))
        post(xbe::P_Resize, sizeValue(old), sizeValue(now));
}

const ClassTable<XbpDialog>& XbpDialog::classTable()
{
    static const ClassTable<XbpDialog> t = [] {
        ClassTable<XbpDialog> c;
        auto boolMember = [&c](const char* name, bool XbpDialog::*m) {
            c.member(name, [m](XbpDialog& d) { return Value(d.*m); },
                     [m](XbpDialog& d, const Value& v) {
                         d.*m = v.toBool();
                         d.changed();
                     });
        };
        boolMember("sysMenu", &XbpDialog::sysMenu);
        boolMember("minButton", &XbpDialog::minButton);
        boolMember("maxButton", &XbpDialog::maxButton);
        boolMember("taskList", &XbpDialog::taskList);
        boolMember("alwaysOnTop", &XbpDialog::alwaysOnTop);
        boolMember("moveWithOwner", &XbpDialog::moveWithOwner);
        c.member("title", [](XbpDialog& d) { return Value(d.title); },
                 [](XbpDialog& d, const Value& v) { d.setTitle(v.toStr()); })
            .member("border", [](XbpDialog& d) { return Value(d.border); },
                    [](XbpDialog& d, const Value& v) { d.border = int(v.toNum()); d.changed(); })
            .member("minSize", [](XbpDialog& d) { return sizeValue(d.minSize); },
                    [](XbpDialog& d, const Value& v) { d.minSize = sizeFromValue(v); d.changed(); })
            .member("maxSize", [](XbpDialog& d) { return sizeValue(d.maxSize); },
                    [](XbpDialog& d, const Value& v) { d.maxSize = sizeFromValue(v); d.changed(); })
            .member("icon", [](XbpDialog& d) { return Value(d.icon); },
                    [](XbpDialog& d, const Value& v) { d.icon = int(v.toNum()); })
            .method("origin", [](XbpDialog& d, Args) { return pointValue(d.origin()); })
            .member("drawingArea", [](XbpDialog& d) { return d.drawingArea() ? Value(d.drawingArea()) : Value(); })
            .method("drawingArea", [](XbpDialog& d, Args) { return d.drawingArea() ? Value(d.drawingArea()) : Value(); })
            .method("setTitle", [](XbpDialog& d, Args a) {
                std::string old = d.title;
                d.setTitle(arg(a, 0).toStr());
                return Value(old);
            })
            .method("getTitle", [](XbpDialog& d, Args) { return Value(d.title); })
            .method("setModalState", [](XbpDialog& d, Args a) { return Value(d.setModalState(int(arg(a, 0).toNum()))); })
            .method("getModalState", [](XbpDialog& d, Args) { return Value(d.getModalState()); })
            .method("setFrameState", [](XbpDialog& d, Args a) { return Value(d.setFrameState(int(arg(a, 0).toNum()))); })
            .method("getFrameState", [](XbpDialog& d, Args) { return Value(d.getFrameState()); })
            .method("toFront", [](XbpDialog& d, Args) { return Value(d.toFront()); })
            .method("toBack", [](XbpDialog& d, Args) { return Value(d.toBack()); })
            .method("calcFrameRect", [](XbpDialog& d, Args a) {
                return d.calcFrameRect(arg(a, 0), arg(a, 1).isLogical() && !arg(a, 1).asBool());
            })
            .method("menuBar", [](XbpDialog& d, Args) { return Value(d.menuBar()); });
        return c;
    }();
    return t;
}

XbpDesktop::XbpDesktop()
{
    markCreatedWithoutWidget();
    XbSize s = onGuiResult([] {
        QScreen* sc = QGuiApplication::primaryScreen();
        return sc ? XbSize{sc->geometry().width(), sc->geometry().height()} : XbSize{};
    });
    configure(nullptr, nullptr, {0, 0}, s, {}, true);
}

const ClassTable<XbpDesktop>& XbpDesktop::classTable()
{
    static const ClassTable<XbpDesktop> t;
    return t;
}

PartRef appDesktop()
{
    // Never destroyed: windows still open at exit must not be torn down after Qt is gone.
    static const auto* desktop = new PartRef(std::make_shared<XbpDesktop>());
    return *desktop;
}

PartRef appFocus()
{
    return onGuiResult([]() -> PartRef {
        XbpPart* p = XbpPart::partOf(QApplication::focusWidget());
        if (!p)
            return nullptr;
        return std::static_pointer_cast<XbpPart>(p->weak_from_this().lock());
    });
}

PartRef setAppFocus(const PartRef& part)
{
    PartRef old = appFocus();
    if (part)
        part->setInputFocus();
    return old;
}

}  // namespace xb::xbp
