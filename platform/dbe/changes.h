// What this process wrote to its tables: a counter per table file, raised after every record written
// (an append, a change, a deletion, a recall), a zap and a pack, by any work area of any thread. A list
// that remembers the count it shows knows without reading the file whether this program changed the
// table since. Changes by other processes are not counted.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace xb::dbe {

// A table file as the system knows it (device and inode): two opens by different names meet.
struct TableId {
    uint64_t dev = 0;
    uint64_t ino = 0;
    bool operator==(const TableId&) const = default;
};

// The identity of an open file descriptor, or of a file by name; {0, 0} when it cannot be read.
TableId tableIdOf(int fd);
TableId tableIdOf(const std::string& path);

// Writes to the table so far (0 before the first).
uint64_t tableChanges(const TableId& id);
// Writes to any table so far: what changed anywhere since a look.
uint64_t allTableChanges();
// The file's size and time of last change as one number, for changes by other processes; 0 when it
// cannot be read.
uint64_t fileStampOf(const std::string& path);
// Counts one write. Safe from any thread.
void noteTableChange(const TableId& id);

// Called after every counted write, on the writing thread, with no lock held: the lists' owner installs
// one that wakes its thread. Empty: nothing is called.
void setTableChangeHook(std::function<void()> hook);

}  // namespace xb::dbe
