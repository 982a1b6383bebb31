#include "platform/os/instance.h"

#include "platform/os/os.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace xb::os {

namespace {

// A request is one line "FIND <title>" or "RAISE <title>"; the answer is "1" or "0".
constexpr size_t kMaxRequest = 4096;
// A copy that hangs must not freeze the asking one.
constexpr int kSocketTimeoutSeconds = 5;

struct Instance {
    std::mutex mutex;
    std::string name;
    int lockFd = -1;
    int listenFd = -1;
    std::thread listener;
    WindowHandler handler;
};

Instance& state()
{
    static Instance* s = new Instance;  // never destroyed: the listener may outlive static destruction
    return *s;
}

std::string socketPath(const std::string& dir, const std::string& name)
{
    return dir + "/" + name + ".sock";
}

bool fillAddress(const std::string& path, sockaddr_un& addr)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) {
        logFailure("socket path too long", path, ENAMETOOLONG);
        return false;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size());
    return true;
}

void setTimeouts(int fd)
{
    struct timeval tv{kSocketTimeoutSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// Reads up to the first line end; false on error, timeout or an over-long line.
bool readLine(int fd, std::string& line)
{
    line.clear();
    char c;
    for (;;) {
        ssize_t n = ::recv(fd, &c, 1, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        if (c == '\n')
            return true;
        if (line.size() >= kMaxRequest)
            return false;
        line += c;
    }
}

bool sendAll(int fd, const std::string& text)
{
    for (size_t done = 0; done < text.size();) {
        ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

void answer(int fd)
{
    // Only processes of the same user may steer our windows.
    struct ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid())
        return;
    setTimeouts(fd);
    std::string line;
    if (!readLine(fd, line))
        return;
    bool found = false;
    if (line.rfind("FIND ", 0) == 0)
        found = localWindow(line.substr(5), false);
    else if (line.rfind("RAISE ", 0) == 0)
        found = localWindow(line.substr(6), true);
    sendAll(fd, found ? "1\n" : "0\n");
}

void listen(int listenFd)
{
    for (;;) {
        int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;  // shut down by releaseSingleInstance
        }
        answer(fd);
        ::close(fd);
    }
}

}  // namespace

InstanceState acquireSingleInstance(const std::string& name)
{
    Instance& s = state();
    std::lock_guard lock(s.mutex);
    if (s.lockFd >= 0)
        return s.name == name ? InstanceState::First : InstanceState::Unavailable;
    std::string dir = runtimeDir();
    if (dir.empty() || name.empty() || name.find('/') != std::string::npos)
        return InstanceState::Unavailable;
    std::string lockPath = dir + "/" + name + ".lock";
    // O_CLOEXEC: a browser or mail program we start must not inherit the lock and keep it after we end.
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        logFailure("open", lockPath, errno);
        return InstanceState::Unavailable;
    }
    // flock belongs to the open file description and ends with the process, however it ends.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            return InstanceState::Other;
        logFailure("flock", lockPath, err);
        return InstanceState::Unavailable;
    }
    s.lockFd = fd;
    s.name = name;

    // Under the lock a socket file left by a crashed copy is stale and can go.
    std::string path = socketPath(dir, name);
    sockaddr_un addr{};
    if (!fillAddress(path, addr))
        return InstanceState::First;
    ::unlink(path.c_str());
    int lfd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (lfd < 0 || ::bind(lfd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(lfd, 8) != 0) {
        logFailure("bind", path, errno);
        if (lfd >= 0)
            ::close(lfd);
        return InstanceState::First;  // the lock still keeps other copies out
    }
    s.listenFd = lfd;
    s.listener = std::thread(listen, lfd);
    return InstanceState::First;
}

void releaseSingleInstance()
{
    Instance& s = state();
    std::thread listener;
    {
        std::lock_guard lock(s.mutex);
        if (s.lockFd < 0)
            return;
        if (s.listenFd >= 0) {
            ::shutdown(s.listenFd, SHUT_RDWR);  // wakes accept()
            ::unlink(socketPath(runtimeDir(), s.name).c_str());
        }
        listener = std::move(s.listener);
    }
    if (listener.joinable())
        listener.join();
    std::lock_guard lock(s.mutex);
    if (s.listenFd >= 0)
        ::close(s.listenFd);
    ::close(s.lockFd);
    s.listenFd = s.lockFd = -1;
    s.name.clear();
}

void setWindowHandler(WindowHandler handler)
{
    Instance& s = state();
    std::lock_guard lock(s.mutex);
    s.handler = std::move(handler);
}

bool localWindow(const std::string& title, bool raise)
{
    WindowHandler handler;
    {
        Instance& s = state();
        std::lock_guard lock(s.mutex);
        handler = s.handler;
    }
    return handler && handler(title, raise);
}

bool askInstance(const std::string& name, const std::string& title, bool raise)
{
    if (title.find('\n') != std::string::npos)
        return false;
    bool ours = false;
    {
        Instance& s = state();
        std::lock_guard lock(s.mutex);
        ours = s.lockFd >= 0 && s.name == name;
    }
    if (ours)
        return localWindow(title, raise);
    std::string dir = runtimeDir();
    sockaddr_un addr{};
    if (dir.empty() || !fillAddress(socketPath(dir, name), addr))
        return false;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    setTimeouts(fd);
    std::string reply;
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
              sendAll(fd, (raise ? "RAISE " : "FIND ") + title + "\n") && readLine(fd, reply);
    ::close(fd);
    return ok && reply == "1";
}

}  // namespace xb::os
