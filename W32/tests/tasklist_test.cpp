// The stored selections of the address list, driven by keys and clicks over a new installation: the task
// list "Aufgabenfestlegung" from the list's Alt+A and its button, a new task and its presets, the start
// and stop buttons, the criteria of the current task ("Aufgaben Kriterien") with their operators, the
// period dialog "Zeitraum " of a period criterion, and the copy of a task with its criteria.
#include "W32/tests/subscriptiontables.h"
#include "W32/tests/addresssublists.h"
#include "W32/tests/stations.h"
#include "WFUNX/tasks/dataserver.h"
#include "WFUNX/tasks/serverthread.h"
#include "app/tests/childrun.h"
#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/tasks/systasks.h"
#include "WFUNX/shell/taskrequest.h"
#include "WFUNX/shell/tasksecret.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemthread.h"
#include "WFUNX/tasks/tasklist.h"
#include "WFUNX/tasks/zemtasks.h"
#include "platform/value/block.h"
#include "platform/dbe/order.h"
#include "platform/net/tcp.h"
#include "platform/value/collation.h"
#include "platform/xbp/controls.h"

#include <QApplication>
#include <QComboBox>
#include <QAbstractItemView>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

namespace {

using xb::Value;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
using zem::TB;
using ZM = zem::ZM;
using Rows = std::vector<std::string>;

constexpr const char* kList = "2000TASK";
constexpr const char* kMask = "2000TASKM";
constexpr const char* kCriteria = "2000TASKEK";
constexpr const char* kCriteriaMask = "2000TASKEKM";
constexpr const char* kDemoTask = "0000000005";  // "Kunden im Süden": Land = D, PLZ >= 60000
const std::string kListKey = std::string("2000TASK") + std::string(22, ' ');

class TaskList : public w32test::AddressSublists {
protected:
    void openTasks()
    {
        openAddresses();
        press(browseOf("2000"), Qt::Key_A, Qt::AltModifier);
        auto w = window(kList);
        ASSERT_TRUE(w && w->isVisible()) << "Alt+A opened no task list";
    }
    void openCriteria()
    {
        ASSERT_TRUE(chooseMenu(window(kList), "Bearbeiten", "Kriterien"));
        auto w = window(kCriteria);
        ASSERT_TRUE(w && w->isVisible());
    }
    // A button of a list's bar (or of the task list's own two) by its tool tip, clicked.
    static void clickTip(const char* mask, const std::string& tip)
    {
        auto w = window(mask);
        ASSERT_TRUE(w && w->drawingArea());
        for (const auto& c : w->drawingArea()->childList())
            if (auto b = std::dynamic_pointer_cast<xbp::XbpPushButton>(c); b && b->toolTipText() == tip) {
                click(b);
                return;
            }
        FAIL() << "no button " << tip;
    }
    // The task list moved by keys onto the task of that name.
    void moveToTask(const std::string& title)
    {
        auto b = browseOf(kList);
        ASSERT_TRUE(b);
        press(b, Qt::Key_PageUp, Qt::ControlModifier);
        for (int i = 0; i < 10 && stored(kList, "BEZEICH") != title; ++i)
            press(b, Qt::Key_Down);
        ASSERT_EQ(stored(kList, "BEZEICH"), title);
    }
    // A new task by Alt+N in the task list, named by typing, saved by Ctrl+S; its identity.
    std::string newTask(const std::string& title)
    {
        press(browseOf(kList), Qt::Key_N, Qt::AltModifier);
        auto m = window(kMask);
        EXPECT_TRUE(m && m->isVisible());
        EXPECT_TRUE(typeInto(fieldIn(kMask, "BEZEICH"), title));
        press(fieldIn(kMask, "BEMERKUNG"), Qt::Key_S, Qt::ControlModifier);
        return stored(kList, "DATAREFNR");
    }
    // A criterion row of a task, as another workstation writes it.
    void addCriterion(const std::string& task, const std::string& feld, const std::string& op,
                      const std::string& wert, xb::Date von = {}, xb::Date bis = {})
    {
        ASSERT_TRUE(zem::NeUse(Value("TasksE"), Value("CRITSEED"), Value("D")));
        addRow("CRITSEED", {{"REFERENZ", Value(task)}, {"FELD", Value(feld)}, {"OPERATOR", Value(op)},
                            {"WERT", Value(wert)}, {"LOGIK", Value("und")}, {"VON", Value(von)}, {"BIS", Value(bis)}});
        zem::NeUse(Value(), Value("CRITSEED"));
    }
    // The criteria rows of a task as stored: FELD|OPERATOR|WERT|VON|BIS per row.
    static Rows criteriaOf(const std::string& task)
    {
        Rows out;
        EXPECT_TRUE(zem::NeUse(Value("TasksE"), Value("CRITREAD"), Value("D")));
        dbe::WorkArea* wa = dbe::areaByAlias("CRITREAD");
        for (uint32_t r = 1; wa && r <= wa->lastRec(); ++r) {
            wa->goTo(r);
            auto f = [&](const char* n) { return xb::trimBlanks(wa->fieldGet(wa->fieldPos(n)).toStr()); };
            auto d = [&](const char* n) { return wa->fieldGet(wa->fieldPos(n)).toDate().toDtos(); };
            if (!wa->deleted() && f("REFERENZ") == task)
                out.push_back(f("FELD") + "|" + wa->fieldGet(wa->fieldPos("OPERATOR")).toStr() + "|" + f("WERT") + "|" +
                              d("VON") + "|" + d("BIS"));
        }
        zem::NeUse(Value(), Value("CRITREAD"));
        return out;
    }
    static std::string taskField(const std::string& task, const char* name)
    {
        EXPECT_TRUE(zem::NeUse(Value("Tasks"), Value("TASKREAD"), Value("D")));
        dbe::WorkArea* wa = dbe::areaByAlias("TASKREAD");
        std::string out = "(none)";
        for (uint32_t r = 1; wa && r <= wa->lastRec(); ++r) {
            wa->goTo(r);
            if (xb::trimBlanks(wa->fieldGet(wa->fieldPos("DATAREFNR")).toStr()) == task) {
                const Value v = wa->fieldGet(wa->fieldPos(name));
                out = v.isDate() ? v.asDate().toDtos() : v.isNumeric() ? std::to_string(int(v.asNum())) : v.toStr();
            }
        }
        zem::NeUse(Value(), Value("TASKREAD"));
        return out;
    }
    // While the period dialog of a criterion waits in its own loop, steps run on it as they come.
    struct PeriodSteps {
        std::vector<std::function<void(const std::shared_ptr<zem::XbpZemDialog>&)>> steps;
        size_t done = 0;
    };
    // Runs each step once a period dialog is open and in front (one dialog per step), from inside the
    // dialog's own event loop.
    static void answerPeriods(const std::shared_ptr<PeriodSteps>& s)
    {
        auto* timer = new QTimer(qApp);
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, timer, [s, timer] {
            if (s->done >= s->steps.size()) {
                timer->deleteLater();
                return;
            }
            std::shared_ptr<zem::XbpZemDialog> open;
            for (const auto& w : zem::ZemMasken::GetMAskArr()) {
                const std::string name = xb::trimBlanks(w->get(zem::MK::ZemMaske).toStr());
                if (name.size() > 4 && name.ends_with("DATE"))
                    open = zem::XbpZemDialog::of(w->get(zem::MK::ZemDialog));
            }
            if (!open || !open->isVisible())
                return;
            timer->stop();
            s->steps[s->done++](open);
            if (s->done < s->steps.size())
                timer->start();
            else
                timer->deleteLater();
        });
        timer->start();
    }
    // Types from and to into the dialog's date fields (dd.mm.yyyy) and confirms with the key given.
    static std::function<void(const std::shared_ptr<zem::XbpZemDialog>&)> period(const std::string& from,
                                                                                 const std::string& to,
                                                                                 Qt::Key confirm = Qt::Key_Return)
    {
        return [from, to, confirm](const std::shared_ptr<zem::XbpZemDialog>& d) {
            auto von = field(*d, "->VON");
            auto bis = field(*d, "->BIS");
            ASSERT_TRUE(von && bis);
            typeInto(von, from);
            xbp::setAppFocus(bis);
            settle();
            QWindow* w = keytest::keyWindow(bis->widget());
            QTest::keyClick(w, Qt::Key_Home);
            for (char c : to)
                QTest::keyClick(w, c);
            QTest::keyClick(w, confirm);
        };
    }
    static void cancelPeriod(const std::shared_ptr<zem::XbpZemDialog>& d)
    {
        QTest::keyClick(keytest::keyWindow(d->widget()), Qt::Key_Escape);
    }
    // The entry of a combo box's list that many steps below its first, chosen by keys.
    static void pick(const std::shared_ptr<zem::XbpGetCombobox>& box, int steps)
    {
        press(box, Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(static_cast<QComboBox*>(box->widget())->view()->isVisible()) << "Alt+Down opens the list";
        auto key = [&box](Qt::Key k) {
            QTest::keyClick(keytest::keyWindow(box->widget()), k);
            settle();
        };
        key(Qt::Key_Home);
        for (int i = 0; i < steps; ++i)
            key(Qt::Key_Down);
        key(Qt::Key_Return);
    }
    // The preparation of the task list's current task for a start, as its start button runs it first.
    bool prepare()
    {
        return zem::TbselGetData(Value(aliasOf(kList)), zem::MskGetTb(Value("2000")), zem::MskGetTb(Value(kList)));
    }
    // The parameter record as an administrator sets it for a data server on this host at port.
    static void dataServerAt(int port)
    {
        ASSERT_TRUE(zem::NeUse(Value("MValues"), Value("DSPARAM"), Value("M")));
        dbe::WorkArea* wa = dbe::areaByAlias("DSPARAM");
        ASSERT_TRUE(wa && wa->lastRec() > 0);
        wa->goTo(1);
        ASSERT_TRUE(zem::NeRLock(Value("DSPARAM")));
        for (const auto& [name, v] : {std::pair{"PDATASERVU", Value("J")}, {"SOCKETIPS", Value("127.0.0.1")},
                                      {"SOCKETPORT", Value(port)}})
            ASSERT_TRUE(wa->fieldPut(wa->fieldPos(name), v)) << name;
        ASSERT_TRUE(zem::NeCommit(Value("DSPARAM")));
        zem::NeUnlock(Value("DSPARAM"));
        zem::NeUse(Value(), Value("DSPARAM"));
    }
    void SetUp() override
    {
        AddressSublists::SetUp();
        // The start-up's registration of the module descriptors.
        zem::ZemRegisterTasks();
        zem::setMaskJobStopBound(std::chrono::milliseconds(3000));
    }
};

// Alt+A and the bar's button open one task list beside the address list, scoped to the list key, with its
// columns, menus and buttons; the descriptor's FieldArr holds the address columns by pick name, then the
// criterion functions.
TEST_F(TaskList, OpensOnceFromAltAAndTheButton)
{
    openTasks();
    auto w = window(kList);
    auto b = browseOf(kList);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->m(TB::TBProNr).toNum(), 160.0);
    EXPECT_EQ(shownRows(kList, "BEZEICH"), (Rows{"Kunden im Süden", "Kunden mit Umsatz 2026"}))
        << "the demo tasks, not the system tasks";
    EXPECT_TRUE(b->m(TB::TbAutoRefresh).toBool());
    EXPECT_TRUE(window(kMask)) << "the record mask";
    EXPECT_EQ(w->getTitle(), "Aufgabenfestlegung : Adressen");
    EXPECT_TRUE(w->m(ZM::ZemStatusrowFilter).isObject()) << "the status row";

    // The button of the address list's bar brings the same window to the front.
    clickTip("2000", "Aufgaben  ALT+A");
    EXPECT_EQ(window(kList), w);
    int lists = 0;
    for (const auto& m : zem::ZemMasken::GetMAskArr())
        lists += xb::trimBlanks(m->get(zem::MK::ZemMaske).toStr()) == kList;
    EXPECT_EQ(lists, 1);

    const Value descriptor = browseOf("2000")->m(TB::TbTasksobj);
    const Value fields = xb::readMember(descriptor, "FieldArr");
    ASSERT_TRUE(fields.isArray());
    Rows names;
    for (const Value& f : fields.asArray().items)
        names.push_back(f[0].toStr());
    const auto columnsEnd = std::find(names.begin(), names.end(), "Letzter Umsatz");
    ASSERT_NE(columnsEnd, names.end()) << "the first criterion function";
    EXPECT_TRUE(std::is_sorted(names.begin(), columnsEnd, [](const std::string& a, const std::string& b) {
        return xb::collateUtf8(a, b) < 0;
    })) << "the columns by pick name";
    EXPECT_NE(std::find(names.begin(), columnsEnd, "Land"), columnsEnd);
    EXPECT_EQ(fields[size_t(std::find(names.begin(), names.end(), "Land") - names.begin())][2].toStr(), "LCODE");
    const Value criteria = xb::readMember(descriptor, "TaskArr");
    EXPECT_EQ(size_t(names.end() - columnsEnd), criteria.arrayLen()) << "every criterion function, in order";
    EXPECT_EQ(names.back(), criteria[criteria.arrayLen() - 1][0].toStr());
    savePicture(kList, "tasks_list");
}

// Alt+N makes a task with its presets before anything is typed; the mask shows "Besten : " since the table
// has the field; Ctrl+S stores the typed name.
TEST_F(TaskList, NewTaskPresets)
{
    openTasks();
    const std::string ref = newTask("Meine Auswahl");
    EXPECT_EQ(taskField(ref, "BEZEICH").substr(0, 13), "Meine Auswahl");
    EXPECT_EQ(taskField(ref, "MASKE"), kListKey);
    EXPECT_EQ(xb::trimBlanks(taskField(ref, "PARENTMASK")), "2000");
    EXPECT_EQ(xb::trimBlanks(taskField(ref, "PRIORITAET")), "Normal");
    EXPECT_EQ(shownRows(kList, "BEZEICH"), (Rows{"Kunden im Süden", "Kunden mit Umsatz 2026", "Meine Auswahl"}));
    const Rows rows = w32test::rowTexts(*window(kMask)->drawingArea(), aliasOf(kList));
    EXPECT_NE(std::find_if(rows.begin(), rows.end(), [](const std::string& r) { return r.starts_with("Besten :"); }),
              rows.end());
    savePicture(kMask, "tasks_mask");
}

// A descriptor with an extra filter (none of the start-up's has one): the list key is the list mask followed
// by what the filter gives for the module's current record, the list follows the module's record, a new task
// takes the key of the record then current, and the caption adds the module's plan field after the title.
TEST_F(TaskList, AnExtraFilterKeysTheListByTheModulesRecord)
{
    openAddresses();
    // The start-up's descriptor is frozen: a copy with the filter takes its place on the address list.
    const Value frozen = browseOf("2000")->m(TB::TbTasksobj);
    auto copy = zem::newZemTasks();
    for (const char* name : {"File", "FileExtDir", "FileDbe", "SelectArr", "MAske", "Menue", "Rights", "TaskArr",
                             "Dbopen", "Description", "TempIndexBlock", "Excludeblock"})
        copy->set(name, xb::readMember(frozen, name));
    copy->set("AddiFilter", Value(xb::makeBlock(
                                [](xb::Args a) {
                                    return Value(xb::trimBlanks(zem::listwin::fieldOf(a[0].toStr(), "LCODE").toStr()));
                                },
                                "{|cAlias| (cAlias)->LCODE}")));
    browseOf("2000")->m(TB::TbTasksobj) = Value(xb::ObjectRef(copy));
    const auto keyOf = [](const std::string& extra) {
        std::string k = "2000TASK" + extra;
        return k + std::string(30 - k.size(), ' ');
    };

    moveTo("0000000113");  // country "A"
    press(browseOf("2000"), Qt::Key_A, Qt::AltModifier);
    ASSERT_TRUE(window(kList));
    EXPECT_TRUE(shownRows(kList, "BEZEICH").empty()) << "the demo tasks carry the key without extra";
    const std::string austria = newTask("Austria");
    EXPECT_EQ(taskField(austria, "MASKE"), keyOf("A"));
    EXPECT_EQ(window(kList)->getTitle(), "Aufgabenfestlegung : Adressen ") << "addresses have no plan field";

    // The list follows the address list to a German address: another key, another task.
    moveTo("0000000101");
    EXPECT_TRUE(shownRows(kList, "BEZEICH").empty());
    const std::string germany = newTask("Germany");
    EXPECT_EQ(taskField(germany, "MASKE"), keyOf("D"));
    moveTo("0000000113");
    EXPECT_EQ(shownRows(kList, "BEZEICH"), (Rows{"Austria"}));

    // Closed, the list no longer follows: its display block went with it.
    window(kList)->callSlot("close", Value(), Value());
    settle();
    ASSERT_FALSE(window(kList));
    moveTo("0000000101");
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

// A task without criteria does not start; stopping a task that does not run does nothing.
TEST_F(TaskList, StartWithoutCriteriaAndStopOfAnIdleTask)
{
    openTasks();
    const std::string ref = newTask("Leer");
    clickTip(kList, "Aufgabe starten");
    EXPECT_EQ(zem::ZemDef().GetPointer(Value(ref)), 0) << "no job";
    EXPECT_EQ(xb::trimBlanks(taskField(ref, "STATUS")), "");
    clickTip(kList, "Aufgabe stoppen");
    EXPECT_EQ(xb::trimBlanks(taskField(ref, "STATUS")), "");
    EXPECT_TRUE(window(kList)) << "the list stays";
}

// The criteria list follows the task list; a new criterion belongs to the task then current; each operator
// text stores its two-character symbol. Without the task list nothing opens.
TEST_F(TaskList, CriteriaFollowTheTaskAndStoreOperators)
{
    openAddresses();
    zem::TBEnterCritTask(Value("2000"));
    settle();
    EXPECT_FALSE(window(kCriteria)) << "no task list, no criteria";

    press(browseOf("2000"), Qt::Key_A, Qt::AltModifier);
    const std::string mine = newTask("Operatoren");
    moveToTask("Kunden im Süden");
    openCriteria();
    EXPECT_EQ(shownRows(kCriteria, "FELD"), (Rows{"Land", "PLZ"}));
    moveToTask("Operatoren");
    EXPECT_EQ(shownRows(kCriteria, "FELD"), Rows{}) << "the criteria of the task now current";

    struct Case {
        int downs;
        const char* symbol;
    };
    const Case cases[] = {{0, "= "}, {1, "=="}, {2, "<>"}, {3, "> "}, {4, "< "},
                          {5, ">="}, {6, "<="}, {7, "$ "}, {8, "!$"}};
    for (const Case& c : cases) {
        press(browseOf(kCriteria), Qt::Key_N, Qt::AltModifier);
        auto m = window(kCriteriaMask);
        ASSERT_TRUE(m && m->isVisible());
        auto feld = std::dynamic_pointer_cast<zem::XbpGetCombobox>(
            zem::listwin::controlOf(*m->drawingArea(), aliasOf(kCriteria) + "->FELD"));
        auto op = std::dynamic_pointer_cast<zem::XbpGetCombobox>(
            zem::listwin::controlOf(*m->drawingArea(), aliasOf(kCriteria) + "->OPERATOR"));
        ASSERT_TRUE(feld && op);
        // Alt+Down opens a box's list; Home, Down and Enter choose in it.
        pick(feld, 2);
        pick(op, c.downs);
        press(op, Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(areaOf(kCriteria)->fieldGet(areaOf(kCriteria)->fieldPos("OPERATOR")).toStr(), c.symbol)
            << "after " << c.downs << " steps down";
        EXPECT_EQ(stored(kCriteria, "REFERENZ"), mine);
        EXPECT_FALSE(stored(kCriteria, "FELD").empty()) << "the chosen name, whole";
    }
    EXPECT_EQ(criteriaOf(mine).size(), 9u);
    savePicture(kCriteria, "tasks_criteria");
    savePicture(kCriteriaMask, "tasks_criteria_mask");
}

// Period criteria: none (no dialog, the start goes on), two in order with the task's period from the first
// non-empty one, the second cancelled (the first kept, no start); whole months over a month end and a
// leap February, days kept as entered; Enter in a date field confirms.
TEST_F(TaskList, PeriodDialogs)
{
    openTasks();
    const std::string ref = newTask("Perioden");
    addCriterion(ref, "Land", "= ", "D");
    EXPECT_TRUE(prepare()) << "a field criterion asks nothing";
    EXPECT_FALSE(dbe::areaByAlias("TASKSE")) << "the preparation's criteria area is closed";

    addCriterion(ref, "Kunden Umsatz Betrag (Monat)", "> ", "0");
    addCriterion(ref, "Artikel Umsatz Betrag (Tag)", "> ", "0");
    auto steps = std::make_shared<PeriodSteps>();
    steps->steps = {[](const std::shared_ptr<zem::XbpZemDialog>& d) {
                        savePicture(xb::trimBlanks(d->maske()), "tasks_period");
                        period("15.03.2024", "10.05.2024")(d);
                    },
                    period("10.02.2024", "20.02.2024", Qt::Key_Enter)};
    answerPeriods(steps);
    EXPECT_TRUE(prepare());
    EXPECT_EQ(steps->done, 2u) << "two dialogs, one after the other";
    const Rows rows = criteriaOf(ref);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1], "Kunden Umsatz Betrag (Monat)|> |0|20240301|20240531") << "whole months";
    EXPECT_EQ(rows[2], "Artikel Umsatz Betrag (Tag)|> |0|20240210|20240220") << "days as entered";
    EXPECT_EQ(taskField(ref, "DATUMVON"), "20240301") << "the task's period from the first";
    EXPECT_EQ(taskField(ref, "DATUMBIS"), "20240531");
    const Value temp = xb::readMember(browseOf("2000")->m(TB::TbTasksobj), "TempIndexBlock");
    EXPECT_TRUE(temp.isBlock()) << "the day criterion's index block";

    // Leap February as whole months; the second dialog cancelled: the first is kept, the start abandoned.
    steps = std::make_shared<PeriodSteps>();
    steps->steps = {period("02.02.2024", "03.02.2024"), cancelPeriod};
    answerPeriods(steps);
    EXPECT_FALSE(prepare());
    EXPECT_EQ(criteriaOf(ref)[1], "Kunden Umsatz Betrag (Monat)|> |0|20240201|20240229");
    EXPECT_EQ(criteriaOf(ref)[2], "Artikel Umsatz Betrag (Tag)|> |0|20240210|20240220") << "unchanged";
    EXPECT_EQ(taskField(ref, "DATUMVON"), "20240201");
    EXPECT_EQ(taskField(ref, "DATUMBIS"), "20240229");
    EXPECT_FALSE(dbe::areaByAlias("TASKSE_2")) << "the preparation's criteria area is closed";
    EXPECT_FALSE(dbe::areaByAlias("TASKSE")) << "the preparation's criteria area is closed";
}

// A second start for the same criterion while its dialog is open fronts that dialog and goes no further.
TEST_F(TaskList, SecondStartWhileTheDialogIsOpen)
{
    openTasks();
    const std::string ref = newTask("Zweimal");
    addCriterion(ref, "Kunden RG (Monat)", "> ", "0");
    bool second = true;
    auto steps = std::make_shared<PeriodSteps>();
    steps->steps = {[&](const std::shared_ptr<zem::XbpZemDialog>& d) {
        second = prepare();
        EXPECT_TRUE(d->isVisible());
        period("01.01.2025", "31.01.2025")(d);
    }};
    answerPeriods(steps);
    EXPECT_TRUE(prepare());
    EXPECT_FALSE(second) << "the second start is abandoned";
    EXPECT_EQ(criteriaOf(ref)[0], "Kunden RG (Monat)|> |0|20250101|20250131");
}

// The bar's "Kopieren" copies the demo task with its criteria (and a third added) to a new task.
TEST_F(TaskList, CopyTakesTheCriteria)
{
    addCriterion(kDemoTask, "Ort", "$ ", "Stuttgart");
    openTasks();
    moveToTask("Kunden im Süden");
    clickTip(kList, "Kopieren");
    const std::string copy = stored(kList, "DATAREFNR");
    ASSERT_NE(copy, kDemoTask);
    EXPECT_EQ(taskField(copy, "MASKE"), kListKey);
    EXPECT_EQ(criteriaOf(copy), criteriaOf(kDemoTask));
    EXPECT_EQ(criteriaOf(copy).size(), 3u);
}

}  // namespace

namespace {

// A task table without the field BESTEN gives a record mask without the row "Besten : ".
TEST_F(TaskList, MaskWithoutBest)
{
    openTasks();
    xb::dbe::Structure fields = areaOf(kList)->structure();
    std::erase_if(fields, [](const xb::dbe::FieldDesc& f) { return xb::upperAscii(f.name) == "BESTEN"; });
    ASSERT_TRUE(dbe::DbCreate(zem::GenFname("TASKNOB"), fields));
    ASSERT_TRUE(zem::NeUse(Value("TASKNOB"), Value("NOBEST")));
    zem::TbShowTAskM(Value(window(kList)), zem::MskGetTb(Value(kList)), Value("2000NOBM"), Value("NOBEST"),
                     Value("KLMNS"), Value(window("2000")), false, zem::MskGetTb(Value("2000")));
    settle();
    auto m = window("2000NOBM");
    ASSERT_TRUE(m);
    const Rows rows = w32test::rowTexts(*m->drawingArea(), "NOBEST");
    EXPECT_EQ(std::find_if(rows.begin(), rows.end(), [](const std::string& r) { return r.starts_with("Besten"); }),
              rows.end());
    EXPECT_NE(std::find_if(rows.begin(), rows.end(), [](const std::string& r) { return r.starts_with("Priorität"); }),
              rows.end());
}

}  // namespace

namespace {

// "Aufgabe starten" on the demo task runs it through the task engine: its status and count in the list.
TEST_F(TaskList, StartRunsTheDemoTask)
{
    openTasks();
    moveToTask("Kunden im Süden");
    clickTip(kList, "Aufgabe starten");
    // The job ends on its own; its end comes back to this thread as an event.
    for (int i = 0; i < 3000 && (zem::ZemDef().GetPointer(Value(kDemoTask)) != 0 ||
                                 xb::trimBlanks(taskField(kDemoTask, "STATUS")) == "läuft");
         ++i) {
        settle();
        QTest::qWait(10);
    }
    EXPECT_EQ(xb::trimBlanks(taskField(kDemoTask, "STATUS")), "OK");
    EXPECT_EQ(xb::trimBlanks(taskField(kDemoTask, "ANZAHL")), "7") << "the German addresses from 60000 on";
    settle();
    EXPECT_EQ(stored(kList, "STATUS"), "OK") << "the list shows the end";
}

// Where the data server runs the tasks, "Aufgabe starten" sends the request: the list shows "angefordert" at
// once, then what the data server writes into the task's row as it writes it, without a key.
TEST_F(TaskList, AStartSentToTheDataServerShowsItsRequestAndThenTheRun)
{
    ASSERT_TRUE(zem::createTaskSecret());
    xb::net::TcpListener server;
    ASSERT_TRUE(server.listen("127.0.0.1", 0));
    std::string received;
    std::thread accept([&] {
        // Generous for a loaded machine: the wait ends as the request comes.
        xb::net::TcpConnection c = server.accept(std::chrono::seconds(60));
        if (c.isOpen())
            c.readExactly(zem::taskreq::FrameBytes, received, std::chrono::seconds(30));
    });
    // The demo's parameter record as an administrator sets it for a data server.
    auto write = [](const char* table, const char* alias, const char* dir, const char* key, const std::string& match,
                    std::initializer_list<std::pair<const char*, Value>> fields) {
        ASSERT_TRUE(zem::NeUse(Value(table), Value(alias), Value(dir)));
        dbe::WorkArea* wa = dbe::areaByAlias(alias);
        for (uint32_t r = 1; wa && r <= wa->lastRec(); ++r) {
            wa->goTo(r);
            if (key && xb::trimBlanks(wa->fieldGet(wa->fieldPos(key)).toStr()) != match)
                continue;
            ASSERT_TRUE(zem::NeRLock(Value(alias)));
            for (const auto& [name, v] : fields)
                ASSERT_TRUE(wa->fieldPut(wa->fieldPos(name), v)) << name;
            EXPECT_TRUE(zem::NeCommit(Value(alias)));
            zem::NeUnlock(Value(alias));
        }
        zem::NeUse(Value(), Value(alias));
    };
    write("MValues", "DSPARAM", "M", nullptr, "",
          {{"PDATASERVU", Value("J")}, {"SOCKETIPS", Value("127.0.0.1")}, {"SOCKETPORT", Value(server.port())}});
    openTasks();
    moveToTask("Kunden im Süden");
    clickTip(kList, "Aufgabe starten");
    accept.join();
    EXPECT_EQ(received.size(), zem::taskreq::FrameBytes) << "the request reached the data server";
    EXPECT_EQ(zem::ZemDef().GetPointer(Value(kDemoTask)), 0) << "no job here";
    EXPECT_EQ(xb::trimBlanks(taskField(kDemoTask, "STATUS")), "angefordert");
    EXPECT_EQ(stored(kList, "STATUS"), "angefordert") << "the list shows the request at once";
    for (const char* status : {"läuft", "OK"}) {
        write("Tasks", "DSTASK", "D", "DATAREFNR", kDemoTask, {{"STATUS", Value(status)}});
        for (int i = 0; i < 500 && stored(kList, "STATUS") != status; ++i) {
            settle();
            QTest::qWait(20);
        }
        EXPECT_EQ(stored(kList, "STATUS"), status) << "the list follows the data server";
    }
}

// A station that asks the data server for the demo task: this program run again, logged in on the
// installation at OXA_TASK_ROOT; it opens the task list by Alt+A on the address list, says so by the file
// OXA_TASK_READY, clicks "Aufgabe starten" at the time (milliseconds since 1970) the file OXA_TASK_GO
// holds plus OXA_TASK_LATER milliseconds, and prints what its list shows for the task once that is the
// run's end (neither "angefordert" nor "läuft"), or after a minute.
class TaskListStation : public TaskList {
protected:
    void SetUp() override
    {
        const char* root = std::getenv("OXA_TASK_ROOT");
        if (!root)
            GTEST_SKIP() << "started by the task list tests as another station";
        ASSERT_TRUE(w32test::startStation(root));
        zem::ZemRegisterTasks();
    }
    void TearDown() override {}
    // The status the task list shows in the task's row.
    static std::string shownStatus()
    {
        auto b = browseOf(kList);
        for (int col = 1; b && col <= b->colCount(); ++col) {
            const std::string t = xb::trimBlanks(b->cellText(b->rowPos(), col));
            for (const char* status : {"angefordert", "läuft", "OK", "Abbruch", "abgelehnt"})
                if (t == status)
                    return t;
        }
        return "";
    }
};

TEST_F(TaskListStation, AsksTheDataServerForTheDemoTask)
{
    using Clock = std::chrono::system_clock;
    openTasks();
    moveToTask("Kunden im Süden");
    std::ofstream(std::getenv("OXA_TASK_READY")) << "bereit";
    long long go = 0;
    for (int i = 0; i < 6000 && go == 0; ++i) {
        std::ifstream(std::getenv("OXA_TASK_GO")) >> go;
        QTest::qWait(10);
    }
    ASSERT_NE(go, 0) << "no time to start at";
    const Clock::time_point at{std::chrono::milliseconds(go + std::atoll(std::getenv("OXA_TASK_LATER")))};
    while (Clock::now() < at)
        QTest::qWait(1);
    clickTip(kList, "Aufgabe starten");
    std::string shown = shownStatus();
    for (const auto end = Clock::now() + std::chrono::minutes(1);
         Clock::now() < end && (shown == "angefordert" || shown == "läuft" || shown.empty());
         shown = shownStatus())
        QTest::qWait(50);
    std::printf("shown %s\n", shown.c_str());
}

// Two stations ask the data server for the same task within half a second: each list shows the end of the
// run that answered it (the task ends "OK") within seconds, and neither stays at "angefordert". The data
// server listens in this process as it does on the server's workstation.
TEST_F(TaskList, TwoStationsAskingTheDataServerAtOnceEachSeeTheEndOfTheRun)
{
    ASSERT_TRUE(zem::createTaskSecret());
    std::string secret;
    ASSERT_TRUE(zem::readTaskSecret(secret));
    zem::ServerThread server({.address = "", .port = 0, .secret = secret});
    server.setExeBlock([](const zem::TaskRequest& r, const std::string&, std::string& why) {
        return zem::TbStartSocketTAsk(r.refNr, r.mask, r.user, &why);
    });
    ASSERT_TRUE(server.start());
    dataServerAt(server.port());
    const oxa::test::TempDir sync("oxa-taskgo");
    const std::string go = (sync.path() / "go").string();
    std::vector<std::unique_ptr<oxatest::StartedChild>> stations;
    std::vector<std::string> ready;
    for (const char* later : {"0", "450"}) {
        ready.push_back((sync.path() / ("ready" + std::string(later))).string());
        std::vector<std::pair<std::string, std::string>> env{
            {"OXA_TASK_ROOT", temp.path().string()}, {"OXA_TASK_READY", ready.back()}, {"OXA_TASK_GO", go},
            {"OXA_TASK_LATER", later}, {"QT_QPA_PLATFORM", "offscreen"}};
        stations.push_back(std::make_unique<oxatest::StartedChild>(
            "/proc/self/exe",
            std::vector<std::string>{"--gtest_filter=TaskListStation.AsksTheDataServerForTheDemoTask"},
            oxatest::Limits{300, 0, env, {}}));
    }
    // The run's end comes back through this thread's events: they go on while the stations work.
    const auto pump = [](const std::function<bool()>& done, std::chrono::seconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < end) {
            settle();
            QTest::qWait(10);
        }
        return done();
    };
    ASSERT_TRUE(pump([&] { return std::filesystem::exists(ready[0]) && std::filesystem::exists(ready[1]); },
                     std::chrono::seconds(240)));
    // Early in a second, so that the two requests fall into one.
    const long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch()).count();
    std::ofstream(go + ".tmp") << (now / 1000 + 2) * 1000 + 20;
    std::filesystem::rename(go + ".tmp", go);
    std::vector<oxatest::ChildRun> runs(stations.size());
    std::vector<std::thread> waits;
    std::atomic<int> ended{0};
    for (size_t i = 0; i < stations.size(); ++i)
        waits.emplace_back([&, i] {
            runs[i] = stations[i]->finish();
            ++ended;
        });
    pump([&] { return ended == int(stations.size()); }, std::chrono::seconds(300));
    for (std::thread& t : waits)
        t.join();
    server.stop();
    for (const oxatest::ChildRun& r : runs) {
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("shown OK"), std::string::npos) << r.out;
    }
    EXPECT_EQ(xb::trimBlanks(taskField(kDemoTask, "STATUS")), "OK");
}

}  // namespace
namespace {

// The task list's start and stop buttons stay on its bar, inside the window, at every width: a list without
// index choice and search field once put them left of the window's edge at 640 pixels.
TEST_F(TaskList, ButtonsStayOnTheBar)
{
    openTasks();
    auto w = window(kList);
    for (const xbp::XbSize size : {xbp::XbSize{640, 425}, xbp::XbSize{900, 500}, xbp::XbSize{330, 400}}) {
        w->setSize(size);
        settle();
        const int width = w->drawingArea()->currentSize().w;
        for (const char* tip : {"Aufgabe stoppen", "Aufgabe starten"}) {
            auto b = std::dynamic_pointer_cast<xbp::XbpPushButton>(
                xbp::partFromValue(zem::listwin::barControl(zem::MskGetTb(Value(kList)), tip)));
            ASSERT_TRUE(b) << tip;
            EXPECT_TRUE(b->isVisible()) << tip;
            EXPECT_GE(b->currentPos().x, 0) << tip << " at width " << size.w;
            EXPECT_LE(b->currentPos().x + b->currentSize().w, width) << tip << " at width " << size.w;
        }
    }
}

}  // namespace

namespace {

// The article list's Alt+A opens its own task list ("560TASK", empty), whose "Bearbeiten" → "Kriterien"
// opens the criteria of a new task, offering the article columns.
TEST_F(TaskList, ArticleListHasItsOwn)
{
    xb::callFunction("WArtikel", xb::Args());
    settle();
    ASSERT_TRUE(browseOf("560"));
    press(browseOf("560"), Qt::Key_A, Qt::AltModifier);
    auto w = window("560TASK");
    ASSERT_TRUE(w && w->isVisible());
    EXPECT_EQ(shownRows("560TASK", "BEZEICH"), Rows{"Artikel mit Umsatz 2026"}) << "the demo task";
    press(browseOf("560TASK"), Qt::Key_N, Qt::AltModifier);
    ASSERT_TRUE(typeInto(fieldIn("560TASKM", "BEZEICH"), "Bestseller"));
    press(fieldIn("560TASKM", "BEMERKUNG"), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(stored("560TASK", "MASKE"), "560TASK");
    EXPECT_EQ(stored("560TASK", "PARENTMASK"), "560");
    ASSERT_TRUE(chooseMenu(w, "Bearbeiten", "Kriterien"));
    ASSERT_TRUE(window("560TASKEK"));
    auto feld = std::dynamic_pointer_cast<zem::XbpGetCombobox>(
        zem::listwin::controlOf(*window("560TASKEKM")->drawingArea(), aliasOf("560TASKEK") + "->FELD"));
    ASSERT_TRUE(feld);
    const Value items = feld->getItems();
    ASSERT_TRUE(items.isArray());
    std::vector<std::string> names;
    for (const Value& i : items.asArray().items)
        names.push_back(xb::trimBlanks(i.toStr()));
    EXPECT_NE(std::find(names.begin(), names.end(), "Gesamt Umsatz"), names.end()) << "the article criteria";
    EXPECT_EQ(std::find(names.begin(), names.end(), "Letzter Umsatz"), names.end()) << "not the address criteria";
}

}  // namespace

namespace {

// The demo sales selections over the demo client, started from their lists with the year 2026 typed into the
// period dialog: the customer and the article of the archived invoice and credit note are found, their count
// is in the list and the result rows carry the sales of the monthly statistics.
TEST_F(TaskList, StartRunsTheDemoSalesTasks)
{
    // The demo installation's statistics of its archive (invoice 000120 less credit note 000121 of March
    // 2026, customer 10000, article 1001): the customer's and the article's sales as the rebuild gives them.
    const struct {
        const char* module;
        const char* list;
        const char* title;
        const char* task;
        const char* found;
        double sales;
    } runs[] = {{"2000", kList, "Kunden mit Umsatz 2026", "0000000871", "0000000101", 82.24},
                {"560", "560TASK", "Artikel mit Umsatz 2026", "0000000873", "0000000201", 76.86}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.title);
        if (std::string(run.module) == "2000") {
            openTasks();
        } else {
            xb::callFunction("WArtikel", xb::Args());
            settle();
            ASSERT_TRUE(browseOf("560"));
            press(browseOf("560"), Qt::Key_A, Qt::AltModifier);
        }
        ASSERT_TRUE(window(run.list) && window(run.list)->isVisible());
        auto b = browseOf(run.list);
        press(b, Qt::Key_PageUp, Qt::ControlModifier);
        for (int i = 0; i < 10 && stored(run.list, "BEZEICH") != run.title; ++i)
            press(b, Qt::Key_Down);
        ASSERT_EQ(stored(run.list, "BEZEICH"), run.title);
        auto steps = std::make_shared<PeriodSteps>();
        steps->steps = {period("01.01.2026", "31.12.2026")};
        answerPeriods(steps);
        clickTip(run.list, "Aufgabe starten");
        for (int i = 0; i < 3000 && (zem::ZemDef().GetPointer(Value(run.task)) != 0 ||
                                     xb::trimBlanks(taskField(run.task, "STATUS")) == "läuft");
             ++i) {
            settle();
            QTest::qWait(10);
        }
        EXPECT_EQ(steps->done, 1u) << "the period asked once";
        EXPECT_EQ(xb::trimBlanks(taskField(run.task, "STATUS")), "OK");
        EXPECT_EQ(xb::trimBlanks(taskField(run.task, "ANZAHL")), "1");
        settle();
        xb::dbe::WorkArea* shown = areaOf(run.list);
        ASSERT_TRUE(shown);
        shown->goTo(shown->recNo());
        EXPECT_EQ(shown->fieldGet(shown->fieldPos("ANZAHL")).toNum(), 1.0) << "the list shows the count";
        ASSERT_TRUE(zem::NeUse(Value(zem::GenFname("SEL" + std::string(run.task))), Value("SELDEMO")));
        dbe::WorkArea* sel = dbe::areaByAlias("SELDEMO");
        ASSERT_EQ(sel->lastRec(), 1u);
        sel->goTop();
        EXPECT_EQ(xb::trimBlanks(sel->fieldGet(sel->fieldPos("REFERENZ")).toStr()), run.found);
        EXPECT_NEAR(sel->fieldGet(sel->fieldPos("UMSATZ")).toNum(), run.sales, 0.005) << "invoice less credit note";
        zem::NeUse(Value(), Value("SELDEMO"));
    }
}

}  // namespace
