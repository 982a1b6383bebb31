/*
 * Plays the server side of SMTP for the mail tests and keeps what each client sent. The
 * constructor opens a loopback port and starts a thread that takes one connection after another;
 * each runs through a command loop that fills one Session and stores it at the end. The behaviour
 * fields are read by that thread without a lock, so they have to be set before a client connects.
 * Reading the results stops the server first, so a server object serves for one round of sending.
 * A helper makes the certificate with which the same loop can switch to TLS.
 */
#include "platform/mail/tests/smtp_server.h"

#include "platform/mail/mime.h"
#include "platform/testsupport/closedport.h"
#include "platform/value/text.h"

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <cstdio>
#include <utility>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mailtest {

namespace {

// The connection of one session: plain until TLS starts.
struct Conn {
    int fd = -1;
    // Null while the connection is plain; readLine and reply choose between socket and TLS by it.
    SSL* ssl = nullptr;
};

// Gives the line without its end, be it LF or CRLF. False means the client hung up or reading
// failed; line then holds whatever came before that.
bool readLine(Conn& c, std::string& line)
{
    line.clear();
    char ch;
    // One byte at a time, so that nothing sent after STARTTLS is read before the handshake.
    while (c.ssl ? SSL_read(c.ssl, &ch, 1) == 1 : ::recv(c.fd, &ch, 1, 0) == 1) {
        if (ch == '\n') {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return true;
        }
        line += ch;
    }
    return false;
}

// Adds the CRLF itself. On the plain socket MSG_NOSIGNAL turns writing to a client that has hung
// up into an error instead of a signal that would end the test program.
void reply(Conn& c, const std::string& text)
{
    std::string t = text + "\r\n";
    if (c.ssl)
        SSL_write(c.ssl, t.data(), int(t.size()));
    else
        ::send(c.fd, t.data(), t.size(), MSG_NOSIGNAL);
}

// Runs the server's half of the handshake. After a failed handshake c.ssl is still set, so endTls
// is needed in that case as well.
bool startTls(Conn& c, const TestCertificate& cert)
{
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx)
        return false;
    bool ok = SSL_CTX_use_certificate_file(ctx, cert.certFile.c_str(), SSL_FILETYPE_PEM) == 1 &&
              SSL_CTX_use_PrivateKey_file(ctx, cert.keyFile.c_str(), SSL_FILETYPE_PEM) == 1;
    if (ok) {
        c.ssl = SSL_new(ctx);
        SSL_set_fd(c.ssl, c.fd);
        ok = SSL_accept(c.ssl) == 1;
    }
    SSL_CTX_free(ctx);  // the session keeps its own reference
    return ok;
}

// Does nothing on a plain connection. It has to run while the socket is open, since SSL_shutdown
// still sends a closing message; SSL_free leaves the socket itself to serve().
void endTls(Conn& c)
{
    if (!c.ssl)
        return;
    SSL_shutdown(c.ssl);
    SSL_free(c.ssl);
    c.ssl = nullptr;
}

// "MAIL FROM:<a@b> SIZE=12" -> "a@b"
std::string pathOf(const std::string& line)
{
    // Gives "" if a bracket is missing, and also for the empty path "<>".
    auto lt = line.find('<'), gt = line.find('>');
    return lt == std::string::npos || gt == std::string::npos ? std::string() : line.substr(lt + 1, gt - lt - 1);
}

}  // namespace

int unusedPort() { return oxa::test::closedPort(); }

TestCertificate makeTestCertificate(const std::string& dir)
{
    // The file names are fixed, so a second certificate in the same folder replaces the first.
    TestCertificate out{dir + "/catcher-cert.pem", dir + "/catcher-key.pem"};
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* x = X509_new();
    // Versions count from 0, so 2 means version 3, the one that allows extensions.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
    // Valid from a minute ago, so that a start time equal to now can't be taken for the future,
    // and for one hour.
    X509_gmtime_adj(X509_getm_notBefore(x), -60);
    X509_gmtime_adj(X509_getm_notAfter(x), 3600);
    X509_set_pubkey(x, key);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                               -1, 0);
    // Issuer and subject are the same: the certificate vouches for itself.
    X509_set_issuer_name(x, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
    // A client that connects to an IP address looks for it in the alternative names. CA:TRUE lets
    // the client name this same certificate as the authority it trusts.
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                              std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        // The certificate takes a copy, so ext is freed here.
        X509_add_ext(x, ext, -1);
        X509_EXTENSION_free(ext);
    }
    // The signature covers the names, dates and extensions, so it comes after all of them.
    X509_sign(x, key, EVP_sha256());
    if (FILE* f = std::fopen(out.certFile.c_str(), "w")) {
        PEM_write_X509(f, x);
        std::fclose(f);
    }
    if (FILE* f = std::fopen(out.keyFile.c_str(), "w")) {
        // Without a cipher the key is written unencrypted, and startTls can load it without a
        // password.
        PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
        std::fclose(f);
    }
    X509_free(x);
    EVP_PKEY_free(key);
    return out;
}

// The port is left at 0, so the system picks a free one and getsockname tells which. Listening
// starts before the constructor returns, so a client may connect at once.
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
    // Started last, when the socket is ready and the other members are initialised.
    thread_ = std::thread([this] { serve(); });
}

SmtpServer::~SmtpServer()
{
    // The thread must be gone before the socket is closed, as it may still be waiting in accept.
    stop();
    ::close(listenFd_);
}

// May be called repeatedly: after the first join the thread is no longer joinable. The shutdown
// makes the waiting accept fail, which ends serve(); a session in progress is first played to its
// end.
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

// Serves one client at a time. Connections are counted before the session starts, so one that
// never sends a command counts too.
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

void SmtpServer::session(int socket)
{
    Session s;
    Conn fd{socket};
    // Ends TLS and stores the session. Each way out of this function calls it once; without it the
    // test would see a connection but no session.
    auto record = [&] {
        endTls(fd);
        std::lock_guard lock(mutex_);
        sessions_.push_back(s);
    };
    if (sslOnConnect) {
        if (!startTls(fd, tls)) {
            record();
            return;
        }
        // Not a command of the client, but a mark in the list of verbs for where encryption began.
        s.verbs.push_back("TLS");
    }
    if (refuseGreeting) {
        reply(fd, "554 no service here");
        // Takes one more line from the client, whatever it is, and says goodbye to it.
        readLine(fd, s.ehlo);
        reply(fd, "221 bye");
        record();
        return;
    }
    reply(fd, "220 test ESMTP");
    // Without a user no login is wanted, and MAIL is accepted straight away.
    bool authed = user.empty();
    std::string line;
    while (readLine(fd, line)) {
        // Without a blank find gives npos and the whole line is the verb, as with "QUIT". "MAIL
        // FROM:<a@b>" gives "MAIL" and the rest "FROM:<a@b>".
        std::string cmd = xb::upperAscii(line.substr(0, line.find(' ')));
        std::string rest = line.find(' ') == std::string::npos ? "" : line.substr(line.find(' ') + 1);
        s.verbs.push_back(cmd);
        if (cmd == "EHLO" || cmd == "HELO") {
            s.ehlo = rest;
            // A dash after the number says more lines follow; the last line of the answer has a
            // blank there.
            reply(fd, "250-test");
            if (!tls.certFile.empty() && !fd.ssl)
                reply(fd, "250-STARTTLS");
            // Offered before TLS as well, so a client that logs in too early is caught by
            // authInClear.
            if (!user.empty())
                reply(fd, "250-AUTH PLAIN LOGIN");
            reply(fd, "250 8BITMIME");
        } else if (cmd == "STARTTLS" && !tls.certFile.empty() && !fd.ssl) {
            // Has to go out in clear: the client starts the handshake after reading it.
            reply(fd, "220 go ahead");
            if (!startTls(fd, tls))
                break;
            s.verbs.push_back("TLS");
        } else if (cmd == "AUTH") {
            s.authInClear = s.authInClear || !fd.ssl;
            std::string mech = xb::upperAscii(rest.substr(0, rest.find(' ')));
            std::string initial = rest.find(' ') == std::string::npos ? "" : rest.substr(rest.find(' ') + 1);
            std::string u, p;
            if (mech == "PLAIN") {
                if (initial.empty()) {
                    // The client sent no data with the command, so it is asked for them and they
                    // come on a line of their own.
                    reply(fd, "334 ");
                    readLine(fd, initial);
                }
                std::string raw;
                xb::mail::base64Decode(initial, raw);
                // The decoded text is an optional identity, the user and the password, parted by
                // zero bytes. "\0versand\0geheim 42" gives a = 0 and b = 8, so the user is the 7
                // characters from 1 and the password starts at 9.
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
                // LOGIN asks for the name and the password one by one, so the second answer goes
                // to p.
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
            // A refused recipient is not recorded, and the session goes on; giving up is left to
            // the client.
            if (refuseRcpts.count(r)) {
                reply(fd, "550 no such user " + r);
                continue;
            }
            s.rcpts.push_back(r);
            reply(fd, "250 ok");
        } else if (cmd == "DATA") {
            reply(fd, "354 go ahead");
            std::string data;
            // A single dot ends the message. Lines of the text that begin with a dot come with a
            // second one, which is taken off: "..x" becomes ".x". readLine removed the line end,
            // so CRLF is put back.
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
    // Reached after QUIT, when the client hangs up, and when the handshake after STARTTLS fails.
    record();
}

}  // namespace mailtest
