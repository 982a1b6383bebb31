// Tables a clerk's next small posting opens again stay open, unlocked, for a while after their work ends:
// opening a table with its index costs more than a payment's own writes.
#pragma once

#include <chrono>
#include <string>

namespace zem {

// A lingering table is let go within this time of another station saying that it wants the table alone;
// a station that says so goes on trying at least that long.
constexpr std::chrono::milliseconds kLetGoWithin{500};

// How long a table lingers after its last use; zero (the default) closes it when its work ends. The
// program sets it at its start.
void setLingerTime(std::chrono::milliseconds time);

// Keeps the area of alias open under key until it is taken again, the time is over, an exclusive open
// in this process needs the file, another station tries to open it exclusively, or the program ends.
// False (the caller closes it) without a linger time, off the GUI thread, or when no such area is open
// or it holds a lock.
bool linger(const std::string& key, const std::string& alias);

// The alias of the area lingering under key, no longer lingering; empty when there is none.
std::string takeLingering(const std::string& key);

// Closes every lingering area (the caller's selected area stays selected). Off the GUI thread it is
// queued for the GUI thread.
void closeLingering();

// How many areas linger now (tests).
int lingeringCount();

}  // namespace zem
