#include "platform/xbp/modal.h"

#include "platform/xbp/guithread.h"

#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace xb::xbp {
namespace {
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
