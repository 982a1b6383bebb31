// The system tasks by hand over a new installation: the list "Aufgabenfestlegung System" from the extras
// pull-down (administrators only), its record mask with the job as a fixed drop-down, a new task keyed as a
// system task, and the start and end of a job from the list's button and menu: the test job run to its end
// and stopped, a job that returns nothing, an unknown job, a task already running, the record held by another
// workstation at the start and at the end, and the next start date by the daily and weekly marks. Then the
// event protocol: the list "Ereignisprotokoll" from the same pull-down, its read-only record mask with the call
// stack, the filter by kind of entry from the list's menu, and the clearing of the protocol (administrators
// only, also with the list closed, never while another workstation holds it).
#include "W32/tests/addresssublists.h"
#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/registry/rights.h"
#include "WFUNX/shell/eventlog.h"
#include "WFUNX/tasks/systasks.h"
#include "WFUNX/shell/zemthread.h"
#include "WFUNX/tasks/eventprotocol.h"
#include "WFUNX/tasks/systasklist.h"
#include "WFUNX/testsupport/heldelsewhere.h"
#include "platform/dbe/order.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/guithread.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>

#include <optional>

namespace {

using xb::Value;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
using zem::TB;
using Rows = std::vector<std::string>;

constexpr const char* kList = "000MTASK";
constexpr const char* kMask = "000MTASKM";
// The installed system tasks.
constexpr const char* kTestTask = "0000000001";
constexpr const char* kFragments = "0000000004";

std::atomic<int> g_fragmentRuns{0};
bool g_fragmentStandIn = false;

// The window of the test job: its title is the count, ten characters wide.
QWidget* countWindow(int atLeast)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const QString t = w->windowTitle();
        if (w->isVisible() && t.size() == 10 && t.trimmed().toInt() >= atLeast)
            return w;
    }
    return nullptr;
}

// The screens of the extras pull-down, chosen from the root window's menu as a click would.
class AdminScreens : public w32test::AddressSublists {
protected:
    // The root window's pull-down of that caption: its entries' captions, "~" removed; chooses entry when
    // given.
    static Rows rootMenu(const std::string& head, const std::string& entry = {})
    {
        Rows out;
        auto root = std::dynamic_pointer_cast<xbp::XbpDialog>(xbp::partFromValue(zem::RootWindow()));
        auto caption = [](std::string s) {
            std::erase(s, '~');
            return s;
        };
        for (int i = 1; root && root->menuBar() && i <= root->menuBar()->numItems(); ++i) {
            auto sub = std::dynamic_pointer_cast<xbp::XbpMenuBase>(xbp::partFromValue(root->menuBar()->getItem(i)[0]));
            if (!sub || caption(Value(sub->title).toStr()) != head)
                continue;
            for (int j = 1; j <= sub->numItems(); ++j) {
                out.push_back(caption(sub->getItem(j)[0].toStr()));
                if (out.back() == entry) {
                    sub->selectItem(j);
                    settle();
                }
            }
        }
        return out;
    }
};

class SystemTaskList : public AdminScreens {
protected:
    void SetUp() override
    {
        AdminScreens::SetUp();
        if (HasFatalFailure())
            return;
        zem::ZemRegisterTasks();
        zem::ZemDef().set(zem::ZD::DoDbhistorie, Value(true));
        // The removal of fragments comes with the documents; until then a stand-in that returns nothing.
        if (!xb::findFunction("WaufResReset")) {
            g_fragmentStandIn = true;
            xb::registerFunction("WaufResReset", [](xb::Args) {
                ++g_fragmentRuns;
                return Value();
            });
        }
    }
    void TearDown() override
    {
        for (const auto& job : zem::runningJobs())
            job->terminate();
        waitUntil([] { return zem::runningJobs().empty(); });
        AdminScreens::TearDown();
    }

    // Handles events until cond holds (at most about a minute).
    static bool waitUntil(const std::function<bool()>& cond)
    {
        for (int i = 0; i < 6000; ++i) {
            if (cond())
                return true;
            settle();
            QTest::qWait(10);
        }
        return cond();
    }
    static bool ended(const std::string& ref) { return zem::ZemDef().GetPointer(Value(ref)) == 0; }

    void openList()
    {
        rootMenu("Extras", "Systemaufgaben");
        auto w = window(kList);
        ASSERT_TRUE(w && w->isVisible()) << "Extras -> Systemaufgaben opened no list";
    }
    // The list moved by keys onto the task of that identity.
    void moveToTask(const std::string& ref)
    {
        auto b = browseOf(kList);
        ASSERT_TRUE(b);
        press(b, Qt::Key_PageUp, Qt::ControlModifier);
        for (int i = 0; i < 10 && stored(kList, "DATAREFNR") != ref; ++i)
            press(b, Qt::Key_Down);
        ASSERT_EQ(stored(kList, "DATAREFNR"), ref);
    }
    // A button of the list's bar by its tool tip, clicked.
    static void clickTip(const std::string& tip)
    {
        auto w = window(kList);
        ASSERT_TRUE(w && w->drawingArea());
        for (const auto& c : w->drawingArea()->childList())
            if (auto b = std::dynamic_pointer_cast<xbp::XbpPushButton>(c); b && b->toolTipText() == tip) {
                click(b);
                return;
            }
        FAIL() << "no button " << tip;
    }
    // A field of a task record as stored now (dates as yyyymmdd).
    static std::string taskField(const std::string& ref, const char* name)
    {
        EXPECT_TRUE(zem::NeUse(Value("Tasks"), Value("TASKREAD"), Value("D")));
        dbe::WorkArea* wa = dbe::areaByAlias("TASKREAD");
        std::string out = "(none)";
        for (uint32_t r = 1; wa && r <= wa->lastRec(); ++r) {
            wa->goTo(r);
            if (xb::trimBlanks(wa->fieldGet(wa->fieldPos("DATAREFNR")).toStr()) == ref) {
                const Value v = wa->fieldGet(wa->fieldPos(name));
                out = v.isDate() ? v.asDate().toDtos() : xb::trimBlanks(v.toStr());
            }
        }
        zem::NeUse(Value(), Value("TASKREAD"));
        return out;
    }
    static uint32_t recordOf(const std::string& ref)
    {
        auto wa = areaOf(kList);
        const uint32_t keep = wa->recNo();
        uint32_t found = 0;
        for (uint32_t r = 1; r <= wa->lastRec() && !found; ++r) {
            wa->goTo(r);
            if (xb::trimBlanks(wa->fieldGet(wa->fieldPos("DATAREFNR")).toStr()) == ref)
                found = r;
        }
        wa->goTo(keep);
        return found;
    }
    // The texts of the rows of a table whose field key holds value (trimmed), field text of each.
    static Rows rowsOf(const char* table, const char* dir, const char* key, const std::string& value, const char* text)
    {
        Rows out;
        EXPECT_TRUE(zem::NeUse(Value(table), Value("ROWREAD"), dir ? Value(dir) : Value()));
        dbe::WorkArea* wa = dbe::areaByAlias("ROWREAD");
        for (uint32_t r = 1; wa && r <= wa->lastRec(); ++r) {
            wa->goTo(r);
            if (value.empty() || xb::trimBlanks(wa->fieldGet(wa->fieldPos(key)).toStr()) == value)
                out.push_back(xb::trimBlanks(wa->fieldGet(wa->fieldPos(text)).toStr()));
        }
        zem::NeUse(Value(), Value("ROWREAD"));
        return out;
    }
    // The event-log lines of the task runs.
    static Rows logLines() { return rowsOf("RunError", "C", "ART", "P", "DURCHF"); }
    // The change-history texts of the failures of a task record.
    static Rows failures(const std::string& ref)
    {
        Rows out;
        EXPECT_TRUE(zem::NeUse(Value("Dbchange"), Value("HISTREAD")));
        dbe::WorkArea* wa = dbe::areaByAlias("HISTREAD");
        for (uint32_t r = 1; wa && r <= wa->lastRec(); ++r) {
            wa->goTo(r);
            auto f = [&](const char* n) { return xb::trimBlanks(wa->fieldGet(wa->fieldPos(n)).toStr()); };
            if (f("AKTION") == "F" && f("DATAREFNR") == ref)
                out.push_back(f("CHANGES"));
        }
        zem::NeUse(Value(), Value("HISTREAD"));
        return out;
    }
    static int count(const Rows& rows, const std::string& text)
    {
        return int(std::count(rows.begin(), rows.end(), text));
    }
    // The test job's window once it counts; nullptr when it does not come.
    static xbp::XbpPart* countingWindow()
    {
        QWidget* w = nullptr;
        waitUntil([&] { return (w = countWindow(3)) != nullptr; });
        return w ? xbp::XbpPart::partOf(w) : nullptr;
    }
    // Each count of the test job waits for one event: a stream of events runs it through at once.
    static void runThrough(xbp::XbpPart* counting)
    {
        ASSERT_TRUE(counting);
        for (int i = 0; i < 120; ++i)
            counting->post(xb::xbe::user(1));
    }
};

// Extras offers the list to administrators only; it opens once, beside a module's task list, with the
// system tasks alone, its descriptor, its menu and its two buttons.
TEST_F(SystemTaskList, OpensOnceFromTheExtrasMenuWithTheSystemTasksOnly)
{
    const Rows extras = rootMenu("Extras");
    EXPECT_EQ(count(extras, "Systemaufgaben"), 1) << "DEMO is an administrator";

    // A module's task list holds table Tasks in this thread already.
    openAddresses();
    press(browseOf("2000"), Qt::Key_A, Qt::AltModifier);
    ASSERT_TRUE(window("2000TASK"));
    openList();
    auto w = window(kList);
    auto b = browseOf(kList);
    ASSERT_TRUE(b);
    EXPECT_EQ(w->getTitle(), "Aufgabenfestlegung System");
    EXPECT_EQ(b->m(TB::TBProNr).toNum(), 160.0);
    EXPECT_FALSE(b->m(TB::TbAutoRefresh).toBool());
    EXPECT_NE(aliasOf(kList), aliasOf("2000TASK")) << "a work area of its own";
    EXPECT_EQ(shownRows(kList, "BEZEICH"),
              (Rows{"Test", "Daten reorganisieren", "Schnellreorganisation", "Fragmente löschen"}));
    EXPECT_EQ(shownRows("2000TASK", "BEZEICH"), (Rows{"Kunden im Süden", "Kunden mit Umsatz 2026"}))
        << "the module's list keeps its own";
    const Value descriptor = b->m(TB::TbTasksobj);
    EXPECT_EQ(xb::readMember(descriptor, "MAske").toStr(), "000MTASK");
    EXPECT_EQ(xb::readMember(descriptor, "TaskArr").arrayLen(), 4u);
    EXPECT_TRUE(window(kMask)) << "the record mask";

    // The menu of the window and its buttons.
    EXPECT_TRUE(chooseMenu(w, "Aufgabe", "Stoppen")) << "stopping an idle task does nothing";
    EXPECT_TRUE(zem::listwin::barControl(Value(b->self()), "Aufgabe starten").isObject());
    EXPECT_TRUE(zem::listwin::barControl(Value(b->self()), "Aufgabe stoppen").isObject());

    // Chosen again: the same window in front, one registration.
    rootMenu("Extras", "Systemaufgaben");
    EXPECT_EQ(window(kList), w);
    int lists = 0;
    for (const auto& m : zem::ZemMasken::GetMAskArr())
        lists += xb::trimBlanks(m->get(zem::MK::ZemMaske).toStr()) == kList;
    EXPECT_EQ(lists, 1);
    savePicture(kList, "systemtasks_list");

    // The menu entry's rights: group ADMIN only.
    ASSERT_TRUE(zem::NeUse(Value("Menu"), Value("MENUSCAN"), Value("C"), Value("C")));
    std::string user1, keys, groups;
    for (dbe::DbGoTop(); !dbe::Eof(); dbe::DbSkip(1))
        if (xb::trimBlanks(dbe::FieldGet("NUMMER").toStr()) == "00080")
            user1 = dbe::FieldGet("USER1").toStr(), keys = dbe::FieldGet("KEYS").toStr(),
            groups = dbe::FieldGet("USERGRPS").toStr();
    zem::NeUse(Value(), Value("MENUSCAN"));
    const struct {
        const char* userNr;
        const char* userGroups;
        bool visible;
    } cases[] = {{"1", "13", true}, {"2", "1", true}, {"2", "3", false}, {"7", "", false}};
    for (const auto& c : cases)
        EXPECT_EQ(zem::entryVisible("", zem::rightsByte(user1, keys, c.userNr), c.userGroups, groups), c.visible)
            << "user " << c.userNr << " in groups [" << c.userGroups << "]";
}

// Alt+N makes a system task: its list key and no module list; the job comes from the fixed drop-down of the
// four job names, stored letter for letter; the mask shows its thirteen rows.
TEST_F(SystemTaskList, NewTaskIsASystemTaskWithItsJobFromTheDropDown)
{
    openList();
    press(browseOf(kList), Qt::Key_N, Qt::AltModifier);
    auto m = window(kMask);
    ASSERT_TRUE(m && m->isVisible());
    EXPECT_EQ(m->getTitle(), "Maske Aufgabenfestlegung System");
    EXPECT_TRUE(typeInto(fieldIn(kMask, "BEZEICH"), "Nachtlauf"));
    auto job = std::dynamic_pointer_cast<zem::XbpGetCombobox>(
        zem::listwin::controlOf(*m->drawingArea(), aliasOf(kList) + "->FUNKTION"));
    ASSERT_TRUE(job);
    Rows items;
    for (int i = 1; i <= job->numItems(); ++i)
        items.push_back(job->getItem(i));
    EXPECT_EQ(items, (Rows{"Test", "Daten Dateien Reorganisiern", "Daten Dateien Schnellreorg", "Fragmente löschen"}));
    // Alt+Down opens the list; Home, Down and Enter choose in it.
    press(job, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(static_cast<QComboBox*>(job->widget())->view()->isVisible());
    for (Qt::Key k : {Qt::Key_Home, Qt::Key_Down, Qt::Key_Return}) {
        QTest::keyClick(keytest::keyWindow(job->widget()), k);
        settle();
    }
    press(job, Qt::Key_S, Qt::ControlModifier);
    const std::string ref = stored(kList, "DATAREFNR");
    ASSERT_FALSE(ref.empty());
    EXPECT_EQ(taskField(ref, "BEZEICH"), "Nachtlauf");
    EXPECT_EQ(areaOf(kList)->fieldGet(areaOf(kList)->fieldPos("MASKE")).toStr(), zem::sysTaskListKey());
    EXPECT_EQ(taskField(ref, "MASKE"), "000MTASK");
    EXPECT_EQ(taskField(ref, "PARENTMASK"), "");
    EXPECT_EQ(taskField(ref, "FUNKTION"), "Daten Dateien Reorganisiern");
    EXPECT_EQ(shownRows(kList, "BEZEICH").size(), 5u);

    const Rows rows = w32test::rowTexts(*m->drawingArea(), aliasOf(kList));
    Rows labels;
    for (const std::string& r : rows)
        if (!r.empty())
            labels.push_back(r.substr(0, r.find(" :")));
    EXPECT_EQ(labels, (Rows{"Aufgabe", "Ausgesetzt", "immer", "alle (Minuten)", "Jeden Tag", "Jede Woche", "Tag",
                            "Uhrzeit", "nicht vor", "bis", "nächster Start", "Funktion", "Bemerkung"}))
        << testing::PrintToString(rows);
    savePicture(kMask, "systemtasks_mask");
}

// The test job started by the button counts in its window; run through it ends "OK!" with its event-log line
// and today as next start; stopped by the button it ends "Abbruch!" with the change history's entry. While it
// runs, a second start is refused with message 2102 and changes nothing.
TEST_F(SystemTaskList, TheTestJobRunsToItsEndOrIsStopped)
{
    openList();
    moveToTask(kTestTask);
    const struct {
        const char* name;
        bool stop;
        const char* status;
        const char* line;
    } cases[] = {{"run through", false, "OK!", "Test beendet"}, {"stopped", true, "Abbruch!", "Test Abbruch"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        clickTip("Aufgabe starten");
        EXPECT_EQ(taskField(kTestTask, "STATUS"), "läuft");
        EXPECT_EQ(stored(kList, "STATUS"), "läuft") << "the row shows the start";
        xbp::XbpPart* counting = countingWindow();
        ASSERT_TRUE(counting) << "the test job's window counts";
        // Started again through the menu while it runs: refused.
        const std::string started = taskField(kTestTask, "ZEIT");
        ASSERT_TRUE(chooseMenu(window(kList), "Aufgabe", "Starten"));
        EXPECT_EQ(shown, (std::vector<int>{zem::systaskmsg::Running}));
        EXPECT_EQ(taskField(kTestTask, "ZEIT"), started);
        if (c.stop)
            clickTip("Aufgabe stoppen");
        else
            runThrough(counting);
        ASSERT_TRUE(waitUntil([] { return ended(kTestTask); }));
        settle();
        EXPECT_EQ(taskField(kTestTask, "STATUS"), c.status);
        EXPECT_EQ(stored(kList, "STATUS"), c.status) << "the list shows the end";
        EXPECT_EQ(taskField(kTestTask, "NDATUM"), xb::Date::today().toDtos());
        EXPECT_EQ(count(logLines(), c.line), 1);
        EXPECT_EQ(count(failures(kTestTask), "Abbruch"), c.stop ? 1 : 0);
        EXPECT_EQ(countWindow(1), nullptr) << "the job's window is gone";
    }
}

// A job that returns nothing ("Fragmente löschen") has done its work: "OK!". The next start date follows
// the daily and weekly marks (weekly wins). An unknown job starts nothing, says so and leaves the record.
TEST_F(SystemTaskList, EndStatusNextDateAndUnknownJob)
{
    openList();
    moveToTask(kFragments);
    const int today = int(xb::Date::today().jd);
    const struct {
        const char* daily;
        const char* weekly;
        int days;
    } marks[] = {{"N", "N", 0}, {"J", "N", 1}, {"N", "J", 7}, {"J", "J", 7}};
    for (const auto& c : marks) {
        SCOPED_TRACE(std::string(c.daily) + c.weekly);
        storeField(areaOf(kList), "JEDENTAG", Value(c.daily));
        storeField(areaOf(kList), "JEDEWOCHE", Value(c.weekly));
        const int before = g_fragmentRuns;
        clickTip("Aufgabe starten");
        ASSERT_TRUE(waitUntil([] { return ended(kFragments); }));
        if (g_fragmentStandIn) {
            EXPECT_EQ(g_fragmentRuns, before + 1) << "the job ran";
        }
        EXPECT_EQ(taskField(kFragments, "STATUS"), "OK!");
        EXPECT_EQ(taskField(kFragments, "NDATUM"), xb::Date(today + c.days).toDtos());
    }
    EXPECT_EQ(count(logLines(), "Fragmente löschen beendet"), 4);
    EXPECT_TRUE(failures(kFragments).empty());

    // A job name that is none of the four (another program wrote it).
    storeField(areaOf(kList), "FUNKTION", Value("Daten sichern"));
    storeField(areaOf(kList), "STATUS", Value(""));
    shown.clear();
    clickTip("Aufgabe starten");
    EXPECT_EQ(shown, (std::vector<int>{zem::systaskmsg::UnknownJob}));
    EXPECT_TRUE(ended(kFragments)) << "nothing started";
    EXPECT_EQ(taskField(kFragments, "STATUS"), "");
    EXPECT_EQ(failures(kFragments), (Rows{"Aufgabe nicht gefunden"}));

    // The name compared trimmed and in any case.
    storeField(areaOf(kList), "FUNKTION", Value("  fragmente LÖSCHEN"));
    clickTip("Aufgabe starten");
    ASSERT_TRUE(waitUntil([] { return ended(kFragments); }));
    EXPECT_EQ(taskField(kFragments, "STATUS"), "OK!");
}

// "Fragmente löschen" in its task thread while the user works on: the orphaned line goes, the others stay,
// no window of the task shows and nothing of it touches the GUI from the thread.
TEST_F(SystemTaskList, FragmentsAreRemovedInTheTaskThreadWithoutAWindow)
{
    if (g_fragmentStandIn)
        GTEST_SKIP() << "the documents are not linked in";
    seed("WPosten", {{{"NUMMER", Value("R000999")}, {"ARTNR", Value("ORPHAN")}},
                     {{"NUMMER", Value("G000999")}, {"ARTNR", Value("CREDIT")}}});
    openList();
    moveToTask(kFragments);
    xbp::resetGuiThreadViolations();
    clickTip("Aufgabe starten");
    bool windowShown = false;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            windowShown |= w->isVisible() && w->windowTitle().contains("Fragmente");
        // The user's list goes on working meanwhile.
        browseOf(kList)->forceStable();
        return ended(kFragments);
    }));
    EXPECT_FALSE(windowShown);
    EXPECT_EQ(xbp::guiThreadViolations(), 0);
    EXPECT_EQ(taskField(kFragments, "STATUS"), "OK!");
    Rows left;
    ASSERT_TRUE(zem::NeUse(Value("WPosten"), Value("LINES")));
    for (dbe::DbGoTop(); !dbe::Eof(); dbe::DbSkip(1))
        if (const std::string a = xb::trimBlanks(dbe::FieldGet("ARTNR").toStr()); a == "ORPHAN" || a == "CREDIT")
            left.push_back(a);
    zem::NeUse(Value(), Value("LINES"));
    EXPECT_EQ(left, Rows{"CREDIT"});
}

// The task record held by another workstation: at the start the job runs all the same (message 102, no
// start status) and its end is written; at the end nothing is written, message 2116 and an event-log line
// say so, and the list is refreshed.
TEST_F(SystemTaskList, RecordHeldElsewhereAtTheStartAndAtTheEnd)
{
    openList();
    moveToTask(kTestTask);
    const std::string path = areaOf(kList)->path();
    {
        oxa::test::HeldElsewhere held(path, recordOf(kTestTask));
        ASSERT_TRUE(held.held());
        shown.clear();
        clickTip("Aufgabe starten");
        EXPECT_EQ(shown, (std::vector<int>{102}));
        EXPECT_EQ(taskField(kTestTask, "STATUS"), "") << "no start status";
        ASSERT_FALSE(ended(kTestTask)) << "the job runs all the same";
    }
    runThrough(countingWindow());
    ASSERT_TRUE(waitUntil([] { return ended(kTestTask); }));
    EXPECT_EQ(taskField(kTestTask, "STATUS"), "OK!");

    storeField(areaOf(kList), "STATUS", Value(""));
    clickTip("Aufgabe starten");
    xbp::XbpPart* counting = countingWindow();
    ASSERT_TRUE(counting);
    shown.clear();
    {
        oxa::test::HeldElsewhere held(path, recordOf(kTestTask));
        ASSERT_TRUE(held.held());
        runThrough(counting);
        ASSERT_TRUE(waitUntil([] { return ended(kTestTask); }));
    }
    EXPECT_EQ(taskField(kTestTask, "STATUS"), "läuft") << "the end was not written";
    EXPECT_EQ(shown, (std::vector<int>{zem::systaskmsg::EndNotStored}));
    EXPECT_EQ(count(logLines(), "Test: Ende nicht gespeichert, der Datensatz ist gesperrt"), 1);
}

constexpr const char* kEpList = "003EP";
constexpr const char* kEpMask = "003EPM";
constexpr const char* kFilter = "003EPFIL";

class EventProtocol : public AdminScreens {
protected:
    void SetUp() override
    {
        AdminScreens::SetUp();
        if (HasFatalFailure())
            return;
        // As the start-up sets it for DEMO, a member of group ADMIN.
        zem::ZemDef().set(zem::ZD::IsAdmin, Value(true));
        // One entry of each kind, and the one-letter kinds of the table utilities and the reorganisation.
        for (const auto& [kind, text] : std::vector<std::pair<const char*, const char*>>{
                 {"D ", "Eintrag Datenserver"}, {"  ", "Eintrag Systemfehler"}, {"MP", "Eintrag Meldung"},
                 {"P ", "Eintrag Programm"}, {"P", "Eintrag Programm kurz"}, {"D", "Eintrag Reorganisation"}})
            zem::ZemWriteEp(-1, text, kind, Value(std::string("EINTRAG(1)\r\nAUFRUFER(2)")));
    }
    void openList()
    {
        rootMenu("Extras", "Ereignisprotokoll");
        auto w = window(kEpList);
        ASSERT_TRUE(w && w->isVisible()) << "Extras -> Ereignisprotokoll opened no list";
    }
    // The entries the list shows (their texts), only those of this test.
    static Rows shownEntries()
    {
        Rows out;
        for (const std::string& t : shownRows(kEpList, "DURCHF"))
            if (t.starts_with("Eintrag"))
                out.push_back(t.substr(8));
        return out;
    }
    static std::string order()
    {
        dbe::WorkArea* wa = areaOf(kEpList);
        dbe::OrderLayer* l = wa ? dbe::OrderLayer::of(*wa) : nullptr;
        return l ? xb::upperAscii(l->orderName(l->focus())) : "(none)";
    }
    static std::string filterText()
    {
        dbe::WorkArea* wa = areaOf(kEpList);
        return wa ? wa->filterText() : "(none)";
    }
    // The filter dialog's boxes, top down.
    static std::vector<std::shared_ptr<zem::XbpchkBox>> boxes()
    {
        std::vector<std::shared_ptr<zem::XbpchkBox>> out;
        auto d = window(kFilter);
        std::function<void(xbp::XbpPart&)> walk = [&](xbp::XbpPart& p) {
            for (const auto& c : p.childList()) {
                if (auto b = std::dynamic_pointer_cast<zem::XbpchkBox>(c))
                    out.push_back(b);
                walk(*c);
            }
        };
        if (d)
            walk(*d->drawingArea());
        std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a->currentPos().y > b->currentPos().y; });
        return out;
    }
    static Rows protocol()
    {
        Rows out;
        EXPECT_TRUE(zem::NeUse(Value("RunError"), Value("EPREAD"), Value("C")));
        dbe::WorkArea* wa = dbe::areaByAlias("EPREAD");
        for (uint32_t r = 1; wa && r <= wa->lastRec(); ++r) {
            wa->goTo(r);
            if (!wa->deleted())
                out.push_back(xb::trimBlanks(wa->fieldGet(wa->fieldPos("DURCHF")).toStr()));
        }
        zem::NeUse(Value(), Value("EPREAD"));
        return out;
    }
};

// The list opens once with the rights "MS"; its record mask shows the call stack, which typing does not
// change; the filter dialog opens once from the list's menu.
TEST_F(EventProtocol, ListAndReadOnlyMask)
{
    openList();
    auto w = window(kEpList);
    auto b = browseOf(kEpList);
    ASSERT_TRUE(b);
    EXPECT_EQ(w->getTitle(), "Ereignisprotokoll");
    EXPECT_EQ(b->m(TB::TBProNr).toNum(), 165.0);
    EXPECT_EQ(b->m(TB::TbFileSub).toStr(), "C");
    EXPECT_EQ(xb::trimBlanks(b->m(TB::TBRights).toStr()), "MS");
    EXPECT_EQ(order(), "RUNERROR");
    EXPECT_EQ(shownEntries(), (Rows{"Datenserver", "Systemfehler", "Meldung", "Programm", "Programm kurz",
                                    "Reorganisation"}));
    rootMenu("Extras", "Ereignisprotokoll");
    EXPECT_EQ(window(kEpList), w);
    int lists = 0;
    for (const auto& m : zem::ZemMasken::GetMAskArr())
        lists += xb::trimBlanks(m->get(zem::MK::ZemMaske).toStr()) == kEpList;
    EXPECT_EQ(lists, 1);

    auto m = window(kEpMask);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->getTitle(), "Maske Ereignisprotokoll");
    auto stack = std::dynamic_pointer_cast<zem::XbpGetMemo>(
        zem::listwin::controlOf(*m->drawingArea(), aliasOf(kEpList) + "->CALLSTACK"));
    ASSERT_TRUE(stack);
    const std::string before = stored(kEpList, "CALLSTACK");
    EXPECT_NE(before.find("EINTRAG(1)"), std::string::npos);
    type(stack, "XYZ");
    press(stack, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(stored(kEpList, "CALLSTACK"), before) << "the call stack is shown, never written";
    EXPECT_EQ(stack->editBuffer().find("XYZ"), std::string::npos);
    savePicture(kEpList, "eventprotocol_list");
    savePicture(kEpMask, "eventprotocol_mask");

    ASSERT_TRUE(chooseMenu(w, "Ansicht", "Filter nach Art"));
    auto f = window(kFilter);
    ASSERT_TRUE(f && f->isVisible());
    EXPECT_EQ(xb::trimBlanks(f->getTitle()), "Filter Ereignisprotokoll");
    ASSERT_TRUE(chooseMenu(w, "Ansicht", "Filter nach Art"));
    EXPECT_EQ(window(kFilter), f) << "opened twice: one dialog";
    EXPECT_EQ(boxes().size(), 4u);
    savePicture(kFilter, "eventprotocol_filter");
}

// Each box alone, two boxes, none again; "Filter löschen" unticks all and keeps the order.
TEST_F(EventProtocol, KindFilter)
{
    openList();
    ASSERT_TRUE(chooseMenu(window(kEpList), "Ansicht", "Filter nach Art"));
    auto bs = boxes();
    ASSERT_EQ(bs.size(), 4u);
    const struct {
        std::vector<int> ticked;
        const char* text;
        Rows shown;
    } cases[] = {
        {{0}, "{|| Art='D '}", {"Datenserver", "Reorganisation"}},
        {{1}, "{|| Art='  '}", {"Systemfehler"}},
        {{2}, "{|| Art='MP'}", {"Meldung"}},
        {{3}, "{|| Art='P '}", {"Programm", "Programm kurz"}},
        {{0, 3}, "{|| Art='D ' .or. Art='P '}", {"Datenserver", "Reorganisation", "Programm", "Programm kurz"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        for (int i : c.ticked)
            click(bs[size_t(i)]);
        EXPECT_EQ(filterText(), c.text);
        EXPECT_EQ(order(), "RUNFIL");
        Rows shown = shownEntries();
        std::sort(shown.begin(), shown.end());
        Rows expected = c.shown;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(shown, expected);
        // Unticking the last ticked box shows every entry in the time order.
        for (int i : c.ticked)
            click(bs[size_t(i)]);
        EXPECT_EQ(filterText(), "");
        EXPECT_EQ(order(), "RUNERROR");
        EXPECT_EQ(shownEntries().size(), 6u);
    }

    click(bs[3]);
    ASSERT_EQ(shownEntries().size(), 2u);
    ASSERT_TRUE(chooseMenu(window(kEpList), "Ansicht", "Filter löschen"));
    EXPECT_EQ(filterText(), "");
    EXPECT_EQ(order(), "RUNFIL") << "the order stays";
    EXPECT_EQ(shownEntries().size(), 6u);
    for (const auto& b : bs)
        EXPECT_FALSE(b->getData().toBool());
    // The dialog's own button does the same.
    click(bs[1]);
    ASSERT_EQ(shownEntries().size(), 1u);
    auto f = window(kFilter);
    for (const auto& c : f->drawingArea()->childList())
        if (auto p = std::dynamic_pointer_cast<xbp::XbpPushButton>(c); p && p->toolTipText() == "Filter löschen")
            click(p);
    EXPECT_EQ(shownEntries().size(), 6u);
    EXPECT_FALSE(bs[1]->getData().toBool());
    EXPECT_EQ(zem::eventKindFilterText({false, false, false, false}), "");
}

// Clearing: an administrator's yes clears it, with the list open or closed, leaving one entry naming who
// cleared it; no keeps everything; another user is refused before the question; another workstation holding
// the table keeps everything and says so.
TEST_F(EventProtocol, Clearing)
{
    enum class Case { Open, Closed, No, NotAdmin, Held };
    const struct {
        const char* name;
        Case c;
        std::vector<int> messages;
        bool cleared;
    } cases[] = {{"list open", Case::Open, {zem::epmsg::ClearQuestion}, true},
                 {"list closed", Case::Closed, {zem::epmsg::ClearQuestion}, true},
                 {"answered no", Case::No, {zem::epmsg::ClearQuestion}, false},
                 {"no administrator", Case::NotAdmin, {zem::epmsg::NotAdmin}, false},
                 {"held elsewhere", Case::Held, {zem::epmsg::ClearQuestion, zem::epmsg::InUse}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zem::ZemWriteEp(-1, "Eintrag vorher", "P ");
        if (c.c != Case::Closed)
            openList();
        else if (auto w = window(kEpList))
            w->callSlot("close");
        const bool admin = zem::ZemDef().getBool(zem::ZD::IsAdmin);
        if (c.c == Case::NotAdmin)
            zem::ZemDef().set(zem::ZD::IsAdmin, Value(false));
        answer = c.c == Case::No ? 2 : 1;
        shown.clear();
        std::optional<oxa::test::HeldElsewhere> held;
        if (c.c == Case::Held) {
            held.emplace(zem::GenFname("RunError", Value("C"), Value("D")), 1);
            ASSERT_TRUE(held->held());
        }
        rootMenu("Extras", "Ereignisprotokoll löschen");
        held.reset();
        zem::ZemDef().set(zem::ZD::IsAdmin, Value(admin));
        answer = 1;
        EXPECT_EQ(shown, c.messages);
        const Rows left = protocol();
        if (c.cleared) {
            EXPECT_EQ(left, (Rows{"Ereignisprotokoll gelöscht"}));
            EXPECT_TRUE(window(kEpList)) << "the list opens on the cleared protocol";
            EXPECT_EQ(shownRows(kEpList, "USER").front().substr(0, 5), "DEMO/");
        } else {
            EXPECT_NE(std::find(left.begin(), left.end(), "Eintrag vorher"), left.end());
        }
    }
}


}  // namespace
