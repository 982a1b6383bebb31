#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/zemmail.h"
#include "WFUNX/shell/zemmailtables.h"
#include "WFUNX/shell/tests/tablefixture.h"
#include "platform/macro/registry.h"
#include "platform/mail/tests/smtp_server.h"
#include "platform/tools/files.h"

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

    void createParams(int port)
    {
        std::string path = create("MValues", {{"MAILSERVER", 'C', 60, 0},
                                              {"FROMADR", 'C', 60, 0},
                                              {"MAILUSER", 'C', 30, 0},
                                              {"MAILPASS", 'C', 30, 0}});
        fill(path, {{Value("127.0.0.1:" + std::to_string(port)), Value("admin@verlag.example "), Value(""),
                     Value("")}});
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
    EXPECT_EQ(trimBlanks(durchf[0]), "E-Mail");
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
    EXPECT_EQ(trimBlanks(column("Maillog", "USER")[0]), "TESTER");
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
