// Scheduled system tasks over the task table of a new installation (the repository's TASKS rows), the
// test task's window, and the registration of the system tasks and selection descriptors.
#include "WFUNX/browsetools/clipprofiles.h"
#include "WFUNX/mask/dispmess.h"
#include "WFUNX/mask/tests/maskfixture.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/tests/gate.h"
#include "WFUNX/tasks/systasks.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemthread.h"
#include "WFUNX/tasks/dataserver.h"
#include "WFUNX/tasks/tests/taskrecords.h"
#include "WFUNX/tasks/zemtasks.h"
#include "platform/macro/guarded.h"
#include "platform/macro/macro.h"
#include "platform/macro/registry.h"
#include "platform/value/codepage.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/part.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QWidget>


namespace {

using xb::Value;
using zem::ZemThread;
using zem::ZemThreadRef;
using zem::ZT;
namespace dbe = xb::dbe;

// The callable is moved into the block, but what it captures by reference is not. A test must
// therefore wait for its job to end before the captured locals go out of scope.
Value block(std::function<Value(xb::Args)> fn) { return Value(xb::makeBlock(std::move(fn))); }

using shelltest::Gate;
using tasktest::goTask;
using tasktest::setTask;
using tasktest::task;

// Fixture on top of the mask fixture: it adds the TASKS table to the dictionary, empties both task
// lists and opens the task table in the test thread. The tests then follow one pattern: goTask
// positions on a record, ZemStartTask starts a job from it, and running() fetches the job object
// to wait on or stop.
class SystemTaskTest : public masktest::MaskFixture {
protected:
    std::vector<const char*> dictionaryFiles() const override
    {
        // The base list is extended, not replaced, so the tables the mask fixture needs are still
        // built.
        auto files = MaskFixture::dictionaryFiles();
        files.push_back("TASKS.txt");
        return files;
    }
    // The article table's dictionary: fields with and without a pick name, not in the pick names' order.
    std::map<std::string, std::string> ownFiles() const override
    {
        auto files = MaskFixture::ownFiles();
        // INTERN carries no pick name, so it must not appear among the criteria. The file order is
        // ARTNR, TITEL, PREIS, ERSCH, while the registration test expects Artikelnummer,
        // Erscheinungsdatum, Preis, Titel, which shows that the criteria do not simply follow the
        // file.
        files["WARTIKEL.txt"] = R"(@ WARTIKEL | Artikel
F ARTNR  C 15 | Artikelnummer | Pickname=Artikelnummer
F TITEL  C 40 | Titel | Pickname=Titel
F INTERN C 10 | intern
F PREIS  N 10 2 | Preis | Pickname=Preis
F ERSCH  D  8 | Erscheinungsdatum | Pickname=Erscheinungsdatum
)";
        return files;
    }
    void SetUp() override
    {
        MaskFixture::SetUp();
        zem::registerMaskRegistryFunctions();
        zem::registerTaskClassFunctions();
        // Later tests read the lists by fixed position and expect exactly four and three entries,
        // so nothing from an earlier test may remain in them.
        zem::ZemDef().set(zem::ZD::SysTAsks, Value::array());
        zem::ZemDef().set(zem::ZD::USrTasks, Value::array());
        // The task's own work area in the test thread, on the record of reference refNr.
        ASSERT_TRUE(zem::NeUse(Value("TAsks"), Value("TASKS"), Value("D")));
    }
    void TearDown() override
    {
        // Each test has to end its own jobs; this check comes before the base class tears down
        // what a job could still be using.
        EXPECT_TRUE(zem::runningJobs().empty());
        // The refusal switch lives outside the fixture, so it is reset here as well. A test that
        // leaves early would otherwise make the starts of the following tests fail.
        zem::setThreadStartRefused(false);
        MaskFixture::TearDown();
    }

    // Each record arrives as "ART|DURCHF", and the rows of kind P are returned without their
    // prefix: "P|Test Abbruch" becomes "Test Abbruch". Rows of other kinds, such as the
    // "D|Reorganisiert" rows of a reorganisation, are left out.
    static std::vector<std::string> logLines()
    {
        std::vector<std::string> lines;
        for (const std::string& r : dicttest::records(dicttest::path("RunError", "C"), {"ART", "DURCHF"}))
            if (r.rfind("P|", 0) == 0)
                lines.push_back(r.substr(2));
        return lines;
    }
    // The running system task of a reference number.
    static ZemThreadRef running(const char* refNr)
    {
        // Position 0 means that no job is registered for the number, which the callers see as a
        // null reference.
        int i = ZemThread::GetPointer(Value(refNr));
        return i ? ZemThread::Getobj(i) : nullptr;
    }
    // Lets the GUI thread work (and the task with it) until cond holds.
    static bool until(const std::function<bool()>& cond) { return waitFor(cond, std::chrono::seconds(30)); }
    static std::string today() { return xb::Date::today().toDtos(); }
    // Adding to the Julian day number needs no care at the end of a month or year. With n = 0 the
    // result equals today().
    static std::string inDays(int n) { return xb::Date(xb::Date::today().jd + n).toDtos(); }
};

// Every round holds the job at a gate, checks the record and the registry while it runs, then
// opens the gate and checks what the end of the run wrote.
TEST_F(SystemTaskTest, ARunStampsItsRecordAndSetsTheNextDate)
{
    // The result is what the block returns and next is the number of days from today to the
    // expected NDATUM. Of the four results, true, NIL and 5 count as success and false ends as
    // "Abbruch!". With both JEDENTAG and JEDEWOCHE set, the next date is 7 days ahead, not 1 and
    // not 8.
    struct Case {
        const char* name;
        const char* daily;
        const char* weekly;
        Value result;
        const char* status;
        int next;
    } cases[] = {
        {"once, true", "", "", Value(true), "OK!", 0},
        {"daily, NIL", "J", "", Value(), "OK!", 1},
        {"weekly, a number", "", "J", Value(5), "OK!", 7},
        {"weekly wins over daily, false", "J", "J", Value(false), "Abbruch!", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // ANZAHL starts at 3 so that the 0.00 read after the start proves a reset; a record
        // already at zero would prove nothing.
        setTask("0000000001", {{"JEDENTAG", Value(c.daily)}, {"JEDEWOCHE", Value(c.weekly)}, {"ANZAHL", Value(3)}});
        Gate gate;
        Value result = c.result;
        // Written in the job's thread and read in the test thread, hence atomic.
        std::atomic<bool> sawRecordRunning{false};
        goTask("0000000001");
        ASSERT_TRUE(ZemThread::ZemStartTask(Value("TASKS"), block([&](xb::Args a) {
                                                // The job passes itself as the first argument.
                                                // isLogical() checks that Isterminated answers with
                                                // a logical value, whichever one it is.
                                                sawRecordRunning = xb::sendMethod(a[0], "Isterminated").isLogical();
                                                gate.wait();
                                                return result;
                                            })));
        // The block is still waiting at the gate, so these values were written by the start and
        // not by the end of the run.
        EXPECT_EQ(task("0000000001", {"STATUS", "ANZAHL", "USER"}), "läuft|0.00|TESTER");
        auto job = running("0000000001");
        ASSERT_TRUE(job);
        // The title keeps the blanks of its field: 4 letters and 46 blanks make 50 characters.
        EXPECT_EQ(job->get(ZT::Titel).toStr(), std::string("Test") + std::string(46, ' '));
        EXPECT_TRUE(job->get(ZT::SystemTask).toBool());
        EXPECT_TRUE(zem::runningJobs().size() == 1);
        EXPECT_EQ(zem::ZemDef().GetPointer(Value("0000000001")), 0) << "a system task is only in the class registry";
        gate.open();
        // The end values may be read only after the job has finished; without this wait the checks
        // below would race with the job's thread.
        ASSERT_TRUE(job->synchronize(std::chrono::seconds(30)));
        EXPECT_TRUE(sawRecordRunning);
        EXPECT_EQ(task("0000000001", {"STATUS", "ANZAHL", "VANZAHL", "USER", "DATUM", "NDATUM"}),
                  std::string(c.status) + "|0.00|0.00|TESTER|" + today() + "|" + inDays(c.next));
        // The job has left the registry, but the local reference keeps its object alive, so the
        // next line can still read its Thread member.
        EXPECT_EQ(running("0000000001"), nullptr);
        EXPECT_TRUE(job->get(ZT::Thread).isNil());
    }
    // The log is read after all four rounds, so this also proves that the three successful runs
    // wrote no P row.
    EXPECT_EQ(logLines(), std::vector<std::string>{"Test Abbruch"});
}

// Three ways a start can go wrong, each on its own record: the task is already running, its
// callable is not a block, or the thread cannot be started. They leave different return values,
// record states and log lines.
TEST_F(SystemTaskTest, ARunningTaskIsRefusedAMissingCallableLoggedAFailedStartEndsItsRecord)
{
    // The gate keeps the first job alive while the second start is tried; without it the first
    // could end early and the second would be accepted.
    Gate gate;
    goTask("0000000001");
    ASSERT_TRUE(ZemThread::ZemStartTask(Value("TASKS"), block([&](xb::Args) {
                                            gate.wait();
                                            return Value(true);
                                        })));
    auto first = running("0000000001");
    ASSERT_TRUE(first);
    goTask("0000000001");
    EXPECT_FALSE(ZemThread::ZemStartTask(Value("TASKS"), block([](xb::Args) { return Value(true); })));
    // The same object is still registered, so the refused start neither replaced nor removed the
    // running job.
    EXPECT_EQ(running("0000000001"), first);
    gate.open();
    ASSERT_TRUE(first->synchronize(std::chrono::seconds(30)));

    goTask("0000000004");
    // The call returns true although no job comes of it: the registry stays empty and the log gets
    // a "nicht gefunden" line. A caller cannot take true as proof that a job is running.
    EXPECT_TRUE(ZemThread::ZemStartTask(Value("TASKS"), Value("WaufResReset()"))) << "a text, not a block";
    EXPECT_EQ(ZemThread::GetThreadArr().size(), 0u);

    zem::setThreadStartRefused(true);
    goTask("0000000003");
    // Here the return value is false, and the record must not be left as running: its status
    // becomes "Abbruch!" although the block was not run.
    EXPECT_FALSE(ZemThread::ZemStartTask(Value("TASKS"), block([](xb::Args) { return Value(true); })));
    EXPECT_EQ(ZemThread::GetThreadArr().size(), 0u);
    EXPECT_EQ(task("0000000003", {"STATUS"}), "Abbruch!");
    zem::setThreadStartRefused(false);

    // One line per failure, in the order of the steps above. The first job returned true and so
    // adds no line.
    EXPECT_EQ(logLines(), (std::vector<std::string>{"Test: Fehler bei der Ausführung", "Fragmente löschen: nicht gefunden",
                                                    "Schnellreorganisation Abbruch"}));
}

TEST_F(SystemTaskTest, TheReorganisationAsSystemTaskStopsBetweenTablesOnRequest)
{
    zem::ZemRegisterTasks();
    // An entry of the list is {name, block, tables}, so [1][1] is the block of the second entry,
    // the full reorganisation.
    Value reorg = zem::ZemDef().get(zem::ZD::SysTAsks)[1][1];
    goTask("0000000002");
    // Asked to stop before its first table is done: it ends after that table.
    ASSERT_TRUE(ZemThread::ZemStartTask(Value("TASKS"), block([reorg](xb::Args a) {
                                            // The job asks itself to stop before it calls the
                                            // reorganisation with the same arguments. The request
                                            // is thus surely set when the first table begins,
                                            // which a request from the test thread could not
                                            // guarantee.
                                            xb::sendMethod(a[0], "terminate");
                                            return xb::evalBlock(reorg, a);
                                        })));
    auto job = running("0000000002");
    ASSERT_TRUE(job);
    ASSERT_TRUE(job->synchronize(std::chrono::seconds(60)));
    EXPECT_EQ(task("0000000002", {"STATUS"}), "Abbruch!");
    bool stoppedRow = false;
    std::string rows;
    for (const std::string& r : dicttest::records(dicttest::path("RunError", "C"), {"ART", "DURCHF", "CALLSTACK"})) {
        // The row must begin with the reorganisation's text and carry "Abbruch!" somewhere in its
        // three joined fields. All rows are collected as well, to be printed if none fits.
        stoppedRow = stoppedRow || (r.rfind("D|Reorganisiert", 0) == 0 && r.find("Abbruch!") != std::string::npos);
        rows += r + "\n";
    }
    EXPECT_TRUE(stoppedRow) << rows;
    EXPECT_EQ(logLines(), std::vector<std::string>{"Daten reorganisieren Abbruch"});
}

// The test task's window: found among the visible top-level widgets by its count title.
QWidget* countWindow(int atLeast)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const QString t = w->windowTitle();
        // The count sits in a title of exactly ten characters, so nine blanks and "3" give 3.
        // toInt() returns 0 for text that is no number, so with atLeast of 1 or more, other
        // ten-character titles drop out.
        if (w->isVisible() && t.size() == 10 && t.trimmed().toInt() >= atLeast)
            return w;
    }
    return nullptr;
}

// The offscreen platform draws no window frame: the picture gets a title bar drawn above the window's
// content, so that the count shows.
void saveWithTitleBar(QWidget* window, const QString& path)
{
    const QImage content = window->grab().toImage();
    constexpr int kBar = 24;
    // The picture is 24 pixels higher than the content, which is drawn below the bar so that
    // nothing of it is covered.
    QImage img(content.width(), content.height() + kBar, QImage::Format_ARGB32);
    img.fill(QColor(0x2b, 0x57, 0x9a));
    QPainter p(&img);
    p.setPen(Qt::white);
    p.drawText(QRect(8, 0, content.width() - 16, kBar), Qt::AlignVCenter | Qt::AlignLeft,
               window->windowTitle());
    p.drawImage(0, kBar, content);
    // Painting has to be finished before the image is saved.
    p.end();
    EXPECT_TRUE(img.save(path));
}

// The same registered block runs three times on the same record and is ended by a key, by a stop
// request and by reaching its full count. Only the full run may end as "OK!".
TEST_F(SystemTaskTest, TheTestTaskCountsInItsTitleAndEndsOnEscAStopRequestOrAtHundred)
{
    zem::ZemRegisterTasks();
    const Value testTask = zem::ZemDef().get(zem::ZD::SysTAsks)[0][1];
    enum class End { Esc, Stop, Full };
    struct Case {
        const char* name;
        End end;
        const char* status;
    } cases[] = {{"Esc", End::Esc, "Abbruch!"}, {"stop request", End::Stop, "Abbruch!"}, {"full run", End::Full, "OK!"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        goTask("0000000001");
        ASSERT_TRUE(ZemThread::ZemStartTask(Value("TASKS"), testTask));
        auto job = running("0000000001");
        ASSERT_TRUE(job);
        QWidget* window = nullptr;
        // Waiting for a count of 3 proves that the title is moving, not merely that a window has
        // opened. The lambda also stores the window that was found for the steps below.
        ASSERT_TRUE(until([&] { return (window = countWindow(3)) != nullptr; }));
        // Eight leading blanks of ten leave two places, so the count is still below 100 when the
        // round goes on to end the task.
        EXPECT_EQ(window->windowTitle().left(8), QString(8, ' '));
        xb::xbp::XbpPart* part = xb::xbp::XbpPart::partOf(window);
        ASSERT_TRUE(part);
        if (c.end == End::Esc) {
            saveWithTitleBar(window, (QString(TASKS_GALLERY_DIR) + QStringLiteral("/task_test_window.png")));
            // The key is posted to the window's part as an event, so it takes the path of a real
            // key press through the task's own event loop.
            part->post(xb::xbe::P_Keyboard, Value(xb::xbe::K_ESC));
        } else if (c.end == End::Stop) {
            job->terminate();
        } else {
            // Each count waits for one event: a stream of events runs the count through at once.
            for (int i = 0; i < 120; ++i)
                part->post(xb::xbe::user(1));
        }
        // The wait has to keep the GUI thread working, because the task's window depends on it. A
        // plain blocking wait on the job would hold up both.
        ASSERT_TRUE(until([&] { return !job->active(); }));
        EXPECT_EQ(task("0000000001", {"STATUS"}), c.status);
        EXPECT_EQ(countWindow(1), nullptr) << "the window is gone";
        drain();
    }
    // Checked after all three rounds, so it covers opening, counting and closing in each way of
    // ending.
    EXPECT_EQ(xb::xbp::guiThreadViolations(), 0);
}

// The data server's scheduler starts its jobs for nobody at the desk: the test task counts without a
// window, the reorganisation runs without its progress window; both end with their status.
TEST_F(SystemTaskTest, ScheduledTasksOpenNoWindows)
{
    zem::ZemRegisterTasks();
    // STOP takes records 3 and 4 out of the schedule, which leaves the test task and the full
    // reorganisation for the two cycles below.
    for (const char* ref : {"0000000003", "0000000004"})
        setTask(ref, {{"STOP", Value("J")}});
    // Static, because the registered function may be called from a job's thread and must not refer
    // to a local of this test. It is set to zero separately since a static keeps its value when
    // the test is repeated.
    static std::atomic<int> progressWindows;
    progressWindows = 0;
    // This counting function takes the place of the progress window until
    // registerDispMessFunctions() puts the real one back at the end of the test.
    xb::registerFunction("ZemDispMess", [](xb::Args) {
        ++progressWindows;
        return Value();
    });
    zem::TaskScheduler scheduler;
    // Nothing else holds the data tables but this test's own work area of Tasks.
    scheduler.setTableProbe([](const Value&, const std::vector<std::string>&) { return std::vector<std::string>{}; });
    // With no retry delay, the second cycle can follow directly on the first.
    scheduler.setRetrySeconds(0);
    // One cycle starts one task here: the reorganisation is due as well, but it comes with the
    // second cycle, after the test task has ended.
    EXPECT_EQ(scheduler.cycle("TASKS", zem::TaskScheduler::wallClock(), {}), std::vector<std::string>{"Test"});
    auto job = running("0000000001");
    ASSERT_TRUE(job);
    // The condition is expected to stay false for the full two seconds, long enough for a count to
    // show if a window were opened.
    EXPECT_FALSE(waitFor([] { return countWindow(1) != nullptr; }, std::chrono::seconds(2))) << "no count window";
    job->terminate();
    ASSERT_TRUE(until([&] { return !job->active(); }));
    EXPECT_EQ(task("0000000001", {"STATUS"}), "Abbruch!");

    // The reorganisation, once the test task has ended.
    EXPECT_EQ(scheduler.cycle("TASKS", zem::TaskScheduler::wallClock(), {}),
              std::vector<std::string>{"Daten reorganisieren"});
    // The progress counter may be read only after the reorganisation has ended; an earlier look
    // could miss a late call.
    ASSERT_TRUE(until([] { return zem::runningJobs().empty(); }));
    EXPECT_EQ(task("0000000002", {"STATUS"}), "OK!");
    EXPECT_EQ(progressWindows, 0);
    zem::registerDispMessFunctions();
    drain();
}

// Calls of the stand-ins below, each {name, arguments…}.
std::vector<std::vector<Value>> g_calls;

// The name goes to index 0, so the first argument is at index 1 and a call with four arguments has
// size 5.
Value recordCall(const char* name, xb::Args a)
{
    std::vector<Value> call{Value(name)};
    call.insert(call.end(), a.begin(), a.end());
    g_calls.push_back(call);
    return Value(true);
}

TEST_F(SystemTaskTest, RegistrationOfSystemTasksAndSelectionDescriptors)
{
    auto& calls = g_calls;
    // The list is global and would otherwise still hold the calls of an earlier run.
    calls.clear();
    xb::registerFunction("AdrSelopen", [](xb::Args a) { return recordCall("AdrSelopen", a); });
    xb::registerFunction("WartSelopen", [](xb::Args a) { return recordCall("WartSelopen", a); });
    xb::registerFunction("WODSelopen", [](xb::Args a) { return recordCall("WODSelopen", a); });
    xb::registerFunction("SelSetINdex", [](xb::Args a) { return recordCall("SelSetINdex", a); });
    xb::registerFunction("TbselGetDate", [](xb::Args a) { return recordCall("TbselGetDate", a); });
    xb::registerFunction("ZwColConfigArr",
                         [](xb::Args a) { return zem::ZwColConfigArr(xb::arg(a, 0), xb::arg(a, 1), xb::arg(a, 2)); });
    zem::ZemRegisterTasks();

    Value sys = zem::ZemDef().get(zem::ZD::SysTAsks);
    ASSERT_EQ(sys.arrayLen(), 4u);
    const char* names[] = {"Test", "Daten Dateien Reorganisiern", "Daten Dateien Schnellreorg", "Fragmente löschen"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(sys[i][0].toStr(), names[i]);
        EXPECT_TRUE(sys[i][1].isBlock()) << names[i];
    }
    // The reorganisations need their tables alone: every data table, the five of the quick one.
    EXPECT_EQ(sys[0].arrayLen(), 2u);
    EXPECT_EQ(sys[3].arrayLen(), 2u);
    ASSERT_EQ(sys[1].arrayLen(), 3u);
    // An empty table list is not the same as no list: this entry has a third element for "every
    // data table", while the test task and the fragment task have two elements and no such demand.
    EXPECT_TRUE(sys[1][2].isArray() && sys[1][2].arrayLen() == 0);
    ASSERT_EQ(sys[2].arrayLen(), 3u);
    ASSERT_EQ(sys[2][2].arrayLen(), 5u);
    EXPECT_EQ(sys[2][2][4].toStr(), "Wlsch");

    Value user = zem::ZemDef().get(zem::ZD::USrTasks);
    ASSERT_EQ(user.arrayLen(), 3u);
    const Value adr = user[0], art = user[1], items = user[2];
    EXPECT_EQ(adr.asObject()->className(), "ZemTasks");
    EXPECT_EQ(xb::readMember(adr, "File").toStr(), "ADRESSEN");
    EXPECT_EQ(xb::readMember(art, "File").toStr(), "Wartikel");
    EXPECT_EQ(xb::readMember(adr, "MAske").toStr(), "2000");
    EXPECT_EQ(xb::readMember(art, "MAske").toStr(), "560");
    EXPECT_EQ(xb::readMember(adr, "Menue")[1].toStr(), "70211");
    EXPECT_EQ(xb::readMember(art, "Menue")[0].toStr(), "201");
    EXPECT_EQ(xb::readMember(adr, "Rights").toStr(), "7021001");
    EXPECT_EQ(xb::readMember(art, "Rights").toStr(), "20101");
    EXPECT_EQ(xb::readMember(adr, "Description").toStr(), "Adressselektion");
    EXPECT_TRUE(xb::readMember(art, "Description").isNil());
    EXPECT_FALSE(xb::readMember(art, "FileExtDir").toBool());
    EXPECT_EQ(xb::readMember(art, "SelectArr").arrayLen(), 0u);

    // The open items after them: the list "532" with its two menus and the open block of its criteria.
    EXPECT_EQ(xb::readMember(items, "File").toStr(), "Wopdeb");
    EXPECT_EQ(xb::readMember(items, "MAske").toStr(), "532");
    EXPECT_EQ(xb::readMember(items, "Menue")[0].toStr(), "53210");
    EXPECT_EQ(xb::readMember(items, "Menue")[1].toStr(), "53211");
    EXPECT_EQ(xb::readMember(items, "Rights").toStr(), "5321001");

    // Each open block must reach its own module's opener; the three different numbers show that
    // the reference is passed through and not mixed up.
    xb::evalBlockWith(xb::readMember(adr, "Dbopen"), Value("0000000005"));
    xb::evalBlockWith(xb::readMember(art, "Dbopen"), Value("0000000006"));
    xb::evalBlockWith(xb::readMember(items, "Dbopen"), Value("0000000007"));
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0][0].toStr(), "AdrSelopen");
    EXPECT_EQ(calls[0][1].toStr(), "0000000005");
    EXPECT_EQ(calls[1][0].toStr(), "WartSelopen");
    EXPECT_EQ(calls[2][0].toStr(), "WODSelopen");
    EXPECT_EQ(calls[2][1].toStr(), "0000000007");
    // Emptied so that the calls of the period and index blocks below can be read from index 0.
    calls.clear();

    auto descriptions = [](const Value& d) {
        std::vector<std::string> out;
        for (const Value& c : xb::readMember(d, "TaskArr").asArray().items)
            out.push_back(c[0].toStr());
        return out;
    };
    // Eleven fixed criteria are followed by four from the article dictionary, 15 in all. INTERN is
    // absent. The positions matter: 10, 12 and 13 are used again below.
    EXPECT_EQ(descriptions(adr),
              (std::vector<std::string>{"Letzter Umsatz", "Artikel", "AboAblauf", "Gesamt Umsatz Kunde", "Gesamt RG Kunde",
                                        "Kunden Umsatz Betrag (Tag)", "Kunden RG (Tag)", "Kunden Umsatz Betrag (Monat)",
                                        "Kunden RG (Monat)", "Kunden Umsatzveränderung Betrag % (Monat)",
                                        "Artikel Umsatz Betrag (Tag)", "Artikel : Artikelnummer",
                                        "Artikel : Erscheinungsdatum", "Artikel : Preis", "Artikel : Titel"}))
        << "the article fields with a pick name, in the order of the dictionary's column list";
    EXPECT_EQ(descriptions(items), (std::vector<std::string>{"Fällig", "Mahnstufe", "Restbetrag", "Doppelte Rechnung"}));
    std::string types;
    for (const Value& c : xb::readMember(items, "TaskArr").asArray().items)
        types += c[2].toStr();
    // One type letter per criterion, in the order above: Fällig C, Mahnstufe N, Restbetrag N,
    // Doppelte Rechnung C.
    EXPECT_EQ(types, "CNNC");
    EXPECT_EQ(descriptions(art),
              (std::vector<std::string>{"Gesamt Umsatz", "Gesamt Menge", "Artikel Umsatz Betrag (Monat)",
                                        "Artikel Umsatz Menge (Monat)", "Artikel Umsatzveränderung Betrag % (Monat)",
                                        "Artikel Umsatzveränderung Menge  % (Monat)", "Artikel Autor", "Autoren",
                                        "Artikel Umsatz Betrag (Tag)"}));

    // Every criterion's text compiles with the engine's three parameters.
    for (const Value& d : {adr, art, items}) {
        for (const Value& c : xb::readMember(d, "TaskArr").asArray().items) {
            // Criteria come in two shapes. A row of five elements holds its text directly at [1];
            // otherwise [1] is a parameter object with the text in CompareFunction.
            Value text = c.arrayLen() == 5 ? c[1] : xb::readMember(c[1], "CompareFunction");
            // The text is compiled but not run, so the functions it names need not be registered
            // here. Names ignore case, so L_selobj in a text still meets the parameter L_Selobj.
            auto compiled = xb::compileExpression(text.toStr(), {"L_Alias", "L_RefNr", "L_Selobj"});
            EXPECT_TRUE(compiled.ok()) << text.toStr();
        }
    }

    const auto& adrCriteria = xb::readMember(adr, "TaskArr").asArray().items;
    EXPECT_EQ(adrCriteria[1][1].toStr(), "AkIsArtNr(L_Alias, L_RefNr, L_selobj)");
    // After the text come the type, the length and the period block. NIL in the last place means
    // that the criterion has no period, as here; criterion 5 has one.
    EXPECT_EQ(adrCriteria[1][2].toStr(), "C");
    EXPECT_EQ(adrCriteria[1][3].toNum(), 15);
    EXPECT_TRUE(adrCriteria[1][4].isNil());
    EXPECT_TRUE(adrCriteria[5][4].isBlock());
    xb::evalBlockWith(adrCriteria[5][4], Value("ROW"), Value("ADR"), Value("P"), Value("B"));

    const Value turnover = adrCriteria[10][1];
    EXPECT_EQ(turnover.asObject()->className(), "ZemDefSelParameter");
    EXPECT_EQ(xb::readMember(turnover, "CompareAlias").toNum(), 8);
    EXPECT_EQ(xb::readMember(turnover, "CompareTyp").toStr(), "N");
    EXPECT_EQ(xb::readMember(turnover, "CompareLen").toNum(), 12);
    EXPECT_EQ(xb::readMember(turnover, "CompareFunction").toStr(), "AkGetArtUmTag(L_Alias, L_RefNr, L_Selobj,.f.,.f.)");
    EXPECT_TRUE(xb::readMember(turnover, "CompareMainIntern").toBool());
    EXPECT_FALSE(xb::readMember(turnover, "CompareIntern").toBool());
    xb::evalBlockWith(xb::readMember(turnover, "CompareDateBlock"), Value("ROW"), Value("ADR"), Value("P"), Value("B"));
    xb::evalBlockWith(xb::readMember(turnover, "CompareBeforeBlock"), Value("KEY"), Value("ALIAS"));
    const Value artTurnover = xb::readMember(art, "TaskArr")[8][1];
    EXPECT_EQ(xb::readMember(artTurnover, "CompareAlias").toNum(), 27);
    EXPECT_EQ(xb::readMember(artTurnover, "CompareFunction").toStr(), "WaGetArtUmMon(L_Alias, L_RefNr, L_Selobj,.f.)");
    xb::evalBlockWith(xb::readMember(artTurnover, "CompareBeforeBlock"), Value("KEY"), Value("ALIAS"));

    // The calls stand in the order the blocks were run: the period of criterion 5, the period of
    // the turnover parameter, then the index blocks of the address and the article turnover.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].size(), 5u) << "a text criterion's period: four arguments";
    EXPECT_EQ(calls[1].size(), 6u);
    EXPECT_TRUE(calls[1][5].isLogical() && !calls[1][5].asBool()) << "a parameter criterion's period passes .F.";
    EXPECT_EQ(calls[2][0].toStr(), "SelSetINdex");
    EXPECT_EQ(calls[2][1].toStr(), "KEY");
    EXPECT_EQ(calls[2][2].toNum(), 11);
    EXPECT_EQ(calls[2][3].toStr(), "WhrpKnAn");
    EXPECT_EQ(calls[3][3].toStr(), "Whrpdat");

    // Position 13 is "Artikel : Preis". Its type and length come from the dictionary line "PREIS N
    // 10 2", and its text reads the field by name.
    const Value price = adrCriteria[13][1];
    EXPECT_EQ(xb::readMember(price, "CompareDescription").toStr(), "Preis");
    EXPECT_EQ(xb::readMember(price, "CompareAlias").toNum(), 8);
    EXPECT_EQ(xb::readMember(price, "CompareTyp").toStr(), "N");
    EXPECT_EQ(xb::readMember(price, "CompareLen").toNum(), 10);
    EXPECT_EQ(xb::readMember(price, "CompareFunction").toStr(), "ZemSelGetField(L_Alias, 'PREIS')");
    EXPECT_TRUE(xb::readMember(price, "CompareIntern").toBool());
    EXPECT_EQ(xb::readMember(adrCriteria[12][1], "CompareTyp").toStr(), "D");
    EXPECT_EQ(xb::readMember(adrCriteria[12][1], "CompareFunction").toStr(), "ZemSelGetField(L_Alias, 'ERSCH')");

    // The definitions are read-only from now on; what a task list or a run fills stays writable.
    auto assign = [](const char* text, const Value& o) {
        return xb::runGuarded([&] {
            xb::evalBlockWith(xb::compileText(text).block, o);
            return true;
        });
    };
    EXPECT_FALSE(assign("{|o| o:CompareFunction := 'Quit()'}", price));
    EXPECT_FALSE(assign("{|o| o:CompareMainIntern := .T.}", turnover));
    EXPECT_FALSE(assign("{|o| o:TaskArr := {}}", adr));
    EXPECT_FALSE(assign("{|o| o:Dbopen := NIL}", art));
    // The old values are still there, so a refused assignment changes nothing.
    EXPECT_EQ(xb::readMember(price, "CompareFunction").toStr(), "ZemSelGetField(L_Alias, 'PREIS')");
    EXPECT_EQ(xb::readMember(adr, "TaskArr").arrayLen(), 15u);
    // Both assignments run in one block, so a single refused one would make the whole result
    // false.
    EXPECT_TRUE(assign("{|o| o:FieldArr := {{'Titel', '', 'TITEL'}}, o:TempIndexBlock := {|| .T.}}", adr));
    EXPECT_EQ(xb::readMember(adr, "FieldArr").arrayLen(), 1u);
}

// Over the shipped dictionary: every criterion a module offers is stored whole in a condition's FELD,
// or the engine would not find it again.
class ShippedCriteriaTest : public SystemTaskTest {
protected:
    std::vector<const char*> dictionaryFiles() const override
    {
        auto files = SystemTaskTest::dictionaryFiles();
        files.insert(files.end(), {"TASKSE.txt", "WARTIKEL.txt", "ADRESSEN.txt"});
        return files;
    }
    // The small article table of the class above is left out, so that WARTIKEL comes from the
    // dictionary list.
    std::map<std::string, std::string> ownFiles() const override { return MaskFixture::ownFiles(); }
};

TEST_F(ShippedCriteriaTest, EveryCriterionDescriptionFitsTheConditionsField)
{
    xb::registerFunction("ZwColConfigArr",
                         [](xb::Args a) { return zem::ZwColConfigArr(xb::arg(a, 0), xb::arg(a, 1), xb::arg(a, 2)); });
    zem::ZemRegisterTasks();
    // Starting at 0 makes the check below fail if FELD is not found, instead of measuring against
    // a made-up width.
    size_t width = 0;
    for (const std::string& f : dicttest::fields(dicttest::path("TasksE", "D")))
        if (f.starts_with("FELD C "))
            width = std::stoul(f.substr(7));
    ASSERT_EQ(width, 150u);
    size_t fromDictionary = 0;
    for (const Value& module : zem::ZemDef().get(zem::ZD::USrTasks).asArray().items)
        for (const Value& c : xb::readMember(module, "TaskArr").asArray().items) {
            const std::string d = c[0].toStr();
            // Length is counted in characters, not bytes: an umlaut takes two bytes in UTF-8 but
            // one place here.
            EXPECT_LE(xb::utf8Length(d), width) << d;
            // Each comparison adds 0 or 1, which counts the criteria built from table fields.
            // Without that count the test could pass on the fixed descriptions alone.
            fromDictionary += d.starts_with("Artikel : ") || d.starts_with("Adressen : ");
        }
    EXPECT_GT(fromDictionary, 10u) << "the shipped tables offer their fields";
}

}  // namespace
