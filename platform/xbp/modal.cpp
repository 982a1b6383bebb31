#include "platform/xbp/modal.h"

#include "platform/xbp/guithread.h"

#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace xb::xbp {
namespace {
std::vector<QPointer<QWidget>> g_modal;

void prune()
{
    g_modal.erase(std::remove_if(g_modal.begin(), g_modal.end(), [](const QPointer<QWidget>& p) { return !p; }),
                  g_modal.end());
}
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
    if (!modal || !w)
        return false;
    // Windows owned by the modal one (its message boxes, popups, windows kept with it) stay usable.
    for (const QWidget* win = w->window(); win; win = win->parentWidget() ? win->parentWidget()->window() : nullptr)
        if (win == modal)
            return false;
    const QWindow* handle = w->window()->windowHandle();
    return !(handle && modal->windowHandle() && modal->windowHandle()->isAncestorOf(handle, QWindow::IncludeTransients));
}

}  // namespace xb::xbp
