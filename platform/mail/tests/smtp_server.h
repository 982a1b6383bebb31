// A small SMTP server on a loopback port for the mail tests: records what clients send and can refuse
// the login, a recipient or the message, or greet with an error.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace mailtest {

struct Session {
    std::string ehlo;
    std::string authUser, authPassword;  // empty without a login
    std::string mailFrom;
    std::vector<std::string> rcpts;      // accepted envelope recipients, without <>
    std::string data;                    // the message, dots unstuffed, CRLF line ends
    bool delivered = false;
    // Every command verb in order; "TLS" marks where the connection became encrypted.
    std::vector<std::string> verbs;
    bool authInClear = false;            // an AUTH came before TLS
};

// A key and a self-signed certificate for 127.0.0.1, made afresh by the test, as PEM files in dir.
struct TestCertificate {
    std::string certFile, keyFile;
};
TestCertificate makeTestCertificate(const std::string& dir);

// A loopback port nobody listens on (oxa::test::closedPort).
int unusedPort();

class SmtpServer {
public:
    // Behaviour, set before clients connect.
    std::string user, password;          // when set: AUTH offered and required before MAIL
    std::set<std::string> refuseRcpts;   // answered 550
    bool refuseData = false;             // 554 after the message
    bool refuseGreeting = false;         // 554 instead of 220
    // With a certificate: STARTTLS is offered, or with sslOnConnect TLS starts with the first byte.
    TestCertificate tls;
    bool sslOnConnect = false;

    SmtpServer();
    ~SmtpServer();
    int port() const { return port_; }
    // Stops accepting, waits for the session in progress to end (the client has hung up once its call
    // returned) and gives every session. Call after the client is done.
    std::vector<Session> sessions();
    int connections();

private:
    void serve();
    void stop();
    void session(int fd);

    int listenFd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<Session> sessions_;
    int connections_ = 0;
};

}  // namespace mailtest
