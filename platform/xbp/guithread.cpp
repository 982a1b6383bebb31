#include "platform/xbp/guithread.h"

#include "platform/xbp/guiapplication.h"

#include <QApplication>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cassert>
#include <cstdio>

namespace xb::xbp {
namespace {
std::atomic<int> g_violations{0};
int g_argc = 1;
char g_arg0[] = "oxa";
char* g_argv[] = {g_arg0, nullptr};
}  // namespace

bool ensureGuiApplication()
{
    if (QCoreApplication::instance())
        return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    new QApplication(g_argc, g_argv);  // lives as long as the process
    configureGuiApplication();
    return true;
}

bool isGuiThread()
{
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void onGui(const std::function<void()>& fn)
{
    auto* app = QCoreApplication::instance();
    if (!app) {
        // A tool that evaluates a text creating a part has no application yet: this thread becomes the
        // GUI thread (widgets without an application would abort the process).
        if (!ensureGuiApplication())
            return;
        fn();
        return;
    }
    if (QThread::currentThread() == app->thread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(app, [&fn] { fn(); }, Qt::BlockingQueuedConnection);
}

void postToGui(std::function<void()> fn)
{
    auto* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

void checkGuiThread(const char* where)
{
    if (isGuiThread())
        return;
    ++g_violations;
    std::fprintf(stderr, "xbp: widget touched off the GUI thread in %s\n", where);
    assert(!"widget touched off the GUI thread");
}

int guiThreadViolations() { return g_violations.load(); }
void resetGuiThreadViolations() { g_violations = 0; }

}  // namespace xb::xbp
