// Files of one table replaced together: new files are built beside the old ones under work names,
// then moved into place under a journal, so that a crash at any point leaves either the old files or
// (once the journal exists) the new ones, which the next open completes.
#pragma once

#include <string>
#include <vector>

namespace xb::dbe {

struct FileMove {
    std::string from, to;
};

// A new work file: a leftover of an earlier run is removed first, the file is created exclusively and a
// link planted under the name is not followed. The descriptor, or -1 with why set.
int createWorkFile(const std::string& path, std::string& why);

// The new file takes the mode, owner and group of the file it will replace (as far as the process may
// give them), so that a re-created table stays as private as the one it replaces. Nothing happens when
// there is no old file.
void keepModeOf(const std::string& old, const std::string& fresh);

// Moves every file into place as one step (each new file keeping the old one's mode and group): a single move is a rename; several are listed in a journal
// first (journal written, synced and renamed into place), then renamed, then the journal removed.
bool moveIntoPlace(const std::vector<FileMove>& moves, const std::string& journal, std::string& why);

// Completes the moves of a journal a crash left behind (none: nothing to do). False with why when a
// move cannot be completed.
bool finishMoves(const std::string& journal, std::string& why);

// The journal of a table's moves.
inline std::string moveJournal(const std::string& dbfPath) { return dbfPath + ".swap"; }

// A named step where a crash would leave the files in a state worth testing. Nothing happens unless a
// test program installed a hook (the programs users run never do).
void crashPoint(const char* step);
using CrashHook = void (*)(const char* step);
void setCrashHook(CrashHook hook);
// Tests only: a flush of a file the hook answers true for fails (EIO) without reaching the disk.
using SyncFaultHook = bool (*)(const std::string& path);
void setSyncFaultHook(SyncFaultHook hook);
bool syncFault(const std::string& path);
// Tests only: of the files one flush forces side by side, those the hook answers true for are forced once
// the others have reached the disk (a disk that happens to write them last).
using SyncLastHook = bool (*)(const std::string& path);
void setSyncLastHook(SyncLastHook hook);
bool syncLast(const std::string& path);
// A file was forced to the disk: the hook hears "synced " and its path (a test that cuts the power
// keeps what was synced). A flush done by a thread of its own is told by the thread that waits for it.
void fileSynced(const std::string& path);

// A file whose flush is left to a thread of its own (SyncBatch::flushLater): a second descriptor of the
// open file, so that its owner may close its own meanwhile.
struct HandedFile {
    int fd = -1;
    std::string path;
};
// Adds a second descriptor of fd to out; false (errno set) when none can be had.
bool handOver(int fd, const std::string& path, std::vector<HandedFile>& out);

}  // namespace xb::dbe
