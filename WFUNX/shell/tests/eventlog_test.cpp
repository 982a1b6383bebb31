#include "WFUNX/shell/tests/shelldata_fixture.h"

#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/shelltable.h"
#include "WFUNX/shell/winapi.h"
#include "platform/macro/callstack.h"
#include "platform/tools/format.h"
#include "platform/value/codepage.h"

#include <functional>
#include <regex>

using namespace zem;
using xb::Value;
namespace fsys = std::filesystem;

namespace {

class EventLogTest : public shelltest::ShellDataTest {};

// A procedure that logs an event the way the system's functions do.
void logFromCaller()
{
    OXA_PROC("LOGGER");
    ZemWriteEp(-1, "Task gestartet", "P ");
}

}  // namespace

TEST_F(EventLogTest, RowsOfZemWriteEp)
{
    ZemDef().set(ZD::User, "VERKAUF   ");
    struct Case {
        const char* name;
        double number;
        std::string text;
        std::string kind;
        Value callStack;
        std::string msDos;  // the field as stored (width 10)
        std::string durchf;
        std::string stack;
    } cases[] = {
        {"no number", -1, "Daten Server gestartet", "P ", "", "          ", "Daten Server gestartet", ""},
        {"number in five places", 2014, "x", "D ", "", " 2014     ", "x", ""},
        {"blanks around the text", 7, "   Tabelle erstellt  ", "P", "ADRESSEN OK\r\n", "    7     ",
         "Tabelle erstellt", "ADRESSEN OK\r\n"},
    };
    for (const auto& c : cases)
        ZemWriteEp(c.number, c.text, c.kind, c.callStack);

    auto rows = runErrorRows();
    ASSERT_EQ(rows.size(), std::size(cases));
    for (size_t i = 0; i < rows.size(); ++i) {
        const Case& c = cases[i];
        auto& row = rows[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(row["USER"].toStr(), xb::padR("VERKAUF/" + NetName(), 41));
        EXPECT_EQ(row["FEHLERDAT"].toDate(), xb::Date::today());
        EXPECT_TRUE(std::regex_match(row["FEHLERTIME"].toStr(), std::regex("[0-2][0-9]:[0-5][0-9]:[0-5][0-9]")));
        EXPECT_EQ(row["MS_DOS"].toStr(), c.msDos);
        EXPECT_EQ(row["DURCHF"].toStr(), xb::padR(c.durchf, 100));
        EXPECT_EQ(row["ART"].toStr(), xb::padR(c.kind, 2));
        EXPECT_EQ(row["CALLSTACK"].toStr(), c.stack);
        EXPECT_EQ(row["BESCHREIB"].toStr(), std::string(200, ' '));
        EXPECT_FALSE(xb::padR(row["INFO"].toStr(), 1) == " ");
    }
}

// A message longer than DURCHF (a data server's memo, several rows of a list) is kept whole: it goes on
// in further rows of the same kind.
TEST_F(EventLogTest, ALongTextGoesOnInFurtherRows)
{
    std::string text;
    for (int i = 0; i < 23; ++i)
        text += "Zeile " + std::to_string(i) + " Größe; ";  // 23 pieces, umlauts and ß among them
    ZemWriteEp(2014, text, "D ", Value("STACK\r\n"));
    auto rows = runErrorRows();
    const size_t chars = xb::utf8Length(xb::trimBlanks(text));
    ASSERT_EQ(rows.size(), (chars + 99) / 100);
    std::string joined;
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i]["ART"].toStr(), "D ");
        EXPECT_EQ(rows[i]["MS_DOS"].toStr(), " 2014     ");
        EXPECT_EQ(rows[i]["CALLSTACK"].toStr(), i == 0 ? "STACK\r\n" : "");
        const std::string piece = rows[i]["DURCHF"].toStr();
        EXPECT_EQ(xb::utf8Length(piece), 100u);
        joined += i + 1 < rows.size() ? piece : std::string(xb::rtrim(piece));
    }
    EXPECT_EQ(joined, xb::trimBlanks(text));
}

TEST_F(EventLogTest, BuiltCallStackStartsAtTheCallersCaller)
{
    {
        OXA_PROC("SOMEPROC");
        xb::ProcFrame::setLine(123);
        logFromCaller();
    }
    auto rows = runErrorRows();
    ASSERT_EQ(rows.size(), 1u);
    std::string stack = rows[0]["CALLSTACK"].toStr();
    // Neither the writer nor its caller: the first line is the caller's caller.
    EXPECT_EQ(stack.rfind("SOMEPROC(123)\r\n", 0), 0u) << stack;
    EXPECT_EQ(stack.find("LOGGER"), std::string::npos);
    EXPECT_EQ(stack.find("ZEMWRITEEP"), std::string::npos);
    EXPECT_EQ(stack.size() >= 2 ? stack.substr(stack.size() - 2) : stack, "\r\n");
}

TEST_F(EventLogTest, MissingTableWritesNothingAndKeepsTheSelection)
{
    std::filesystem::remove(base / "CONFIG/RUNERROR.DBF");
    std::filesystem::remove(base / "CONFIG/RUNERROR.FPT");
    int before = xb::dbe::Select();
    ZemWriteEp(1, "x", "P ");
    EXPECT_EQ(xb::dbe::Select(), before);
    EXPECT_FALSE(std::filesystem::exists(base / "CONFIG/RUNERROR.DBF"));
}

TEST_F(EventLogTest, InstallFileOfTheProgram)
{
    // The shipped message file builds tables that reach the highest numbers the program shows.
    std::string error;
    ASSERT_TRUE(MessageInstall(std::string(OXA_SOURCE_DIR) + "/install/messages.txt", &error)) << error;
    ShellTable messages("Message", "A_ME", "S");
    ASSERT_TRUE(messages.ok());
    EXPECT_TRUE(messages.go(2830));
    EXPECT_FALSE(messages.go(2831));
    ASSERT_TRUE(messages.go(115));
    EXPECT_NE(messages.get("MESSTEXT").toStr().find("gelöscht"), std::string::npos);
    ShellTable errors("Error", "A_EF", "S");
    EXPECT_TRUE(errors.go(107));
    EXPECT_FALSE(errors.go(108));

    // The messages of a failed open (a missing table, an alias of another table), of a deletion that
    // could not be archived and of a failed write, each with its German heading and text.
    struct Case {
        bool error;
        int number;
        const char* heading;
        const char* word;
    } cases[] = {
        {false, msg::OpenError, "Fehler beim Öffnen", "nicht geöffnet"},
        {true, msg::NetError, "Datei nicht geöffnet", "exklusiv"},
        {true, msg::ArchiveCopyFailed, "Nicht gelöscht", "Löschhistorie"},
        {true, msg::WriteFailed, "Schreibfehler", "abgebrochen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        ShellTable& table = c.error ? errors : messages;
        ASSERT_TRUE(table.go(c.number));
        EXPECT_EQ(xb::trimBlanks(table.get("MESSKOPF").toStr()), c.heading);
        EXPECT_NE(table.get("MESSTEXT").toStr().find(c.word), std::string::npos) << table.get("MESSTEXT").toStr();
    }
}

TEST_F(EventLogTest, MessageFileErrors)
{
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"M 10 | a | b\nX 11 | a | b\n", "line 2: the table is M or E"},
        {"# c\nM ten | a | b\n", "line 2: the message number must be"},
        {"M 0 | a | b\n", "line 1: the message number must be"},
        {"M 10 a b\n", "line 1: expected"},
        {"M 10 | a | b\nE 10 | a | b\nM 10 | c | d\n", "line 3: message M 10 is listed twice"},
        {"M 10 | a | b | c\n", "line 1: a text cannot hold"},
        {"M 12 | 0123456789012345678901234567890123456789012345678901234567890 | b\n", "line 1: the heading is longer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<MessageText> out;
        std::string error;
        EXPECT_FALSE(parseMessageTexts(c.text, out, &error));
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
    // A file with an error creates nothing: the tables built before stay as they were.
    std::ofstream(base / "bad.txt") << "M 1 | a | b\nM 2 a\n";
    std::string error;
    EXPECT_FALSE(MessageInstall((base / "bad.txt").string(), &error));
    ShellTable messages("Message", "A_ME", "S");
    ASSERT_TRUE(messages.go(115));
}

TEST_F(EventLogTest, LongTextGoesToTheMemo)
{
    std::string longText(300, 'x');
    std::ofstream(base / "long.txt") << "M 4 | | " << longText << "\n";
    std::string error;
    ASSERT_TRUE(MessageInstall((base / "long.txt").string(), &error)) << error;
    Mess(4);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, xb::padR(std::string(79, 'x'), 79) + ";" + std::string(79, 'x') + ";" +
                                 std::string(79, 'x') + ";" + xb::padR(std::string(63, 'x'), 79) + ";");
}

TEST_F(EventLogTest, DataServerWithoutProtocolTableLogsToTheFallback)
{
    // A data server logs a failed open to RunError; when RunError itself cannot be opened, that report
    // must not start the same write again (it did, until the stack overflowed).
    struct Case {
        const char* name;
        std::function<void(const fsys::path&)> damage;
    } cases[] = {
        {"missing table",
         [](const fsys::path& b) {
             fsys::remove(b / "CONFIG/RUNERROR.DBF");
             fsys::remove(b / "CONFIG/RUNERROR.FPT");
         }},
        {"damaged index", [](const fsys::path& b) { std::ofstream(b / "CONFIG/RUNERROR.CDX") << std::string(700, 'Z'); }},
    };
    ZemDef().set(ZD::IsDataServer, true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(RunErrorCreate());
        fsys::remove(base / "CONFIG/RUNERROR.CDX");
        fsys::remove(base / "CONFIG/RUNERROR.LOG");
        c.damage(base);
        EXPECT_FALSE(NeUse(Value("Gibtsnicht"), Value("A_GN")));
        std::ifstream in(base / "CONFIG/RUNERROR.LOG", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        // The open error of the table and the one of RunError itself, each once.
        size_t lines = 0;
        for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
            ++lines;
        EXPECT_EQ(lines, 2u) << text;
        EXPECT_NE(text.find("[D ]"), std::string::npos) << text;
        // The server goes on: a later write works once RunError is back.
        fsys::remove(base / "CONFIG/RUNERROR.CDX");
        ASSERT_TRUE(RunErrorCreate());
        ZemWriteEp(-1, "weiter", "P ");
        EXPECT_EQ(runErrorRows().size(), 1u);
    }
    ZemDef().set(ZD::IsDataServer, false);
}

TEST_F(EventLogTest, FailedOpenOfTheProtocolTableIsReportedWithMessage10AndTheProgramGoesOn)
{
    // The event log writes below table access: it reports its own failed open, as NeUse reports one,
    // also to an administrator (whom a damaged protocol table used to cost the program).
    struct Case {
        const char* name;
        bool admin;
    } cases[] = {{"user", false}, {"administrator", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZemDef().set(ZD::IsAdmin, c.admin);
        ASSERT_TRUE(RunErrorCreate());
        fsys::remove(base / "CONFIG/RUNERROR.LOG");
        std::ofstream(base / "CONFIG/RUNERROR.CDX") << std::string(700, 'Z');
        boxes.clear();
        int before = xb::dbe::Select();
        ZemWriteEp(-1, "Task gestartet", "P ");
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].id, msg::OpenError);
        EXPECT_NE(boxes[0].text.find("Die Datei wurde nicht geöffnet."), std::string::npos);
        EXPECT_EQ(xb::dbe::Select(), before);
        EXPECT_EQ(xb::dbe::Select("A_RE"), 0) << "the failed open leaves no work area behind";
        // The row itself went to the fallback.
        std::ifstream in(base / "CONFIG/RUNERROR.LOG", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_NE(text.find("Task gestartet"), std::string::npos) << text;

        fsys::remove(base / "CONFIG/RUNERROR.CDX");
        ASSERT_TRUE(RunErrorCreate());
        ZemWriteEp(-1, "weiter", "P ");
        EXPECT_EQ(runErrorRows().size(), 1u);
        EXPECT_EQ(boxes.size(), 1u);
    }
    ZemDef().set(ZD::IsAdmin, false);
}
