// Stored selections over the open items: tasks of the list "Forderungen" started from its task list run in
// their own job threads over fixture items, the parameter record and the payment archive, while the list's
// own work areas stand elsewhere; each table the criteria read missing in turn. The duplicate test keeps
// the order and record of the item area it is given.
#include "W32/openitems/rules.h"
#include "W32/openitems/selcriteria.h"
#include "W32/tests/w32fixture.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/tasks/systasks.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/threadaliases.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/value/text.h"
#include "platform/xbp/controls.h"

#include <QTest>

#include <filesystem>
#include <map>
#include <set>

namespace {

using xb::Date;
using xb::Value;
namespace dbe = xb::dbe;
namespace op = w32::openitems;

constexpr const char* kPlain = "0000000101";  // demo customer 10000, no direct debit
constexpr const char* kDebit = "0000000102";  // demo customer 10001, pays by direct debit

const Date kToday = Date::fromYmd(2027, 3, 1);
Date daysAgo(int n) { return Date(kToday.jd - n); }

// The four tasks, one criterion each; level and rest amount hand every item's value on as its result.
constexpr const char* kDue = "0000009001";
constexpr const char* kLevel = "0000009002";
constexpr const char* kRest = "0000009003";
constexpr const char* kDouble = "0000009004";

struct Item {
    const char* ref;
    const char* typ;
    const char* rechnung;
    const char* customer;
    int age;  // days since the invoice date
    double summeB, betragOsk, bezahlt, skontoPct;
};

// Net term 30 days, cash discount 14 days where a rate is given; thresholds 7, 21, 35, 49 days.
const Item kItems[] = {
    {"0000009011", "R", "300001", kPlain, 5, 100, 98, 0, 2},     // inside the discount
    {"0000009012", "R", "300002", kPlain, 40, 200, 200, 50, 0},  // 10 days overdue: level 1
    {"0000009013", "R", "300003", kPlain, 55, 300, 300, 0, 0},   // 25: level 2; paid into the archive
    {"0000009014", "R", "300004", kPlain, 70, 400, 400, 0, 0},   // 40: level 3
    {"0000009015", "R", "300005", kPlain, 90, 500, 500, 0, 0},   // 60: level 4
    {"0000009016", "G", "300006", kPlain, 200, -53.5, -53.5, 0, 0},  // credit note
    {"0000009017", "R", "300007", kDebit, 50, 642, 622.74, 0, 0},    // direct debit, 20 days past the term
    {"0000009018", "R", "300008", kDebit, 3, 80, 0, 20, 0},          // direct debit without its amount
    {"0000009019", "R", "300002", kPlain, 2, 10, 10, 0, 0},          // the second item of 300002
};

using Values = std::map<std::string, double>;
using Refs = std::set<std::string>;

class OpenItemCriteria : public w32test::Session {
protected:
    void SetUp() override
    {
        w32test::Session::SetUp();
        if (HasFatalFailure())
            return;
        zem::ZemRegisterTasks();
        op::setOpToday(kToday);
        ASSERT_TRUE(zem::NeUse(Value("Wopdeb"), Value("ZAP"), Value(), Value(), Value(), Value(true)));
        ASSERT_TRUE(dbe::__dbZap());
        zem::NeUse(Value(), Value("ZAP"));
        for (const Item& i : kItems)
            seed("Wopdeb", {{{"DATAREFNR", Value(i.ref)},
                             {"TYP", Value(i.typ)},
                             {"RECHNUNG", Value(i.rechnung)},
                             {"DATUM", Value(daysAgo(i.age))},
                             {"DATAREFNRK", Value(i.customer)},
                             {"SUMMEB", Value(i.summeB)},
                             {"BETRAGOSK", Value(i.betragOsk)},
                             {"BEZAHLT", Value(i.bezahlt)},
                             {"NETTO", Value(30)},
                             {"SKTO1TAGE", Value(i.skontoPct > 0 ? 14 : 0)},
                             {"SKTO1PCT", Value(i.skontoPct)}}});
        seed("Wzlgein", {{{"RECHNUNG", Value("300003")}, {"RDATUM", Value(daysAgo(55))}, {"DATUM", Value(daysAgo(1))}},
                         {{"RECHNUNG", Value("300004")}, {"RDATUM", Value(daysAgo(1))}, {"DATUM", Value(daysAgo(1))}}});
        ASSERT_TRUE(zem::NeUse(Value("MValues"), Value("PARSEED")));
        dbe::WorkArea* par = dbe::areaByAlias("PARSEED");
        ASSERT_TRUE(par->lockRecord(par->recNo()));
        for (const auto& [name, v] : std::map<std::string, Value>{{"MAHNTAGE1", Value(7)},
                                                                  {"MAHNTAGE2", Value(21)},
                                                                  {"MAHNTAGE3", Value(35)},
                                                                  {"MAHNTAGE4", Value(49)},
                                                                  {"SKTODISPB", Value("J")}})
            EXPECT_TRUE(par->fieldPut(par->fieldPos(name), v));
        EXPECT_TRUE(par->commit());
        par->unlock();
        zem::NeUse(Value(), Value("PARSEED"));
        const std::pair<const char*, const char*> tasks[] = {
            {kDue, "Fällig|==|J|N"}, {kLevel, "Mahnstufe|>=|0|J"}, {kRest, "Restbetrag|>=|-1000|J"},
            {kDouble, "Doppelte Rechnung|==|J|N"}};
        for (const auto& [ref, row] : tasks) {
            const auto parts = split(row);
            seed("Tasks", {{{"DATAREFNR", Value(ref)}, {"MASKE", Value("532TASK")}, {"PARENTMASK", Value("532")},
                            {"BEZEICH", Value(std::string("Test ") + ref)}, {"PRIORITAET", Value("Normal")},
                            {"NACHRICHT", Value("N")}}},
                 "D");
            seed("TasksE", {{{"REFERENZ", Value(ref)}, {"FELD", Value(parts[0])}, {"OPERATOR", Value(parts[1])},
                             {"WERT", Value(parts[2])}, {"LOGIK", Value("und")}, {"ERGEBNIS", Value(parts[3])}}},
                 "D");
        }
    }
    void TearDown() override
    {
        for (const auto& [from, to] : moved)
            std::filesystem::rename(to, from);
        op::setOpToday(Date());
        w32test::Session::TearDown();
    }
    static std::vector<std::string> split(const std::string& s)
    {
        std::vector<std::string> out(1);
        for (char c : s) {
            if (c == '|')
                out.emplace_back();
            else
                out.back().push_back(c);
        }
        return out;
    }
    static std::shared_ptr<zem::XbpZemBrowse> browseOf(const char* mask)
    {
        return zem::XbpZemBrowse::of(zem::MskGetTb(Value(mask)));
    }
    static dbe::WorkArea* slotArea(int slot)
    {
        const Value a = zem::MskAliasget(Value(532), Value(slot));
        return a.isString() ? dbe::areaByAlias(a.asStr()) : nullptr;
    }
    // "Forderungen" and its task list by Alt+A; the list's items and addresses moved onto records of their own.
    void openLists()
    {
        xb::callFunction("WopDeb", xb::Args());
        settle();
        ASSERT_TRUE(browseOf("532"));
        press(browseOf("532"), Qt::Key_A, Qt::AltModifier);
        auto tasks = window("532TASK");
        ASSERT_TRUE(tasks && tasks->isVisible()) << "Alt+A opened no task list";
        EXPECT_EQ(tasks->getTitle(), "Aufgabenfestlegung : Forderungen");
        guiItems = slotArea(zem::slot::Wopdeb);
        guiAddresses = slotArea(zem::slot::Adressen);
        ASSERT_TRUE(guiItems && guiAddresses);
        guiItems->goBottom();
        guiAddresses->goTop();
        guiItemRow = guiItems->recNo();
        guiAddressRow = guiAddresses->recNo();
    }
    // Runs the task from the task list as its start button does, waiting for its end.
    void run(const char* ref)
    {
        dbe::WorkArea* list = dbe::areaByAlias(window("532TASK")->cargo[2].toStr());
        ASSERT_TRUE(list);
        bool found = false;
        for (uint32_t r = 1; r <= list->lastRec() && !found; ++r)
            found = list->goTo(r) && xb::trimBlanks(list->fieldGet(list->fieldPos("DATAREFNR")).toStr()) == ref;
        ASSERT_TRUE(found) << ref;
        browseOf("532")->TbStartTask(zem::MskGetTb(Value("532TASK")));
        for (int i = 0; i < 3000 && (zem::ZemDef().GetPointer(Value(ref)) != 0 || status(ref) == "läuft"); ++i) {
            settle();
            QTest::qWait(10);
        }
        EXPECT_EQ(status(ref), "OK") << ref;
    }
    static Value taskField(const char* ref, const char* name)
    {
        Value out;
        if (!zem::NeUse(Value("Tasks"), Value("TASKREAD"), Value("D")))
            return out;
        dbe::WorkArea* wa = dbe::areaByAlias("TASKREAD");
        for (uint32_t r = 1; r <= wa->lastRec(); ++r)
            if (wa->goTo(r) && xb::trimBlanks(wa->fieldGet(wa->fieldPos("DATAREFNR")).toStr()) == ref)
                out = wa->fieldGet(wa->fieldPos(name));
        zem::NeUse(Value(), Value("TASKREAD"));
        return out;
    }
    static std::string status(const char* ref) { return xb::trimBlanks(taskField(ref, "STATUS").toStr()); }
    // The hits of the task by their item identities.
    Refs hits(const char* ref)
    {
        Refs out;
        const Value list = zem::MemotoA(taskField(ref, "ERGEBNIS").toStr());
        dbe::WorkArea* wa = slotArea(zem::slot::Wopdeb);
        const uint32_t keep = wa->recNo();
        for (const Value& r : list.isArray() ? list.asArray().items : std::vector<Value>{})
            if (wa->goTo(uint32_t(r.toNum())))
                out.insert(xb::trimBlanks(wa->fieldGet(wa->fieldPos("DATAREFNR")).toStr()));
        wa->goTo(keep);
        return out;
    }
    // The result value of each hit.
    static Values values(const char* ref)
    {
        Values out;
        const Value list = zem::MemotoA(taskField(ref, "DATA").toStr());
        for (const Value& p : list.isArray() ? list.asArray().items : std::vector<Value>{})
            if (p.isArray() && p.arrayLen() == 2)
                out[xb::trimBlanks(p[0].toStr())] = p[1].toNum();
        return out;
    }
    // The table's file out of the way until the test ends.
    void hide(const char* table)
    {
        const std::string path = zem::GenFname(table);
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        moved.emplace_back(path, path + ".weg");
        std::filesystem::rename(path, path + ".weg");
    }
    void runAll()
    {
        for (const char* ref : {kDue, kLevel, kRest, kDouble})
            run(ref);
    }
    // The list's own areas were not moved by any run.
    void expectGuiUntouched()
    {
        EXPECT_EQ(guiItems->recNo(), guiItemRow);
        EXPECT_EQ(guiAddresses->recNo(), guiAddressRow);
    }

    dbe::WorkArea* guiItems = nullptr;
    dbe::WorkArea* guiAddresses = nullptr;
    uint32_t guiItemRow = 0, guiAddressRow = 0;
    std::vector<std::pair<std::string, std::string>> moved;
};

const Values kLevels = {{"0000009011", 0}, {"0000009012", 1}, {"0000009013", 2}, {"0000009014", 3},
                        {"0000009015", 4}, {"0000009016", 0}, {"0000009017", 0}, {"0000009018", 0},
                        {"0000009019", 0}};
const Values kRests = {{"0000009011", 98},  {"0000009012", 150},    {"0000009013", 300},
                       {"0000009014", 400}, {"0000009015", 500},    {"0000009016", -53.5},
                       {"0000009017", 622.74}, {"0000009018", 60}, {"0000009019", 10}};

// All tables there: the level by each threshold, none for the discount, the credit note and direct debit;
// the rest discounted inside the discount, the direct-debit amount or the gross amount for direct debit;
// duplicates by a second item of the number and by a payment of number and date.
TEST_F(OpenItemCriteria, TasksJudgeEachItemInTheirOwnThread)
{
    openLists();
    runAll();
    EXPECT_EQ(hits(kDue), (Refs{"0000009012", "0000009013", "0000009014", "0000009015"}));
    EXPECT_EQ(values(kLevel), kLevels);
    EXPECT_EQ(values(kRest), kRests);
    EXPECT_EQ(hits(kDouble), (Refs{"0000009012", "0000009019", "0000009013"}));
    expectGuiUntouched();
}

// Without the parameter record nothing is due, every level and rest amount is 0.
TEST_F(OpenItemCriteria, WithoutTheParameterRecordAllIsEmpty)
{
    openLists();
    hide("Mvalues");
    runAll();
    EXPECT_EQ(hits(kDue), Refs{});
    for (const auto& [ref, v] : values(kLevel))
        EXPECT_EQ(v, 0) << ref;
    for (const auto& [ref, v] : values(kRest))
        EXPECT_EQ(v, 0) << ref;
    EXPECT_EQ(values(kLevel).size(), std::size(kItems));
    EXPECT_EQ(hits(kDouble), (Refs{"0000009012", "0000009019", "0000009013"})) << "needs no parameters";
    expectGuiUntouched();
}

// Without the addresses a direct-debit item counts as an ordinary one: never the list's address area,
// which stands on the direct-debit customer.
TEST_F(OpenItemCriteria, WithoutTheAddressesNoDirectDebit)
{
    openLists();
    ASSERT_TRUE(guiAddresses->seek(Value(kDebit)) && guiAddresses->found());
    guiAddressRow = guiAddresses->recNo();
    hide("Adressen");
    runAll();
    Values levels = kLevels, rests = kRests;
    levels["0000009017"] = 1;    // 20 days past the term
    rests["0000009017"] = 642;   // the gross amount
    EXPECT_EQ(values(kLevel), levels);
    EXPECT_EQ(values(kRest), rests);
    EXPECT_EQ(hits(kDue), (Refs{"0000009012", "0000009013", "0000009014", "0000009015", "0000009017"}));
    expectGuiUntouched();
}

// Without the payment archive only the open items count; without the tables no criterion reads the run
// goes on as before.
TEST_F(OpenItemCriteria, WithoutTheArchiveOnlyTheItemsCount)
{
    openLists();
    hide("Wzlgein");
    hide("Whrepos");
    hide("WkUmsatz");
    runAll();
    EXPECT_EQ(hits(kDouble), (Refs{"0000009012", "0000009019"}));
    EXPECT_EQ(values(kLevel), kLevels);
    expectGuiUntouched();
}

// The duplicate test on an area in another order: it stays on its order and record; without an item area
// every criterion answers its empty value; the open block files the five tables under the key.
TEST_F(OpenItemCriteria, DuplicateTestKeepsOrderAndRecord)
{
    const Value key("TESTKEY");
    op::WODSelopen(key);
    for (int slot : {zem::slot::Adressen, zem::slot::WhRePos, zem::slot::WkUmsatz, zem::slot::MValues, zem::slot::Wzlgein})
        EXPECT_TRUE(zem::ZemThreadAliasget(key, Value(slot)).isString()) << slot;
    ASSERT_TRUE(zem::NeUse(Value("Wopdeb"), Value("ITEMS")));
    zem::Nesetorder(Value("WOPDEBDK"));
    dbe::WorkArea* wa = dbe::areaByAlias("ITEMS");
    const int order = dbe::OrderLayer::of(*wa)->focus();
    for (const Item& i : kItems) {
        wa->goTop();
        while (!wa->eof() && xb::trimBlanks(wa->fieldGet(wa->fieldPos("DATAREFNR")).toStr()) != i.ref)
            wa->skip(1);
        ASSERT_FALSE(wa->eof());
        const uint32_t row = wa->recNo();
        const bool twice = std::string(i.rechnung) == "300002" || std::string(i.rechnung) == "300003";
        EXPECT_EQ(op::WodSelDoppelt(Value("ITEMS"), key), twice ? "J" : "N") << i.ref;
        EXPECT_EQ(wa->recNo(), row) << i.ref;
        EXPECT_EQ(dbe::OrderLayer::of(*wa)->focus(), order) << i.ref;
    }
    EXPECT_EQ(op::WodSelDoppelt(Value(), key), "N");
    EXPECT_EQ(op::WodSelFaellig(Value(), key), "N");
    EXPECT_EQ(op::WodSelStufe(Value(), key), 0);
    EXPECT_EQ(op::WodSelRestbetrag(Value(), key), 0.0);
    zem::ZemThreadAliasClose(key);
    zem::NeUse(Value(), Value("ITEMS"));
}

}  // namespace

namespace {

// The installed task "Fällige Posten" run from the list's task list, its hits taken into the list's marks
// by "Ergebnis" → "Ergebnis übernehmen", where a dunning run finds them.
TEST_F(OpenItemCriteria, TheDemoTaskMarksTheDueItems)
{
    openLists();
    run("0000000866");
    const Refs due{"0000009012", "0000009013", "0000009014", "0000009015"};
    EXPECT_EQ(hits("0000000866"), due);
    // The task list moved by keys onto the task, as a clerk chooses it.
    auto list = browseOf("532TASK");
    dbe::WorkArea* tasks = dbe::areaByAlias(window("532TASK")->cargo[2].toStr());
    auto current = [&] { return xb::trimBlanks(tasks->fieldGet(tasks->fieldPos("DATAREFNR")).toStr()); };
    press(list, Qt::Key_PageUp, Qt::ControlModifier);
    for (int i = 0; i < 10 && current() != "0000000866"; ++i)
        press(list, Qt::Key_Down);
    ASSERT_EQ(current(), "0000000866");
    ASSERT_TRUE(chooseMenu(window("532TASK"), "Ergebnis", "Ergebnis übernehmen"));
    settle();
    Refs marked;
    const Value marks = browseOf("532")->m(zem::TB::MArkArrTb);
    for (const Value& r : marks.isArray() ? marks.asArray().items : std::vector<Value>{})
        if (guiItems->goTo(uint32_t(r.toNum())))
            marked.insert(xb::trimBlanks(guiItems->fieldGet(guiItems->fieldPos("DATAREFNR")).toStr()));
    EXPECT_EQ(marked, due);
    EXPECT_TRUE(shown.empty()) << "no marks before: no question";
}

}  // namespace
