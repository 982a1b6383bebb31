#include "WFUNX/shell/lingering.h"

#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/fieldaccess.h"
#include "platform/xbp/guithread.h"

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <map>

namespace zem {

namespace dbe = xb::dbe;

namespace {

struct Lingering {
    std::string alias;
    int area = 0;
    uint64_t stamp = 0;  // the engine's stamp of the open: another open of the area has another
};
// GUI thread only: its work areas are the ones that linger.
std::map<std::string, Lingering> g_lingering;
unsigned g_generation = 0;
std::atomic<long long> g_lingerMs{0};
// Looks, while tables linger, whether another station wants one of them alone.
QTimer* g_look = nullptr;
constexpr std::chrono::milliseconds kLookEvery = kLetGoWithin / 4;

uint64_t stampOf(int area)
{
    xb::FieldAccess* fa = xb::fieldAccess();
    return fa && area ? fa->areaStamp(area) : 0;
}

// The area is still the open that was left lingering (nobody closed it and opened another under its alias).
dbe::WorkArea* stillOpen(const Lingering& l)
{
    const int area = dbe::Select(l.alias);
    return area != 0 && area == l.area && stampOf(area) == l.stamp ? dbe::areaAt(area) : nullptr;
}

// Closes the lingering area; the caller's selected area stays selected.
void closeOne(const Lingering& l)
{
    if (!stillOpen(l))
        return;
    const int selected = dbe::Select();
    NeUse(Value(), Value(l.alias));
    dbe::DbSelectArea(selected);
}

// A table another station tries to open exclusively is let go at once: it lingers only for this
// station's own next use.
void lookForWishes()
{
    for (auto it = g_lingering.begin(); it != g_lingering.end();) {
        dbe::WorkArea* wa = stillOpen(it->second);
        if (wa && !wa->someoneWantsAlone()) {
            ++it;
            continue;
        }
        closeOne(it->second);
        it = g_lingering.erase(it);
    }
    if (g_lingering.empty() && g_look)
        g_look->stop();
}

void lookWhileLingering()
{
    if (!g_look) {
        g_look = new QTimer(QCoreApplication::instance());
        QObject::connect(g_look, &QTimer::timeout, g_look, &lookForWishes);
    }
    if (!g_look->isActive())
        g_look->start(kLookEvery);
}

}  // namespace

void setLingerTime(std::chrono::milliseconds time) { g_lingerMs = time.count(); }

bool linger(const std::string& key, const std::string& alias)
{
    const long long ms = g_lingerMs.load();
    if (ms <= 0 || !QCoreApplication::instance() || QCoreApplication::closingDown() || !xb::xbp::isGuiThread())
        return false;
    const int area = dbe::Select(alias);
    const dbe::WorkArea* wa = dbe::areaAt(area);
    // A lingering table holds no lock: one still held is given back by the close.
    if (!wa || wa->fileLocked() || !wa->lockedRecords().empty() || !stampOf(area))
        return false;
    if (const auto it = g_lingering.find(key); it != g_lingering.end() && it->second.alias != alias)
        closeOne(it->second);
    g_lingering[key] = {alias, area, stampOf(area)};
    lookWhileLingering();
    // The time counts from the last table left lingering; an earlier timer finds a later generation.
    const unsigned generation = ++g_generation;
    QTimer::singleShot(std::chrono::milliseconds(ms), QCoreApplication::instance(), [generation] {
        if (generation == g_generation)
            closeLingering();
    });
    return true;
}

std::string takeLingering(const std::string& key)
{
    if (!xb::xbp::isGuiThread())
        return {};
    const auto it = g_lingering.find(key);
    if (it == g_lingering.end())
        return {};
    const Lingering l = it->second;
    g_lingering.erase(it);
    return stillOpen(l) ? l.alias : std::string();
}

void closeLingering()
{
    if (!xb::xbp::isGuiThread()) {
        if (QCoreApplication::instance())
            xb::xbp::postToGui([] { closeLingering(); });
        return;
    }
    if (g_lingering.empty())
        return;
    for (const auto& [key, l] : std::exchange(g_lingering, {}))
        closeOne(l);
    if (g_look)
        g_look->stop();
}

int lingeringCount() { return xb::xbp::isGuiThread() ? int(g_lingering.size()) : 0; }

}  // namespace zem
