#include "platform/mail/tests/smtp_server.h"

#include "platform/mail/mime.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mailtest {

namespace {

bool readLine(int fd, std::string& line)
{
    line.clear();
    char c;
    while (::recv(fd, &c, 1, 0) == 1) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return true;
        }
        line += c;
    }
    return false;
}

void reply(int fd, const std::string& text)
{
    std::string t = text + "\r\n";
    ::send(fd, t.data(), t.size(), MSG_NOSIGNAL);
}

std::string upper(std::string s)
{
    for (auto& c : s)
        c = char(std::toupper((unsigned char)c));
    return s;
}

// "MAIL FROM:<a@b> SIZE=12" -> "a@b"
std::string pathOf(const std::string& line)
{
    auto lt = line.find('<'), gt = line.find('>');
    return lt == std::string::npos || gt == std::string::npos ? std::string() : line.substr(lt + 1, gt - lt - 1);
}

}  // namespace

int unusedPort()
{
    int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(probe);
    return ntohs(addr.sin_port);
}

SmtpServer::SmtpServer()
{
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ::listen(listenFd_, 4);
    thread_ = std::thread([this] { serve(); });
}

SmtpServer::~SmtpServer()
{
    stop();
    ::close(listenFd_);
}

void SmtpServer::stop()
{
    if (!thread_.joinable())
        return;
    ::shutdown(listenFd_, SHUT_RDWR);
    thread_.join();
}

std::vector<Session> SmtpServer::sessions()
{
    stop();
    std::lock_guard lock(mutex_);
    return sessions_;
}

int SmtpServer::connections()
{
    stop();
    std::lock_guard lock(mutex_);
    return connections_;
}

void SmtpServer::serve()
{
    for (;;) {
        int fd = ::accept(listenFd_, nullptr, nullptr);
        if (fd < 0)
            return;
        {
            std::lock_guard lock(mutex_);
            ++connections_;
        }
        session(fd);
        ::close(fd);
    }
}

void SmtpServer::session(int fd)
{
    Session s;
    auto record = [&] {
        std::lock_guard lock(mutex_);
        sessions_.push_back(s);
    };
    if (refuseGreeting) {
        reply(fd, "554 no service here");
        readLine(fd, s.ehlo);
        reply(fd, "221 bye");
        record();
        return;
    }
    reply(fd, "220 test ESMTP");
    bool authed = user.empty();
    std::string line;
    while (readLine(fd, line)) {
        std::string cmd = upper(line.substr(0, line.find(' ')));
        std::string rest = line.find(' ') == std::string::npos ? "" : line.substr(line.find(' ') + 1);
        if (cmd == "EHLO" || cmd == "HELO") {
            s.ehlo = rest;
            reply(fd, "250-test");
            if (!user.empty())
                reply(fd, "250-AUTH PLAIN LOGIN");
            reply(fd, "250 8BITMIME");
        } else if (cmd == "AUTH") {
            std::string mech = upper(rest.substr(0, rest.find(' ')));
            std::string initial = rest.find(' ') == std::string::npos ? "" : rest.substr(rest.find(' ') + 1);
            std::string u, p;
            if (mech == "PLAIN") {
                if (initial.empty()) {
                    reply(fd, "334 ");
                    readLine(fd, initial);
                }
                std::string raw;
                xb::mail::base64Decode(initial, raw);
                auto a = raw.find('\0'), b = raw.find('\0', a + 1);
                if (a != std::string::npos && b != std::string::npos)
                    u = raw.substr(a + 1, b - a - 1), p = raw.substr(b + 1);
            } else if (mech == "LOGIN") {
                std::string t;
                if (initial.empty()) {
                    reply(fd, "334 VXNlcm5hbWU6");
                    readLine(fd, initial);
                }
                xb::mail::base64Decode(initial, u);
                reply(fd, "334 UGFzc3dvcmQ6");
                readLine(fd, t);
                xb::mail::base64Decode(t, p);
            }
            if (!user.empty() && u == user && p == password) {
                authed = true;
                s.authUser = u, s.authPassword = p;
                reply(fd, "235 authenticated");
            } else {
                reply(fd, "535 authentication failed");
            }
        } else if (cmd == "MAIL") {
            if (!authed) {
                reply(fd, "530 authentication required");
                continue;
            }
            s.mailFrom = pathOf(line);
            reply(fd, "250 ok");
        } else if (cmd == "RCPT") {
            std::string r = pathOf(line);
            if (refuseRcpts.count(r)) {
                reply(fd, "550 no such user " + r);
                continue;
            }
            s.rcpts.push_back(r);
            reply(fd, "250 ok");
        } else if (cmd == "DATA") {
            reply(fd, "354 go ahead");
            std::string data;
            while (readLine(fd, line) && line != ".")
                data += (line.rfind("..", 0) == 0 ? line.substr(1) : line) + "\r\n";
            s.data = data;
            if (refuseData) {
                reply(fd, "554 message refused");
            } else {
                s.delivered = true;
                reply(fd, "250 queued");
            }
        } else if (cmd == "RSET" || cmd == "NOOP") {
            reply(fd, "250 ok");
        } else if (cmd == "QUIT") {
            reply(fd, "221 bye");
            break;
        } else {
            reply(fd, "502 not implemented");
        }
    }
    record();
}

}  // namespace mailtest
