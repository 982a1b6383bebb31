/*
 * Drives ZemSendMail against a test SMTP server and checks both ends of the send: what the server
 * received and what was written to the tables. The fixture builds RunError and, on request, the
 * one-record MValues table from which the send takes server, security, sender and login. A test
 * usually starts the server first, writes its port into MValues, sends, and then reads the
 * server's sessions and the log tables. Sealing of the mail password and mailing of report exports
 * are checked along the same path.
 */
#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/mailpassword.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tests/tablefixture.h"
#include "WFUNX/shell/zemmail.h"
#include "WFUNX/shell/zemmailtables.h"
#include "platform/macro/registry.h"
#include "platform/mail/tests/smtp_server.h"
#include "platform/report/job.h"
#include "platform/report/output.h"
#include "platform/tools/files.h"
#include "platform/value/text.h"
#include "platform/xbp/guithread.h"

#include <sys/stat.h>

#include <filesystem>

using namespace zem;
using namespace zem::testing;

namespace {

class ZemMailTables : public TableFixture {
protected:
    void SetUp() override
    {
        // The base fixture has to be set up before create() is used. RunError exists in every
        // test, while MValues and Maillog are left to the tests because their absence is a case of
        // its own.
        TableFixture::SetUp();
        registerRecordFunctions();
        registerZemMailFunctions();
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
        // A failed open is reported by EXPECT_TRUE but does not stop the loop. Character fields
        // come back with their padding, which is why the tests apply trimBlanks before comparing.
        std::vector<std::string> out;
        EXPECT_TRUE(NeUse(Value(table), Value("READ"), Value("C")));
        for (xb::dbe::DbGoTop(); !xb::dbe::Eof(); xb::dbe::DbSkip())
            out.push_back(xb::dbe::FieldGet(fieldName).toStr());
        NeUse(Value(), Value("READ"));
        return out;
    }

    // The protocols stored in RunError, one row per send.
    std::vector<std::string> protocols() { return column("RunError", "CALLSTACK"); }

    Value send(const char* to)
    {
        // The first two arguments stay NIL; recipient, subject and text are the third to fifth.
        // The call goes by name through the function registry, so it works only after SetUp has
        // registered the mail functions.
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
    // The table must exist before the send: log lines go to Maillog only when it is there, and the
    // preceding test covers the other case.
    create("Maillog", {{"LOGTEXT", 'C', 200, 0}, {"USER", 'C', 20, 0}}, "C");
    EXPECT_TRUE(send("kunde@example.com").toBool());
    server.sessions();
    auto lines = column("Maillog", "LOGTEXT");
    ASSERT_FALSE(lines.empty());
    // Ten characters of date, a blank, five of time and a blank make 17, so index 2 is the first
    // dot and index 13 the colon. The length is asserted first because the two index reads need
    // it.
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
    // The server runs only to prove a negative: MValues is not created, so the send has no server
    // address and the connection count must stay 0.
    mailtest::SmtpServer server;
    EXPECT_FALSE(send("kunde@example.com").toBool());
    EXPECT_EQ(server.connections(), 0);
}

TEST_F(ZemMailTables, SecuritySettingOfTheParameterRecord)
{
    using xb::mail::Security;
    // The comparison ignores surrounding blanks and case, also that of the umlaut. Of these
    // settings only the two spellings of unverschlüsselt give Plain; even the word plain falls
    // back to StartTls, so an unknown word here does not switch encryption off.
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
    // EHLO alone means the client saw the server's offers and broke off before AUTH or MAIL, so
    // neither password nor message went over the open connection.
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
    // The mask 07 keeps only the permission bits of others: mode 0600 gives 0, mode 0644 gives 4
    // and would fail.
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

    // Text without a seal is taken as the password itself, so records with a clear entry keep
    // working. The damaged case keeps its length and the base64 alphabet and changes only the last
    // four characters, so the refusal has to come from checking the content, not from decoding.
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
        // The preset x shows that a failed open empties the output instead of leaving the old
        // value.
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

TEST_F(ZemMailTables, RegisteredFunctionReadsTheRecordShowsMessagesAndStoresTheProtocol)
{
    std::vector<Value> args = {Value(), Value(), Value("admin@verlag.de"), Value("test"),
                               Value("Testnachricht an den Administrator")};
    // Without the parameter record nothing is sent.
    EXPECT_FALSE(xb::callFunction("ZemSendMail", xb::Args(args)).toBool());
    // Messages of the refused first call are dropped, so the empty list below speaks for the
    // successful send alone.
    clearShown();

    mailtest::SmtpServer server;
    createParams(server.port());
    EXPECT_TRUE(xb::callFunction("ZemSendMail", xb::Args(args)).toBool());
    EXPECT_TRUE(shown().empty());
    EXPECT_FALSE(protocols().empty());

    // A number in the recipient's place is refused before any session begins: the count at the end
    // is still the 1 of the good send.
    std::vector<Value> bad = {Value(), Value(), Value(5), Value("test"), Value("x")};
    size_t before = protocols().size();
    EXPECT_FALSE(xb::callFunction("ZemSendMail", xb::Args(bad)).toBool());
    EXPECT_EQ(shown(), std::vector<int>{mailmsg::Recipients});
    EXPECT_GT(protocols().size(), before);  // a refused send is logged too
    EXPECT_EQ(server.sessions().size(), 1u);
}

TEST_F(ZemMailTables, ReportExportsAreMailedThroughTheSystemMail)
{
    namespace rp = xb::report;
    ASSERT_TRUE(xb::xbp::ensureGuiApplication());
    mailtest::SmtpServer server;
    server.refuseRcpts = {"niemand@example.com"};
    createParams(server.port());

    rp::Project form;
    form.kind = rp::ProjectKind::Card;
    form.objects.push_back({rp::ObjectType::Text, 20, 20, 150, 10, "Mahnung {Nr}", {}, rp::Align::Left,
                            rp::Band::PageStart, "", 0.3, "", "", ""});
    std::string err;
    ASSERT_TRUE(rp::saveProject(form, (base_ / "mahnung.crd").string(), err)) << err;
    // Runs one report from opening the job to the mailed PDF and returns the result of printEnd,
    // where a failed export or mail shows up. The error text is fetched before jobClose because it
    // is read through the job handle.
    auto mailed = [&](const std::string& to) {
        int j = rp::jobOpen(0);
        EXPECT_EQ(rp::printStart(j, 3, (base_ / "mahnung.crd").string()), rp::kOk) << rp::exprError(j);
        rp::defineVariable(j, "Nr", "815", rp::kTypeText);
        rp::print(j);
        rp::printSetOptionString(j, rp::kOptMedium, "PDF");
        for (auto [k, v] : std::vector<std::pair<std::string, std::string>>{{"Export.SendAsMail", "1"},
                                                                            {"Export.Mail.ShowDialog", "0"},
                                                                            {"Export.Mail.TO", to},
                                                                            {"Export.Mail.Subject", "Mahnung"},
                                                                            {"Export.Mail.Body", "Bitte zahlen."},
                                                                            {"Export.File", "Mahnung.pdf"},
                                                                            {"Export.Path", base_.string()},
                                                                            {"Export.Quiet", "1"}})
            rp::setExportParameter(j, k, v);
        int r = rp::printEnd(j);
        err = rp::exprError(j);
        rp::jobClose(j);
        return r;
    };
    EXPECT_EQ(mailed("kunde@example.com"), rp::kOk) << err;
    EXPECT_TRUE(shown().empty());
    EXPECT_FALSE(protocols().empty());
    // The server refuses the address: the export fails, the message is shown and the protocol kept.
    size_t before = protocols().size();
    EXPECT_EQ(mailed("niemand@example.com"), rp::kErrOutput);
    EXPECT_NE(err.find("niemand@example.com"), std::string::npos) << err;
    EXPECT_EQ(shown(), std::vector<int>{mailmsg::Refused});
    EXPECT_GT(protocols().size(), before);

    // Only a lower bound is asserted and only the first session inspected: it belongs to the
    // accepted mail, since the refused one was sent after it.
    auto sessions = server.sessions();
    ASSERT_GE(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].rcpts, std::vector<std::string>{"kunde@example.com"});
    EXPECT_NE(sessions[0].data.find("Mahnung.pdf"), std::string::npos);
    EXPECT_NE(sessions[0].data.find("Content-Disposition: attachment"), std::string::npos);
}
