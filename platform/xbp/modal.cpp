/*
 * Tracks which windows are modal and which must stay usable beside them, and decides from that
 * whether a window is blocked. Both lists are shared without a lock, so they belong to the GUI
 * thread. The newest visible registered window is the one isBlockedByModal() measures others
 * against. keepUsable() exempts a window and also changes what applicationModality() returns for
 * other windows.
 */
#include "platform/xbp/modal.h"

#include "platform/xbp/eventqueue.h"
#include "platform/xbp/guithread.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <string>
#include <vector>

namespace xb::xbp {
namespace {
// A QPointer turns null when its window is destroyed; prune() then removes the entry.
std::vector<QPointer<QWidget>> g_modal, g_usable;

void prune(std::vector<QPointer<QWidget>>& list)
{
    list.erase(std::remove_if(list.begin(), list.end(), [](const QPointer<QWidget>& p) { return !p; }), list.end());
}

void prune() { prune(g_modal); }
}  // namespace

void registerModal(QWidget* window)
{
    checkGuiThread("registerModal");
    // Unregistering first avoids a second entry and moves a window registered again to the newest
    // place.
    unregisterModal(window);
    g_modal.emplace_back(window);
}

void unregisterModal(QWidget* window)
{
    checkGuiThread("unregisterModal");
    g_modal.erase(std::remove(g_modal.begin(), g_modal.end(), QPointer<QWidget>(window)), g_modal.end());
    prune();
}

QWidget* currentModalWindow()
{
    prune();
    // Newest first, skipping hidden windows: with A, B and a hidden C registered, B is returned.
    for (auto it = g_modal.rbegin(); it != g_modal.rend(); ++it)
        if ((*it)->isVisible())
            return *it;
    return nullptr;
}

bool isBlockedByModal(const QWidget* w)
{
    checkGuiThread("isBlockedByModal");
    QWidget* modal = currentModalWindow();
    if (!modal || !w || isKeptUsable(w->window()))
        return false;
    // Windows owned by the modal one (its message boxes, popups, windows kept with it) stay usable.
    for (const QWidget* win = w->window(); win; win = win->parentWidget() ? win->parentWidget()->window() : nullptr)
        if (win == modal)
            return false;
    // An owner may be set only between the native windows, so their transient chain is checked
    // too. If either has no native window yet, w counts as blocked.
    const QWindow* handle = w->window()->windowHandle();
    return !(handle && modal->windowHandle() && modal->windowHandle()->isAncestorOf(handle, QWindow::IncludeTransients));
}

void keepUsable(QWidget* window)
{
    checkGuiThread("keepUsable");
    if (!window || isKeptUsable(window))
        return;
    g_usable.emplace_back(window);
    // An owner would take it under the modal windows of its kind.
    if (QWindow* handle = window->windowHandle())
        handle->setTransientParent(nullptr);
}

bool isKeptUsable(const QWidget* window)
{
    prune(g_usable);
    // The const_cast only serves to build a QPointer for the comparison.
    return window && std::find(g_usable.begin(), g_usable.end(), QPointer<QWidget>(const_cast<QWidget*>(window))) !=
                         g_usable.end();
}

Qt::WindowModality applicationModality(const QWidget* window)
{
    prune(g_usable);
    // The window system blocks every window but an owned one from an application-modal window; a
    // window-modal one blocks only the windows it belongs to, and a window kept usable belongs to none.
    for (const QPointer<QWidget>& usable : g_usable)
        if (usable != window)
            return Qt::WindowModal;
    return Qt::ApplicationModal;
}

}  // namespace xb::xbp

namespace {
// Describes a window on one line, for example: "Main" QWidget visible active exposed at 10,20
// 300x200.
std::string describe(const QWidget* w)
{
    if (!w)
        return "none";
    const QRect g = w->frameGeometry();
    std::string s = "\"" + w->windowTitle().toStdString() + "\" " + w->metaObject()->className();
    s += w->isVisible() ? " visible" : " hidden";
    s += w->isEnabled() ? "" : " disabled";
    s += w->isActiveWindow() ? " active" : "";
    s += w->isMinimized() ? " minimized" : "";
    if (w->windowModality() != Qt::NonModal)
        s += w->windowModality() == Qt::ApplicationModal ? " app-modal" : " window-modal";
    if (const QWindow* h = w->windowHandle())
        s += h->isExposed() ? " exposed" : " unexposed";
    s += " at " + std::to_string(g.x()) + "," + std::to_string(g.y()) + " " + std::to_string(g.width()) + "x" +
         std::to_string(g.height());
    return s;
}
}  // namespace

extern "C" const char* oxaInputState()
{
    using namespace xb::xbp;
    // Static, so the returned pointer stays valid until the next call rewrites the text.
    static std::string s;
    s = "registered modal (oldest first):\n";
    prune();
    for (const QPointer<QWidget>& w : g_modal)
        s += "  " + describe(w) + "\n";
    prune(g_usable);
    s += "kept usable:\n";
    for (const QPointer<QWidget>& w : g_usable)
        s += "  " + describe(w) + "\n";
    s += "current modal: " + describe(currentModalWindow()) + "\n";
    s += "Qt modal: " + describe(QApplication::activeModalWidget()) + "\n";
    s += "Qt popup: " + describe(QApplication::activePopupWidget()) + "\n";
    s += "Qt active: " + describe(QApplication::activeWindow()) + "\n";
    s += "focus: " + std::string(QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none") + "\n";
    s += "top-level windows:\n";
    // Hidden windows are listed only when they have a title.
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() || !w->windowTitle().isEmpty())
            s += "  " + describe(w) + (isBlockedByModal(w) ? " blocked" : "") + "\n";
    s += "event queue of the GUI thread: " + std::to_string(currentEventQueue()->size()) + " events\n";
    return s.c_str();
}
