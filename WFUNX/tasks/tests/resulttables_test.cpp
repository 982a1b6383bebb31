// The result tables of the stored selections over a test installation (the repository's TASKS and TASKSR):
// the work table made from the template, its replacement of the result table at the end of a run, the
// task record's end stamp, and the status protocol of every start and end.
#include "WFUNX/mask/tests/maskfixture.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/winapi.h"
#include "WFUNX/shell/zemthread.h"
#include "WFUNX/tasks/resulttables.h"
#include "WFUNX/tasks/tests/taskrecords.h"
#include "platform/dbe/check.h"
#include "platform/tools/dates.h"
#include "platform/tools/format.h"
#include "platform/value/text.h"

#include <sys/wait.h>
#include <unistd.h>

namespace {

using xb::Value;
namespace fsys = std::filesystem;
using zem::SelectionEnd;
using tasktest::goTask;
using tasktest::setTask;
using tasktest::task;

// Ten characters, and it appears unchanged in the name of the work table, which the tests check.
constexpr const char* kRef = "0000000001";

class ResultTableTest : public masktest::MaskFixture {
protected:
    std::vector<const char*> dictionaryFiles() const override
    {
        auto files = MaskFixture::dictionaryFiles();
        files.push_back("TASKS.txt");
        files.push_back("TASKSR.txt");
        return files;
    }
    void SetUp() override
    {
        MaskFixture::SetUp();
        // The table stays open in the test's thread under its alias, because the end and the stamp
        // of a run act on the record that goTask selects there.
        ASSERT_TRUE(zem::NeUse(Value("TAsks"), Value("TASKS"), Value("D")));
        goTask(kRef);
    }

    static std::string selTable() { return zem::GenFname(zem::resultTableName(Value(kRef))); }
    // A work table with a row per reference, as a run leaves it.
    static std::string workWith(const std::vector<const char*>& refs)
    {
        // Every call makes the work table afresh, and the caller must see to its removal:
        // endStoredSelection does it in the tests of a run's end, otherwise removeResultWorkTable.
        const std::string work = zem::makeResultWorkTable(Value(kRef), Value("Test"));
        EXPECT_FALSE(work.empty());
        std::vector<std::map<std::string, Value>> rows;
        for (const char* r : refs)
            rows.push_back({{"REFERENZ", Value(r)}, {"UMSATZ", Value(12.5)}});
        dicttest::fill(work, rows);
        return work;
    }
    // Only the number found varies. The three examined come back as VANZAHL 3.00, and the matches
    // and data stay the same whatever number is passed.
    static SelectionEnd completed(double found)
    {
        SelectionEnd e;
        e.completed = true;
        e.found = found;
        e.examined = 3;
        e.applied = "Artikel : Titel $ ATLAS";
        e.preset = Value::array();
        e.matches = Value::array({Value(1)});
        e.data = Value::array({Value::array({Value("A000000001"), Value(1.5)})});
        return e;
    }
    // One text per row with the fields joined by a bar, for example A000000001|12.50.
    static std::vector<std::string> sel() { return dicttest::records(selTable(), {"REFERENZ", "UMSATZ"}); }
    static std::vector<std::string> logLines() { return tasktest::logLines(); }
    static std::string today() { return xb::Date::today().toDtos(); }
};

TEST_F(ResultTableTest, TheWorkTableComesFromTheTemplateAndAMissingTemplateIsReported)
{
    const std::string work = zem::makeResultWorkTable(Value(kRef), Value("Test"));
    ASSERT_FALSE(work.empty());
    EXPECT_NE(work.find("TMP7" + std::string(kRef) + "_"), std::string::npos) << work;
    // The process id closes the name, so two processes on one station do not share a work table.
    // The comparison is in capitals because the extension's spelling is not fixed here.
    EXPECT_TRUE(xb::upperAscii(work).ends_with("_" + std::to_string(::getpid()) + ".DBF")) << work;
    EXPECT_EQ(dicttest::tags(work), std::vector<std::string>{"REFERENZ"});
    zem::removeResultWorkTable(work);
    EXPECT_FALSE(fsys::exists(work));
    EXPECT_TRUE(shown.empty());

    // With the template gone, the failure has to show in three places: an empty name, one message
    // to the user and one line in the log.
    fsys::remove(zem::GenFname("TAsksR"));
    EXPECT_EQ(zem::makeResultWorkTable(Value(kRef), Value("Test")), "");
    EXPECT_EQ(shown, std::vector<int>{zem::resultmsg::NoWorkTable});
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("2111|Aufgabe Test: Vorlage ")) << lines[0];
}

// A killed run leaves its work files; the next run of this workstation deletes those of ended processes
// and makes its own afresh. A live process's files, and another station's, stay.
TEST_F(ResultTableTest, WorkFilesOfAKilledRunAreRemovedThoseOfLiveRunsStay)
{
    // The own name left by an earlier process of the same id holds an old row.
    workWith({"A000000009"});
    // The own name ends with this process's id. Cutting off as many characters as the id has
    // digits, four for 4711, leaves the prefix shared by all processes of this station.
    const std::string own = zem::resultWorkName(Value(kRef));
    const std::string prefix = own.substr(0, own.size() - std::to_string(::getpid()).size());
    // A child that ends at once supplies the id of a process that has certainly ended. It leaves
    // through _exit so that it does not run the test program's exit handling a second time.
    pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    // The child must also be waited for. Until then it remains in the process table as a zombie,
    // and its id would still count as existing.
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    const std::string killed = zem::GenFname(prefix + std::to_string(child));
    // Process 1 runs as long as the system does, so its id stands for a live run.
    const std::string live = zem::GenFname(prefix + "1");
    // Carries the ended id but another station's name. An id says nothing about processes on a
    // different machine, so this file has to stay.
    const std::string elsewhere = zem::GenFname("TMP7" + std::string(kRef) + "_OTHERSTATION_" + std::to_string(child));
    for (const std::string& f : {killed, live, elsewhere})
        std::ofstream(f) << "left";
    // The index file beside the table is part of the leftovers and must disappear with it.
    std::ofstream(fsys::path(killed).replace_extension(".CDX")) << "left";

    const std::string work = zem::makeResultWorkTable(Value(kRef), Value("Test"));
    ASSERT_FALSE(work.empty());
    // The row that workWith wrote under the same name is gone, so the new run does not inherit old
    // hits.
    EXPECT_EQ(dicttest::records(work, {"REFERENZ"}), std::vector<std::string>{});
    EXPECT_FALSE(fsys::exists(killed));
    EXPECT_FALSE(fsys::exists(fsys::path(killed).replace_extension(".CDX")));
    EXPECT_TRUE(fsys::exists(live));
    EXPECT_TRUE(fsys::exists(elsewhere));
    zem::removeResultWorkTable(work);
}

// At the end of a completed run the result table is replaced whole; a reader that has the old one open
// keeps reading it, the next reader opens the new one; the work files are gone.
TEST_F(ResultTableTest, PublishReplacesTheResultTableWhileAReaderKeepsTheOldOne)
{
    setTask(kRef, {{"STATUS", Value("läuft")}});
    goTask(kRef);
    std::string work = workWith({"A000000001", "A000000002"});
    ASSERT_TRUE(zem::endStoredSelection("TASKS", work, completed(2)));
    EXPECT_FALSE(fsys::exists(work));
    EXPECT_EQ(sel(), (std::vector<std::string>{"A000000001|12.50", "A000000002|12.50"}));

    xb::ErrorRef err;
    // Opened before the second run ends, so this area holds the first result while the table is
    // being replaced.
    auto reader = xb::dbe::WorkArea::open({selTable(), "", true, true}, err);
    ASSERT_TRUE(reader);
    // The second result has one row. Standing on record 2 therefore shows below that the reader
    // still sees the old table and not the new one.
    reader->goTo(2);

    goTask(kRef);
    work = workWith({"A000000003"});
    ASSERT_TRUE(zem::endStoredSelection("TASKS", work, completed(1)));
    EXPECT_EQ(reader->lastRec(), 2u);
    EXPECT_EQ(xb::trimBlanks(reader->fieldGet(reader->fieldPos("REFERENZ")).toStr()), "A000000002");
    // From here the table is opened anew by name, which must give the second run's single row with
    // its index intact.
    reader.reset();
    EXPECT_EQ(sel(), std::vector<std::string>{"A000000003|12.50"});
    EXPECT_EQ(dicttest::tags(selTable()), std::vector<std::string>{"REFERENZ"});
    EXPECT_EQ(xb::dbe::checkTable(selTable()), std::vector<std::string>{});
    // The count comes from the second run's found value of 1, not from the two rows of the first.
    EXPECT_EQ(task(kRef, {"STATUS", "ANZAHL"}), "OK|1.00");
    EXPECT_TRUE(shown.empty());
    // Only the result table is left of the runs: no work or temporary files.
    for (const auto& e : fsys::directory_iterator(fsys::path(selTable()).parent_path())) {
        // Looks through the whole directory, since a leftover may carry a name that the test does
        // not know beforehand.
        const std::string name = e.path().filename().string();
        EXPECT_FALSE(name.starts_with("TMP") || name.starts_with("TEMP") || name.ends_with(".old")) << name;
    }
}

// An aborted run, a record another workstation holds, and a copy that fails all leave the previous
// result table; the lock is reported after its retries, the failed copy stamps the run as aborted.
TEST_F(ResultTableTest, FailedAbortedOrLockedEndsLeaveThePreviousResult)
{
    // A first completed run creates the result that all three cases must leave as it is.
    std::string work = workWith({"A000000001"});
    ASSERT_TRUE(zem::endStoredSelection("TASKS", work, completed(1)));
    const auto before = sel();

    // An aborted run still returns true, because its end was recorded as intended. The other two
    // return false, and only the locked case leaves the record at its earlier values, since it
    // could not be written.
    struct Case {
        const char* name;
        bool completed;
        bool lockedElsewhere;
        bool workLost;
        bool result;
        std::vector<int> shown;
        const char* status;
    } cases[] = {
        {"aborted", false, false, false, true, {}, "Abbruch|0.00"},
        {"locked by another workstation", true, true, false, false, {zem::resultmsg::TaskLocked}, "läuft|5.00"},
        {"work table lost", true, false, true, false, {zem::resultmsg::NotStored}, "Abbruch|0.00"},
    };
    for (const Case& c : cases) {
        shown.clear();
        // The count of 5 makes the outcome visible: 5.00 afterwards means the record was not
        // touched, 0.00 that the end was stamped.
        setTask(kRef, {{"STATUS", Value("läuft")}, {"ANZAHL", Value(5)}});
        goTask(kRef);
        work = workWith({"A000000007"});
        // Deleting the work table before the end makes the copy fail, although the run itself
        // counts as completed.
        if (c.workLost)
            zem::removeResultWorkTable(work);
        std::unique_ptr<xb::dbe::WorkArea> other;
        if (c.lockedElsewhere) {
            xb::ErrorRef err;
            // A second, separately opened area on the same table takes the lock, which makes it
            // act like another workstation.
            other = xb::dbe::WorkArea::open({dicttest::path("TASKS", "D"), "", true, false}, err);
            ASSERT_TRUE(other);
            ASSERT_TRUE(other->lockRecord(xb::dbe::areaByAlias("TASKS")->recNo()));
        }
        SelectionEnd end = completed(1);
        end.completed = c.completed;
        EXPECT_EQ(zem::endStoredSelection("TASKS", work, end), c.result) << c.name;
        // Closing this area releases the lock, so the next case can prepare the record again.
        other.reset();
        EXPECT_EQ(shown, c.shown) << c.name;
        EXPECT_EQ(sel(), before) << c.name;
        // The work files go in every case, including the one where the record was locked and
        // nothing could be stored.
        EXPECT_FALSE(fsys::exists(work)) << c.name;
        EXPECT_EQ(task(kRef, {"STATUS", "ANZAHL"}), c.status) << c.name;
    }
    const auto lines = logLines();
    // Three cases but two lines: an ordinary abort is no error and is not logged.
    ASSERT_EQ(lines.size(), 2u) << testing::PrintToString(lines);
    EXPECT_TRUE(lines[0].starts_with("2113|Aufgabe Test: Datensatz gesperrt")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("2112|Aufgabe Test: Ergebnistabelle nicht ersetzt")) << lines[1];
}

// What each start and end writes into the task record, over a record that holds the last run's values.
TEST_F(ResultTableTest, StatusProtocol)
{
    const std::string station = zem::NetName();
    const xb::Date day = xb::Date::today();
    SelectionEnd withDate = completed(2);
    // The preset is deliberately unsorted, so reading it back also shows that its order is kept.
    withDate.preset = Value::array({Value(4), Value(1), Value(2)});
    withDate.matches = Value::array({Value(1), Value(2)});
    // One entry holds a date and the other a text. The date is expected back as text with #DAT in
    // front, which is how the type survives the memo.
    withDate.data = Value::array({Value::array({Value("A000000001"), Value(day)}),
                                  Value::array({Value("A000000002"), Value("x")})});
    // Has the same contents as the completed end, so the emptied fields in its case can come only
    // from the completed flag.
    SelectionEnd aborted = withDate;
    aborted.completed = false;
    const std::string dat = "#DAT" + xb::dtoc(day);

    // A start clears the counts but keeps the memos, and an abort empties the memos as well.
    // NDATUM moves only in the system task cases: by one day for daily and by seven for weekly,
    // where weekly wins if both are set. The start has both set and keeps 20200101.
    const struct Case {
        const char* name;
        const char* daily;
        const char* weekly;
        // A function instead of a direct call, because the stamp may run only after the loop has
        // prepared and locked the record.
        std::function<void()> stampIt;
        std::string fields;  // STATUS|ANZAHL|VANZAHL|ANGEWENDET|NDATUM
        std::vector<std::string> memos;  // VORGABE, ERGEBNIS, DATA read back
    } cases[] = {
        {"start", "J", "J", [] { zem::stampTaskRecord("TASKS", "läuft", false); }, "läuft|0.00|0.00||20200101",
         {"{9}", "{9}", "{{X,9}}"}},
        {"completed", "N", "N", [&] { zem::stampTaskRecord("TASKS", withDate); },
         "OK|2.00|3.00|Artikel : Titel $ ATLAS|20200101", {"{4,1,2}", "{1,2}", "{{A000000001," + dat + "},{A000000002,x}}"}},
        {"aborted", "N", "N", [&] { zem::stampTaskRecord("TASKS", aborted); }, "Abbruch|0.00|0.00||20200101",
         {"{}", "{}", "{}"}},
        {"system task once", "N", "N", [] { zem::stampTaskRecord("TASKS", "OK!", true); },
         "OK!|0.00|0.00||" + day.toDtos(), {"{9}", "{9}", "{{X,9}}"}},
        {"system task daily", "J", "N", [] { zem::stampTaskRecord("TASKS", "OK!", true); },
         "OK!|0.00|0.00||" + xb::Date(day.jd + 1).toDtos(), {"{9}", "{9}", "{{X,9}}"}},
        {"system task weekly", "N", "J", [] { zem::stampTaskRecord("TASKS", "Abbruch!", true); },
         "Abbruch!|0.00|0.00||" + xb::Date(day.jd + 7).toDtos(), {"{9}", "{9}", "{{X,9}}"}},
        {"system task daily and weekly", "J", "J", [] { zem::stampTaskRecord("TASKS", "OK!", true); },
         "OK!|0.00|0.00||" + xb::Date(day.jd + 7).toDtos(), {"{9}", "{9}", "{{X,9}}"}},
    };
    // Turns nested arrays into one comparable text, such as {{X,9}}. It is a std::function because
    // it calls itself for the elements, and numbers are written without decimals.
    std::function<std::string(const Value&)> show = [&](const Value& v) -> std::string {
        if (!v.isArray())
            return xb::trimBlanks(v.isNumeric() ? xb::xbStr(v, -1, 0) : v.toStr());
        std::string out;
        for (const Value& e : v.asArray().items)
            out += (out.empty() ? "" : ",") + show(e);
        return "{" + out + "}";
    };
    for (const Case& c : cases) {
        // Each field starts with a value that differs from what a stamp writes, so one that was
        // wrongly left alone or wrongly changed shows up in the comparison.
        setTask(kRef, {{"STATUS", Value("alt")}, {"ANZAHL", Value(8)}, {"VANZAHL", Value(9)},
                       {"ANGEWENDET", Value("alt")}, {"NDATUM", Value(xb::Date::fromDtos("20200101"))},
                       {"JEDENTAG", Value(c.daily)}, {"JEDEWOCHE", Value(c.weekly)},
                       {"STATION", Value("")}, {"USER", Value("")}, {"DATUM", Value(xb::Date())},
                       {"VORGABE", Value(zem::AtoMemo(Value::array({Value(9)})))},
                       {"ERGEBNIS", Value(zem::AtoMemo(Value::array({Value(9)})))},
                       {"DATA", Value(zem::AtoMemo(Value::array({Value::array({Value("X"), Value(9)})})))}});
        goTask(kRef);
        // The stamp expects a record that is already locked, so the test takes the lock first, as
        // a run would.
        ASSERT_TRUE(zem::NeRLock(Value("TASKS")));
        c.stampIt();
        EXPECT_EQ(task(kRef, {"STATUS", "ANZAHL", "VANZAHL", "ANGEWENDET", "NDATUM"}), c.fields) << c.name;
        // Station, user and date were emptied above, so each kind of stamp has to fill them in,
        // the start included.
        EXPECT_EQ(task(kRef, {"STATION", "USER", "DATUM"}), station + "|TESTER|" + day.toDtos()) << c.name;
        std::vector<std::string> memos;
        for (const char* m : {"VORGABE", "ERGEBNIS", "DATA"}) {
            goTask(kRef);
            memos.push_back(show(zem::MemotoA(xb::dbe::FieldGet(m).toStr())));
        }
        EXPECT_EQ(memos, c.memos) << c.name;
        EXPECT_TRUE(zem::NeRLock(Value("TASKS"), Value(false))) << c.name << ": the stamp unlocks the record";
        // Gives back the lock taken by the check above, so that it does not carry over into the
        // next case.
        zem::NeUnlock(Value("TASKS"));
    }
}

}  // namespace
