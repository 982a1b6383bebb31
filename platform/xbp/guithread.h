// The GUI thread: Qt widgets are created, changed and destroyed there only.
#pragma once

#include <functional>
#include <type_traits>

namespace xb::xbp {

// Creates the QApplication when the program has none yet (tools and tests); the calling thread becomes
// the GUI thread. Returns false when no platform plugin could be loaded.
bool ensureGuiApplication();

bool isGuiThread();

// Runs fn on the GUI thread and waits for it (inline when called there). The GUI thread must be running
// its event processing meanwhile, which AppEvent and Qt's own loops do.
void onGui(const std::function<void()>& fn);
template <class F>
auto onGuiResult(F&& f) -> std::invoke_result_t<F>
{
    std::invoke_result_t<F> r{};
    onGui([&] { r = f(); });
    return r;
}
// Queues fn for the GUI thread without waiting.
void postToGui(std::function<void()> fn);

// Every touch of a widget goes through this check: a call off the GUI thread is a fault in the layer.
// It is logged and counted (tests read the count); debug builds stop at once.
void checkGuiThread(const char* where);
int guiThreadViolations();
// For the test that provokes a violation on purpose.
void resetGuiThreadViolations();

}  // namespace xb::xbp
