#include "platform/xbp/guithread.h"

#include "platform/xbp/guiapplication.h"

#include <QApplication>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cassert>
#include <cstdio>
#include <memory>

// Present only when the program runs under ThreadSanitizer (its runtime defines them), else null.
extern "C" {
void __tsan_acquire(void* addr) __attribute__((weak));
void __tsan_release(void* addr) __attribute__((weak));
}

namespace xb::xbp {
namespace {
std::atomic<int> g_violations{0};
int g_argc = 1;
char g_arg0[] = "oxa";
char* g_argv[] = {g_arg0, nullptr};

// Qt orders a hand-over to the GUI thread with locks ThreadSanitizer does not see (Qt is not built for
// it): without being told, it takes what the GUI thread does with the caller's data, and the caller's next
// use of it, for races, and when the GUI thread's side has gone from its history no suppression can match
// them. token names one hand-over.
void handOver(void* token)
{
    if (__tsan_release)
        __tsan_release(token);
}

void takeOver(void* token)
{
    if (__tsan_acquire)
        __tsan_acquire(token);
}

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
    void* token = const_cast<std::function<void()>*>(&fn);
    handOver(token);
    QMetaObject::invokeMethod(
        app,
        [&fn, token] {
            takeOver(token);
            fn();
            handOver(token);
        },
        Qt::BlockingQueuedConnection);
    takeOver(token);
}

void postToGui(std::function<void()> fn)
{
    auto* app = QCoreApplication::instance();
    if (!app)
        return;
    auto job = std::make_unique<std::function<void()>>(std::move(fn));
    void* token = job.get();
    handOver(token);
    // Qt frees its copy of this call on whichever thread lets it go last: the job itself ends on the GUI
    // thread, where it ran.
    QMetaObject::invokeMethod(
        app,
        [job = std::move(job), token]() mutable {
            takeOver(token);
            (*job)();
            job.reset();
        },
        Qt::QueuedConnection);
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
