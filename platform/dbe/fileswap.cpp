#include "platform/dbe/fileswap.h"

#include "platform/dbe/fileio.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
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

bool moveIntoPlace(const std::vector<FileMove>& moves, const std::string& journal, std::string& why)
{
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

bool finishMoves(const std::string& journal, std::string& why)
{
    int fd = ::open(journal.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return true;
    flock(fd, LOCK_EX);
    struct stat st {};
    // Removed while we waited: the moves completed.
    if (fstat(fd, &st) != 0 || st.st_nlink == 0) {
        ::close(fd);
        return true;
    }
    std::string text(size_t(st.st_size), '\0');
    bool ok = readAt(fd, text.data(), text.size(), 0) == (long long)text.size();
    const std::string dir = dirOf(journal) + "/";
    for (size_t at = 0; ok && at < text.size();) {
        size_t end = text.find('\n', at);
        size_t tab = text.find('\t', at);
        if (end == std::string::npos || tab == std::string::npos || tab > end)
            break;
        FileMove m{dir + text.substr(at, tab - at), dir + text.substr(tab + 1, end - tab - 1)};
        at = end + 1;
        if (::access(m.from.c_str(), F_OK) == 0)
            ok = renameFile(m, why);
    }
    if (ok) {
        syncDir(dirOf(journal));
        ::unlink(journal.c_str());
    }
    ::close(fd);
    return ok;
}

void crashPoint(const char* step)
{
#ifdef OXA_CRASH_POINTS
    const char* at = std::getenv("OXA_CRASH_AT");
    if (at && std::strcmp(at, step) == 0)
        std::raise(SIGKILL);
#else
    (void)step;
#endif
}

bool crashPointsBuiltIn()
{
#ifdef OXA_CRASH_POINTS
    return true;
#else
    return false;
#endif
}

}  // namespace xb::dbe
