/*
 * Tests sending mail against a small SMTP server inside the test, which records the connections,
 * envelopes and message data it receives. A send first checks recipients, copies, blind copies and
 * attachments, and connects only if all pass. Each failure is reported as a message number in the
 * result and marks the LogWriter as failed. The log also takes the dialogue with the server, line
 * by line with a time stamp.
 */
#include "WFUNX/shell/zemmail.h"
#include "platform/mail/tests/smtp_server.h"
#include "platform/os/os.h"
#include "platform/testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <unistd.h>

namespace fsys = std::filesystem;
using namespace zem;
using xb::Value;

namespace {

Value list(std::initializer_list<Value> items)
{
    return Value::array(items);
}

class ZemMail : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A real file to attach, since a missing attachment stops the send.
        std::ofstream(dir_ / "Rechnung.pdf") << "%PDF";
        // Swallows the system log during the tests; what they check is in the LogWriter.
        xb::os::setLogSink([](const std::string&) {});
    }
    void TearDown() override
    {
        xb::os::setLogSink(nullptr);
    }
    // Points a send at the test server on the given port. Sender and subject are filled in because
    // the tests pass nil for both and expect these values in the mail.
    ZemMailSettings settingsFor(int port) const
    {
        ZemMailSettings s;
        s.smtp.server = "127.0.0.1:" + std::to_string(port);
        s.smtp.security = xb::mail::Security::Plain;  // the catcher speaks plain SMTP
        s.smtp.connectTimeoutSeconds = 10;
        s.sender = "info@verlag.de";
        s.subject = "Oxa 2.9";
        return s;
    }
    std::string doc() const { return (dir_ / "Rechnung.pdf").string(); }
    oxa::test::TempDir tmp_{"oxa-zemmail"};
    fsys::path dir_ = tmp_.path();
};

// write returns the line as stored, with day, month, year, hour and minute in front, and leaves
// the error state alone. logError stores a line too and sets that state, which makes two entries.
TEST_F(ZemMail, LogLinesCarryDateAndTime)
{
    LogWriter log("Maillog");
    EXPECT_FALSE(log.isError());
    std::string line = log.write("< 250 ok");
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d < 250 ok)"))) << line;
    log.logError("kaputt");
    EXPECT_TRUE(log.isError());
    ASSERT_EQ(log.aMessage.size(), 2u);
    EXPECT_EQ(log.aMessage[0], line);
    EXPECT_EQ(log.cLogFile, "Maillog");
}

// Each text must be one address, so two joined by a comma are refused, and one bad element spoils
// a whole list. The checks do not stop at the first failure: the last case gets all four messages,
// in the order recipients, copy, blind copy, attachments.
TEST_F(ZemMail, FailedChecksStopTheSendBeforeAnyConnection)
{
    mailtest::SmtpServer server;
    struct Case {
        const char* what;
        Value to, cc, bcc, attachments;
        std::vector<int> messages;
    } cases[] = {
        {"recipient a number", Value(42), {}, {}, {}, {mailmsg::Recipients}},
        {"recipient list with a number", list({"a@b.de", 7}), {}, {}, {}, {mailmsg::Recipients}},
        {"recipient not an address", Value("kein empfaenger"), {}, {}, {}, {mailmsg::Recipients}},
        {"empty recipient list", Value::array(), {}, {}, {}, {mailmsg::Recipients}},
        {"two addresses in one text", Value("a@b.de, c@d.de"), {}, {}, {}, {mailmsg::Recipients}},
        {"copy a number", Value("a@b.de"), Value(1), {}, {}, {mailmsg::Copy}},
        {"blind copy list with a date", Value("a@b.de"), {}, list({Value(xb::Date())}), {}, {mailmsg::BlindCopy}},
        {"attachment missing", Value("a@b.de"), {}, {}, list({Value(doc()), Value(doc() + "x")}),
         {mailmsg::Attachments}},
        {"single attachment missing", Value("a@b.de"), {}, {}, Value(doc() + "x"), {mailmsg::Attachments}},
        {"attachments a number", Value("a@b.de"), {}, {}, Value(3), {mailmsg::Attachments}},
        {"several at once", Value(1), Value(2), Value(3), Value(4),
         {mailmsg::Recipients, mailmsg::Copy, mailmsg::BlindCopy, mailmsg::Attachments}},
    };
    for (const auto& c : cases) {
        LogWriter log("Maillog");
        auto out = ZemSendMailWith(settingsFor(server.port()), {}, {}, c.to, {}, Value("Text"), c.cc, c.bcc,
                                   c.attachments, log);
        EXPECT_FALSE(out.sent) << c.what;
        EXPECT_EQ(out.messages, c.messages) << c.what;
        EXPECT_TRUE(log.isError()) << c.what;
    }
    // The server was reachable throughout, so a count of 0 over all cases shows that no send even
    // tried to connect.
    EXPECT_EQ(server.connections(), 0);
}

TEST_F(ZemMail, CopiesReachTheirMailboxesAndDefaultsApply)
{
    mailtest::SmtpServer server;
    LogWriter log("Maillog");
    // NIL server, sender and subject come from the settings; a text and a list of one are the same.
    auto out = ZemSendMailWith(settingsFor(server.port()), {}, {}, Value("kunde@example.com"), {},
                               Value("Selektion beendet"), list({"buchhaltung@verlag.de"}), Value("archiv@verlag.de"),
                               Value(doc()), log);
    EXPECT_TRUE(out.sent);
    EXPECT_TRUE(out.messages.empty());
    EXPECT_FALSE(log.isError());
    auto sessions = server.sessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].mailFrom, "info@verlag.de");
    // The envelope names everyone who gets the mail: recipient, copy, then blind copy.
    EXPECT_EQ(sessions[0].rcpts,
              (std::vector<std::string>{"kunde@example.com", "buchhaltung@verlag.de", "archiv@verlag.de"}));
    EXPECT_NE(sessions[0].data.find("Subject: Oxa 2.9\r\n"), std::string::npos);
    EXPECT_NE(sessions[0].data.find("Cc: buchhaltung@verlag.de\r\n"), std::string::npos);
    // The blind copy address belongs in the envelope only; in the message data every recipient
    // could read it.
    EXPECT_EQ(sessions[0].data.find("archiv@"), std::string::npos);
    bool rcptLogged = false;
    for (const auto& line : log.aMessage) {
        EXPECT_TRUE(std::regex_search(line, std::regex(R"(^\d\d\.\d\d\.\d{4} \d\d:\d\d )"))) << line;
        // Commands sent to the server are logged with "> " in front, so the log does show the
        // blind copy's delivery.
        rcptLogged = rcptLogged || line.find("> RCPT TO:<archiv@verlag.de>") != std::string::npos;
    }
    EXPECT_TRUE(rcptLogged);
}

TEST_F(ZemMail, ServerFailuresGiveTheirMessages)
{
    // The table's functions cannot capture anything, as they are stored as plain function
    // pointers. This port is therefore filled in inside the loop, for the case picked out by its
    // name.
    int closedPort = mailtest::unusedPort();

    // Whatever fails before the message is handed over, including a refused login or a blank
    // sender, counts as Connect. Refused is kept for a server that took the connection but turned
    // down the message.
    struct Case {
        const char* what;
        void (*setup)(mailtest::SmtpServer&, ZemMailSettings&);
        int message;
    } cases[] = {
        {"nobody listens",
         [](mailtest::SmtpServer&, ZemMailSettings&) {}, mailmsg::Connect},
        {"login refused",
         [](mailtest::SmtpServer& s, ZemMailSettings& z) {
             s.user = "versand", s.password = "richtig";
             z.smtp.user = "versand", z.smtp.password = "falsch";
         },
         mailmsg::Connect},
        {"message refused", [](mailtest::SmtpServer& s, ZemMailSettings&) { s.refuseData = true; }, mailmsg::Refused},
        {"sender unusable", [](mailtest::SmtpServer&, ZemMailSettings& z) { z.sender = "  "; }, mailmsg::Connect},
    };
    for (const auto& c : cases) {
        // A new server for each case, so a login requirement or a refusal set by one does not
        // reach the next.
        mailtest::SmtpServer server;
        ZemMailSettings settings = settingsFor(server.port());
        c.setup(server, settings);
        if (std::string(c.what) == "nobody listens")
            settings.smtp.server = "127.0.0.1:" + std::to_string(closedPort);
        LogWriter log("Maillog");
        auto out = ZemSendMailWith(settings, {}, {}, Value("kunde@example.com"), {}, Value("x"), {}, {}, {}, log);
        EXPECT_FALSE(out.sent) << c.what;
        EXPECT_EQ(out.messages, std::vector<int>{c.message}) << c.what;
        EXPECT_TRUE(log.isError()) << c.what;
        EXPECT_FALSE(log.aMessage.empty()) << c.what;
        // Where the server was never contacted there are no sessions and the loop has nothing to
        // check.
        for (const auto& s : server.sessions())
            EXPECT_FALSE(s.delivered) << c.what;
    }
}

}  // namespace
