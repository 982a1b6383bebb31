// Work files of the table runs and the exclusive work areas they are filled in.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace xb::dbe {
class WorkArea;
}

namespace zem {

// The existing file of a name as it is spelled on disk (case ignored), or "" when there is none.
std::string existingFile(const std::string& path);

// A table opened exclusively in a new work area of the calling thread, under the given alias or one of
// its own; the area is closed and the caller's selected area restored when the object goes.
class ExclusiveArea {
public:
    explicit ExclusiveArea(std::string path, std::string alias = {});
    ~ExclusiveArea();
    ExclusiveArea(const ExclusiveArea&) = delete;
    ExclusiveArea& operator=(const ExclusiveArea&) = delete;

    bool open(std::string& why);
    xb::dbe::WorkArea* area() const;

private:
    std::string path_;
    std::string alias_;
    int previous_ = 0;
    bool open_ = false;
};

// The new files of one table (DBF, memo, structural index) built under a name beside the table that
// no other process or call uses. Whatever is still there when the object goes is deleted.
//
// The name is claimed by a lock file of its own ("<name>.LCK", created exclusively and held locked while
// the object lives), so that a later run can tell the work files of a process that is gone (killed, or
// its machine cut off) from those of a live one on any station that shares the folder: a process id
// alone names no process across machines.
class WorkFiles {
public:
    explicit WorkFiles(std::string target);
    ~WorkFiles();
    WorkFiles(const WorkFiles&) = delete;
    WorkFiles& operator=(const WorkFiles&) = delete;

    // Makes sure the directory exists, removes what processes that are gone left there, and claims a
    // work name.
    bool prepare(std::string& why);
    const std::string& table() const { return table_; }

    // The work files take the mode and group of the files they will replace (of the old table where
    // it had no such file).
    void keepModes() const;

    // Puts the work files of every set in the place of their targets (the old files' names, whatever
    // their case), each set under a journal the next open completes: a crash at any step leaves each
    // table old or new, never missing. A failure puts every set back as it was; an old memo or index
    // the new set has none of is deleted once every set is in place.
    static bool replaceAll(const std::vector<WorkFiles*>& sets, std::string& why);

private:
    void removeWork();
    std::string target_;
    std::string stem_;   // the claimed work name
    std::string table_;
    int lockFd_ = -1;    // the lock file's descriptor, holding its lock
};

// Removes from the folder the work files (and the second names of replaced files) of table runs whose
// process is gone: those whose lock file no process holds any more. Files a move journal of the folder
// still names stay for the next open to complete, and so do work files without a lock file (made
// before work names were claimed by one): nothing tells whose they are. Returns how many files went.
size_t removeLeftWorkFiles(const std::string& dir);

}  // namespace zem
