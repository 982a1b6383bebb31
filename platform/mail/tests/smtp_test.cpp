/*
 * Sends mails to the SMTP server of the test helpers and compares three views of each attempt: the
 * result given to the caller, the protocol kept for the user and the session the server recorded.
 * The cases cover recipients, login, refusals, bad arguments and TLS; one test looks at the server
 * address alone and connects to nothing. Servers are set up before the mail is sent and asked for
 * their sessions afterwards, because asking stops them. That is why tests with several sending
 * cases make a new server for each.
 */
#include "platform/mail/smtp.h"
#include "platform/mail/tests/mailtest_util.h"
#include "platform/mail/tests/smtp_server.h"
#include "platform/testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fsys = std::filesystem;
using namespace mailtest;
using xb::mail::Failure;
using xb::mail::MailMessage;
using xb::mail::MailSettings;

namespace {

MailSettings settingsFor(int port)
{
    MailSettings s;
    s.server = "127.0.0.1:" + std::to_string(port);
    s.security = xb::mail::Security::Plain;  // the catcher speaks plain SMTP unless given a certificate
    s.connectTimeoutSeconds = 10;
    return s;
}

// A complete mail that the server accepts; the tests change single fields. Its body begins with a
// word that can be searched for in the protocol.
MailMessage simpleMail()
{
    MailMessage m;
    m.from = "Verlag <info@verlag.de>";
    m.to = {"kunde@example.com"};
    m.subject = "Test";
    m.body = "Testnachricht an den Administrator";
    return m;
}

// Joins the protocol into one text for searching and for failure messages; lines that report an
// error start with "! ".
std::string protocolText(const xb::mail::SendResult& r)
{
    std::string t;
    for (const auto& l : r.protocol)
        t += (l.error ? "! " : "  ") + l.text + "\n";
    return t;
}

TEST(MailSend, EnvelopeHoldsToCcAndBccButNoBccHeader)
{
    SmtpServer server;
    oxa::test::TempDir tmp("oxa-smtp");
    const fsys::path& dir = tmp.path();
    // The length is given because of the zero byte: four characters of "%PDF" and two more bytes.
    std::ofstream(dir / "Lieferschein Köln.pdf", std::ios::binary) << std::string("%PDF\0\x02", 6);

    MailMessage m = simpleMail();
    m.from = "Jürgen Weiß <info@verlag.de>";
    m.to = {"kunde@example.com", "Hans Müller <hans@example.com>"};
    m.cc = {"buchhaltung@verlag.de", "KUNDE@example.com"};  // the second is already a recipient
    m.bcc = {"archiv@verlag.de"};
    m.subject = "Übersicht für Köln";
    m.attachments = {(dir / "Lieferschein Köln.pdf").string()};
    auto r = xb::mail::sendMail(settingsFor(server.port()), m);

    // Stops the test on failure, as the checks on the session below need a delivered mail.
    ASSERT_TRUE(r.sent) << r.error << "\n" << protocolText(r);
    EXPECT_EQ(r.failure, Failure::None);
    // Waits for the server's thread to finish, so the session is complete when it is read.
    auto sessions = server.sessions();
    ASSERT_EQ(sessions.size(), 1u);
    const Session& s = sessions[0];
    EXPECT_TRUE(s.delivered);
    EXPECT_EQ(s.mailFrom, "info@verlag.de");
    EXPECT_EQ(s.rcpts, (std::vector<std::string>{"kunde@example.com", "hans@example.com", "buchhaltung@verlag.de",
                                                 "archiv@verlag.de"}));
    EXPECT_TRUE(s.authUser.empty());
    EXPECT_FALSE(s.ehlo.empty());
    // The hidden recipient was in the envelope above, so the mail reaches it, but the text that
    // all recipients get must not name it.
    EXPECT_EQ(s.data.find("archiv@verlag.de"), std::string::npos);
    EXPECT_EQ(unfoldedHeaders(s.data).find("Bcc"), std::string::npos);
    EXPECT_EQ(decodeWords(header(s.data, "Subject")), "Übersicht für Köln");
    EXPECT_EQ(decodeWords(header(s.data, "From")), "Jürgen Weiß <info@verlag.de>");
    // The header mixes plain addresses with encoded words; decodeWords leaves the plain text as it
    // is.
    EXPECT_NE(decodeWords(header(s.data, "To")).find("Hans Müller <hans@example.com>"), std::string::npos);
    EXPECT_NE(s.data.find("filename*=UTF-8''Lieferschein%20K%C3%B6ln.pdf"), std::string::npos);

    std::string proto = protocolText(r);
    // In the protocol ">" stands before what the client sent and "<" before the server's answers.
    EXPECT_NE(proto.find("> MAIL FROM:<info@verlag.de>"), std::string::npos) << proto;
    EXPECT_NE(proto.find("> RCPT TO:<archiv@verlag.de>"), std::string::npos) << proto;
    EXPECT_NE(proto.find("< 250 queued"), std::string::npos) << proto;
    EXPECT_EQ(proto.find("Testnachricht"), std::string::npos) << "message text in the protocol";
}

TEST(MailSend, LoginOnlyWithUserAndPassword)
{
    // Blanks around the user are cut off, while the blank inside the password has to stay. Without
    // a password no login is tried, so the server turns down MAIL and the failure is Refused, not
    // Login.
    struct Case {
        const char* what;
        const char* user;
        const char* password;
        bool sent;
        Failure failure;
    } cases[] = {
        {"right login", "versand", "geheim 42", true, Failure::None},
        {"blanks around the login", "  versand ", "geheim 42", true, Failure::None},
        {"wrong password", "versand", "falsch", false, Failure::Login},
        {"no password: no login, server wants one", "versand", "", false, Failure::Refused},
        {"no login at all", "", "", false, Failure::Refused},
    };
    for (const auto& c : cases) {
        // A new server for each case, since sessions() below ends it.
        SmtpServer server;
        server.user = "versand";
        server.password = "geheim 42";
        MailSettings s = settingsFor(server.port());
        s.user = c.user;
        s.password = c.password;
        auto r = xb::mail::sendMail(s, simpleMail());
        std::string proto = protocolText(r);
        EXPECT_EQ(r.sent, c.sent) << c.what << "\n" << proto;
        EXPECT_EQ(r.failure, c.failure) << c.what << "\n" << proto;
        auto sessions = server.sessions();
        ASSERT_EQ(sessions.size(), 1u) << c.what;
        // Both sides must agree: what the client reports as sent is what the server took, and the
        // reverse.
        EXPECT_EQ(sessions[0].delivered, c.sent) << c.what;
        if (c.sent) {
            EXPECT_EQ(sessions[0].authUser, "versand");
            EXPECT_EQ(sessions[0].authPassword, "geheim 42");
        } else {
            EXPECT_FALSE(r.error.empty());
            ASSERT_FALSE(r.protocol.empty());
            // The protocol closes with the error, so a reader finds the reason at its end.
            EXPECT_TRUE(r.protocol.back().error) << c.what;
        }
        bool triedLogin = proto.find("> AUTH") != std::string::npos;
        // A login is attempted exactly when the password is not empty, whether or not it is the
        // right one.
        EXPECT_EQ(triedLogin, *c.password != 0) << c.what << "\n" << proto;
        // Neither the password nor its encoded form reach the protocol.
        EXPECT_EQ(proto.find("geheim"), std::string::npos) << proto;
        EXPECT_EQ(proto.find("falsch"), std::string::npos) << proto;
        // The 9 bytes fill 12 base64 characters exactly, so this beginning is the same whatever
        // password follows.
        EXPECT_EQ(proto.find("AHZlcnNhbmQA"), std::string::npos) << proto;  // "\0versand\0" in base64
    }
}

TEST(MailSend, ServerFailuresReportNothingSent)
{
    // Used for the case in which the connection itself is refused; the server of that case runs
    // but is never contacted.
    int closedPort = unusedPort();

    struct Case {
        const char* what;
        // A plain function pointer is enough, as the lambdas capture nothing and get the server
        // handed in.
        void (*setup)(SmtpServer&);
        bool closed;
        Failure failure;
        const char* inProtocol;
    } cases[] = {
        {"connection refused", [](SmtpServer&) {}, true, Failure::Connect, ""},
        {"greeting refused", [](SmtpServer& s) { s.refuseGreeting = true; }, false, Failure::Connect, "< 554"},
        {"recipient refused", [](SmtpServer& s) { s.refuseRcpts = {"bcc@example.com"}; }, false, Failure::Refused,
         "< 550 no such user"},
        {"message refused", [](SmtpServer& s) { s.refuseData = true; }, false, Failure::Refused,
         "< 554 message refused"},
    };
    for (const auto& c : cases) {
        SmtpServer server;
        // Before sendMail, because the server's thread reads these settings while it talks to the
        // client.
        c.setup(server);
        MailMessage m = simpleMail();
        // This is the address one case refuses. The first recipient has been accepted by then, and
        // still the whole mail must fail: nothing is sent to a part of the recipients.
        m.bcc = {"bcc@example.com"};
        auto r = xb::mail::sendMail(settingsFor(c.closed ? closedPort : server.port()), m);
        std::string proto = protocolText(r);
        EXPECT_FALSE(r.sent) << c.what;
        EXPECT_EQ(r.failure, c.failure) << c.what << "\n" << proto;
        EXPECT_FALSE(r.error.empty()) << c.what;
        ASSERT_FALSE(r.protocol.empty()) << c.what;
        EXPECT_TRUE(r.protocol.back().error) << c.what;
        EXPECT_NE(proto.find(c.inProtocol), std::string::npos) << c.what << "\n" << proto;
        // With the closed port the list is empty and there is nothing to check; otherwise the
        // session was recorded but must not count as delivered.
        for (const auto& s : server.sessions())
            EXPECT_FALSE(s.delivered) << c.what;
    }
}

// Mistakes in the mail or the settings have to be found before the network is touched. One server
// is enough for all cases, because none of them may reach it.
TEST(MailSend, InvalidArgumentsNeverConnect)
{
    SmtpServer server;
    // Half of the cases spoil the mail, the others the server text: blank, with a foreign scheme,
    // with a port above 65535, or with a path behind the port.
    struct Case {
        const char* what;
        void (*change)(MailMessage&, MailSettings&);
    } cases[] = {
        {"no sender", [](MailMessage& m, MailSettings&) { m.from.clear(); }},
        {"no recipient", [](MailMessage& m, MailSettings&) { m.to.clear(); }},
        {"bad copy recipient", [](MailMessage& m, MailSettings&) { m.cc = {"kein empfaenger"}; }},
        {"missing attachment", [](MailMessage& m, MailSettings&) { m.attachments = {"/nirgends/fehlt.pdf"}; }},
        {"no server", [](MailMessage&, MailSettings& s) { s.server = " "; }},
        {"other protocol", [](MailMessage&, MailSettings& s) { s.server = "file:///etc/passwd"; }},
        {"bad port", [](MailMessage&, MailSettings& s) { s.server = "127.0.0.1:99999"; }},
        {"path in server", [](MailMessage&, MailSettings& s) { s.server = "127.0.0.1/x y"; }},
    };
    for (const auto& c : cases) {
        MailMessage m = simpleMail();
        MailSettings s = settingsFor(server.port());
        // Changes a fresh, valid pair, so the refusal comes from this one change.
        c.change(m, s);
        auto r = xb::mail::sendMail(s, m);
        EXPECT_FALSE(r.sent) << c.what;
        EXPECT_EQ(r.failure, Failure::Arguments) << c.what;
        EXPECT_FALSE(r.error.empty()) << c.what;
        // No talk with a server took place, so the error is the single entry.
        ASSERT_EQ(r.protocol.size(), 1u) << c.what;
        EXPECT_TRUE(r.protocol[0].error);
    }
    // Asked once after the loop, since the call stops the server. It counts accepted connections,
    // so even one without a command would show.
    EXPECT_EQ(server.connections(), 0);
}

// Shows which setting wins. A scheme in the text goes before the security setting, and a port
// number in the settings goes before one in the text, so 26 replaces 2525.
TEST(MailSend, ServerTextGivesTheUrl)
{
    struct Case {
        const char* server;
        xb::mail::Security security;
        // 0 means not set: the port then comes from the text, or else from the kind of security,
        // 25, 587 or 465.
        int port;
        const char* prefix;
    } cases[] = {
        {"mail.verlag.de", xb::mail::Security::Plain, 0, "smtp://mail.verlag.de:25/"},
        {"mail.verlag.de", xb::mail::Security::StartTls, 0, "smtp://mail.verlag.de:587/"},
        {"mail.verlag.de", xb::mail::Security::Ssl, 0, "smtps://mail.verlag.de:465/"},
        {"smtps://mail.verlag.de", xb::mail::Security::Plain, 0, "smtps://mail.verlag.de:465/"},
        {" smtp://mail.verlag.de:2525/ ", xb::mail::Security::Plain, 0, "smtp://mail.verlag.de:2525/"},
        {"mail.verlag.de:2525", xb::mail::Security::Plain, 26, "smtp://mail.verlag.de:26/"},
        {"[::1]:2525", xb::mail::Security::Plain, 0, "smtp://[::1]:2525/"},
    };
    for (const auto& c : cases) {
        MailSettings s;
        s.server = c.server;
        s.security = c.security;
        s.port = c.port;
        std::string url, error;
        ASSERT_TRUE(xb::mail::serverUrl(s, url, error)) << c.server << ": " << error;
        // Just the beginning is compared, so the URL may go on after the slash. The brackets of
        // [::1] keep the colons of the address apart from the one before the port.
        EXPECT_EQ(url.rfind(c.prefix, 0), 0u) << c.server << " -> " << url;
    }
}

}  // namespace

namespace {

// The catcher with a certificate the test made: STARTTLS is offered (or TLS from the first byte).
TEST(MailSend, TlsComesBeforeTheLoginAndNothingGoesInClearUnlessAskedFor)
{
    oxa::test::TempDir dir("oxa-mailtls");
    // Made once for all cases; the folder has to last as long as servers and clients read the
    // files.
    TestCertificate cert = makeTestCertificate(dir.path().string());
    EXPECT_EQ(MailSettings().security, xb::mail::Security::StartTls);  // the default
    using xb::mail::Security;
    struct Case {
        const char* what;
        // offerTls hands the certificate to the server; sslOnConnect needs it as well, as the
        // handshake can't succeed without one.
        bool offerTls, sslOnConnect;
        Security security;
        bool sent;
        // The order is the point of the test. After STARTTLS the client says EHLO a second time,
        // since what the server offered in clear no longer counts, and AUTH comes after that.
        // Where TLS is required but not offered, the list ends after EHLO: neither login nor mail
        // follows.
        std::vector<std::string> verbs;  // what the catcher saw, in order
    } cases[] = {
        {"STARTTLS offered", true, false, Security::StartTls, true,
         {"EHLO", "STARTTLS", "TLS", "EHLO", "AUTH", "MAIL", "RCPT", "DATA", "QUIT"}},
        {"STARTTLS required but not offered: no login, no mail", false, false, Security::StartTls, false,
         {"EHLO"}},
        {"TLS from the first byte", true, true, Security::Ssl, true,
         {"TLS", "EHLO", "AUTH", "MAIL", "RCPT", "DATA", "QUIT"}},
        {"unverschlüsselt: in clear only when asked for", true, false, Security::Plain, true,
         {"EHLO", "AUTH", "MAIL", "RCPT", "DATA", "QUIT"}},
    };
    for (const auto& c : cases) {
        // Adds the name of the case to each failure inside the loop body.
        SCOPED_TRACE(c.what);
        SmtpServer server;
        server.user = "versand";
        server.password = "geheim 42";
        if (c.offerTls)
            server.tls = cert;
        server.sslOnConnect = c.sslOnConnect;
        MailSettings s = settingsFor(server.port());
        s.security = c.security;
        // The certificate signed itself, so the client is given the same file as its authority. It
        // is set in the cases without TLS too, where no certificate is checked.
        s.caFile = cert.certFile;
        s.user = "versand";
        s.password = "geheim 42";
        auto r = xb::mail::sendMail(s, simpleMail());
        EXPECT_EQ(r.sent, c.sent) << protocolText(r);
        auto sessions = server.sessions();
        ASSERT_EQ(sessions.size(), 1u);
        EXPECT_EQ(sessions[0].verbs, c.verbs) << protocolText(r);
        // True just for the case that asked for plain SMTP, although that server offers STARTTLS.
        // The case that was not sent never got to AUTH, so it is false there as well.
        EXPECT_EQ(sessions[0].authInClear, c.security == Security::Plain);
        if (!c.sent) {
            // Missing encryption counts as a failed connection, not as a failed login, because no
            // login was tried.
            EXPECT_EQ(r.failure, Failure::Connect);
        }
    }
}

}  // namespace
