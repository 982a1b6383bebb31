#include "platform/xbp/keyboardreturn.h"

#include "platform/xbp/modal.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace xb::xbp {
namespace {

// Set on a window whose keyboard was handed on as it went; cleared when it shows again.
constexpr const char* kHandedBack = "xbpKeyboardHandedBack";

// The program's windows in the order they last got the keyboard, the latest at the end.
std::vector<QPointer<QWidget>> g_order;
// The window last handed the keyboard whose activation the window system has not reported yet: it has the
// keyboard as far as a window going now is concerned.
QPointer<QWidget> g_requested;

bool ordinaryWindow(const QWidget* w)
{
    return w && w->isWindow() && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip &&
           w->windowType() != Qt::Desktop;
}

// Whether w belongs to leaving, directly or through other windows: it goes with it.
bool belongsTo(const QWidget* w, const QWidget* leaving)
{
    const QWindow* gone = leaving->windowHandle();
    for (const QWindow* up = w->windowHandle() ? w->windowHandle()->transientParent() : nullptr; gone && up;
         up = up->transientParent())
        if (up == gone)
            return true;
    return false;
}

// The window the clerk came to leaving from: the latest before it to have had the keyboard that is still
// there to take it. A modal window keeps it from any window it blocks.
QWidget* cameFrom(const QWidget* leaving)
{
    for (auto it = g_order.rbegin(); it != g_order.rend(); ++it) {
        QWidget* w = *it;
        if (!w || w == leaving || !ordinaryWindow(w) || !w->isVisible() || w->isMinimized() || belongsTo(w, leaving))
            continue;
        if (QWidget* modal = currentModalWindow(); modal && modal != leaving && modal->isVisible() && isBlockedByModal(w))
            return modal;
        return w;
    }
    return nullptr;
}

void handOn(QWidget* leaving)
{
    if (!ordinaryWindow(leaving) || leaving->property(kHandedBack).toBool())
        return;
    if (QApplication::activeWindow() != leaving && g_requested != leaving)
        return;
    leaving->setProperty(kHandedBack, true);
    if (QWidget* to = cameFrom(leaving)) {
        g_requested = to;
        to->activateWindow();
        return;
    }
    // None left of those it came from: the window it belongs to.
    if (QWindow* owner = leaving->windowHandle() ? leaving->windowHandle()->transientParent() : nullptr;
        owner && owner->isVisible())
        owner->requestActivate();
}

class KeyboardOrder : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::WindowActivate:
            // Sent to every widget of the window: the window itself counts.
            if (auto* w = qobject_cast<QWidget*>(o); ordinaryWindow(w)) {
                std::erase_if(g_order, [w](const QPointer<QWidget>& p) { return !p || p == w; });
                g_order.emplace_back(w);
                g_requested = nullptr;
            }
            break;
        case QEvent::Show:
            if (auto* w = qobject_cast<QWidget*>(o); w && w->isWindow())
                w->setProperty(kHandedBack, false);
            break;
        case QEvent::Hide:
            // Hidden by the program, not minimized: a window that went without handing the keyboard on
            // first (a message box, a file dialog) hands it on now.
            if (auto* w = qobject_cast<QWidget*>(o); !e->spontaneous() && ordinaryWindow(w))
                handOn(w);
            break;
        default:
            break;
        }
        return false;
    }
};

}  // namespace

void keepKeyboardOrder()
{
    static KeyboardOrder* order = nullptr;
    if (order || !qApp)
        return;
    order = new KeyboardOrder(qApp);
    qApp->installEventFilter(order);
}

void handKeyboardBack(QWidget* leaving)
{
    if (leaving && leaving->isVisible())
        handOn(leaving);
}

}  // namespace xb::xbp
