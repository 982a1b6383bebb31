/*
 * Keeps in-process write counters keyed by device and inode, with one mutex guarding the counter
 * map, the grand total and the hook. A noted write raises both counts in one locked step, then
 * runs the hook; readers take the same lock and compare the result with a number they kept
 * earlier. File stamps come straight from stat and touch none of this state.
 */
#include "platform/dbe/changes.h"

#include <sys/stat.h>

#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace xb::dbe {

namespace {
std::mutex g_mutex;
std::map<std::pair<uint64_t, uint64_t>, uint64_t> g_counts;
uint64_t g_all = 0;
std::shared_ptr<const std::function<void()>> g_hook;
}  // namespace

TableId tableIdOf(int fd)
{
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return {};
    return {uint64_t(st.st_dev), uint64_t(st.st_ino)};
}

TableId tableIdOf(const std::string& path)
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return {};
    return {uint64_t(st.st_dev), uint64_t(st.st_ino)};
}

uint64_t tableChanges(const TableId& id)
{
    std::lock_guard lock(g_mutex);
    auto it = g_counts.find({id.dev, id.ino});
    return it == g_counts.end() ? 0 : it->second;
}

uint64_t allTableChanges()
{
    std::lock_guard lock(g_mutex);
    return g_all;
}

uint64_t fileStampOf(const std::string& path)
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return 0;
    const uint64_t ns = uint64_t(st.st_mtim.tv_sec) * 1000000000u + uint64_t(st.st_mtim.tv_nsec);
    return ns ^ (uint64_t(st.st_size) << 1);
}

void noteTableChange(const TableId& id)
{
    std::shared_ptr<const std::function<void()>> hook;
    {
        std::lock_guard lock(g_mutex);
        ++g_counts[{id.dev, id.ino}];
        ++g_all;
        // The copied pointer keeps the function alive if another thread replaces the hook
        // meanwhile. Calling it after the unlock lets the hook itself read the counters without
        // deadlocking on the mutex.
        hook = g_hook;
    }
    if (hook && *hook)
        (*hook)();
}

void setTableChangeHook(std::function<void()> hook)
{
    auto h = hook ? std::make_shared<const std::function<void()>>(std::move(hook)) : nullptr;
    std::lock_guard lock(g_mutex);
    g_hook = std::move(h);
}

}  // namespace xb::dbe
