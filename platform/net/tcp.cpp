/*
 * Bounds socket waits by a deadline: connect, readExactly, accept and waitReadable turn their
 * timeout into a point on the steady clock and hand poll just the milliseconds left, so a wait
 * that is interrupted or comes in pieces does not start its time afresh. A connected socket is
 * left in blocking mode; reads either wait in poll first or pass MSG_DONTWAIT. A descriptor of -1
 * means not open, and sending, reading and accepting test for it before they touch the socket.
 * TcpListener::listen has to succeed before accept can yield an open connection, and both classes
 * close their descriptor when destroyed.
 */
#include "platform/net/tcp.h"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace xb::net {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative time as "wait for ever".
int remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// Waits until fd is ready for events or the deadline passes; false on time-out (errno ETIMEDOUT) or error.
bool waitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, remainingMs(deadline));
        // POLLERR and POLLHUP end the wait as well, so true means that something happened on the
        // socket, not that the next call on it will succeed.
        if (n > 0)
            return true;
        if (n == 0) {
            errno = ETIMEDOUT;
            return false;
        }
        // A signal just starts another round with what is left: of 2000 ms with a signal after
        // 500, poll then gets about 1500.
        if (errno != EINTR)
            return false;
    }
}

bool setNonBlocking(int fd, bool on)
{
    const int flags = ::fcntl(fd, F_GETFL, 0);
    // F_SETFL replaces the whole set of status flags, so the others are read first and written
    // back.
    return flags >= 0 && ::fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) == 0;
}

void setWhy(std::string* why, const std::string& call, int error)
{
    if (why)
        *why = call + ": " + std::strerror(error) + " (errno " + std::to_string(error) + ")";
}

// A blocking connect waits for the system's time-out (minutes when the host is down): the socket
// connects non-blocking and the wait for its completion is bounded by the deadline.
int connectOne(const addrinfo& ai, Clock::time_point deadline, int& error)
{
    int fd = ::socket(ai.ai_family, ai.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai.ai_protocol);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    // EINPROGRESS is the normal answer of a non-blocking connect. One that succeeds at once takes
    // the same path, where the wait ends immediately.
    if (::connect(fd, ai.ai_addr, ai.ai_addrlen) == 0 || errno == EINPROGRESS) {
        if (waitFor(fd, POLLOUT, deadline)) {
            // Writable means that the attempt is over, not that it worked: SO_ERROR holds 0 or the
            // reason, such as ECONNREFUSED. The socket then goes back to blocking mode, because
            // sendAll would take the EAGAIN of a full send buffer for a broken connection.
            int soError = 0;
            socklen_t len = sizeof soError;
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) == 0 && soError == 0 && setNonBlocking(fd, false))
                return fd;
            // soError is still 0 when getsockopt or fcntl itself failed; the reason is then in
            // errno.
            error = soError ? soError : errno;
        } else {
            error = errno;
        }
    } else {
        error = errno;
    }
    ::close(fd);
    return -1;
}

}  // namespace

TcpConnection::~TcpConnection() { close(); }

// The source gives up its descriptor, so that one object alone closes it.
TcpConnection::TcpConnection(TcpConnection&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

TcpConnection& TcpConnection::operator=(TcpConnection&& other) noexcept
{
    // Without this test a self-assignment would close the descriptor and then lose it.
    if (this != &other) {
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void TcpConnection::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    // The system hands out closed numbers again, so a second close must not reach one that now
    // belongs to something else.
    fd_ = -1;
}

TcpConnection TcpConnection::connect(const std::string& host, int port, std::chrono::milliseconds timeout,
                                     int& error, std::string* why)
{
    error = 0;
    if (host.empty() || port <= 0 || port > 65535) {
        error = EINVAL;
        setWhy(why, "connect(" + host + ":" + std::to_string(port) + ")", error);
        return {};
    }
    // One deadline covers the addresses of the host together: with 2 s, a first address that takes
    // 1.5 s leaves 0.5 s for the next.
    const auto deadline = Clock::now() + timeout;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    if (int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list); rc != 0) {
        // getaddrinfo returns codes of its own, and just EAI_SYSTEM leaves the cause in errno. The
        // others become EHOSTUNREACH, while why keeps the resolver's text.
        error = rc == EAI_SYSTEM && errno ? errno : EHOSTUNREACH;
        if (why)
            *why = "getaddrinfo(" + host + "): " + ::gai_strerror(rc);
        return {};
    }
    int fd = -1;
    // The addresses are tried in the resolver's order until one connects or the time is up; when
    // none connects, error holds the last failure.
    for (addrinfo* ai = list; ai && fd < 0 && remainingMs(deadline) > 0; ai = ai->ai_next)
        fd = connectOne(*ai, deadline, error);
    ::freeaddrinfo(list);
    if (fd < 0) {
        // Still 0 when the time was up before the first attempt.
        if (error == 0)
            error = ETIMEDOUT;
        setWhy(why, "connect(" + host + ":" + service + ")", error);
        return {};
    }
    return TcpConnection(fd);
}

bool TcpConnection::sendAll(std::string_view bytes)
{
    if (fd_ < 0)
        return false;
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns the SIGPIPE of a closed peer, which by default ends the process, into
        // an EPIPE error. send may take fewer bytes than offered: if 30 of 65 go, the next round
        // offers the other 35.
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(size_t(n));
    }
    return true;
}

bool TcpConnection::readExactly(size_t n, std::string& out, std::chrono::milliseconds timeout)
{
    out.clear();
    if (fd_ < 0)
        return false;
    const auto deadline = Clock::now() + timeout;
    char buffer[512];
    while (out.size() < n) {
        if (!waitFor(fd_, POLLIN, deadline))
            return false;
        // Asks for no more than is missing, so the start of a following message stays in the
        // socket. For n = 600 the first call asks for 512 and, if they all come, the second for
        // 88.
        const ssize_t got = ::recv(fd_, buffer, std::min(sizeof buffer, n - out.size()), 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        out.append(buffer, size_t(got));
    }
    return true;
}

TcpConnection::Read TcpConnection::readAvailable(size_t max, std::string& out)
{
    if (fd_ < 0)
        return Read::End;
    char buffer[512];
    // out may hold bytes of earlier calls; max limits what this call adds.
    const size_t before = out.size();
    while (out.size() - before < max) {
        const ssize_t got = ::recv(fd_, buffer, std::min(sizeof buffer, max - (out.size() - before)), MSG_DONTWAIT);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // Bytes that came before the end are reported first; the next call meets the end again and
        // returns End.
        if (got <= 0)
            return out.size() > before ? Read::Bytes : Read::End;
        out.append(buffer, size_t(got));
    }
    return out.size() > before ? Read::Bytes : Read::Nothing;
}

std::string TcpConnection::peerAddress() const
{
    sockaddr_storage sa{};
    socklen_t len = sizeof sa;
    if (fd_ < 0 || ::getpeername(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return "";
    char text[INET6_ADDRSTRLEN] = {};
    const void* addr = sa.ss_family == AF_INET6 ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6&>(sa).sin6_addr)
                                                : static_cast<const void*>(&reinterpret_cast<sockaddr_in&>(sa).sin_addr);
    return ::inet_ntop(sa.ss_family, addr, text, sizeof text) ? text : "";
}

TcpListener::~TcpListener() { close(); }

void TcpListener::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    port_ = 0;
}

bool TcpListener::listen(const std::string& address, int port, std::string* why)
{
    // The old socket is released first, so a failed call leaves the listener closed, not on its
    // former port.
    close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | AI_PASSIVE;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    // A null host with AI_PASSIVE gives the wildcard address: an empty address listens on all
    // interfaces.
    if (int rc = ::getaddrinfo(address.empty() ? nullptr : address.c_str(), service.c_str(), &hints, &list); rc != 0) {
        if (why)
            *why = "getaddrinfo(" + address + "): " + ::gai_strerror(rc);
        return false;
    }
    int error = 0;
    for (addrinfo* ai = list; ai && fd_ < 0; ai = ai->ai_next) {
        int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) {
            error = errno;
            continue;
        }
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // Connections are read side by side: the queue only bridges the moments between two accepts.
        if (::bind(fd, ai->ai_addr, ai->ai_addrlen) == 0 && ::listen(fd, SOMAXCONN) == 0) {
            fd_ = fd;
        } else {
            error = errno;
            ::close(fd);
        }
    }
    ::freeaddrinfo(list);
    if (fd_ < 0) {
        setWhy(why, "bind(" + address + ":" + service + ")", error);
        return false;
    }
    // With port 0 the system picks the number in bind, so it is read back from the socket.
    sockaddr_storage sa{};
    socklen_t len = sizeof sa;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(sa).sin6_port
                                           : reinterpret_cast<sockaddr_in&>(sa).sin_port);
    return true;
}

TcpConnection TcpListener::accept(std::chrono::milliseconds timeout)
{
    if (fd_ < 0 || !waitFor(fd_, POLLIN, Clock::now() + timeout))
        return {};
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    return fd >= 0 ? TcpConnection(fd) : TcpConnection();
}

}  // namespace xb::net

namespace xb::net {

bool waitReadable(const TcpListener* listener, const std::vector<const TcpConnection*>& connections,
                  std::vector<bool>& ready, std::chrono::milliseconds timeout)
{
    std::vector<pollfd> fds;
    fds.reserve(connections.size() + 1);
    // A null or closed connection still takes a place, which keeps fds[i] in step with
    // connections[i]; poll skips negative descriptors and leaves their revents at 0. The listener
    // goes last for the same reason.
    for (const TcpConnection* c : connections)
        fds.push_back({c ? c->fd_ : -1, POLLIN, 0});
    const bool withListener = listener && listener->fd_ >= 0;
    if (withListener)
        fds.push_back({listener->fd_, POLLIN, 0});
    ready.assign(connections.size(), false);
    const auto deadline = Clock::now() + timeout;
    int n = 0;
    do
        n = ::poll(fds.data(), nfds_t(fds.size()), remainingMs(deadline));
    while (n < 0 && errno == EINTR);
    if (n <= 0)
        return false;
    for (size_t i = 0; i < connections.size(); ++i)
        ready[i] = fds[i].revents != 0;
    // False does not mean that the time ran out: connections may be ready without the listener, so
    // the caller has to look at ready too.
    return withListener && fds.back().revents != 0;
}

}  // namespace xb::net
