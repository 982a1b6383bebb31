/*
 * Wraps the system calls behind logging, host and system names, directories, sleeping, file
 * copying and IPv4 lookup. Functions that return text answer a failure with an empty string or a
 * fixed fallback, and copyFile answers with false. Failures that are reported pass through
 * logFailure, which adds the errno text, to logLine, which hands the line to the installed sink or
 * to stderr. The sink is the state shared between threads, guarded by one mutex.
 */
#include "platform/os/os.h"

#include "platform/tools/files.h"
#include "platform/value/text.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <ifaddrs.h>
#include <limits.h>
#include <mutex>
#include <net/if.h>
#include <netdb.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace xb::os {

namespace {

// Guards the sink and is held while it runs, so lines from several threads arrive one after
// another. The mutex is not recursive: a sink must not call logLine or setLogSink itself.
std::mutex g_logMutex;
LogSink g_logSink;

bool isDirectory(const std::string& path)
{
    struct stat st{};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Closes a descriptor on every path out of copyFile.
struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Copies from the current offsets to the end of the input; true means every byte read was also
// written.
bool copyContents(int in, int out, const std::string& source, const std::string& target)
{
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            logFailure("read", source, errno);
            return false;
        }
        if (n == 0)
            return true;
        // write may take fewer bytes than offered, so the rest is offered again from done onwards.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buf + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0) {
                logFailure("write", target, errno);
                return false;
            }
            done += w;
        }
    }
}

}  // namespace

void setLogSink(LogSink sink)
{
    std::lock_guard lock(g_logMutex);
    g_logSink = std::move(sink);
}

void logLine(const std::string& line)
{
    std::lock_guard lock(g_logMutex);
    if (g_logSink)
        g_logSink(line);
    else
        std::fprintf(stderr, "oxa: %s\n", line.c_str());
}

// Takes errno as a value, so that later calls cannot change it before it is printed. An err of 2
// for open on "/x" gives "open(/x): No such file or directory (errno 2)".
void logFailure(std::string_view call, std::string_view path, int err)
{
    std::string line(call);
    line += '(';
    line += path;
    line += "): ";
    line += std::strerror(err);
    line += " (errno " + std::to_string(err) + ")";
    logLine(line);
}

std::string hostName()
{
    char buf[HOST_NAME_MAX + 1] = {};
    // The last byte of the zeroed buffer is withheld, so the name ends in a null even if it was
    // cut off.
    if (::gethostname(buf, sizeof buf - 1) != 0) {
        logFailure("gethostname", "", errno);
        return {};
    }
    std::string name(buf);
    // The Windows computer name never carried the DNS domain.
    if (auto dot = name.find('.'); dot != std::string::npos)
        name.resize(dot);
    return name;
}

std::string osText()
{
    struct utsname u{};
    if (::uname(&u) != 0)
        return "Linux";
    return std::string(u.sysname) + " " + u.release + " " + u.machine;
}

// The result ends in a slash, so a file name can be appended directly. TMPDIR counts only if it
// names an existing directory.
std::string tempPath()
{
    const char* env = std::getenv("TMPDIR");
    std::string dir = env && *env && isDirectory(env) ? env : "/tmp";
    if (dir.back() != '/')
        dir += '/';
    return dir;
}

void sleepHundredths(double hundredths)
{
    // Written as a negation so that NaN, for which every comparison is false, returns here along
    // with zero and negative values.
    if (!(hundredths > 0))
        return;
    // For 250 this gives 2.5 seconds: tv_sec 2 and tv_nsec 500000000.
    double secs = hundredths / 100.0;
    struct timespec req{};
    req.tv_sec = time_t(secs);
    req.tv_nsec = long((secs - double(req.tv_sec)) * 1e9);
    struct timespec rem{};
    // After a signal the sleep goes on with the time left, not with the full time again.
    while (::nanosleep(&req, &rem) != 0 && errno == EINTR)
        req = rem;
}

bool copyFile(const std::string& source, const std::string& target, bool overwrite)
{
    std::string src = resolvePath(source);
    std::string dst = resolvePath(target);
    Fd in{::open(src.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0) {
        logFailure("open", src, errno);
        return false;
    }
    struct stat st{};
    if (::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        logFailure("fstat", src, S_ISDIR(st.st_mode) ? EISDIR : errno);
        return false;
    }
    // Copy into a hidden file beside the target and move it into place at the end, so that readers
    // never see half a file and a failure leaves the old target (or none) behind.
    std::string tmp = dst + ".oxacopy-XXXXXX";
    // For "/a/b.txt" the pattern becomes "/a/.b.txt.oxacopy-XXXXXX", whose X's mkstemp replaces in
    // place. Staying in the target's directory keeps both names on one file system, which rename
    // and link require.
    auto slash = dst.rfind('/');
    tmp.insert(slash == std::string::npos ? 0 : slash + 1, ".");
    Fd out{::mkstemp(tmp.data())};
    if (out.fd < 0) {
        logFailure("mkstemp", tmp, errno);
        return false;
    }
    // mkstemp creates the file with mode 0600, so the source's permission bits are set before the
    // file appears under its final name. fchmod is not subject to the umask.
    bool ok = copyContents(in.fd, out.fd, src, tmp) && ::fchmod(out.fd, st.st_mode & 07777) == 0;
    if (ok) {
        if (overwrite) {
            ok = ::rename(tmp.c_str(), dst.c_str()) == 0;
            if (!ok)
                logFailure("rename", dst, errno);
        } else {
            // link() refuses an existing name, atomically.
            ok = ::link(tmp.c_str(), dst.c_str()) == 0;
            if (!ok)
                logFailure("link", dst, errno);
        }
    }
    // A successful rename has used up the temporary name. After link the file has two names and
    // the temporary one must go; after a failure this removes the partial copy.
    if (!ok || !overwrite)
        ::unlink(tmp.c_str());
    return ok;
}

// Resolves to an IPv4 address in dotted form, taking the first result if there are several.
// Trailing blanks are cut first; an empty or unknown name gives an empty string.
std::string hostAddress(std::string_view host)
{
    std::string name(rtrim(host));
    if (name.empty())
        return {};
    struct addrinfo hints{};
    hints.ai_family = AF_INET;
    struct addrinfo* res = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &res) != 0 || !res)
        return {};
    char buf[INET_ADDRSTRLEN] = {};
    auto* sin = reinterpret_cast<const sockaddr_in*>(res->ai_addr);
    ::inet_ntop(AF_INET, &sin->sin_addr, buf, sizeof buf);
    ::freeaddrinfo(res);
    return buf;
}

// Takes the first IPv4 address of an interface that is up and not loopback, in the order the
// system lists them; empty if there is none.
std::string stationAddress()
{
    struct ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        logFailure("getifaddrs", "", errno);
        return {};
    }
    std::string found;
    for (auto* ifa = list; ifa && found.empty(); ifa = ifa->ifa_next) {
        // An interface may have no address at all, so the pointer is tested before its family is
        // read.
        if (!ifa->ifa_addr || ifa->ifa_addr->sa_family != AF_INET)
            continue;
        if ((ifa->ifa_flags & IFF_LOOPBACK) || !(ifa->ifa_flags & IFF_UP))
            continue;
        char buf[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(ifa->ifa_addr)->sin_addr, buf, sizeof buf);
        found = buf;
    }
    ::freeifaddrs(list);
    return found;
}

std::string executableName()
{
    char buf[PATH_MAX] = {};
    // readlink does not end the text with a null; the string is built from the returned length
    // instead.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string path = n > 0 ? std::string(buf, size_t(n)) : std::string("oxa");
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string runtimeDir()
{
    const char* env = std::getenv("XDG_RUNTIME_DIR");
    if (env && *env && isDirectory(env)) {
        std::string dir = env;
        // Trailing slashes go because callers append "/" and a name; the size test keeps a plain
        // "/" intact.
        while (dir.size() > 1 && dir.back() == '/')
            dir.pop_back();
        return dir;
    }
    std::string dir = "/tmp/oxa-" + std::to_string(::getuid());
    // An existing directory is accepted here, since an earlier run may have made it; its owner and
    // mode are checked below.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        logFailure("mkdir", dir, errno);
        return {};
    }
    // /tmp is shared: only a real directory of our own, closed to others, may hold the lock and socket.
    struct stat st{};
    // lstat does not follow a symbolic link, so a link under this name fails the directory test
    // even if it leads to a proper directory. A mode of 0700 passes, 0750 does not.
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0) {
        logFailure("lstat", dir, EPERM);
        return {};
    }
    return dir;
}

}  // namespace xb::os
