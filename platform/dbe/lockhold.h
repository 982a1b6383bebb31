// Index write locks kept for a moment after their change is written. A writer that changes the index
// again at once (a run of appends takes the lock twice per record) then takes its lock back without a
// system call, and knows that nobody changed the file meanwhile. A kept lock is let go
//  - by a thread of its own once its holder has not used it for kIdle (a clerk's save, the end of a run);
//  - before another open of the file in this process waits for it (releaseOthers);
//  - by its holder when a station waits for it: a waiting station says so with a read lock on
//    kWaitOffset of the index file, which the holder looks at every kLookEvery, and then stands back
//    until the waiter has had its turn;
//  - by its holder after kMaxHold in one stretch, for software that does not say that it waits.
// A table's append lock (its header lock) may be kept with its index lock: a run of appends then takes
// neither again, and nobody can have appended meanwhile. It goes wherever the index lock goes.
// What is kept is only the lock: the pages, the change counter and the write mark are written as at
// every unlock, so that a process that dies while it keeps a lock leaves a whole index.
#pragma once

#include "platform/dbe/filelock.h"

#include <cstddef>
#include <cstdint>

namespace xb::dbe::held {

constexpr uint64_t kWaitOffset = kHeaderLockOffset - 1;
constexpr uint64_t kIdleNs = 1000000;         // 1 ms
// A writer's turn: every hand-over costs wake-ups and the pages the others changed; a station that waits
// for a single change waits at most about one turn, which a clerk does not notice.
constexpr uint64_t kLookEveryNs = 20000000;   // 20 ms
constexpr uint64_t kMaxHoldNs = 40000000;     // 40 ms

// The write lock on `fd` (at kHeaderLockOffset) stays held for `owner` after its unlock; dev and ino
// name the file; with it the lock at companionOff on companionFd (-1: none).
void keep(const void* owner, int fd, uint64_t dev, uint64_t ino, int companionFd = -1, uint64_t companionOff = 0);
// The owner takes its kept lock back: true when it still holds it (false: it was let go meanwhile, or
// never kept).
bool resume(const void* owner);
// The owner's kept or resumed lock is no longer the registry's business; with unlock, it is let go.
void forget(const void* owner, bool unlock);
// Lets the owner's kept companion lock go now (its index lock stays kept).
void dropCompanion(const void* owner);
// Lets go the kept (not resumed) locks of other opens of the file in this process.
void releaseOthers(const void* owner, uint64_t dev, uint64_t ino);

// Another open holds a read lock on kWaitOffset of fd's file: a station waits for the index lock.
bool someoneWaits(int fd);
// Takes the index lock on fd as a station that says it waits: first without waiting; then, after the
// kept locks of this process's other opens of the file are let go (and beforeWait is called), with
// kWaitOffset held meanwhile.
bool acquire(const void* owner, int fd, uint64_t dev, uint64_t ino, bool write, void (*beforeWait)() = nullptr);
// After a lock was let go for a waiter: stands back (asleep, in steps) until a waiter holds the lock or
// none says it waits any more, so that this process does not take it again first; at most ~2 ms.
void standBack(int fd);

// How many kept locks this process holds now (tests).
size_t keptCount();

}  // namespace xb::dbe::held
