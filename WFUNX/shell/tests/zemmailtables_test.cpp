#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/mailpassword.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tests/tablefixture.h"
#include "WFUNX/shell/zemmail.h"
#include "WFUNX/shell/zemmailtables.h"
#include "platform/macro/registry.h"
#include "platform/mail/tests/smtp_server.h"
#include "platform/tools/files.h"
#include "platform/value/text.h"

#include <sys/stat.h>

#include <filesystem>

using namespace zem;
using namespace zem::testing;

namespace {

class ZemMailTables : public TableFixture {
protected:
    void SetUp() override
    {
        TableFixture::SetUp();
        registerRecordFunctions();
        registerZemMailFunctions();
        installZemMailTables();
        create("RunError", runErrorStructure(), "C");
    }

    // The catcher speaks plain SMTP: the record says "unverschlüsselt" unless a test gives a setting.
    void createParams(int port, const std::string& security = "unverschlüsselt", const std::string& user = "",
                      const std::string& password = "")
    {
        std::string path = create("MValues", {{"MAILSERVER", 'C', 60, 0},
                                              {"MAILSEC", 'C', 15, 0},
                                              {"FROMADR", 'C', 60, 0},
                                              {"MAILUSER", 'C', 30, 0},
                                              {"MAILPASS", 'C', 120, 0}});
        fill(path, {{Value("127.0.0.1:" + std::to_string(port)), Value(security), Value("admin@verlag.example "),
                     Value(user), Value(password)}});
    }

    // The rows of a table of the configuration directory, as field values.
    std::vector<std::string> column(const char* table, const char* fieldName)
    {
        std::vector<std::string> out;
        EXPECT_TRUE(NeUse(Value(table), Value("READ"), Value("C")));
        for (xb::dbe::DbGoTop(); !xb::dbe::Eof(); xb::dbe::DbSkip())
            out.push_back(xb::dbe::FieldGet(fieldName).toStr());
        NeUse(Value(), Value("READ"));
        return out;
    }

    Value send(const char* to)
    {
        Value args[] = {Value(), Value(), Value(to), Value("Betreff ä"), Value("Hallo")};
        return xb::callFunction("ZemSendMail", xb::Args(args));
    }
};

}  // namespace

TEST_F(ZemMailTables, SendReadsTheParameterRecordAndLogsToRunError)
{
    mailtest::SmtpServer server;
    createParams(server.port());
    EXPECT_TRUE(send("kunde@example.com").toBool());
    auto sessions = server.sessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].mailFrom, "admin@verlag.example");  // trimmed from the record

    auto durchf = column("RunError", "DURCHF");
    ASSERT_EQ(durchf.size(), 1u);
    EXPECT_EQ(xb::trimBlanks(durchf[0]), "E-Mail");
    auto protocol = column("RunError", "CALLSTACK");
    EXPECT_NE(protocol[0].find("\r\n"), std::string::npos);
    // Without a Maillog table only the event-log row is written.
    EXPECT_FALSE(xb::fileExists(GenFname("Maillog", Value("C"))));
}

TEST_F(ZemMailTables, MaillogGetsOneRowPerProtocolLine)
{
    mailtest::SmtpServer server;
    createParams(server.port());
    create("Maillog", {{"LOGTEXT", 'C', 200, 0}, {"USER", 'C', 20, 0}}, "C");
    EXPECT_TRUE(send("kunde@example.com").toBool());
    server.sessions();
    auto lines = column("Maillog", "LOGTEXT");
    ASSERT_FALSE(lines.empty());
    for (const auto& line : lines) {
        // "dd.mm.yyyy hh:mm text"
        ASSERT_GE(line.size(), 17u) << line;
        EXPECT_EQ(line[2], '.');
        EXPECT_EQ(line[13], ':');
    }
    EXPECT_EQ(xb::trimBlanks(column("Maillog", "USER")[0]), "TESTER");
}

TEST_F(ZemMailTables, RefusedServerIsLoggedAndReportsFailure)
{
    createParams(mailtest::unusedPort());
    EXPECT_FALSE(send("kunde@example.com").toBool());
    EXPECT_EQ(shown().back(), mailmsg::Connect);
    EXPECT_EQ(column("RunError", "DURCHF").size(), 1u);
}

TEST_F(ZemMailTables, MissingParameterRecordSendsNothing)
{
    mailtest::SmtpServer server;
    EXPECT_FALSE(send("kunde@example.com").toBool());
    EXPECT_EQ(server.connections(), 0);
}

TEST_F(ZemMailTables, SecuritySettingOfTheParameterRecord)
{
    using xb::mail::Security;
    struct Case {
        const char* setting;
        Security security;
    } cases[] = {
        {"STARTTLS", Security::StartTls}, {"", Security::StartTls},       {"  starttls ", Security::StartTls},
        {"SSL", Security::Ssl},           {"ssl", Security::Ssl},         {"unverschlüsselt", Security::Plain},
        {"UNVERSCHLÜSSELT", Security::Plain}, {"plain", Security::StartTls},  // unknown: the safe default
        {"keine", Security::StartTls},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mailSecurity(c.setting), c.security) << c.setting;

    // The default refuses to send to a server without STARTTLS: no login, no mail in clear.
    mailtest::SmtpServer server;
    server.user = "versand";
    server.password = "geheim";
    createParams(server.port(), "", "versand", "geheim");
    EXPECT_FALSE(send("kunde@example.com").toBool());
    auto sessions = server.sessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].verbs, std::vector<std::string>{"EHLO"});
}

TEST_F(ZemMailTables, MailPasswordIsKeptSealed)
{
    std::string error;
    std::string sealed = sealMailPassword("geheim 42", &error);
    ASSERT_FALSE(sealed.empty()) << error;
    EXPECT_TRUE(isSealedMailPassword(sealed));
    EXPECT_EQ(sealed.find("geheim"), std::string::npos);
    EXPECT_LE(sealMailPassword(std::string(47, 'x')).size(), 120u);  // fits the field
    EXPECT_NE(sealMailPassword("geheim 42"), sealed);                 // a fresh nonce each time
    // The key lives in its own file, not readable by others.
    struct stat st {};
    ASSERT_EQ(::stat(GenFname("MAILKEY", Value("C"), Value("")).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07, 0u);

    // The send opens the sealed password and logs in with it.
    mailtest::SmtpServer server;
    server.user = "versand";
    server.password = "geheim 42";
    createParams(server.port(), "unverschlüsselt", "versand", sealed);
    EXPECT_TRUE(send("kunde@example.com").toBool());
    auto sessions = server.sessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].authPassword, "geheim 42");

    struct Case {
        const char* what;
        std::string stored;
        bool opens;
        std::string password;
    } cases[] = {
        {"sealed", sealed, true, "geheim 42"},
        {"older entry in clear", "alt", true, "alt"},
        {"damaged", sealed.substr(0, sealed.size() - 4) + "AAAA", false, ""},
        {"not base64", "~S1~***", false, ""},
    };
    for (const auto& c : cases) {
        std::string password = "x";
        EXPECT_EQ(openMailPassword(c.stored, password), c.opens) << c.what;
        EXPECT_EQ(password, c.password) << c.what;
    }
    // Without the key file (a copy of the table alone) the password stays hidden.
    std::filesystem::remove(GenFname("MAILKEY", Value("C"), Value("")));
    std::string password;
    EXPECT_FALSE(openMailPassword(sealed, password));
    EXPECT_EQ(password, "");
}
