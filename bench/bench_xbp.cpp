// The GUI layer's hot paths: queueing events, mapping keys, and a typed key's whole way through the
// queue into an entry field (offscreen).
#include "platform/xbp/appevent.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/guithread.h"
#include "platform/xbp/keys.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <chrono>

namespace {

using namespace xb;
using namespace xb::xbp;

// Each iteration posts 100 events and drains them again, so the queue starts every round empty and
// never grows.
void BM_PostAndTakeOnOneThread(benchmark::State& state)
{
    auto q = currentEventQueue();
    AppEventRec ev;
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i)
            q->post({xbe::user(1), Value(i), Value(), nullptr});
        // The time given is the clock's epoch, long past, so take() ends the loop on an empty
        // queue instead of waiting for more.
        while (q->take(ev, std::chrono::steady_clock::time_point{}))
            benchmark::DoNotOptimize(ev.event);
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_PostAndTakeOnOneThread);

void BM_KeyCodeFromQt(benchmark::State& state)
{
    // A plain character, a key without text and three keys with different modifiers, so that more
    // than one way through the mapping is timed.
    const QtKeyStroke keys[] = {{Qt::Key_A, 0, U'a'},
                                {Qt::Key_Return, 0, 0},
                                {Qt::Key_Left, Qt::ControlModifier, 0},
                                {Qt::Key_F2, Qt::AltModifier, 0},
                                {Qt::Key_Backtab, Qt::ShiftModifier, 0}};
    for (auto _ : state)
        for (const auto& k : keys)
            benchmark::DoNotOptimize(keyCodeFromQt(k));
    // The 5 is the length of keys and must change with it, or the rate per key is wrong.
    state.SetItemsProcessed(state.iterations() * 5);
}
BENCHMARK(BM_KeyCodeFromQt);

// A key pressed in a field: filtered, queued, taken by AppEvent, handled, and typed by the widget.
void BM_TypedKeyThroughTheQueue(benchmark::State& state)
{
    auto d = std::make_shared<XbpDialog>();
    d->configure(nullptr, nullptr, {10, 10}, {300, 100});
    d->create();
    auto sle = std::make_shared<XbpSle>();
    sle->bufferLength = 0;
    sle->configure(d->drawingArea(), nullptr, {10, 10}, {200, 24});
    sle->create();
    auto* le = static_cast<QLineEdit*>(sle->widget());
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        // sendEvent delivers at once and takes no ownership, so the event can live on the stack.
        // The character reaches the field only when the queue is dispatched on the next line.
        QCoreApplication::sendEvent(le, &press);
        dispatchPendingEvents();
        // Keeps the text at 20 characters or fewer between rounds, so the cost of a key does not
        // rise with the number of iterations.
        if (le->text().size() > 20)
            le->clear();
    }
    state.SetItemsProcessed(state.iterations());
    d->destroy();
}
BENCHMARK(BM_TypedKeyThroughTheQueue);

}  // namespace
