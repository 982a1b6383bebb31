// The work areas of one thread (internal to the engine).
#pragma once

#include "platform/dbe/workarea.h"

#include <map>
#include <memory>

namespace xb::dbe::detail {

struct Slot {
    std::unique_ptr<WorkArea> wa;
    uint64_t stamp = 0;
};

struct Session {
    std::map<int, Slot> areas;
    int current = 1;
    bool netErr = false;
    ~Session();
};

Session& session();
// Makes an area number current without checks; returns the previous one.
int selectRaw(int area);
// Registers an area opened by the engine itself (the source of APPEND FROM) under a private alias in
// the lowest free area; returns its number. The caller erases it from session().areas when done.
int addTemporaryArea(std::unique_ptr<WorkArea> wa);
// A new stamp for an opened area (process-wide unique).
uint64_t nextStamp();

// Restores the selected area when it leaves scope (also when a BREAK passes through).
class SelectGuard {
public:
    explicit SelectGuard(int area) : prev_(selectRaw(area)) {}
    ~SelectGuard() { selectRaw(prev_); }
    SelectGuard(const SelectGuard&) = delete;
    SelectGuard& operator=(const SelectGuard&) = delete;

private:
    int prev_;
};

}  // namespace xb::dbe::detail
