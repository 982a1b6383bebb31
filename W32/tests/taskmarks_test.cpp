// A task's hits taken over into the marks of the address list and removed from them, from the task list's
// menu "Ergebnis" over a new installation: a table of steps (replacing, adding, reference texts, removing,
// each with its question), the result values and their type, the explicit arguments, the windows missing,
// and a task whose record numbers no longer hold its hits because the table was reorganised since the run.
#include "W32/tests/addresssublists.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/tasks/systasks.h"
#include "WFUNX/shell/zemthread.h"
#include "WFUNX/tasks/resultmarks.h"
#include "platform/dbe/dbe.h"
#include "platform/tools/format.h"
#include "platform/xbp/controls.h"

#include <string>
#include <vector>

namespace {

using xb::Value;
using zem::TB;
using zem::XbpZemBrowse;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
using Numbers = std::vector<double>;

constexpr const char* kList = "2000TASK";
constexpr const char* kDemoTask = "0000000005";  // "Kunden im Süden"

class TaskMarks : public w32test::AddressSublists {
protected:
    void SetUp() override
    {
        AddressSublists::SetUp();
        if (HasFatalFailure())
            return;
        zem::ZemRegisterTasks();
    }
    static std::shared_ptr<XbpZemBrowse> addresses() { return browseOf("2000"); }
    static Numbers numbers(const Value& list)
    {
        Numbers out;
        for (const Value& v : list.isArray() ? list.asArray().items : std::vector<Value>{})
            out.push_back(v.toNum());
        return out;
    }
    static Numbers marks() { return numbers(addresses()->m(TB::MArkArrTb)); }
    void openBoth()
    {
        openAddresses();
        press(addresses(), Qt::Key_A, Qt::AltModifier);
        ASSERT_TRUE(window(kList) && window(kList)->isVisible());
    }
    // The address's identity on record r.
    static std::string refOf(double r)
    {
        dbe::WorkArea* wa = areaOf("2000");
        const uint32_t keep = wa->recNo();
        wa->goTo(uint32_t(r));
        const std::string ref = xb::trimBlanks(wa->fieldGet(wa->fieldPos("DATAREFNR")).toStr());
        wa->goTo(keep);
        return ref;
    }
    static void storeTask(const Value& hits, const Value& values)
    {
        storeField(areaOf(kList), "ERGEBNIS", Value(zem::AtoMemo(hits)));
        storeField(areaOf(kList), "DATA", Value(zem::AtoMemo(values)));
    }
    static Value nums(std::initializer_list<double> l)
    {
        Value out = Value::array();
        for (double d : l)
            out.asArray().items.emplace_back(d);
        return out;
    }
    static std::string statusTitle()
    {
        const Value field = window("2000")->m(zem::ZM::ZemStatusErgebnis);
        auto part = xbp::partFromValue(field);
        return part ? part->cargo.toStr() : "(no field)";
    }
};

struct Step {
    const char* what;
    Value hits;    // ERGEBNIS of the task
    Value values;  // DATA of the task
    const char* entry;
    int answer;
    std::vector<int> asked;
    Numbers marks;
    bool valuesKept;  // TBErgebnisArr is DATA afterwards, else empty
};

TEST_F(TaskMarks, StepsThroughTheMenu)
{
    openBoth();
    const Value pairs = Value::array({Value::array({Value(refOf(3)), Value(10.5)}),
                                      Value::array({Value(refOf(1)), Value(2.0)})});
    const Value dated = Value::array({Value::array({Value(refOf(2)), Value(xb::Date::fromYmd(2026, 5, 1))})});
    const Step steps[] = {
        {"no marks: replaced, no question", nums({3, 1, 5}), pairs, "Ergebnis übernehmen", 1, {}, {3, 1, 5}, true},
        {"marks, yes: added in order, no duplicates", nums({5, 2, 3, 4}), pairs, "Ergebnis übernehmen", 1, {160},
         {3, 1, 5, 2, 4}, false},
        {"marks, no: replaced with the values", nums({2, 6}), dated, "Ergebnis übernehmen", 2, {160}, {2, 6}, true},
        {"identities: found in order, unknown dropped",
         Value::array({Value(refOf(4)), Value("0000999999"), Value(refOf(1))}), pairs, "Ergebnis übernehmen", 2,
         {160}, {4, 1}, true},
        {"remove, no: kept", nums({4}), pairs, "Ergebnis entfernen", 2, {167}, {4, 1}, true},
        {"remove, yes", nums({4, 7}), pairs, "Ergebnis entfernen", 1, {167}, {1}, false},
        {"remove hits not marked", nums({8}), pairs, "Ergebnis entfernen", 1, {167}, {1}, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        storeTask(s.hits, s.values);
        shown.clear();
        answer = s.answer;
        ASSERT_TRUE(chooseMenu(window(kList), "Ergebnis", s.entry));
        settle();
        EXPECT_EQ(shown, s.asked);
        EXPECT_EQ(marks(), s.marks);
        EXPECT_EQ(numbers(browseOf("2000")->m(TB::MArkObject).isObject()
                              ? XbpZemBrowse::of(addresses()->m(TB::MArkObject))->m(TB::MArkArr)
                              : Value()),
                  s.marks)
            << "the mark list shares the marks";
        const Value results = addresses()->m(TB::TBErgebnisArr);
        EXPECT_EQ(results.isArray() ? results.arrayLen() : 99, s.valuesKept ? s.values.arrayLen() : 0u);
        EXPECT_EQ(statusTitle(), "Kunden im Süden");
    }

    // The values of a replacing take-over shown by identity, typed by their first value.
    storeTask(nums({3, 1}), pairs);
    answer = 2;
    ASSERT_TRUE(chooseMenu(window(kList), "Ergebnis", "Ergebnis übernehmen"));
    settle();
    EXPECT_TRUE(addresses()->m(TB::TbAufgabenTyp).isNumeric());
    moveTo(refOf(1));
    EXPECT_EQ(addresses()->TbGetErgebnis().toNum(), 2.0);
    moveTo(refOf(3));
    EXPECT_EQ(addresses()->TbGetErgebnis().toNum(), 10.5);
    moveTo(refOf(2));
    EXPECT_EQ(addresses()->TbGetErgebnis().toNum(), 0.0) << "not a hit: the empty value";
    storeTask(nums({2}), dated);
    ASSERT_TRUE(chooseMenu(window(kList), "Ergebnis", "Ergebnis übernehmen"));
    settle();
    EXPECT_TRUE(addresses()->m(TB::TbAufgabenTyp).isDate());
    EXPECT_EQ(addresses()->TbGetErgebnis().toDate().toDtos(), "20260501");

    // The values flag leaves the values as they were; nothing marked: nothing asked on removal.
    storeTask(nums({6, 7}), pairs);
    zem::TBTakeOverMark(Value("2000"), Value(), Value(), Value(true));
    settle();
    EXPECT_EQ(marks(), (Numbers{6, 7}));
    EXPECT_EQ(addresses()->m(TB::TBErgebnisArr).arrayLen(), 1u) << "the dated value stays";
    addresses()->TbArrdelete();
    shown.clear();
    ASSERT_TRUE(chooseMenu(window(kList), "Ergebnis", "Ergebnis entfernen"));
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(marks(), Numbers{});
}

// A browse number and a task-list mask given override the defaults; a missing window says so and changes
// nothing; identities taken into any other list than the addresses mark nothing.
TEST_F(TaskMarks, ArgumentsAndMissingWindows)
{
    openBoth();
    storeTask(nums({2, 4}), Value::array());
    shown.clear();
    zem::TBTakeOverMark(Value("9999"), Value(2000), Value(kList));
    EXPECT_EQ(marks(), (Numbers{2, 4})) << "browse number given";
    EXPECT_TRUE(shown.empty());
    zem::TBTakeOverMark(Value("2000"), Value(), Value("NOLIST"));
    EXPECT_EQ(shown.size(), 1u) << "task list missing: \"Modul nicht geöffnet!\"";
    zem::TBDElOverMark(Value("2000"), Value(4711));
    EXPECT_EQ(shown.size(), 2u) << "browse missing";
    zem::TBTakeOverMark(Value());
    EXPECT_EQ(shown.size(), 2u) << "no mask name: nothing at all";
    EXPECT_EQ(marks(), (Numbers{2, 4}));
    EXPECT_TRUE(zem::storedRecords(Value::array({Value(refOf(1))}), 560, aliasOf("2000")).empty());
}

// The demo task run by its start button; the address table then reorganised so that every stored record
// number is one off: the take-over marks the hits found by the result table's identities.
TEST_F(TaskMarks, HitsFoundAgainAfterAReorganisation)
{
    openBoth();
    dbe::WorkArea* list = areaOf(kList);
    for (uint32_t r = 1; r <= list->lastRec(); ++r)
        if (list->goTo(r) && xb::trimBlanks(list->fieldGet(list->fieldPos("DATAREFNR")).toStr()) == kDemoTask)
            break;
    auto start = xbp::partFromValue(zem::listwin::barControl(zem::MskGetTb(Value(kList)), "Aufgabe starten"));
    ASSERT_TRUE(start);
    click(start);
    for (int i = 0; i < 3000 && (zem::ZemDef().GetPointer(Value(kDemoTask)) != 0 || stored(kList, "STATUS") != "OK");
         ++i) {
        settle();
        QTest::qWait(10);
    }
    ASSERT_EQ(stored(kList, "STATUS"), "OK");
    const Numbers hits = numbers(zem::MemotoA(stored(kList, "ERGEBNIS")));
    ASSERT_GT(hits.size(), 2u);

    answer = 2;
    ASSERT_TRUE(chooseMenu(window(kList), "Ergebnis", "Ergebnis übernehmen"));
    EXPECT_EQ(marks(), hits) << "the numbers hold";

    Value shifted = Value::array();
    for (double h : hits)
        shifted.asArray().items.emplace_back(h > 1 ? h - 1 : h + 1);
    storeField(areaOf(kList), "ERGEBNIS", Value(zem::AtoMemo(shifted)));
    addresses()->TbArrdelete();
    ASSERT_TRUE(chooseMenu(window(kList), "Ergebnis", "Ergebnis übernehmen"));
    EXPECT_EQ(marks(), hits) << "found by identity";

    // Without an order on the identity the table is read once; unknown identities are dropped.
    ASSERT_TRUE(zem::NeUse(Value("Wopdeb"), Value("ITEMS")));
    dbe::WorkArea* items = dbe::areaByAlias("ITEMS");
    std::vector<std::string> refs;
    for (uint32_t r : {3u, 1u})
        refs.push_back(items->goTo(r) ? xb::trimBlanks(items->fieldGet(items->fieldPos("DATAREFNR")).toStr()) : "");
    refs.push_back("0000999999");
    EXPECT_EQ(zem::recordsHoldingHits({1, 2, 3}, refs, "ITEMS"), (Numbers{3, 1}));
    EXPECT_EQ(zem::recordsHoldingHits({3, 1}, {refs[0], refs[1]}, "ITEMS"), (Numbers{3, 1}));
    zem::NeUse(Value(), Value("ITEMS"));
}

}  // namespace
