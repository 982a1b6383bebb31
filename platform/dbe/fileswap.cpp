#include "platform/dbe/fileswap.h"

#include "platform/dbe/fileio.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace xb::dbe {

namespace {

std::string dirOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string baseOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Renames are durable only once the directory is synced.
bool syncDir(const std::string& dir)
{
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool renameFile(const FileMove& m, std::string& why)
{
    if (std::rename(m.from.c_str(), m.to.c_str()) == 0)
        return true;
    why = "cannot replace " + m.to + ": " + std::strerror(errno);
    return false;
}

}  // namespace

int createWorkFile(const std::string& path, std::string& why)
{
    ::unlink(path.c_str());
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        why = path + ": " + std::strerror(errno);
    return fd;
}

void keepModeOf(const std::string& old, const std::string& fresh)
{
    struct stat st {};
    if (old.empty() || fresh.empty() || ::lstat(old.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    // Owner and group first (a change of owner clears set-id bits), the group alone where the owner
    // cannot be given (nor that, when the process is no member of the group); then the mode.
    const bool owned = ::chown(fresh.c_str(), st.st_uid, st.st_gid) == 0 ||
                       ::chown(fresh.c_str(), uid_t(-1), st.st_gid) == 0;
    const bool moded = ::chmod(fresh.c_str(), st.st_mode & 07777) == 0;
    (void)owned, (void)moded;
}

bool moveIntoPlace(const std::vector<FileMove>& moves, const std::string& journal, std::string& why)
{
    for (const FileMove& m : moves)
        keepModeOf(m.to, m.from);
    if (moves.size() == 1) {
        crashPoint("move");
        return renameFile(moves[0], why) && (syncDir(dirOf(moves[0].to)), true);
    }
    // The journal names the files within its own directory; it is held locked while the moves run, so
    // that an open meeting it waits instead of completing moves that are still under way.
    std::string text;
    for (const FileMove& m : moves)
        text += baseOf(m.from) + "\t" + baseOf(m.to) + "\n";
    const std::string fresh = journal + ".new";
    int fd = createWorkFile(fresh, why);
    if (fd < 0)
        return false;
    flock(fd, LOCK_EX);
    if (!writeAt(fd, text.data(), text.size(), 0) || fdatasync(fd) != 0) {
        why = fresh + ": " + std::strerror(errno);
        ::close(fd), ::unlink(fresh.c_str());
        return false;
    }
    if (std::rename(fresh.c_str(), journal.c_str()) != 0 || !syncDir(dirOf(journal))) {
        why = journal + ": " + std::strerror(errno);
        ::close(fd), ::unlink(fresh.c_str());
        return false;
    }
    crashPoint("journal");
    // From here on the new files are what the table is: a failing rename is completed at the next open.
    for (size_t i = 0; i < moves.size(); ++i) {
        if (!renameFile(moves[i], why)) {
            ::close(fd);
            return false;
        }
        crashPoint(("moved-" + std::to_string(i + 1)).c_str());
    }
    syncDir(dirOf(journal));
    ::unlink(journal.c_str());
    ::close(fd);
    return true;
}

namespace {

// A journal may name only files beside it: a plain name, no separator, no parent, nothing else.
bool plainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

bool isLink(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A journal that is not completed stays, and with it the table stays shut: whoever reads the message must
// know which file to look at and that an administrator has to remove it.
std::string keptJournal(const std::string& journal, const std::string& fault)
{
    return "the move journal " + journal + " " + fault +
           "; it is left for the administrator, and the table cannot be opened until the administrator has "
           "checked and removed it";
}

}  // namespace

bool finishMoves(const std::string& journal, std::string& why)
{
    int fd = ::open(journal.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP) {
            why = keptJournal(journal, "is a link");
            return false;
        }
        return true;
    }
    flock(fd, LOCK_EX);
    struct stat st {};
    // Removed while we waited: the moves completed.
    if (fstat(fd, &st) != 0 || st.st_nlink == 0) {
        ::close(fd);
        return true;
    }
    if (!S_ISREG(st.st_mode)) {
        why = keptJournal(journal, "is not a plain file");
        ::close(fd);
        return false;
    }
    std::string text(size_t(std::min<off_t>(st.st_size, 1 << 16)), '\0');
    bool ok = readAt(fd, text.data(), text.size(), 0) == (long long)text.size();
    const std::string dir = dirOf(journal) + "/";
    // Every line is checked before anything moves: a journal that names a file elsewhere (or a link) is
    // refused whole and kept, so that whoever looks after the data sees what was asked.
    std::vector<FileMove> moves;
    for (size_t at = 0; ok && at < text.size();) {
        size_t end = text.find('\n', at);
        size_t tab = text.find('\t', at);
        if (end == std::string::npos || tab == std::string::npos || tab > end)
            break;
        std::string from = text.substr(at, tab - at), to = text.substr(tab + 1, end - tab - 1);
        at = end + 1;
        if (!plainName(from) || !plainName(to) || isLink(dir + from) || isLink(dir + to)) {
            why = keptJournal(journal, "names a file outside its folder or a link (\"" + from + "\" -> \"" + to +
                                           "\"); nothing moved");
            ::close(fd);
            return false;
        }
        moves.push_back({dir + from, dir + to});
    }
    for (const FileMove& m : moves)
        if (ok && ::access(m.from.c_str(), F_OK) == 0)
            ok = renameFile(m, why);
    if (ok) {
        syncDir(dirOf(journal));
        ::unlink(journal.c_str());
    }
    ::close(fd);
    return ok;
}

namespace {
CrashHook g_crashHook = nullptr;
std::atomic<SyncFaultHook> g_syncFault{nullptr};
std::atomic<SyncLastHook> g_syncLast{nullptr};
}

void setSyncLastHook(SyncLastHook hook) { g_syncLast = hook; }

bool syncLast(const std::string& path)
{
    const SyncLastHook hook = g_syncLast.load();
    return hook && hook(path);
}

void setCrashHook(CrashHook hook) { g_crashHook = hook; }

void setSyncFaultHook(SyncFaultHook hook) { g_syncFault = hook; }

bool syncFault(const std::string& path)
{
    const SyncFaultHook hook = g_syncFault.load();
    if (!hook || !hook(path))
        return false;
    errno = EIO;
    return true;
}

void crashPoint(const char* step)
{
    if (g_crashHook)
        g_crashHook(step);
}

void fileSynced(const std::string& path)
{
    if (g_crashHook)
        g_crashHook(("synced " + path).c_str());
}

bool handOver(int fd, const std::string& path, std::vector<HandedFile>& out)
{
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return false;
    out.push_back({copy, path});
    return true;
}

}  // namespace xb::dbe
