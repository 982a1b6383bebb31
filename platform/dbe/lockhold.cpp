/*
 * Lets an owner unlock an index while the file lock itself stays in force, so that taking it back
 * costs a list lookup. Owners alternate keep and resume, and call forget at the end; a detached
 * thread running watch unlocks entries left idle for kIdleNs. Both sides share one list under one
 * mutex, held during the unlock calls too, so resume finds an entry whole or gone. acquire and
 * standBack are the two halves of a hand-over: one announces a waiter, the other makes room for
 * it.
 */
#include "platform/dbe/lockhold.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <pthread.h>
#include <thread>
#include <vector>

namespace xb::dbe::held {

namespace {

// One entry per owner. The descriptors are borrowed: they are unlocked here but not closed, so an
// owner must call forget before it closes them.
struct Entry {
    const void* owner;
    int fd;
    uint64_t dev;
    uint64_t ino;
    int companionFd;
    uint64_t companionOff;
    uint64_t since;  // when the owner let it go last
    bool resumed;    // the owner holds it again (locked): not the thread's to let go
};

struct Registry {
    std::mutex m;
    std::condition_variable cv;
    std::vector<Entry> kept;
    bool running = false;
};

// Never destroyed: its thread may still run while the process ends.
Registry& reg()
{
    static Registry* r = [] {
        auto* p = new Registry;
        // A child of fork has none of the parent's threads and must not let go of locks that belong to
        // the parent's opens of the files.
        pthread_atfork([] { reg().m.lock(); }, [] { reg().m.unlock(); },
                       [] {
                           // The parent's thread may have been waiting on the condition: the child's
                           // copy would count a waiter that does not exist, and a signal could go to it.
                           Registry& c = reg();
                           c.kept.clear();
                           // The child's first keep then starts a thread of its own.
                           c.running = false;
                           new (&c.cv) std::condition_variable;
                           c.m.unlock();
                       });
        return p;
    }();
    return *r;
}

void unlockIndex(int fd) { unlockRange(fd, kHeaderLockOffset, 1); }

void releaseEntry(const Entry& e)
{
    // The companion goes first, so whoever then gets the index lock finds this holder's companion
    // lock gone as well.
    if (e.companionFd >= 0)
        unlockRange(e.companionFd, e.companionOff, 1);
    unlockIndex(e.fd);
}

// Reads ns as time since steady_clock's epoch, so monotonicNs must count from that same point.
std::chrono::steady_clock::time_point at(uint64_t ns)
{
    return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns));
}

// Holds the mutex except inside the waits. An entry with since = 5,000,000 falls due at 6,000,000:
// a pass at 5,400,000 lowers next from 6,400,000 to 6,000,000 and sleeps until then. Early
// wake-ups do no harm, as each pass works the deadlines out afresh.
void watch()
{
    Registry& r = reg();
    std::unique_lock l(r.m);
    for (;;) {
        if (r.kept.empty()) {
            r.cv.wait(l);
            continue;
        }
        const uint64_t now = monotonicNs();
        uint64_t next = now + kIdleNs;
        for (size_t i = 0; i < r.kept.size();) {
            Entry& e = r.kept[i];
            if (!e.resumed && now >= e.since + kIdleNs) {
                releaseEntry(e);
                r.kept.erase(r.kept.begin() + long(i));
                continue;
            }
            if (!e.resumed)
                next = std::min(next, e.since + kIdleNs);
            ++i;
        }
        if (!r.kept.empty())
            r.cv.wait_until(l, at(next));
    }
}

Entry* find(Registry& r, const void* owner)
{
    for (Entry& e : r.kept)
        if (e.owner == owner)
            return &e;
    return nullptr;
}

}  // namespace

void keep(const void* owner, int fd, uint64_t dev, uint64_t ino, int companionFd, uint64_t companionOff)
{
    Registry& r = reg();
    std::lock_guard g(r.m);
    if (Entry* e = find(r, owner)) {
        // fd, dev and ino keep the values of the first call, so an owner that changes files must
        // forget first.
        e->companionFd = companionFd;
        e->companionOff = companionOff;
        e->since = monotonicNs();
        e->resumed = false;
        return;
    }
    const bool wasEmpty = r.kept.empty();
    r.kept.push_back(Entry{owner, fd, dev, ino, companionFd, companionOff, monotonicNs(), false});
    if (!r.running) {
        r.running = true;
        std::thread(watch).detach();
    } else if (wasEmpty) {
        // With entries present the thread already has a deadline no later than this entry's; the
        // signal is needed just for the wait without one.
        r.cv.notify_one();
    }
}

bool resume(const void* owner)
{
    Registry& r = reg();
    std::lock_guard g(r.m);
    Entry* e = find(r, owner);
    if (!e)
        return false;
    e->resumed = true;
    return true;
}

void forget(const void* owner, bool unlock)
{
    Registry& r = reg();
    std::lock_guard g(r.m);
    for (size_t i = 0; i < r.kept.size(); ++i)
        if (r.kept[i].owner == owner) {
            if (unlock)
                releaseEntry(r.kept[i]);
            r.kept.erase(r.kept.begin() + long(i));
            return;
        }
}

void dropCompanion(const void* owner)
{
    Registry& r = reg();
    std::lock_guard g(r.m);
    if (Entry* e = find(r, owner); e && e->companionFd >= 0) {
        unlockRange(e->companionFd, e->companionOff, 1);
        // Marked as gone, or a later releaseEntry would unlock the range again, perhaps after the
        // owner had taken it anew.
        e->companionFd = -1;
    }
}

void releaseOthers(const void* owner, uint64_t dev, uint64_t ino)
{
    Registry& r = reg();
    std::lock_guard g(r.m);
    for (size_t i = 0; i < r.kept.size();) {
        Entry& e = r.kept[i];
        if (e.owner != owner && !e.resumed && e.dev == dev && e.ino == ino) {
            releaseEntry(e);
            r.kept.erase(r.kept.begin() + long(i));
            continue;
        }
        ++i;
    }
}

bool someoneWaits(int fd) { return lockedElsewhere(fd, kWaitOffset); }

bool acquire(const void* owner, int fd, uint64_t dev, uint64_t ino, bool write, void (*beforeWait)())
{
    if (lockRange(fd, kHeaderLockOffset, 1, write, false))
        return true;
    if (errno != EAGAIN && errno != EACCES)
        return false;
    releaseOthers(owner, dev, ino);
    if (beforeWait)
        beforeWait();
    // A read lock, so several stations can announce themselves at once. If it is refused, the wait
    // goes on unannounced.
    const bool said = lockRange(fd, kWaitOffset, 1, false, false);
    const bool ok = lockRangeAsleep(fd, kHeaderLockOffset, 1, write);
    // unlockRange may overwrite errno, and the caller needs the one from the wait.
    const int saved = errno;
    if (said)
        unlockRange(fd, kWaitOffset, 1);
    errno = saved;
    return ok;
}

void standBack(int fd)
{
    // Until a waiter holds the lock (or none waits any more).
    for (int i = 0; i < 100 && someoneWaits(fd) && !lockedElsewhere(fd, kHeaderLockOffset); ++i) {
        timespec ts {0, 20000};
        nanosleep(&ts, nullptr);
    }
}

size_t keptCount()
{
    Registry& r = reg();
    std::lock_guard g(r.m);
    return r.kept.size();
}

}  // namespace xb::dbe::held
