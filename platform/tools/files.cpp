#include "platform/tools/files.h"

#include "platform/macro/registry.h"
#include "platform/tools/argerror.h"
#include "platform/tools/tools.h"
#include "platform/value/codepage.h"
#include "platform/value/collation.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string_view>
#include <vector>

namespace xb {

namespace {

constexpr int kFileArgError = 1280;

// The tools library reports failures with negated DOS error codes.
constexpr int kDosFileNotFound = -2;
constexpr int kDosPathNotFound = -3;
constexpr int kDosAccessDenied = -5;
constexpr int kDosNotSameDevice = -17;
constexpr int kDosDiskFull = -39;
constexpr int kDosOther = -1;

// CSETSAFETY: when on, FILECOPY does not overwrite an existing target.
std::atomic<bool> g_safety{false};

std::string normalized(const std::string& path)
{
    std::string p = path;
    for (auto& c : p)
        if (c == '\\')
            c = '/';
    return p;
}

// The directory part ("" for a bare name) and the last level of a normalized path.
std::string dirPart(const std::string& p)
{
    size_t slash = p.find_last_of('/');
    return slash == std::string::npos ? std::string() : p.substr(0, slash == 0 ? 1 : slash);
}
std::string namePart(const std::string& p)
{
    size_t slash = p.find_last_of('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}
std::string joinPath(const std::string& dir, const std::string& name)
{
    if (dir.empty())
        return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

bool exists(const std::string& p, struct stat* st = nullptr)
{
    struct stat s;
    return ::stat(p.c_str(), st ? st : &s) == 0;
}

bool isDirectory(const std::string& p)
{
    struct stat st;
    return !p.empty() && exists(p, &st) && S_ISDIR(st.st_mode);
}

// Each name in a directory ("" means the current one), in the directory's order; none when it cannot be read.
template <typename Visit>
void forEachName(const std::string& dir, Visit visit)
{
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return;
    std::string n;
    while (dirent* e = ::readdir(d)) {
        n = e->d_name;
        if (n != "." && n != "..")
            visit(n);
    }
    ::closedir(d);
}

// Names in a directory ("" means the current one), sorted; empty when it cannot be read.
std::vector<std::string> listDirectory(const std::string& dir)
{
    std::vector<std::string> names;
    forEachName(dir, [&](const std::string& n) { names.push_back(n); });
    std::sort(names.begin(), names.end());
    return names;
}

bool plainAscii(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// '*' and '?' against a name, character-wise and ignoring case.
bool wildcardMatch(const std::string& pattern, const std::string& name)
{
    auto codePoints = [](const std::string& s) {
        std::u32string out;
        std::string up = upperUtf8(s);
        for (size_t pos = 0, len = 1; pos < up.size(); pos += len)
            out.push_back(decodeUtf8(up, pos, &len));
        return out;
    };
    std::u32string p = codePoints(pattern), n = codePoints(name);
    size_t i = 0, j = 0, star = std::u32string::npos, mark = 0;
    while (j < n.size()) {
        if (i < p.size() && (p[i] == U'?' || p[i] == n[j])) {
            ++i, ++j;
        } else if (i < p.size() && p[i] == U'*') {
            star = i++;
            mark = j;
        } else if (star != std::u32string::npos) {
            i = star + 1;
            j = ++mark;
        } else {
            return false;
        }
    }
    while (i < p.size() && p[i] == U'*')
        ++i;
    return i == p.size();
}

// The negated DOS code for a failed call on a path.
int dosError(int err, const std::string& path)
{
    switch (err) {
    case ENOENT: {
        std::string dir = dirPart(path);
        return dir.empty() || isDirectory(dir) ? kDosFileNotFound : kDosPathNotFound;
    }
    case ENOTDIR:
    case ENAMETOOLONG: return kDosPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EBUSY:
    case EEXIST:
    case ENOTEMPTY:
    case EISDIR: return kDosAccessDenied;
    case EXDEV: return kDosNotSameDevice;
    case ENOSPC: return kDosDiskFull;
    }
    return kDosOther;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool writeAll(int fd, const char* data, size_t n)
{
    while (n > 0) {
        ssize_t w = ::write(fd, data, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        data += w;
        n -= size_t(w);
    }
    return true;
}

// Copies through a temporary file beside the target, renamed over it at the end, so that a failed copy
// leaves an existing target as it was. Returns the bytes copied, or -1.
long long copyFile(const std::string& source, const std::string& target)
{
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return -1;
    struct stat st;
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return -1;
    }
    static std::atomic<unsigned> counter{0};
    std::string temp = target + ".~" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
    int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) {
        ::close(in);
        return -1;
    }
    long long total = 0;
    bool ok = true;
    std::vector<char> buf(1 << 16);
    for (;;) {
        ssize_t r = ::read(in, buf.data(), buf.size());
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            ok = false;
        if (r <= 0)
            break;
        if (!writeAll(out, buf.data(), size_t(r))) {
            ok = false;
            break;
        }
        total += r;
    }
    // The copy keeps the source's modification time, as a copy made by hand would.
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out, times);
    ok = ::close(out) == 0 && ok;
    ::close(in);
    if (!ok || ::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        return -1;
    }
    return total;
}

bool stringArgs(Args a, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (!arg(a, i).isString() || arg(a, i).asStr().empty())
            return false;
    return true;
}

// FILECOPY(cSource, cTarget, [lMode]): the number of bytes copied; 0 when nothing was copied (also when
// CSETSAFETY is on and the target exists, or source and target are the same file).
Value fnFilecopy(Args a)
{
    if (!stringArgs(a, 2) || !(arg(a, 2).isNil() || arg(a, 2).isLogical()))
        return argError("FILECOPY", kFileArgError, a);
    std::string source = resolvePath(arg(a, 0).asStr());
    std::string target = resolvePath(arg(a, 1).asStr());
    struct stat ss, ts;
    if (!exists(source, &ss) || !S_ISREG(ss.st_mode))
        return 0;
    if (exists(target, &ts) && (g_safety || !S_ISREG(ts.st_mode) || sameFile(ss, ts)))
        return 0;
    long long n = copyFile(source, target);
    return n < 0 ? 0.0 : double(n);
}

// DELETEFILE(cFile): 0, or a negative DOS error code.
Value fnDeletefile(Args a)
{
    if (!stringArgs(a, 1))
        return argError("DELETEFILE", kFileArgError, a);
    std::string path = resolvePath(arg(a, 0).asStr());
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return dosError(errno, path);
    if (S_ISDIR(st.st_mode))
        return kDosAccessDenied;
    return ::unlink(path.c_str()) == 0 ? 0 : dosError(errno, path);
}

// DIRMAKE(cDirectory): creates the last level; 0, or a negative DOS error code (an existing file or
// directory of that name, in any case, is "access denied").
Value fnDirmake(Args a)
{
    if (!stringArgs(a, 1))
        return argError("DIRMAKE", kFileArgError, a);
    std::string path = resolvePath(arg(a, 0).asStr());
    if (exists(path))
        return kDosAccessDenied;
    return ::mkdir(path.c_str(), 0777) == 0 ? 0 : dosError(errno, path);
}

// RENAMEFILE(cOld, cNew): 0, or a negative DOS error code. An existing target is never replaced, but a
// change of case only is allowed.
Value fnRenamefile(Args a)
{
    if (!stringArgs(a, 2))
        return argError("RENAMEFILE", kFileArgError, a);
    std::string from = resolvePath(arg(a, 0).asStr());
    struct stat fs, ts;
    if (::lstat(from.c_str(), &fs) != 0)
        return dosError(errno, from);
    std::string wanted = normalized(arg(a, 1).asStr());
    std::string dir = dirPart(wanted);
    std::string target = joinPath(dir.empty() ? dir : resolvePath(dir), namePart(wanted));
    std::string existing = resolvePath(target);
    if (exists(existing, &ts) && !sameFile(fs, ts))
        return kDosAccessDenied;
    if (target == from)
        return 0;
    return ::rename(from.c_str(), target.c_str()) == 0 ? 0 : dosError(errno, target);
}

// FILE(cName, [cAttributes]): true when the file exists; with "D" among the attributes a directory counts too.
Value fnFile(Args a)
{
    if (!arg(a, 0).isString() || !(arg(a, 1).isNil() || arg(a, 1).isString()))
        return argError("FILE", kFileArgError, a);
    bool dirs = arg(a, 1).isString() && upperUtf8(arg(a, 1).asStr()).find('D') != std::string::npos;
    return fileExists(arg(a, 0).asStr(), dirs);
}

Value fnCsetsafety(Args a)
{
    if (!(arg(a, 0).isNil() || arg(a, 0).isLogical()))
        return argError("CSETSAFETY", kFileArgError, a);
    bool old = arg(a, 0).isLogical() ? g_safety.exchange(arg(a, 0).asBool()) : g_safety.load();
    return old;
}

}  // namespace

std::string resolvePath(const std::string& path)
{
    bool found = false;
    return resolvePath(path, found);
}

std::string resolvePath(const std::string& path, bool& found)
{
    std::string p = normalized(path);
    found = false;
    if (p.empty())
        return p;
    if (exists(p)) {
        found = true;
        return p;
    }
    std::string out = p[0] == '/' ? "/" : "";
    size_t pos = out.size();
    bool resolving = true;
    while (pos <= p.size()) {
        size_t slash = p.find('/', pos);
        std::string level = p.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        pos = slash == std::string::npos ? p.size() + 1 : slash + 1;
        if (level.empty())
            continue;
        std::string next = joinPath(out, level);
        if (resolving && level != "." && level != ".." && !exists(next)) {
            std::string key = upperUtf8(level);
            resolving = false;
            // The first match in byte order. A name of plain ASCII of another length than a plain ASCII
            // level cannot match: most names of a large directory are passed over without folding them.
            const bool asciiLevel = plainAscii(level);
            std::string match;
            forEachName(out, [&](const std::string& name) {
                if (asciiLevel && name.size() != level.size() && plainAscii(name))
                    return;
                if ((!resolving || name < match) && upperUtf8(name) == key) {
                    match = name;
                    resolving = true;
                }
            });
            if (resolving)
                next = joinPath(out, match);
        }
        out = std::move(next);
    }
    found = resolving;
    return out;
}

bool fileExists(const std::string& pathOrPattern, bool directories)
{
    std::string p = normalized(pathOrPattern);
    std::string name = namePart(p);
    if (name.empty())
        return false;
    auto accepted = [directories](const std::string& found) {
        struct stat st;
        return exists(found, &st) && (S_ISREG(st.st_mode) || (directories && S_ISDIR(st.st_mode)));
    };
    if (name.find_first_of("*?") == std::string::npos)
        return accepted(resolvePath(p));
    std::string dir = dirPart(p);
    if (!dir.empty())
        dir = resolvePath(dir);
    for (const std::string& entry : listDirectory(dir))
        if (wildcardMatch(name, entry) && accepted(joinPath(dir, entry)))
            return true;
    return false;
}

void registerFileFunctions()
{
    registerFunction("FILE", fnFile);
    registerFunction("FILECOPY", fnFilecopy);
    registerFunction("DELETEFILE", fnDeletefile);
    registerFunction("DIRMAKE", fnDirmake);
    registerFunction("RENAMEFILE", fnRenamefile);
    registerFunction("CSETSAFETY", fnCsetsafety);
}

}  // namespace xb
