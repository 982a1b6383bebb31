#include "WFUNX/shell/tests/shelldata_fixture.h"

#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/xbp/guithread.h"

#include <QCoreApplication>

#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

using namespace zem;
using xb::Value;
namespace fsys = std::filesystem;

namespace {

class MessagesTest : public shelltest::ShellDataTest {};

std::string line(const std::string& text) { return xb::padR(text, 79) + ";"; }

}  // namespace

TEST_F(MessagesTest, Compositions)
{
    const std::string longText = "Dieser Text ist länger als eine Zeile des Meldungsfensters und wird deshalb an "
                                 "einer Wortgrenze umbrochen.";
    struct Case {
        const char* name;
        std::string type;
        Value message;
        Value value;
        bool admin;
        Value heading;  // NIL: no heading
        std::string text;
        int id;
    } cases[] = {
        {"heading", "M", 115, {}, false, " Löschen", line("Soll dieser Datensatz wirklich gelöscht werden?"), 115},
        {"admin number", "M", 115, {}, true, "  115  Löschen", line("Soll dieser Datensatz wirklich gelöscht werden?"), 115},
        {"ohne: no heading", "M", 2, {}, false, Value(), line("Ein Text ohne Überschrift."), 2},
        {"ohne, admin: the number alone", "M", 2, {}, true, "    2", line("Ein Text ohne Überschrift."), 2},
        {"heading only begins with ohne", "M", 3, {}, false, " Ohne Titel", line("Die Überschrift beginnt nur mit dem Wort."), 3},
        {"empty heading", "M", 120, {}, false, " Bitte beachten Sie", line("Der Wert &MSG& ist schon vergeben."), 120},
        // The value gets a blank on each side where the text has none, and none before a sign.
        {"placeholder between blanks", "M", 120, "00123", false, " Bitte beachten Sie",
         line("Der Wert 00123 ist schon vergeben."), 120},
        {"placeholder value trimmed", "M", 120, "  7 ", false, " Bitte beachten Sie", line("Der Wert 7 ist schon vergeben."), 120},
        {"placeholder without blanks", "M", 122, "00123", false, " Bitte beachten Sie",
         line("Der Wert 00123 ist schon vergeben."), 122},
        {"placeholder after a colon", "M", 123, "000001, 000002", false, " Bitte beachten Sie",
         line("Aufträge: 000001, 000002"), 123},
        {"placeholder before a full stop, replaced once", "M", 124, "Konto fehlt", false, " Bitte beachten Sie",
         line("Die Buchung passt nicht: Konto fehlt. Die Datei \"&MSG&\" fehlt."), 124},
        {"placeholder in quotes", "M", 125, "a.txt", false, " Bitte beachten Sie",
         line("Die Datei \"a.txt\" fehlt (&MSG&)."), 125},
        {"wrapped at a word", "M", 121, {}, false, " Bitte beachten Sie",
         line("Dieser Text ist länger als eine Zeile des Meldungsfensters und wird deshalb an") +
             line("einer Wortgrenze umbrochen."), 121},
        {"error table", "e", 77, {}, false, " Anmeldung", line("Das Kennwort ist falsch."), 77},
        {"placeholder record", "M", 77, {}, false, " Bitte beachten Sie", "", 77},
        {"past the last record", "M", 5000, {}, false, " ", "", 5000},
        {"past the last record, admin", "M", 5000, {}, true, " 5000  ", "", 5000},
        {"text: trimmed, empty heading", "M", "  Hallo Welt  ", {}, true, "", line("Hallo Welt"), 2},
        {"long text wraps", "M", longText, {}, false, "",
         line("Dieser Text ist länger als eine Zeile des Meldungsfensters und wird deshalb an") +
             line("einer Wortgrenze umbrochen."), 2},
        {"array: one line each", "M", Value::array({"erste", "zweite"}), {}, false, "", line("erste") + line("zweite"), 2},
        {"other value: empty box", "M", Value(true), {}, false, " ", "", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        ZemDef().set(ZD::IsAdmin, c.admin);
        EXPECT_TRUE(MessShow(c.type, c.message, false, false, c.value).isNil());
        ASSERT_EQ(boxes.size(), 1u);
        const MessageBox& box = boxes[0];
        EXPECT_EQ(box.heading.isNil(), c.heading.isNil());
        EXPECT_EQ(box.heading.toStr(), c.heading.toStr());
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.id, c.id);
        EXPECT_EQ(box.captions, std::vector<std::string>{" OK "});
        EXPECT_EQ(box.icon, 11);
    }
}

TEST_F(MessagesTest, WordLongerThanALineIsCut)
{
    std::string word(100, 'x');
    EXPECT_EQ(MessBoxText(word), line(std::string(79, 'x')) + line(std::string(21, 'x')));
    EXPECT_EQ(MessBoxText(""), "");
    EXPECT_EQ(MessBoxText("a\r\nb\rc\nd"), line("a") + line("b") + line("c") + line("d"));
    // A blank right after the 79th character is where the line breaks; it does not start the next line.
    EXPECT_EQ(MessBoxText(std::string(79, 'a') + " b"), line(std::string(79, 'a')) + line("b"));
}

TEST_F(MessagesTest, QuestionsAnswerWithTheFirstButtonOnly)
{
    struct Case {
        int chosen;
        bool expected;
    } cases[] = {{1, true}, {2, false}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        boxes.clear();
        answer = c.chosen;
        EXPECT_EQ(Mess_Jn(115), c.expected);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].captions, (std::vector<std::string>{"Ja", "Nein"}));
        EXPECT_EQ(boxes[0].hotKeys, "JN");
        EXPECT_EQ(boxes[0].icon, 12);
    }
    answer = 1;
    boxes.clear();
    ErrMess(77);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].heading.toStr(), " Anmeldung");
}

TEST_F(MessagesTest, DataServerLogsInsteadOfShowing)
{
    ZemDef().set(ZD::IsDataServer, true);
    ZemDef().set(ZD::User, "ZEMDS");
    // Unattended, only a question that changes no data is answered yes.
    EXPECT_TRUE(Mess_Jn(115));
    EXPECT_FALSE(Mess_Jn(115, false, Value(), true));
    EXPECT_TRUE(MessShow("M", 120, false, false, "4711").isNil());
    EXPECT_TRUE(boxes.empty());

    auto rows = runErrorRows();
    ASSERT_EQ(rows.size(), 3u);
    for (auto& row : rows) {
        EXPECT_EQ(row["ART"].toStr(), "D ");
        EXPECT_EQ(row["USER"].toStr().substr(0, 6), "ZEMDS/");
        EXPECT_EQ(row["FEHLERDAT"].toDate(), xb::Date::today());
    }
    EXPECT_EQ(rows[0]["MS_DOS"].toStr(), "  115     ");
    // The logged text is the box text: lines padded to 79 characters, each ended by ";".
    EXPECT_EQ(rows[0]["DURCHF"].toStr(), xb::padR(line("Soll dieser Datensatz wirklich gelöscht werden?"), 100));
    EXPECT_EQ(rows[2]["DURCHF"].toStr(), xb::padR(line("Der Wert 4711 ist schon vergeben."), 100));
}

TEST_F(MessagesTest, MissingMessageTableGivesTheFallbackText)
{
    fsys::remove(base / "SYSTEM/MESSAGE.DBF");
    fsys::remove(base / "SYSTEM/MESSAGE.FPT");
    // Also an administrator, whose failed opens would show the error handler, gets the one box.
    for (bool admin : {false, true}) {
        SCOPED_TRACE(admin);
        ZemDef().set(ZD::IsAdmin, admin);
        boxes.clear();
        Mess(115);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find("Meldungstabelle nicht verfügbar"), std::string::npos);
        // The error table is still read.
        ErrMess(77);
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[1].text, line("Das Kennwort ist falsch."));
    }
}

TEST_F(MessagesTest, UnreadableMessageTableShowsOneBox)
{
    // A table that exists but cannot be opened: the open's own message is not shown on top.
    std::ofstream(base / "SYSTEM/MESSAGE.DBF", std::ios::trunc) << "not a table";
    Mess(115);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("Meldungstabelle nicht verfügbar"), std::string::npos);
}

TEST_F(MessagesTest, TheCallersWorkAreaStaysSelected)
{
    std::string path = (base / "DATA/M0001/KUNDEN.DBF").string();
    ASSERT_TRUE(xb::dbe::DbCreate(path, xb::dbe::Structure{{"NAME", 'C', 10, 0}}));
    ASSERT_TRUE(xb::dbe::DbUseArea(true, "", path, "KUNDEN"));
    Mess(115);
    ZemDef().set(ZD::IsDataServer, true);
    Mess(115);
    EXPECT_EQ(xb::dbe::Alias(), "KUNDEN");
    EXPECT_EQ(xb::dbe::Select("A_ME"), 0);
    EXPECT_EQ(xb::dbe::Select("A_RE"), 0);
}

TEST_F(MessagesTest, StoredTextsCallTheMessageFunctions)
{
    answer = 2;
    Value args[] = {Value(115)};
    Value r = xb::callFunction("Mess_Jn", xb::Args(args, 1));
    EXPECT_TRUE(r.isLogical() && !r.asBool());
    ASSERT_EQ(boxes.size(), 1u);
}

// A worker's box is shown by the GUI thread while the worker waits for the answer. The GUI application
// lives in a child process so that the other tests keep running without one.
TEST_F(MessagesTest, WorkerBoxIsShownOnTheGuiThread)
{
    EXPECT_EXIT(
        {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            xb::xbp::ensureGuiApplication();
            std::atomic<bool> onGui{false};
            setMessageBoxFn([&](const MessageBox&) {
                onGui = xb::xbp::isGuiThread();
                return 1;
            });
            std::atomic<bool> done{false};
            bool result = false;
            std::thread worker([&] {
                result = Mess_Jn(115);
                done = true;
            });
            while (!done)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            worker.join();
            std::_Exit(onGui && result ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

// A message read once is read again after its text was changed in the table (by another station too): the
// texts kept between boxes follow the table, also when the change came within the same tick of the file
// system's clock as the reading before it, so that the table's stamp did not move (here: set back).
TEST_F(MessagesTest, AChangedMessageIsShownAsChanged)
{
    namespace dbe = xb::dbe;
    Mess(115);
    const std::string table = (base / "SYSTEM/MESSAGE.DBF").string();
    const std::string memo = (base / "SYSTEM/MESSAGE.FPT").string();
    auto stamps = [&] {
        std::vector<struct stat> st(2);
        ::stat(table.c_str(), &st[0]);
        ::stat(memo.c_str(), &st[1]);
        return st;
    };
    for (const char* text : {"Wirklich löschen?", "Datensatz löschen?"}) {
        SCOPED_TRACE(text);
        const std::vector<struct stat> before = stamps();
        ASSERT_TRUE(dbe::DbUseArea(true, "FOXCDX", table, "EDIT", true, false));
        dbe::WorkArea* wa = dbe::areaByAlias("EDIT");
        ASSERT_TRUE(wa && wa->goTo(115) && wa->lockRecord(115));
        ASSERT_TRUE(wa->fieldPut(wa->fieldPos("MESSTEXT"), Value(text)));
        ASSERT_TRUE(wa->commit());
        wa->unlock();
        dbe::DbCloseArea();
        const std::string files[] = {table, memo};
        for (int i = 0; i < 2; ++i) {
            const struct timespec times[2] = {before[i].st_atim, before[i].st_mtim};
            ASSERT_EQ(::utimensat(AT_FDCWD, files[i].c_str(), times, 0), 0);
        }
        boxes.clear();
        Mess(115);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, line(text));
    }
}

// A client with a message table of its own reads its texts there, the others the common table, also when
// the session changes client between boxes (the table found for one client is not kept for another).
TEST_F(MessagesTest, AClientsOwnMessageTableIsReadForThatClientOnly)
{
    namespace dbe = xb::dbe;
    fsys::create_directories(base / "SYSTEM/M0002");
    for (const char* file : {"MESSAGE.DBF", "MESSAGE.FPT", "MESSAGE.CDX"})
        if (fsys::exists(base / "SYSTEM" / file))
            fsys::copy_file(base / "SYSTEM" / file, base / "SYSTEM/M0002" / file);
    const std::string own = (base / "SYSTEM/M0002/MESSAGE.DBF").string();
    ASSERT_TRUE(dbe::DbUseArea(true, "FOXCDX", own, "OWN", true, false));
    dbe::WorkArea* wa = dbe::areaByAlias("OWN");
    ASSERT_TRUE(wa && wa->goTo(115) && wa->lockRecord(115));
    ASSERT_TRUE(wa->fieldPut(wa->fieldPos("MESSTEXT"), Value("Beleg des Mandanten 2 löschen?")));
    ASSERT_TRUE(wa->commit());
    wa->unlock();
    dbe::DbCloseArea();
    // Both tables settled an hour ago: their records are kept between boxes.
    for (const char* dir : {"SYSTEM", "SYSTEM/M0002"})
        for (const char* file : {"MESSAGE.DBF", "MESSAGE.FPT"}) {
            const struct timespec times[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, (base / dir / file).c_str(), times, 0), 0) << dir << file;
        }
    const struct {
        const char* client;
        const char* text;
    } cases[] = {{"M0001", "Soll dieser Datensatz wirklich gelöscht werden?"},
                 {"M0002", "Beleg des Mandanten 2 löschen?"},
                 {"M0001", "Soll dieser Datensatz wirklich gelöscht werden?"},
                 {"M0002", "Beleg des Mandanten 2 löschen?"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.client);
        ZemDef().set(ZD::MAndNr, c.client);
        boxes.clear();
        Mess(115);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, line(c.text));
    }
}

// The message texts a new installation gets, each shown with a value: a line breaks between sentences or
// at the width of the box, never at a ";" inside a sentence, and no word stands two blanks from the next.
TEST_F(MessagesTest, TheInstalledTextsBreakOnlyBetweenSentencesAndKeepSingleBlanks)
{
    const std::string file = std::string(OXA_SOURCE_DIR) + "/install/messages.txt";
    std::string error;
    ASSERT_TRUE(MessageInstall(file, &error)) << error;
    std::ifstream in(file);
    ASSERT_TRUE(in);
    int checked = 0;
    for (std::string row; std::getline(in, row);) {
        if (row.size() < 2 || (row[0] != 'M' && row[0] != 'E') || row[1] != ' ')
            continue;
        const size_t bar = row.find('|'), second = row.find('|', bar + 1);
        ASSERT_NE(second, std::string::npos) << row;
        const int number = std::atoi(row.c_str() + 2);
        SCOPED_TRACE(row.substr(0, bar));
        EXPECT_EQ(row.find(';', second), std::string::npos) << "a \";\" breaks the line inside the sentence";
        boxes.clear();
        MessShow(std::string(1, row[0]), number, false, false, Value("4711"));
        ASSERT_EQ(boxes.size(), 1u);
        for (size_t from = 0; from < boxes[0].text.size();) {
            const size_t end = boxes[0].text.find(';', from);
            const std::string line(xb::rtrim(boxes[0].text.substr(from, end - from)));
            EXPECT_EQ(line.find("  "), std::string::npos) << line;
            from = end == std::string::npos ? boxes[0].text.size() : end + 1;
        }
        ++checked;
    }
    EXPECT_GT(checked, 250);
}
