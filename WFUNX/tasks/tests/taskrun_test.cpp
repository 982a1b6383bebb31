// Runs of the task engine: presets, exclusion, failures on the way, the result values, stopping, and the
// window the tasks were started from.
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/shell/winapi.h"
#include "platform/mail/tests/smtp_server.h"
#include "WFUNX/tasks/tests/enginefixture.h"

namespace {

using namespace enginetest;
namespace fsys = std::filesystem;

// Passes a single field to task(), so the answer is that field's trimmed text with no "|" added.
// Without such a task it is "none", not an empty text.
std::string memo(const std::string& ref, const char* field) { return task(ref.c_str(), {field}); }

// The preset holds four numbers, of which 99999 lies outside the table. VANZAHL keeps the length
// of the preset, 4.00, while ANZAHL counts the three hits, 3.00. The hits come back as 15, 3, 7,
// so neither the result nor the result table may be sorted by record number. VORGABE keeps the
// preset as it was given, the unusable number included.
TEST_F(TaskEngineTest, APresetVisitsExactlyItsRecordsInItsOrder)
{
    addTask("P000000001", {{"Zaehler", "=", "x"}});
    const Value result = runTask("P000000001", RunOptions().withPreset(Value::array({Value(15), Value(3), Value(99999), Value(7)})));
    EXPECT_EQ(counted(), 3) << "a number outside the table is passed over";
    EXPECT_EQ(zem::AtoMemo(result), zem::AtoMemo(Value::array({Value(15.0), Value(3.0), Value(7.0)})));
    EXPECT_EQ(task("P000000001", {"STATUS", "ANZAHL", "VANZAHL", "ANGEWENDET"}), "OK|3.00|4.00|M");
    EXPECT_EQ(resultRefs("P000000001"), (std::vector<std::string>{addressRef(15), addressRef(3), addressRef(7)}));
    EXPECT_EQ(memo("P000000001", "VORGABE"), zem::AtoMemo(Value::array({Value(15), Value(3), Value(99999), Value(7)})));
}

TEST_F(TaskEngineTest, TheExclusionBlockLeavesRecordsOutUntested)
{
    // The block is set on a descriptor of this test's own, which over() hands to the run. The
    // criterion Zaehler counts its evaluations, so 500 shows that the block is asked before the
    // criteria. VANZAHL still reaches 1000.00, because excluded records count as passed.
    auto d = descriptor();
    d->set("Excludeblock", block("{|a| TaskTestExclude(a)}"));
    addTask("X000000001", {{"Zaehler", "=", "x"}});
    runTask("X000000001", RunOptions().over(d));
    EXPECT_EQ(counted(), 500);
    EXPECT_EQ(task("X000000001", {"STATUS", "ANZAHL", "VANZAHL"}), "OK|500.00|1000.00");
}

TEST_F(TaskEngineTest, AnEmptyTableEndsOkWithAnEmptyResult)
{
    // A table without records is a normal end, "OK" with both counts at 0.00, not the "Abbruch" of
    // a run that could not start. The result table is there but has no rows.
    addTask("L000000001", {{"Zaehler", "=", "x"}});
    runTask("L000000001", RunOptions().over(descriptor("ADRLEER")));
    EXPECT_EQ(task("L000000001", {"STATUS", "ANZAHL", "VANZAHL"}), "OK|0.00|0.00");
    EXPECT_EQ(resultRefs("L000000001"), std::vector<std::string>{});
}

// Failures before the record loop: a clear message, no record visited, the task ends "Abbruch".
TEST_F(TaskEngineTest, FailuresBeforeTheLoopEndAbortedWithTheirMessage)
{
    // One way to fail: name labels the trace, rows are the criteria of the task, and change alters
    // a fresh descriptor and may be empty. messages lists exactly what must be shown; an empty
    // list demands that the run shows no message of its own.
    struct Case {
        const char* name;
        std::vector<Row> rows;
        std::function<void(zem::MemberHolder&)> change;
        std::vector<int> messages;
    };
    // The unknown field stands in the second row, behind a valid one. As no record is counted even
    // then, the names must be checked for the whole task before the first record is read.
    const std::vector<Case> cases = {
        {"unknown field", {{"Zaehler", "=", "x", "und"}, {"TaskTestBoom()", "=", "x"}}, nullptr, {zem::taskmsg::UnknownField}},
        {"no criteria", {}, nullptr, {zem::taskmsg::NoCriteria}},
        {"only rows with an empty name", {{"", "=", "x"}}, nullptr, {zem::taskmsg::NoCriteria}},
        {"optimisation answers false", {{"Zaehler", "=", "x"}},
         [](zem::MemberHolder& d) { d.set("TempIndexBlock", block("{|k, a| .F.}")); }, {}},
        {"optimisation raises an error", {{"Zaehler", "=", "x"}},
         [](zem::MemberHolder& d) { d.set("TempIndexBlock", block("{|k, a| NichtDa(k)}")); }, {}},
        {"the open block raises an error", {{"Zaehler", "=", "x"}},
         [](zem::MemberHolder& d) { d.set("Dbopen", block("{|k| NichtDa(k)}")); }, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each case its own task of ten characters, as the other references have: n = 1
        // makes B100000001, n = 2 makes B100000002. A shared reference would let goTask or task()
        // stop at the record of an earlier case.
        const std::string ref = "B" + std::to_string(100000000 + ++n);
        addTask(ref, c.rows);
        auto d = descriptor();
        // A case built with nullptr holds an empty function; calling it would throw, so such a
        // case runs with the plain descriptor.
        if (c.change)
            c.change(*d);
        // The counters and the shown messages outlive one pass of the loop. Left alone, the
        // messages of one case would turn up in the comparison of the next.
        resetCounters();
        shown.clear();
        const Value result = runTask(ref, RunOptions().over(d));
        // ERGEBNIS is empty, and task() still writes the separator in front of it, hence the "|"
        // at the end of the expected text.
        EXPECT_EQ(task(ref.c_str(), {"STATUS", "ANZAHL", "VANZAHL", "ERGEBNIS"}), "Abbruch|0.00|0.00|");
        EXPECT_EQ(counted(), 0);
        EXPECT_EQ(boomCalls(), 0) << "a criterion name is never compiled";
        EXPECT_EQ(shown, c.messages);
        EXPECT_EQ(result.arrayLen(), 0u);
        EXPECT_EQ(zem::threadAliasKeyCount(), 0u) << "the run's further tables are closed";
    }
}

TEST_F(TaskEngineTest, ADescriptorWithoutTableOrAMissingTaskRecordIsReported)
{
    // Two failures with different traces: a descriptor with an empty table name leaves the
    // existing record at its starting status, while N000000002 was never added and so has no
    // record that could take a status.
    auto d = descriptor("");
    addTask("N000000001", {{"Zaehler", "=", "x"}});
    runTask("N000000001", RunOptions().over(d));
    EXPECT_EQ(shown, std::vector<int>{zem::taskmsg::NoModuleTable});
    EXPECT_EQ(task("N000000001", {"STATUS"}), "läuft") << "nothing was opened";
    // The list is compared as a whole, so the message of the first run has to go before the second
    // one starts.
    shown.clear();
    runTask("N000000002");
    EXPECT_EQ(shown, std::vector<int>{zem::taskmsg::TaskMissing});
    EXPECT_EQ(counted(), 0);
}

TEST_F(TaskEngineTest, AMissingTemplateAndAStaleWorkTableStopTheRun)
{
    addTask("W000000001", {{"Zaehler", "=", "x"}});
    // A work table of this run's name that cannot be deleted: its old rows must not reach the result.
    const std::string stale = zem::GenFname(zem::resultWorkName(Value("W000000001")));
    // Makes a directory of the work table's name with another directory inside it. A plain file
    // removal fails on a directory that is not empty, which gives the run its undeletable
    // leftover.
    fsys::create_directories(fsys::path(stale) / "inhalt");
    runTask("W000000001");
    EXPECT_EQ(shown, std::vector<int>{zem::taskmsg::StaleWorkTable});
    // The obstacle must be gone before the second run, or that run would stop at the stale table
    // again and never get as far as the missing template.
    fsys::remove_all(stale);
    EXPECT_EQ(counted(), 0);

    shown.clear();
    // Takes away the file TAsksR, without which the run cannot make its work table. The task
    // record is the same as before, so the changed message comes from this removal alone.
    fsys::remove(zem::GenFname("TAsksR"));
    runTask("W000000001");
    EXPECT_EQ(shown, std::vector<int>{zem::resultmsg::NoWorkTable});
    EXPECT_EQ(counted(), 0);
    // "none" differs from the empty list that a run over an empty table leaves: neither of the two
    // runs made a result table.
    EXPECT_EQ(resultRefs("W000000001"), std::vector<std::string>{"none"});
}

TEST_F(TaskEngineTest, ResultRowsGiveTheFiguresAndTheValuesTheFirstMarkedRowWins)
{
    // Both rows carry the result mark "J". The first one, Umsatz12, supplies the value, and the
    // second only causes the message SecondResult; it still takes part in the selection as a
    // condition.
    addTask("R000000001", {{"Umsatz12", ">=", "499", "und", "J"}, {"Kaufdatum", "=", "31.12.2008", "", "J"}});
    runTask("R000000001");
    EXPECT_EQ(shown, std::vector<int>{zem::taskmsg::SecondResult});
    // i >= 998 and i % 3 == 0: 999 only.
    EXPECT_EQ(task("R000000001", {"STATUS", "ANZAHL"}), "OK|1.00");
    const std::string sel = zem::GenFname(zem::resultTableName(Value("R000000001")));
    EXPECT_EQ(dicttest::records(sel, {"REFERENZ", "UMSATZ", "MENGE", "UMSATZV", "MENGEV"}),
              std::vector<std::string>{addressRef(999) + "|999.00|2.00|1.00|0.50"});
    // DATA pairs the reference with the value of the marked field. For record 999 that is 499.5,
    // half of 999, which also meets the condition >= 499.
    const std::string data = memo("R000000001", "DATA");
    EXPECT_NE(data.find(addressRef(999)), std::string::npos) << data;
    EXPECT_NE(data.find("499.5"), std::string::npos) << data;
    EXPECT_EQ(dicttest::tags(sel), std::vector<std::string>{"REFERENZ"});

    // A date result is stored with its mark.
    addTask("R000000002", {{"Kaufdatum", "=", "31.12.2008", "", "J"}, {"Umsatz", "<", "2"}});
    // Here the date row is the only marked one, so its value goes into DATA. The "#DAT" in front
    // keeps it apart from plain text when it is read back.
    runTask("R000000002");
    const std::string dated = memo("R000000002", "DATA");
    EXPECT_NE(dated.find(addressRef(3)), std::string::npos) << dated;
    EXPECT_NE(dated.find("#DAT31.12.2008"), std::string::npos) << dated;
}

TEST_F(TaskEngineTest, AFailingAppendAbortsTheRun)
{
    addTask("A000000001", {{"Anhalten", "=", "x"}});
    // The probe has to be set before the run, since runTask comes back only with the result. An
    // append that fails on the way ends the whole run: the count is 0.00 and the result empty,
    // with no partial list of hits.
    probe().closeWorkAt = 10;
    const Value result = runTask("A000000001");
    EXPECT_EQ(shown, std::vector<int>{zem::taskmsg::AppendFailed});
    EXPECT_EQ(task("A000000001", {"STATUS", "ANZAHL"}), "Abbruch|0.00");
    EXPECT_EQ(result.arrayLen(), 0u);
}

// A task stopped mid-run: -1, "Abbruch" with emptied results, the previous result table kept, 2107.
TEST_F(TaskEngineTest, StoppingMidRunKeepsThePreviousResult)
{
    addTask("S000000001", {{"Sperre", "=", "x", "und"}, {"Ort", "=", "BERLIN"}});
    // This run happens before the gate is set, so it goes through to its end and leaves the 200
    // hits that the stopped run must not touch.
    runTask("S000000001");
    ASSERT_EQ(task("S000000001", {"STATUS", "ANZAHL"}), "OK|200.00");
    const auto previous = resultRefs("S000000001");

    // TbStopThread for a task that is not running does nothing.
    zem::TbStopThread(Value("S000000001"));

    // Sperre is the first criterion, so the gate is reached whatever the town of the record is.
    // The task is held there, which makes "mid-run" certain and not a matter of timing.
    probe().gateAt = 400;
    auto w = window();
    shown.clear();
    auto job = startTask("S000000001", RunOptions().from(w.list).notifying());
    ASSERT_TRUE(waitFor([] { return probe().atGate == 1; }, std::chrono::seconds(60)));
    // The stop is requested while the task still waits. If the gate were opened first, the task
    // could finish before it saw the request, and the test would fail now and then.
    zem::TbStopThread(Value("S000000001"));
    probe().gate->open();
    ASSERT_TRUE(waitEnd(job));
    EXPECT_EQ(job->result().asNum(), -1);
    // The four empty fields at the end are ERGEBNIS, VORGABE, DATA and ANGEWENDET: a stop empties
    // the record's results although the result table itself stays.
    EXPECT_EQ(task("S000000001", {"STATUS", "ANZAHL", "VANZAHL", "ERGEBNIS", "VORGABE", "DATA", "ANGEWENDET"}),
              "Abbruch|0.00|0.00||||");
    EXPECT_EQ(resultRefs("S000000001"), previous);
    EXPECT_EQ(shown, std::vector<int>{zem::taskmsg::Stopped});
    EXPECT_EQ(w.dialog->m(zem::ZM::ZemCounterSysTAsk).arrayLen(), 0u);
}

// The window's status field: colour and progress for the first task, every second record; cleared at the
// window's last end only; the finished message when asked for.
TEST_F(TaskEngineTest, TwoTasksFromOneWindowShareTheStatusField)
{
    auto w = window();
    addTask("T000000001", {{"Sperre", "=", "x"}});
    addTask("T000000002", {{"Ort", "=", "BERLIN"}});
    // Only the first task has the criterion Sperre, so only that one is held at the gate. It has
    // then shown records 1, 3, 5, 7 and 9; the last caption gives 9 of 1000, 0.9 percent, as 1%.
    probe().gateAt = 10;
    auto first = startTask("T000000001", RunOptions().from(w.list).notifying());
    ASSERT_TRUE(waitFor([] { return probe().atGate == 1; }, std::chrono::seconds(60)));
    // The second task runs to its end while the first one waits: the first one keeps the progress.
    auto second = startTask("T000000002", RunOptions().from(w.list).notifying());
    ASSERT_TRUE(waitEnd(second));
    EXPECT_EQ(task("T000000002", {"STATUS", "ANZAHL"}), "OK|200.00");
    EXPECT_EQ(shown, std::vector<int>{zem::taskmsg::Finished});
    auto captions = w.status->captions();
    EXPECT_EQ(captions.size(), 5u) << "records 1 to 9, every second one, by the first task alone";
    EXPECT_EQ(captions.back(), "1/  1%/9");
    EXPECT_EQ(w.status->colours(), std::vector<int>{5}) << "the second task is not the field's owner";
    // The second task has taken itself off the dialog's list at its end and the first is still on
    // it. That remaining entry is why the status field is not cleared yet.
    EXPECT_EQ(zem::AtoMemo(w.dialog->m(zem::ZM::ZemCounterSysTAsk)), zem::AtoMemo(Value::array({Value("T000000001")})));

    probe().gate->open();
    ASSERT_TRUE(waitEnd(first));
    // Fetched again, because the earlier copy ends at the gate. The last progress is 999 of 1000,
    // shown rounded as 100%, and the blank caption follows it.
    captions = w.status->captions();
    ASSERT_GE(captions.size(), 2u);
    EXPECT_EQ(captions[captions.size() - 2], "1/100%/999") << "the last progress: record 999, every second one";
    EXPECT_EQ(captions.back(), std::string(15, ' '));
    EXPECT_EQ(w.status->colours(), (std::vector<int>{5, -2}));
    EXPECT_EQ(w.dialog->m(zem::ZM::ZemCounterSysTAsk).arrayLen(), 0u);
}

// The optimisation block is shown in the status field of the window's only task before the first record.
TEST_F(TaskEngineTest, TheOptimisationIsShownBeforeTheRecords)
{
    auto d = descriptor();
    // The block answers true only if its second argument is text. A false answer would abort the
    // run, so the "OK" below also proves what kind of value the engine passes.
    d->set("TempIndexBlock", block("{|k, a| ValType(a) == 'C'}"));
    addTask("O000000001", {{"Ort", "=", "BERLIN"}});
    auto w = window();
    runTask("O000000001", RunOptions().from(w.list).over(d));
    EXPECT_EQ(task("O000000001", {"STATUS", "ANZAHL"}), "OK|200.00");
    const auto captions = w.status->captions();
    ASSERT_GE(captions.size(), 4u);
    // The notice is written and then emptied before the first progress, which therefore stands
    // third: record 1 of 1000 is 0.1 percent, shown as 0%. The colour 5 is set once more than in a
    // run without the block.
    EXPECT_EQ(captions[0], "Optimierung");
    EXPECT_EQ(captions[1], "");
    EXPECT_EQ(captions[2], "1/  0%/1") << "record 1 is in Berlin";
    EXPECT_EQ(w.status->colours(), (std::vector<int>{5, 5, -2}));
}

// Four tasks over the same table at once, each in its own thread with its own work areas; the fourth is
// stopped from outside while the others run.
TEST_F(TaskEngineTest, FourTasksOverOneTableAtOnce)
{
    const char* refs[] = {"C000000001", "C000000002", "C000000003", "C000000004"};
    const char* towns[] = {"BERLIN", "HAMBURG", "MEI", "L ORIENT"};
    // The town comes first and the counter second. As the rows are joined by "und", Zaehler is
    // evaluated only for records of the right town, which gives 200 + 200 + 400 = 800 in the end.
    for (int i = 0; i < 3; ++i)
        addTask(refs[i], {{"Ort", "=", towns[i], "und"}, {"Zaehler", "=", "x"}});
    // Sperre takes the place of Zaehler here, so the fourth task can be held at the gate and adds
    // nothing to the shared count, however far it gets.
    addTask(refs[3], {{"Ort", "=", towns[3], "und"}, {"Sperre", "=", "x"}});
    probe().gateAt = 502;
    auto w = window();
    std::vector<zem::ZemThreadRef> jobs;
    for (const char* ref : refs)
        jobs.push_back(startTask(ref, RunOptions().from(w.list)));
    ASSERT_TRUE(waitFor([] { return probe().atGate == 1; }, std::chrono::seconds(60)));
    zem::TbStopThread(Value(refs[3]));
    probe().gate->open();
    // The other three may end before or after the stopped one. The checks wait for the whole
    // group, so they don't depend on that order.
    for (auto& j : jobs)
        ASSERT_TRUE(waitEnd(j));
    EXPECT_EQ(task(refs[0], {"STATUS", "ANZAHL"}), "OK|200.00");
    EXPECT_EQ(task(refs[1], {"STATUS", "ANZAHL"}), "OK|200.00");
    EXPECT_EQ(task(refs[2], {"STATUS", "ANZAHL"}), "OK|400.00");
    EXPECT_EQ(task(refs[3], {"STATUS", "ANZAHL"}), "Abbruch|0.00");
    EXPECT_EQ(jobs[3]->result().asNum(), -1);
    EXPECT_EQ(counted(), 800);
    EXPECT_EQ(w.dialog->m(zem::ZM::ZemCounterSysTAsk).arrayLen(), 0u);
    // Whichever task ends last clears the field; a stopped task must leave the dialog's list like
    // a finished one, or this would not happen.
    EXPECT_EQ(w.status->captions().back(), std::string(15, ' '));
}

}  // namespace

namespace {

// A task run on request mails its end to the requesting user's address, through the client's mail
// settings; a user without an address gets an event-log line instead.
TEST_F(TaskEngineTest, ARequestedTaskMailsItsEndToTheUser)
{
    mailtest::SmtpServer server;
    xb::ErrorRef err;
    {
        // Opened in a scope of its own, so that this work area is let go before the task reads the
        // mail settings. The fields are written under the record lock and committed before the
        // unlock, so another reader finds them complete.
        auto wa = dbe::WorkArea::open({dicttest::path("MVALUES", "M"), "", true, false}, err);
        ASSERT_TRUE(wa);
        wa->goTo(1);
        ASSERT_TRUE(wa->lockRecord(1));
        EXPECT_TRUE(wa->fieldPut(wa->fieldPos("MAILSERVER"), Value("127.0.0.1:" + std::to_string(server.port()))));
        EXPECT_TRUE(wa->fieldPut(wa->fieldPos("MAILSEC"), Value("unverschlüsselt")));
        EXPECT_TRUE(wa->fieldPut(wa->fieldPos("FROMADR"), Value("server@verlag.example")));
        EXPECT_TRUE(wa->commit());
        wa->unlockRecord(1);
    }
    dicttest::fill(dicttest::path("USER", "C", "C"), {{{"USER", Value("Meier")}, {"USERNR", Value("3")}},
                                                 {{"USER", Value("Ohne")}, {"USERNR", Value("4")}}});
    // The user parameter records are numbered by the user number: the installation holds 1 and 2.
    ASSERT_EQ(dicttest::records(dicttest::path("PARAMUSR", "C", "P"), {"EMAIL"}).size(), 2u);
    // Becomes the third record and so belongs to Meier, number 3. Ohne has number 4 and finds no
    // record. The blanks around the address must be gone in the recipient the server receives.
    dicttest::fill(dicttest::path("PARAMUSR", "C", "P"), {{{"EMAIL", Value(" meier@verlag.example ")}}});
    addTask("M000000001", {{"Ort", "=", "BERLIN"}}, "Berliner Kunden");
    // The user is stored as "Meier" and asked for as "MEIER", so the lookup must not depend on
    // upper and lower case.
    runTask("M000000001", RunOptions().requestedBy(Value("MEIER")));
    EXPECT_EQ(task("M000000001", {"STATUS", "ANZAHL"}), "OK|200.00");
    EXPECT_TRUE(shown.empty()) << "a requested task has no window to tell";

    addTask("M000000002", {{"Ort", "=", "BERLIN"}});
    runTask("M000000002", RunOptions().requestedBy(Value("Ohne")));
    const auto sessions = server.sessions();
    // One session after two runs: the user without an address causes no mail at all. On a failure
    // the log lines are printed, as they may tell why the mail did not go out.
    ASSERT_EQ(sessions.size(), 1u) << ::testing::PrintToString(logLines());
    EXPECT_EQ(sessions[0].mailFrom, "server@verlag.example");
    EXPECT_EQ(sessions[0].rcpts, std::vector<std::string>{"meier@verlag.example"});
    EXPECT_NE(sessions[0].data.find("Selektion beendet"), std::string::npos);
    EXPECT_NE(sessions[0].data.find("Testaufgabe"), std::string::npos) << "the title";
    bool logged = false;
    for (const std::string& l : logLines())
        logged = logged || l.find("Benutzer Ohne hat keine E-Mail-Adresse") != std::string::npos;
    EXPECT_TRUE(logged);
}

}  // namespace

namespace {

// A start from the task list over the module's list: the list's own start, the engine, the counts in the
// task record, the window's status field cleared and the task list's refresh posted to it.
TEST_F(TaskEngineTest, AStartFromTheListRunsToItsCounts)
{
    namespace xbp = xb::xbp;
    using zem::TB;
    using zem::XbpZemBrowse;
    // The registry of browses outlives a single test. It is emptied here and again at the end, so
    // that no browse of another test is found under the same number.
    XbpZemBrowse::resetRegistry();
    addTask("Z000000001", {{"Ort", "=", "BERLIN", "und"}, {"Umsatz", "<", "100"}}, "Berlin");
    ASSERT_TRUE(zem::NeUse(Value("ADRTEST"), Value("ADRTEST")));
    ASSERT_TRUE(zem::NeUse(Value("TAsks"), Value("TASKS"), Value("D")));
    // TbStartTask gets only the list and no reference number, so the position of the work area
    // TASKS decides which task is started.
    tasktest::goTask("Z000000001");

    auto frame = std::make_shared<xbp::XbpDialog>();
    frame->configure(nullptr, nullptr, {40, 40}, {760, 300}, {}, true);
    ASSERT_TRUE(frame->create());
    auto w = window();
    w.dialog->m(zem::ZM::ZemMaske) = Value("2000");
    // Sets number and alias before create() and registers the browse only afterwards. EXPECT_TRUE
    // is used because the lambda returns a value, and googletest's ASSERT macros work only where
    // the function returns void.
    auto makeBrowse = [&](int number, const char* alias, xbp::XbPoint pos) {
        auto b = std::make_shared<XbpZemBrowse>();
        b->m(TB::TBProNr) = Value(number);
        b->m(TB::TbAlias) = Value(alias);
        b->configure(frame->drawingArea(), nullptr, pos, {360, 250}, {}, true);
        EXPECT_TRUE(b->create());
        XbpZemBrowse::Register(b);
        return b;
    };
    auto module = makeBrowse(2000, "ADRTEST", {10, 10});
    // Links the module's list to the window with the status field and to the descriptor of the
    // selection; the start gets neither of them as an argument.
    module->m(TB::DialogObj) = Value(xb::ObjectRef(w.dialog));
    module->m(TB::TbTasksobj) = Value(xb::ObjectRef(descriptor_));
    auto list = makeBrowse(zem::kTaskListBrowse, "TASKS", {380, 10});

    module->TbStartTask(Value(list->self()));
    // The start does not wait for the run. The test first waits until the task's entry is gone and
    // then until no job is left, since the record and the status field are final only after that.
    ASSERT_TRUE(waitFor([] { return zem::ZemDef().GetPointer(Value("Z000000001")) == 0; }, std::chrono::seconds(60)));
    EXPECT_TRUE(waitFor([] { return zem::runningJobs().empty(); }));
    EXPECT_EQ(task("Z000000001", {"STATUS", "ANZAHL", "VANZAHL", "STATION"}), "OK|40.00|1000.00|" + zem::NetName());
    EXPECT_EQ(resultRefs("Z000000001").size(), 40u);
    EXPECT_EQ(w.status->captions().back(), std::string(15, ' '));
    EXPECT_EQ(w.dialog->m(zem::ZM::ZemCounterSysTAsk).arrayLen(), 0u);

    // The refresh of the task list waits in the list's queue as a block for its thread.
    bool refresh = false;
    xb::xbp::AppEventRec ev;
    auto queue = xb::xbp::currentEventQueue();
    // The present moment as time limit lets take() answer at once, so the loop ends when the queue
    // is empty. Other events on the way are dropped; the right one must name this list and carry a
    // block.
    while (!refresh && queue->take(ev, std::chrono::steady_clock::now()))
        refresh = ev.event == zem::kTaskListRefreshEvent && ev.obj == std::static_pointer_cast<xb::Object>(list) && ev.mp1.isBlock();
    EXPECT_TRUE(refresh);

    // The browses go before the frame that holds their drawing area. The loop runs over pointers
    // to the two variables, so that reset() releases the test's own references and not copies of
    // them.
    for (auto* b : {&module, &list}) {
        (*b)->Destroy();
        b->reset();
    }
    frame->destroy();
    XbpZemBrowse::resetRegistry();
}

}  // namespace
