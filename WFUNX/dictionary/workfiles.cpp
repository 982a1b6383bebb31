#include "WFUNX/dictionary/workfiles.h"

#include "platform/macro/guarded.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/filelock.h"
#include "platform/dbe/fileswap.h"
#include "platform/dbe/tablefiles.h"
#include "platform/tools/files.h"
#include "platform/value/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zem {

namespace dbe = xb::dbe;
namespace fsys = std::filesystem;

namespace {

std::atomic<unsigned> g_serial{0};

constexpr const char* kLockExtension = ".LCK";

// "TEMP" + user number (as the runs always named it) + process id + a serial: two threads of one process
// never make the same name, and the lock file's exclusive creation keeps two stations apart.
std::string uniqueStem()
{
    std::string user(xb::alltrim(ZemDef().getStr(ZD::UserNr)));
    return "TEMP" + user + "_" + std::to_string(::getpid()) + "_" + std::to_string(++g_serial);
}

std::string withExtension(const std::string& path, const char* ext)
{
    fsys::path p(path);
    p.replace_extension(ext);
    return p.string();
}

// The three files of a table: DBF, memo, structural index.
struct FileSet {
    std::string table, memo, index;
};

FileSet existingSet(const std::string& table)
{
    std::string t = existingFile(table);
    if (t.empty())
        t = table;
    std::string index = existingFile(withExtension(t, ".cdx"));
    if (index.empty())
        index = existingFile(withExtension(t, ".CDX"));
    return {existingFile(t), existingFile(dbe::memoFileFor(t, false)), index};
}

}  // namespace

std::string existingFile(const std::string& path)
{
    std::string r = xb::resolvePath(path);
    return fsys::is_regular_file(r) ? r : std::string();
}

ExclusiveArea::ExclusiveArea(std::string path, std::string alias) : path_(std::move(path)), alias_(std::move(alias))
{
}

ExclusiveArea::~ExclusiveArea()
{
    if (open_ && dbe::Select(alias_) > 0) {
        dbe::DbSelectArea(alias_);
        dbe::DbCloseArea();
    }
    dbe::DbSelectArea(previous_);
}

bool ExclusiveArea::open(std::string& why)
{
    previous_ = dbe::Select();
    if (alias_.empty())
        alias_ = "DICTRUN" + std::to_string(++g_serial);
    dbe::setNetErr(false);
    open_ = xb::runGuarded([&] { return dbe::DbUseArea(true, "", path_, alias_, false, false); }, &why) && !dbe::NetErr();
    if (!open_ && why.empty())
        why = path_ + " cannot be opened exclusively";
    return open_;
}

dbe::WorkArea* ExclusiveArea::area() const { return open_ ? dbe::areaByAlias(alias_) : nullptr; }

WorkFiles::WorkFiles(std::string target) : target_(std::move(target)) {}

WorkFiles::~WorkFiles()
{
    removeWork();
    if (lockFd_ >= 0) {
        // The lock file goes first, then its lock: a cleaner that gets the lock finds nothing to remove.
        ::unlink((fsys::path(table_).parent_path() / (stem_ + kLockExtension)).c_str());
        ::close(lockFd_);
    }
}

void WorkFiles::removeWork()
{
    if (table_.empty())
        return;
    FileSet set = existingSet(table_);
    for (const std::string& f : {set.table, set.memo, set.index})
        if (!f.empty())
            ::unlink(f.c_str());
}

bool WorkFiles::prepare(std::string& why)
{
    std::error_code ec;
    fsys::path dir = fsys::path(target_).parent_path();
    if (!dir.empty() && !fsys::is_directory(dir)) {
        fsys::create_directories(dir, ec);
        if (ec) {
            why = dir.string() + ": " + ec.message();
            return false;
        }
    }
    if (lockFd_ >= 0)
        return true;
    removeLeftWorkFiles(dir.string());
    // A name whose lock file exists belongs to someone else (or to a process that is gone, whose files
    // the next clean-up takes); a lock file a clean-up removed between its creation and its lock is
    // left for another name.
    for (int tries = 0; tries < 100; ++tries) {
        const std::string stem = uniqueStem();
        const fsys::path lock = dir / (stem + kLockExtension);
        const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            why = lock.string() + ": " + std::strerror(errno);
            return false;
        }
        struct stat held {}, named {};
        if (!dbe::lockRange(fd, 0, 1, true, false) || ::fstat(fd, &held) != 0 || held.st_nlink == 0 ||
            ::stat(lock.c_str(), &named) != 0 || named.st_ino != held.st_ino || named.st_dev != held.st_dev) {
            ::close(fd);
            continue;
        }
        lockFd_ = fd;
        stem_ = stem;
        table_ = (dir / (stem + fsys::path(target_).extension().string())).string();
        removeWork();
        return true;
    }
    why = dir.string() + ": no work name could be claimed";
    return false;
}

size_t removeLeftWorkFiles(const std::string& dir)
{
    std::error_code ec;
    std::vector<std::string> names;
    for (fsys::directory_iterator it(dir.empty() ? fsys::path(".") : fsys::path(dir), ec), end; !ec && it != end;
         it.increment(ec))
        names.push_back(it->path().filename().string());
    // The work names a move journal still lists as sources: the next open of the table moves them.
    std::vector<std::string> journaled;
    for (const std::string& n : names) {
        if (!n.ends_with(".swap"))
            continue;
        std::ifstream in(fsys::path(dir) / n, std::ios::binary);
        for (std::string line; std::getline(in, line);)
            journaled.push_back(xb::upperAscii(line.substr(0, line.find('\t'))));
    }
    size_t removed = 0;
    for (const std::string& lockName : names) {
        const std::string upper = xb::upperAscii(lockName);
        if (!upper.starts_with("TEMP") || !upper.ends_with(kLockExtension))
            continue;
        const std::string stem = upper.substr(0, upper.size() - std::strlen(kLockExtension));
        const fsys::path lock = fsys::path(dir) / lockName;
        const int fd = ::open(lock.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        // Held: its process lives, here or on another station.
        if (!dbe::lockRange(fd, 0, 1, true, false)) {
            ::close(fd);
            continue;
        }
        auto ours = [&](const std::string& name) {
            const std::string u = xb::upperAscii(name);
            return u != upper && (u.starts_with(stem + ".") || u.ends_with("." + stem + ".OLD"));
        };
        const bool moving = std::any_of(journaled.begin(), journaled.end(),
                                        [&](const std::string& j) { return j.starts_with(stem + "."); });
        if (!moving) {
            for (const std::string& n : names)
                if (ours(n) && ::unlink((fsys::path(dir) / n).c_str()) == 0)
                    ++removed;
            if (::unlink(lock.c_str()) == 0)
                ++removed;
        }
        ::close(fd);
    }
    return removed;
}

void WorkFiles::keepModes() const
{
    FileSet old = existingSet(target_), neu = existingSet(table_);
    dbe::keepModeOf(old.memo.empty() ? old.table : old.memo, neu.memo);
    dbe::keepModeOf(old.index.empty() ? old.table : old.index, neu.index);
    dbe::keepModeOf(old.table, neu.table);
}

bool WorkFiles::replaceAll(const std::vector<WorkFiles*>& sets, std::string& why)
{
    // Each set's new files take the names of its old ones (as spelled on disk) under a journal, which
    // the next open completes after a crash: the table is always the old one or the new one. The old
    // files keep a second name until every set is in place, so that a failure of a later set can put
    // the earlier ones back.
    struct Plan {
        std::vector<dbe::FileMove> moves;
        std::string journal;
        std::vector<std::pair<std::string, std::string>> kept;  // {second name, old file}
        std::vector<std::string> created;                       // names that had no old file
        std::vector<std::string> obsolete;                      // old files the new set has no match for
    };
    std::vector<Plan> plans;
    auto undo = [&](size_t upTo) {
        for (size_t i = 0; i < plans.size(); ++i) {
            for (const auto& [second, old] : plans[i].kept) {
                // (A rename onto a name of the same file does nothing: the second name goes either way.)
                if (i < upTo)
                    ::rename(second.c_str(), old.c_str());
                ::unlink(second.c_str());
            }
            if (i < upTo) {
                for (const std::string& f : plans[i].created)
                    ::unlink(f.c_str());
                ::unlink(plans[i].journal.c_str());
            }
        }
    };
    for (WorkFiles* s : sets) {
        const FileSet old = existingSet(s->target_);
        const FileSet neu = existingSet(s->table_);
        Plan& p = plans.emplace_back();
        const std::string table = old.table.empty() ? s->target_ : old.table;
        const std::string to[3] = {table, old.memo.empty() ? dbe::memoFileFor(table, true) : old.memo,
                                   old.index.empty() ? withExtension(table, ".CDX") : old.index};
        const std::string* from[3] = {&neu.table, &neu.memo, &neu.index};
        const std::string* was[3] = {&old.table, &old.memo, &old.index};
        for (int i = 0; i < 3; ++i) {
            if (!was[i]->empty()) {
                // Named for the set's own work name: a clean-up after a crash finds it by that.
                const std::string second = *was[i] + "." + s->stem_ + ".old";
                if (::link(was[i]->c_str(), second.c_str()) != 0) {
                    why = "link " + *was[i] + ": " + std::strerror(errno);
                    undo(0);
                    return false;
                }
                p.kept.emplace_back(second, *was[i]);
            }
            if (!from[i]->empty()) {
                p.moves.push_back({*from[i], to[i]});
                if (was[i]->empty())
                    p.created.push_back(to[i]);
            } else if (!was[i]->empty()) {
                p.obsolete.push_back(*was[i]);
            }
        }
        p.journal = dbe::moveJournal(table);
    }
    for (size_t i = 0; i < plans.size(); ++i)
        if (!plans[i].moves.empty() && !dbe::moveIntoPlace(plans[i].moves, plans[i].journal, why)) {
            undo(i + 1);
            return false;
        }
    for (const Plan& p : plans) {
        for (const auto& kept : p.kept)
            ::unlink(kept.first.c_str());
        for (const std::string& f : p.obsolete)
            ::unlink(f.c_str());
    }
    return true;
}

}  // namespace zem
