/*
 * Tests what happens to a run-time error: answered with a default value, passed to the recovery of
 * a guarded sequence, or ending the program with message boxes, a protocol file, a row in the
 * run-error table and mails. Texts and default answers are checked by direct calls. An error that
 * ends the program is forced in a child process through EXPECT_EXIT; the parent then reads the
 * files and table rows the child left in the base directory. The user name, the administrator flag
 * and the error block are shared state, which a test must set before the error occurs.
 */
#include "WFUNX/shell/tests/shelldata_fixture.h"

#include "WFUNX/shell/errorhandler.h"
#include "WFUNX/shell/upcalls.h"
#include "WFUNX/shell/winapi.h"
#include "platform/macro/callstack.h"
#include "platform/macro/macro.h"
#include "platform/macro/registry.h"
#include "platform/os/os.h"
#include "platform/tools/format.h"

#include <sys/stat.h>

#include <cerrno>
#include <regex>
#include <sstream>

using namespace zem;
using xb::Value;
namespace fsys = std::filesystem;

namespace {

// Keeps the error block that was in force before the test, since ErrorSys and the tests install
// others that would otherwise stay for the next test.
class ErrorHandlerTest : public shelltest::ShellDataTest {
protected:
    void SetUp() override
    {
        ShellDataTest::SetUp();
        previousBlock = xb::errorBlock();
    }
    void TearDown() override
    {
        xb::setErrorBlock(previousBlock);
        ShellDataTest::TearDown();
    }

    // In the child process: boxes are written to a file the parent reads afterwards.
    void boxesToFile()
    {
        std::string path = (base / "boxes.txt").string();
        // The path is captured by value because the function has returned when a box comes. The
        // stream lives for one statement only, so each line is on disk before the handler ends the
        // process. A line reads number|heading|text.
        setMessageBoxFn([path](const MessageBox& box) {
            std::ofstream(path, std::ios::app) << box.id << "|" << box.heading.toStr() << "|" << box.text << "\n";
            return 1;
        });
    }
    // Boxes are appended, so after two forced errors this holds the boxes of both runs, the older
    // first. A missing file gives an empty string.
    std::string boxFile() const
    {
        std::ifstream in(base / "boxes.txt");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string readFile(const fsys::path& p) const
    {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // The forced run-time error: 5 + "x" evaluated two procedures deep, under the handler of ErrorSys.
    void forceError(const char* user, bool admin)
    {
        ZemDef().set(ZD::User, user);
        ZemDef().set(ZD::IsAdmin, admin);
        boxesToFile();
        // The protocol path and the mark below are relative, so the child must stand in the base
        // directory. Exit codes 3 and 4 differ from the handler's 1 and make the EXPECT_EXIT of
        // the caller fail.
        if (::chdir(base.c_str()) != 0)
            std::_Exit(3);
        // No mask is open here: the registry's closing (and the client's parameters it saves) stays out; the
        // stand-in leaves a mark that the handler asked for it.
        zem::upcalls::closeAllMasks.set([] {
            std::ofstream("MASKS.CLOSED") << "1";
            return true;
        });
        ErrorSys();
        OXA_PROC("FAKTURA");
        // setLine gives the number to the frame opened last, so it must follow its OXA_PROC. The
        // two frames yield the stack RECHNUNG(77), FAKTURA(40), innermost first, which the
        // protocol, box and mail checks expect.
        xb::ProcFrame::setLine(40);
        {
            OXA_PROC("RECHNUNG");
            xb::ProcFrame::setLine(77);
            Value block = xb::compileText("{|a, b| a + b}").block;
            xb::evalBlockWith(block, 5, "x");
        }
        std::_Exit(4);  // not reached: the handler ends the program
    }

    Value previousBlock;
};

// Builds an error with sub code 0. osCode and canDefault are set afterwards because defaultAnswer
// depends on them: the first tells a lock conflict (EAGAIN) from a missing file (ENOENT), the
// second permits an answer at all for the open and lock kinds.
xb::ErrorRef error(int genCode, std::string operation, Value args, int osCode = 0, bool canDefault = false)
{
    auto e = xb::makeError(genCode, 0, operation, {}, std::move(args));
    e->osCode = osCode;
    e->canDefault = canDefault;
    return e;
}

const std::string kDashes(78, '-');

}  // namespace

TEST_F(ErrorHandlerTest, ErrorMessageTexts)
{
    // Severity 1 reads "Warnung", 2 and 3 read "Fehler". An empty file name or operation drops its
    // part of the text, while an empty description keeps its label, as the second case shows.
    struct Case {
        int severity;
        std::string subSystem;
        int subCode;
        std::string description, fileName, operation;
        int thread;
        std::string expected;
    } cases[] = {
        {2, "BASE", 1003, "abc", "", "xyz", 1, "Fehler BASE/1003;Beschreibung : abc;Operation : xyz;Thread ID : 1"},
        {1, "DBFDBE", 0, "", "/d/a.dbf", "", 12,
         "Warnung DBFDBE/0;Beschreibung : ;Datei : /d/a.dbf;Thread ID : 12"},
        {3, "BASE", 1084, "Zero divide", "", "/", 2, "Fehler BASE/1084;Beschreibung : Zero divide;Operation : /;Thread ID : 2"},
    };
    for (const auto& c : cases) {
        xb::ErrorObject e;
        e.severity = c.severity;
        e.subSystem = c.subSystem;
        e.subCode = c.subCode;
        e.description = c.description;
        e.fileName = c.fileName;
        e.operation = c.operation;
        e.thread = c.thread;
        EXPECT_EQ(ErrorMessage(e), c.expected);
    }
}

TEST_F(ErrorHandlerTest, KindsAnsweredByDefault)
{
    namespace eg = xb::eg;
    // Numeric kinds are answered with 0, open and lock conflicts with false. A division counts
    // only when both operands are known to be zero: 1 / 0, 0 % 0 and a division without recorded
    // operands stay real errors.
    struct Case {
        const char* name;
        xb::ErrorRef e;
        Value expected;  // NIL: a real error
    } cases[] = {
        {"zero by zero", error(eg::ZERODIV, "/", Value::array({0, 0})), Value(0)},
        {"one by zero", error(eg::ZERODIV, "/", Value::array({1, 0})), Value()},
        {"zero modulo zero", error(eg::ZERODIV, "%", Value::array({0, 0})), Value()},
        {"zero by zero without operands", error(eg::ZERODIV, "/", Value()), Value()},
        {"numeric overflow", error(eg::NUMOVERFLOW, "*", Value()), Value(0)},
        {"numeric error", error(eg::NUMERR, "LOG", Value()), Value(0)},
        {"open, lock conflict, default allowed", error(eg::OPEN, "DbUseArea", Value(), EAGAIN, true), Value(false)},
        {"open, lock conflict, no default", error(eg::OPEN, "DbUseArea", Value(), EAGAIN, false), Value()},
        {"open, no such file", error(eg::OPEN, "DbUseArea", Value(), ENOENT, true), Value()},
        {"lock, default allowed", error(eg::LOCK, "DbRLock", Value(), 0, true), Value(false)},
        {"append lock, default allowed", error(eg::APPENDLOCK, "DbAppend", Value(), 0, true), Value(false)},
        {"lock, no default", error(eg::LOCK, "DbRLock", Value(), 0, false), Value()},
        {"argument error", error(eg::ARG, "+", Value::array({0, 0})), Value()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = defaultAnswer(*c.e);
        // Checks both directions: a kind that should be answered must have a value, and a real
        // error must have none.
        ASSERT_EQ(answer.has_value(), !c.expected.isNil());
        if (answer) {
            EXPECT_TRUE(answer->identical(c.expected));
        }
    }
}

TEST_F(ErrorHandlerTest, DefaultAnsweredErrorIsLoggedOnceAndShowsNothing)
{
    ErrorSys();
    ZemDef().set(ZD::User, "KASSE");
    // The division is answered with 0 and the evaluation goes on, so the result is 0 + 5 = 5.
    Value block = xb::compileText("0 / 0 + 5").block;
    // The same error occurs three times in one process but leaves a single row.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(xb::evalBlock(block).toNum(), 5);
    EXPECT_TRUE(boxes.empty());
    auto rows = runErrorRows();
    ASSERT_EQ(rows.size(), 1u);
    // "W " marks an error answered by default; one that ends the program leaves the field blank,
    // as the forced error below shows.
    EXPECT_EQ(rows[0]["ART"].toStr(), "W ");
    EXPECT_EQ(rows[0]["DURCHF"].toStr().substr(0, 2), "/ ");
    EXPECT_EQ(rows[0]["FEHLERCODE"].toStr(), "         5");
    EXPECT_EQ(rows[0]["SUBCODE"].toStr(), " 1340");
}

TEST_F(ErrorHandlerTest, ZemBreakInGuardedSequences)
{
    // The guarded sequence puts zemBreakBlock over the handler of ErrorSys. For a user any error
    // goes to the recovery, even 0 / 0; for an administrator 0 / 0 is answered with 0 and the
    // sequence runs on. An administrator's real error ends the program and so has its own test in
    // a child process.
    ErrorSys();
    struct Case {
        const char* name;
        bool admin;
        const char* text;
        bool recovered;
        Value value;
    } cases[] = {
        {"user: real error recovers", false, "1 / 0", true, Value()},
        {"user: default kind recovers too", false, "0 / 0", true, Value()},
        {"admin: default kind goes on", true, "0 / 0", false, Value(0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZemDef().set(ZD::IsAdmin, c.admin);
        Value block = xb::compileText(c.text).block;
        Value previous = xb::setErrorBlock(zemBreakBlock());
        bool recovered = false;
        Value result = xb::sequence([&] { return xb::evalBlock(block); },
                                    [&](const Value& e) {
                                        // A flag is needed besides the result, since it alone
                                        // shows that the recovery ran and not that the block
                                        // merely gave NIL.
                                        recovered = true;
                                        EXPECT_TRUE(e.isObject());
                                        return Value();
                                    });
        // Put back before the checks, so that the next case starts again from the block ErrorSys
        // installed.
        xb::setErrorBlock(previous);
        EXPECT_EQ(recovered, c.recovered);
        EXPECT_TRUE(result.identical(c.value));
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ErrorHandlerTest, MailBody)
{
    ZemDef().set(ZD::User, "VERKAUF");
    auto e = error(xb::eg::ARG, "+", Value::array({5, "x"}));
    // The helper leaves the sub code at 0, so the values the mail should show are set here.
    e->subCode = 1081;
    e->thread = 3;
    std::string body = errorMailBody(*e, "RECHNUNG(77)\r\nFAKTURA(40)\r\n");
    std::vector<std::string> lines;
    // Cuts the body at each CR LF and moves pos behind it. Text left over without a line end makes
    // find fail and stops the test.
    for (size_t pos = 0; pos < body.size();) {
        size_t end = body.find("\r\n", pos);
        ASSERT_NE(end, std::string::npos) << "every line ends in CR LF";
        lines.push_back(body.substr(pos, end - pos));
        pos = end + 2;
    }
    // The two lines of the call stack passed in, fourteen lines of error data and one line for
    // each of the two arguments.
    ASSERT_EQ(lines.size(), 18u);
    EXPECT_EQ(lines[0], "RECHNUNG(77)");
    EXPECT_EQ(lines[1], "FAKTURA(40)");
    EXPECT_EQ(lines[2], "Benutzer    : VERKAUF");
    // The date is that of the run, so only its form is checked.
    EXPECT_TRUE(std::regex_match(lines[3], std::regex("Datum       : [0-9]{2}\\.[0-9]{2}\\.[0-9]{4}")));
    EXPECT_EQ(lines[5], "Operation   : +");
    EXPECT_EQ(lines[10], "Error-Code  :          1");
    EXPECT_EQ(lines[11], "Sub-  Code  :       1081");
    EXPECT_EQ(lines[12], "OS    Code  :          0");
    EXPECT_EQ(lines[13], "Station     : " + NetName());
    EXPECT_EQ(lines[14], "");
    EXPECT_EQ(lines[15], "Thread      :     3");
    EXPECT_EQ(lines[16], "-> VALTYPE:N VALUE:5              ");
    EXPECT_EQ(lines[17], "-> VALTYPE:C VALUE:x              ");
    // Without arguments no argument lines.
    EXPECT_EQ(errorMailBody(*error(xb::eg::ARG, "+", Value()), "").find("VALTYPE"), std::string::npos);
}

// The golden protocol of a forced run-time error. The handler ends the program, so the error is forced
// in a child process; the parent reads what it left behind.
TEST_F(ErrorHandlerTest, ForcedErrorWritesTheProtocolAndEnds)
{
    // The user's folder must exist beforehand: the handler does not make it, and without it no
    // protocol is written (see NoProtocolFileEndsWithoutLogging).
    fsys::create_directories(base / "temp/TESTER");
    EXPECT_EXIT(forceError("TESTER", true), ::testing::ExitedWithCode(1), "");

    std::string protocol = readFile(base / "temp/TESTER/ZEMERROR.LOG");
    std::smatch m;
    // Date and time cannot be known beforehand, so they are taken from the protocol and put into
    // the expected text; everything else is compared byte for byte.
    ASSERT_TRUE(std::regex_search(protocol, m, std::regex("Datum: ([0-9]{2}\\.[0-9]{2}\\.[0-9]{4}) ([0-9]{2}:[0-9]{2}:[0-9]{2})")));
    std::string thread = xb::xbStr(xb::threadId(), 10, 0);
    std::string golden = "\r\n" + kDashes +
        "\r\nFEHLERPROTOKOLL von \"" + xb::os::executableName() + "\" Datum: " + m[1].str() + " " + m[2].str() +
        "\r\n"
        "\r\nOxa                 : Oxa v2.9a (Vista)"
        "\r\nBetriebssystem      : " + xb::os::osText() +
        "\r\n" + kDashes +
        "\r\noError:args         :"
        "\r\n          -> VALTYPE: N VALUE:          5"
        "\r\n          -> VALTYPE: C VALUE: x"
        "\r\noError:canDefault   : .F."
        "\r\noError:canRetry     : .F."
        "\r\noError:canSubstitute: .T."
        "\r\noError:cargo        : NIL"
        "\r\noError:description  : Argument error"
        "\r\noError:filename     : "
        "\r\noError:genCode      :          1"
        "\r\noError:operation    : +"
        "\r\noError:osCode       :          0"
        "\r\noError:severity     :          2"
        "\r\noError:subCode      :       1081"
        "\r\noError:subSystem    : BASE"
        "\r\noError:thread       : " + thread +
        "\r\noError:tries        :          1"
        "\r\n" + kDashes +
        "\r\nCALLSTACK:"
        "\r\n" + kDashes +
        "\r\nRECHNUNG(77)"
        "\r\nFAKTURA(40)"
        "\r\n";
    // The test binary's own frames (none) end the stack; the lines above are the whole protocol.
    EXPECT_EQ(protocol, golden);
    // The child's replacement for closeAllMasks left this file, which proves that the handler
    // asked for the masks to be closed before it ended.
    EXPECT_TRUE(fsys::exists(base / "MASKS.CLOSED"));

    // The boxes in their order: the error, then where the protocol went, then the failed open.
    // Because the user is an administrator, the first one also lists the callers.
    EXPECT_EQ(boxFile(),
              "3|Programmfehler|Fehler BASE/1081;Beschreibung : Argument error;Operation : +;Thread ID : " +
                  std::to_string(xb::threadId()) +
                  ";Aufgerufen von RECHNUNG(77);Aufgerufen von FAKTURA(40)\n"
                  "0|Programmfehler|Fehlerprotokoll wurde in die Datei temp/TESTER/ZEMERROR.LOG geschrieben\n"
                  // The client has no parameter table: its open reports message 10 and no mail goes out.
                  "10|   10  Fehler beim Öffnen|" + xb::padR("Die Datei wurde nicht geöffnet.", 79) + ";\n");

    auto rows = runErrorRows();
    ASSERT_EQ(rows.size(), 1u);
    // User and station share one field, joined by a slash and padded to 41 characters.
    EXPECT_EQ(rows[0]["USER"].toStr(), xb::padR("TESTER/" + NetName(), 41));
    EXPECT_EQ(rows[0]["DURCHF"].toStr(), xb::padR("+", 100));
    EXPECT_EQ(rows[0]["FEHLERCODE"].toStr(), "         1");
    EXPECT_EQ(rows[0]["SUBCODE"].toStr(), " 1081");
    EXPECT_EQ(rows[0]["MS_DOS"].toStr(), "         0");
    EXPECT_EQ(rows[0]["SUBSYSTEM"].toStr(), xb::padR("BASE", 20));
    EXPECT_EQ(rows[0]["BESCHREIB"].toStr(), xb::padR("Argument error", 200));
    EXPECT_EQ(rows[0]["CALLSTACK"].toStr(), "RECHNUNG(77)\r\nFAKTURA(40)\r\n");
    EXPECT_EQ(rows[0]["ART"].toStr(), "  ");

    // A second error never overwrites the first protocol: it takes the next free extension.
    EXPECT_EXIT(forceError("TESTER", true), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(readFile(base / "temp/TESTER/ZEMERROR.LOG"), protocol);
    EXPECT_TRUE(fsys::exists(base / "temp/TESTER/ZEMERROR.001"));
    // Only a search is possible here: the file still begins with the boxes of the first run.
    EXPECT_NE(boxFile().find("in die Datei temp/TESTER/ZEMERROR.001 geschrieben"), std::string::npos);
    // The same error in a second process gets a row of its own.
    EXPECT_EQ(runErrorRows().size(), 2u);
}

TEST_F(ErrorHandlerTest, UserSeesTheErrorMessageOnly)
{
    fsys::create_directories(base / "temp/KASSE");
    EXPECT_EXIT(forceError("KASSE", false), ::testing::ExitedWithCode(1), "");
    // The whole first line is compared, so a call stack shown to an ordinary user would fail the
    // test.
    std::string boxes = boxFile();
    EXPECT_EQ(boxes.substr(0, boxes.find('\n')),
              "3|Programmfehler|Fehler BASE/1081;Beschreibung : Argument error;Operation : +;Thread ID : " +
                  std::to_string(xb::threadId()));
    // The protocol still lists the call stack.
    EXPECT_NE(readFile(base / "temp/KASSE/ZEMERROR.LOG").find("\r\nRECHNUNG(77)\r\nFAKTURA(40)\r\n"), std::string::npos);
}

TEST_F(ErrorHandlerTest, UserNameThatIsNoFolderNameKeepsTheProtocolInTemp)
{
    // A user name climbing out ("..") would have put the protocol beside the installation.
    fsys::create_directories(base / "temp");
    // Seen from the base directory, temp/../.. is the directory above it, where the second check
    // below looks for a stray protocol.
    EXPECT_EXIT(forceError("../..", false), ::testing::ExitedWithCode(1), "");
    EXPECT_TRUE(fsys::exists(base / "temp/ZEMERROR.LOG"));
    EXPECT_FALSE(fsys::exists(base.parent_path() / "ZEMERROR.LOG"));
}

TEST_F(ErrorHandlerTest, NoProtocolFileEndsWithoutLogging)
{
    // No temp directory for the user: every name fails.
    EXPECT_EXIT(forceError("NIEMAND", true), ::testing::ExitedWithCode(1), "");
    // The program still ends with code 1, but the box names the failure instead of a path.
    std::string boxes = boxFile();
    EXPECT_NE(boxes.find("0|Programmfehler|Datei für Fehlerprotokoll kann nicht geöffnet werden\n"), std::string::npos);
    EXPECT_EQ(boxes.find("Fehlerprotokoll wurde"), std::string::npos);
    // Without a protocol file no row is written to the run-error table either.
    EXPECT_TRUE(runErrorRows().empty());
}

TEST_F(ErrorHandlerTest, AdministratorInAGuardedSequenceGetsTheHandler)
{
    fsys::create_directories(base / "temp/ADMIN");
    auto run = [&] {
        ZemDef().set(ZD::User, "ADMIN");
        ZemDef().set(ZD::IsAdmin, true);
        boxesToFile();
        if (::chdir(base.c_str()) != 0)
            std::_Exit(3);
        // Compiled before the block is changed, so that only the evaluation runs under
        // zemBreakBlock.
        Value block = xb::compileText("1 / 0").block;
        xb::setErrorBlock(zemBreakBlock());
        // Code 5 would mean that the recovery ran, code 4 that the sequence came back normally;
        // the handler must end the program with 1 before either. The return after _Exit only gives
        // the lambda its result type.
        xb::sequence([&] { return xb::evalBlock(block); }, [](const Value&) { std::_Exit(5); return Value(); });
        std::_Exit(4);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "");
    // rfind with position 0 tests whether the text begins with this box.
    EXPECT_EQ(boxFile().rfind("3|Programmfehler|Fehler BASE/1340;", 0), 0u);
}

namespace {

// Global because the registered function is a plain one that can capture nothing. The child
// inherits the value set before it starts.
Value g_sendsPath;

// Stands in for the mail function and appends one line for each call: server, sender, recipient
// and the fourth argument as passed, then 1 if the fifth begins with the innermost call of the
// stack, otherwise 0.
Value fakeSendMail(xb::Args a)
{
    std::ofstream out(g_sendsPath.toStr(), std::ios::app);
    out << xb::arg(a, 0).toStr() << "|" << xb::arg(a, 1).toStr() << "|" << xb::arg(a, 2).toStr() << "|"
        << xb::arg(a, 3).toStr() << "|" << (xb::arg(a, 4).toStr().find("RECHNUNG(77)\r\n") == 0) << "\n";
    return Value(true);
}

}  // namespace

TEST_F(ErrorHandlerTest, ErrorMailsAsTheParameterRecordAsks)
{
    // FEHLERP "J" asks for a mail to the support address EMAILZEM (message 2025), FEHLERA "J" for
    // one to FROMADR (message 2026). FROMADR is also the sender when the user has no address. An
    // empty EMAILZEM stops both mails, even with both flags set.
    struct Case {
        const char* name;
        const char* emailZem;
        const char* fehlerP;
        const char* fehlerA;
        const char* userEmail;
        std::string sends;
        std::vector<int> messages;
    } cases[] = {
        {"support only, from the user", "support@verlag.de", "J", "N", "kasse@verlag.de",
         "smtp.verlag.de|kasse@verlag.de|support@verlag.de|Oxa-Error : |1\n", {2025}},
        {"both, user without address", "support@verlag.de", "J", "J", "",
         "smtp.verlag.de|admin@verlag.de|support@verlag.de|Oxa-Error : |1\n"
         "smtp.verlag.de|admin@verlag.de|admin@verlag.de|Oxa v2.9a (Vista)|1\n",
         {2025, 2026}},
        {"no support address: no mail at all", "", "J", "J", "", "", {}},
    };
    // Registered under the name the handler calls, so the mails end in the file instead of going
    // out.
    xb::registerFunction("ZemSendMail", fakeSendMail);
    g_sendsPath = Value((base / "sends.txt").string());
    fsys::create_directories(base / "temp/KASSE");
    std::string mvalues = (base / "DATA/M0001/MVALUES.DBF").string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are only ever appended to, so the lines of the previous case must go first.
        // Removing a missing file is no error.
        fsys::remove(base / "sends.txt");
        fsys::remove(base / "boxes.txt");
        // Made anew for each case, so the table holds just the one record appended below.
        ASSERT_TRUE(xb::dbe::DbCreate(mvalues, xb::dbe::Structure{{"MAILSERVER", 'C', 40, 0}, {"EMAILZEM", 'C', 40, 0},
                                                                   {"FEHLERP", 'C', 1, 0}, {"FEHLERA", 'C', 1, 0},
                                                                   {"FROMADR", 'C', 40, 0}}));
        ASSERT_TRUE(xb::dbe::DbUseArea(true, "", mvalues, "MV", false));
        ASSERT_TRUE(xb::dbe::DbAppend());
        xb::dbe::FieldPut("MAILSERVER", Value("smtp.verlag.de"));
        xb::dbe::FieldPut("EMAILZEM", Value(c.emailZem));
        xb::dbe::FieldPut("FEHLERP", Value(c.fehlerP));
        xb::dbe::FieldPut("FEHLERA", Value(c.fehlerA));
        xb::dbe::FieldPut("FROMADR", Value("admin@verlag.de"));
        // Closed before the child starts, which opens the table itself to read the record.
        xb::dbe::DbCloseArea();
        ZemDef().set(ZD::Email, c.userEmail);
        // Protocols of earlier cases stay in the folder; the handler takes the next free
        // extension.
        EXPECT_EXIT(forceError("KASSE", false), ::testing::ExitedWithCode(1), "");
        EXPECT_EQ(readFile(base / "sends.txt"), c.sends);
        std::string boxes = boxFile();
        for (int n : {2025, 2026}) {
            bool expected = std::find(c.messages.begin(), c.messages.end(), n) != c.messages.end();
            // The line break in front ties the number to the start of a line. It can be relied on
            // because the first line is the error box itself, never a mail message. Absence is
            // checked as well as presence.
            EXPECT_EQ(boxes.find("\n" + std::to_string(n) + "|") != std::string::npos, expected) << n;
        }
    }
}
