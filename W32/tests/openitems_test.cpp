// The open-item rules, the customer totals, the open item of a posted document and the debtor account on
// real tables of a new installation (Wopdeb emptied, the demo addresses, the parameter record), with a
// fixed "today"; the rules in two worker threads with their own aliases; the footer panel offscreen.
#include "W32/openitems/debtoraccount.h"
#include "W32/openitems/footer.h"
#include "W32/openitems/openitems.h"
#include "W32/openitems/postedopenitem.h"
#include "W32/openitems/rules.h"
#include "W32/openitems/totals.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/shell/messagebox.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/threadaliases.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/testsupport/installfiles.h"
#include "WFUNX/testsupport/runtime.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/testsupport/tempdir.h"
#include "platform/tools/dates.h"
#include "platform/tools/format.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/guithread.h"
#include "platform/xbp/qtconvert.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>

#include <map>
#include <thread>

namespace {

using xb::Date;
using xb::Value;
namespace dbe = xb::dbe;
namespace op = w32::openitems;

// The references are ten characters wide, like the DATAREFNRK field they are written to and the
// DATAREFNR key of the address table. Tests compare some of these fields without trimming, so the
// leading zeros must stay.
constexpr const char* kPlain = "0000000101";   // demo customer 10000, no direct debit
constexpr const char* kDebit = "0000000102";   // demo customer 10001, pays by direct debit
constexpr const char* kNoItems = "0000000103";  // demo customer 20000
constexpr const char* kMissing = "0000999999";  // no such address

// Takes the day before the month, and the year defaults to 2027, so day(11, 3) is 11 March 2027.
// February has 28 days in that year, which the expected due dates rely on.
Date day(int d, int m, int y = 2027) { return Date::fromYmd(y, m, d); }

using Fields = std::map<std::string, Value>;

// Writes the fields into the current record of alias (locked, committed, unlocked).
void write(const char* alias, const Fields& fields)
{
    // Looks the area up by alias and leaves the selected area alone. The ASSERT lines here return
    // from this helper, not from the calling test, which runs on with the failure recorded.
    dbe::WorkArea* wa = dbe::areaByAlias(alias);
    ASSERT_TRUE(wa) << alias;
    ASSERT_TRUE(zem::NeRLock(Value(alias), Value(false))) << alias;
    for (const auto& [name, v] : fields)
        ASSERT_TRUE(wa->fieldPut(wa->fieldPos(name), v)) << alias << "->" << name;
    // The commit comes before the unlock, so another work area that gets the lock next finds the
    // new values.
    EXPECT_TRUE(zem::NeCommit(Value(alias)));
    zem::NeUnlock(Value(alias));
}

// Appends a record with the fields; it stays the current one.
void append(const char* alias, const Fields& fields)
{
    // The new record stays locked until the unlock at the end. Tests rely on it staying current
    // afterwards, because the rules answer for the record the item area stands on.
    ASSERT_TRUE(zem::NeAppend(Value(alias), Value(false))) << alias;
    dbe::WorkArea* wa = dbe::areaByAlias(alias);
    for (const auto& [name, v] : fields)
        ASSERT_TRUE(wa->fieldPut(wa->fieldPos(name), v)) << alias << "->" << name;
    EXPECT_TRUE(zem::NeCommit(Value(alias)));
    zem::NeUnlock(Value(alias));
}

// Runs a function by its registered name, the way a stored text reaches it, so the tests cover the
// registration as well as the C++ function. The name must have been registered in SetUp.
Value call(const char* name, std::vector<Value> args)
{
    return xb::callFunction(name, xb::Args(args));
}

// Gives each test its own installation in a temporary directory with an empty open-item table OP,
// the addresses AD and the parameter record PAR. Browse kOpenItemList is tied to OP and AD, so a
// rule can be called with the browse number alone. A test sets "today" itself, since the expected
// days and discounts depend on it.
class OpenItems : public ::testing::Test {
protected:
    void SetUp() override
    {
        oxa::test::registerRuntime();
        zem::registerAliasRegistryFunctions();
        op::registerOpenItems();
        // Replaces the message box, so no dialog waits for a user: the box's id is noted in shown
        // and the test's answer is returned. The lambda holds this, so TearDown must put the
        // previous function back before the fixture goes.
        previousBox = zem::setMessageBoxFn([this](const zem::MessageBox& box) {
            shown.push_back(box.id);
            return answer;
        });
        std::string error;
        ASSERT_TRUE(oxa::test::installation(temp.path(),
                                            {{"DSTRUCD.txt", "DSTRUCS.txt", "RUNERROR.txt", "DATAREF.txt",
                                              "WOPDEB.txt", "ADRESSEN.txt", "MVALUES.txt"},
                                             {},
                                             std::nullopt},
                                            &error))
            << error;
        zem::ZemDef().set(zem::ZD::NetDelay, Value(5));
        // The demo open items go: each test writes its own.
        ASSERT_TRUE(zem::NeUse(Value("Wopdeb"), Value("OP"), Value(), Value(), Value(), Value(true)));
        // Zap needs the table in exclusive use. That is why Wopdeb is opened, emptied, given up
        // and opened again under the same alias; the later opening must leave room for the threads
        // that open the same table.
        ASSERT_TRUE(dbe::__dbZap());
        zem::NeUse(Value(), Value("OP"));
        ASSERT_TRUE(zem::NeUse(Value("Wopdeb"), Value("OP")));
        ASSERT_TRUE(zem::NeUse(Value("Adressen"), Value("AD")));
        // Acts on the selected area, so it has to follow the opening of Adressen directly. With
        // this order a seek finds an address by its reference.
        zem::Nesetorder(Value("ADRDREF"));
        ASSERT_TRUE(zem::NeUse(Value("MValues"), Value("PAR")));
        // The browse registration below names just the item and address aliases. The parameter
        // alias comes from this setting when a rule gets no alias for it.
        zem::ZemDef().set(zem::ZD::ValAlias, Value("PAR"));
        zem::MskAliasAdd(Value(op::kOpenItemList), Value("OP"), Value(zem::slot::Wopdeb));
        zem::MskAliasAdd(Value(op::kOpenItemList), Value("AD"), Value(zem::slot::Adressen));
        // The starting parameters: display switch off, discount counted in rest and due date,
        // dunning thresholds 10, 20 and 30 days, level 4 unused.
        params({{"SKTODISP", Value("N")}, {"SKTODISPB", Value("J")}, {"MAHNTAGE1", Value(10)},
                {"MAHNTAGE2", Value(20)}, {"MAHNTAGE3", Value(30)}, {"MAHNTAGE4", Value(0)}});
    }
    void TearDown() override
    {
        // The fixed day outlives the fixture object, so it is reset here and does not reach the
        // next test.
        op::setOpToday(Date());
        // The tables are closed here because the temporary directory goes when the fixture is
        // destroyed, after TearDown.
        dbe::DbCloseAll();
        zem::ZemAliasReset();
        zem::setMessageBoxFn(previousBox);
    }
    // Changes just the named fields of the parameter record; the others keep what was written
    // before. A test that runs several cases must therefore write back whatever an earlier case
    // changed.
    static void params(const Fields& f) { write("PAR", f); }
    static dbe::WorkArea* area(const char* alias) { return dbe::areaByAlias(alias); }
    // An item of 1,000.00 dated 1 March 2027: 2 % for 10 days, 1 % for 20 days, net 30 days.
    static Fields item(const char* customer, Fields changes = {})
    {
        // BETRAGOSK and BETRAGOSK2 are stored amounts: 1,000.00 less 2 % is 980, less 1 % is 990.
        // They do not follow a changed SUMMEB or rate, so a case inside a discount period has to
        // change them too.
        Fields f{{"TYP", Value("R")},          {"RECHNUNG", Value("100001")},   {"DATUM", Value(day(1, 3))},
                 {"DATAREFNRK", Value(customer)}, {"SUMMEB", Value(1000.0)},   {"SUMME", Value(840.34)},
                 {"BEZAHLT", Value(0.0)},      {"NETTO", Value(30)},            {"SKTO1TAGE", Value(10)},
                 {"SKTO1PCT", Value(2.0)},     {"SKTO2TAGE", Value(20)},        {"SKTO2PCT", Value(1.0)},
                 {"BETRAGOSK", Value(980.0)},  {"BETRAGOSK2", Value(990.0)}};
        // A named field replaces the default and the rest stay. An item with SUMMEB 0.10 thus
        // keeps BETRAGOSK 980, which does no harm once both discount periods are over.
        for (auto& [k, v] : changes)
            f[k] = v;
        return f;
    }

    oxa::test::TempDir temp{"oxa-openitems"};
    std::vector<int> shown;
    // Button number the replaced message box returns: in the debtor account test 1 accepts the
    // collective account and 2 declines it.
    int answer = 1;
    zem::MessageBoxFn previousBox;
};

// What the rules answer for the current item.
struct Answers {
    bool ok;
    // pctForced is WOpdSktoPct with true as second argument. It falls back on the rate of period 1
    // when no discount applies: on 25 March pct is 0 and pctForced 2, while in period 2 both are
    // 1.
    double betrag, pct, pctForced;
    // Days of the discount period in force, counted from the item's date: 10 in period 1, 20 in
    // period 2, 0 when both are over and the display switch is off.
    int tage;
    // What is still owed: the discounted amount while the discount counts, otherwise the gross
    // amount, less what was paid. 1,000 with 300 paid after both periods leaves 700.
    double rest;
    Date faellig;
    // mahnTage counts from the due date: 10 April less 31 March is 10. The first threshold must be
    // exceeded, the later ones just reached: with 10, 20 and 30, day 10 gives level 0, day 11
    // level 1, day 20 level 2 and day 30 level 3. A threshold of 0 ends the search there.
    int mahnTage, stufe;
};

// One row of the rule table: the standard item with some fields changed, for one customer, on one
// day, under the standard parameters with some replaced.
struct RuleCase {
    const char* name;
    const char* customer;
    Fields changes;
    Date today;
    Fields parameters;
    // Listed in the member order of Answers. {true, 980, 2, 2, 10, 980, 11 March, 0, 0} means
    // discount allowed, amount 980, rate 2, forced rate 2, 10 days, rest 980, due on 11 March, no
    // days overdue, level 0.
    Answers expected;
};

// Period 1 ends on 11 March, period 2 on 21 March, the net term on 31 March.
const RuleCase kRuleCases[] = {
    {"last day of period 1", kPlain, {}, day(11, 3), {}, {true, 980, 2, 2, 10, 980, day(11, 3), 0, 0}},
    {"first day after period 1: period 2", kPlain, {}, day(12, 3), {}, {true, 990, 1, 1, 20, 990, day(21, 3), 0, 0}},
    {"both periods over, net term runs", kPlain, {}, day(25, 3), {}, {false, 1000, 0, 2, 0, 1000, day(31, 3), 0, 0}},
    {"display switch: period-1 rate and days without discount", kPlain, {}, day(25, 3), {{"SKTODISP", Value("J")}},
     {false, 1000, 2, 2, 10, 1000, day(31, 3), 0, 0}},
    {"rate 0 in period 1: period 2 keeps the discount, values of period 1", kPlain,
     {{"SKTO1PCT", Value(0.0)}, {"SKTO2PCT", Value(3.0)}, {"BETRAGOSK", Value(1000.0)}, {"BETRAGOSK2", Value(970.0)}},
     day(5, 3), {}, {true, 1000, 0, 0, 10, 1000, day(11, 3), 0, 0}},
    {"discount switch off: rest and due date without discount", kPlain, {}, day(5, 3), {{"SKTODISPB", Value("N")}},
     {true, 980, 2, 2, 10, 1000, day(31, 3), 0, 0}},
    {"partial payment", kPlain, {{"BEZAHLT", Value(300.0)}}, day(25, 3), {}, {false, 1000, 0, 2, 0, 700, day(31, 3), 0, 0}},
    {"credit note without direct debit: no discount, never dunned", kPlain,
     {{"TYP", Value("G")}, {"SUMMEB", Value(-100.0)}, {"BETRAGOSK", Value(-98.0)}}, day(15, 4), {},
     {false, -100, 0, 2, 0, -100, day(31, 3), 15, 0}},
    {"credit note of a direct-debit customer: discount, rest from BetragOsk", kDebit,
     {{"TYP", Value("G")}, {"SUMMEB", Value(-100.0)}, {"BETRAGOSK", Value(-98.0)}}, day(5, 3), {},
     {true, -98, 2, 2, 10, -98, day(11, 3), 0, 0}},
    {"direct debit with BetragOsk 0: amount 0, rest the gross amount", kDebit, {{"BETRAGOSK", Value(0.0)}}, day(5, 3),
     {}, {true, 0, 2, 2, 10, 1000, day(11, 3), 0, 0}},
    {"direct debit after both periods: never overdue, due on the date", kDebit, {}, day(15, 4), {},
     {true, 980, 2, 2, 0, 980, day(1, 3), 0, 0}},
    {"10 days overdue: level 0", kPlain, {}, day(10, 4), {}, {false, 1000, 0, 2, 0, 1000, day(31, 3), 10, 0}},
    {"11 days overdue: level 1", kPlain, {}, day(11, 4), {}, {false, 1000, 0, 2, 0, 1000, day(31, 3), 11, 1}},
    {"20 days overdue: level 2", kPlain, {}, day(20, 4), {}, {false, 1000, 0, 2, 0, 1000, day(31, 3), 20, 2}},
    {"30 days overdue: level 3", kPlain, {}, day(30, 4), {}, {false, 1000, 0, 2, 0, 1000, day(31, 3), 30, 3}},
    {"60 days overdue, level 4 unused: level 3", kPlain, {}, day(30, 5), {}, {false, 1000, 0, 2, 0, 1000, day(31, 3), 60, 3}},
    {"40 days overdue, level 4 from 40", kPlain, {}, day(10, 5), {{"MAHNTAGE4", Value(40)}},
     {false, 1000, 0, 2, 0, 1000, day(31, 3), 40, 4}},
    {"a 0 threshold ends the ladder", kPlain, {}, day(30, 5), {{"MAHNTAGE2", Value(0)}},
     {false, 1000, 0, 2, 0, 1000, day(31, 3), 60, 1}},
    {"first threshold 0: no dunning at all", kPlain, {}, day(30, 5), {{"MAHNTAGE1", Value(0)}},
     {false, 1000, 0, 2, 0, 1000, day(31, 3), 60, 0}},
    {"negative gross amount: days as usual, level 0", kPlain, {{"SUMMEB", Value(-50.0)}}, day(15, 4), {},
     {false, -50, 0, 2, 0, -50, day(31, 3), 15, 0}},
};

// Asks each rule by its registered name. The argument list needs at least one element, because the
// forced rate builds its own list from the first one.
Answers answersFor(const std::vector<Value>& browseOnly)
{
    auto nr = [&](const char* f) { return call(f, browseOnly).toNum(); };
    return {call("WOpdSktoOk", browseOnly).toBool(),
            nr("WOpdSktoBetrag"),
            nr("WOpdSktoPct"),
            call("WOpdSktoPct", {browseOnly[0], Value(true)}).toNum(),
            int(nr("WOpdSktoTage")),
            nr("WOpdRest"),
            call("WOpdFaellig", browseOnly).toDate(),
            int(nr("WOpdMahnTage")),
            int(call("WOpdMahnStufe", browseOnly).toNum())};
}

// Uses EXPECT so that one wrong rule still shows the answers of the others. The doubles are
// compared exactly, so a rule must return amounts already rounded to the same value as the
// literal.
void expectAnswers(const Answers& got, const Answers& want, const std::string& name)
{
    EXPECT_EQ(got.ok, want.ok) << name << ": WOpdSktoOk";
    EXPECT_EQ(got.betrag, want.betrag) << name << ": WOpdSktoBetrag";
    EXPECT_EQ(got.pct, want.pct) << name << ": WOpdSktoPct";
    EXPECT_EQ(got.pctForced, want.pctForced) << name << ": WOpdSktoPct forced";
    EXPECT_EQ(got.tage, want.tage) << name << ": WOpdSktoTage";
    EXPECT_EQ(got.rest, want.rest) << name << ": WOpdRest";
    // Compared as text, so an empty date is an ordinary value here and a failure prints readable
    // dates.
    EXPECT_EQ(xb::dtoc(got.faellig), xb::dtoc(want.faellig)) << name << ": WOpdFaellig";
    EXPECT_EQ(got.mahnTage, want.mahnTage) << name << ": WOpdMahnTage";
    EXPECT_EQ(got.stufe, want.stufe) << name << ": WOpdMahnStufe";
}

// Runs each case twice on the same record: first by browse number, where the aliases come from the
// registry, then with the aliases passed in. Both ways must agree.
TEST_F(OpenItems, RulesOfOneItemByBrowseNumberAndByAliases)
{
    const Fields standard{{"SKTODISP", Value("N")}, {"SKTODISPB", Value("J")}, {"MAHNTAGE1", Value(10)},
                          {"MAHNTAGE2", Value(20)}, {"MAHNTAGE3", Value(30)}, {"MAHNTAGE4", Value(0)}};
    for (const RuleCase& c : kRuleCases) {
        // Starts from the full standard set for each case, since params leaves unnamed fields
        // alone; without it a MAHNTAGE4 of 40 or a switch would carry over to the following cases.
        Fields p = standard;
        for (const auto& [k, v] : c.parameters)
            p[k] = v;
        params(p);
        // Items of earlier cases stay in the table. They do not matter, because these rules read
        // the current record, which is the one just appended.
        append("OP", item(c.customer, c.changes));
        op::setOpToday(c.today);
        expectAnswers(answersFor({Value(op::kOpenItemList)}), c.expected, c.name);
        // The same through the aliases alone, as a worker thread calls them, with the browse number unknown.
        const Value nr(9999), it("OP"), ad("AD"), pa("PAR");
        EXPECT_EQ(op::WOpdRest(nr, it, ad, pa), c.expected.rest) << c.name;
        // The argument order differs here: WOpdMahnStufe takes an extra second argument and then
        // item, parameters, address, while the neighbouring rules take item, address, parameters.
        // Swapped aliases would still compile.
        EXPECT_EQ(op::WOpdMahnStufe(nr, Value(), it, pa, ad), c.expected.stufe) << c.name;
        EXPECT_EQ(op::WOpdSktoTage(nr, it, ad, pa), c.expected.tage) << c.name;
        EXPECT_EQ(op::WOpdLS(nr, it, ad, pa), c.customer == std::string(kDebit) ? "J" : "N") << c.name;
        // The rules move the address area to the item's customer and leave it there. Callers see
        // this side effect, and it is one reason why a thread needs an address area of its own.
        EXPECT_EQ(xb::trimBlanks(area("AD")->fieldGet(area("AD")->fieldPos("DATAREFNR")).toStr()), c.customer)
            << c.name << ": the address stands on the item's customer";
    }
}

TEST_F(OpenItems, RulesAtEndOfFile)
{
    append("OP", item(kPlain));
    // Record 0 puts the area at end of file although the table holds an item. On 30 May that item
    // would be 60 days overdue, so an answer taken from it would stand out against the zeros and
    // the empty date expected here.
    area("OP")->goTo(0);
    ASSERT_TRUE(area("OP")->eof());
    op::setOpToday(day(30, 5));
    expectAnswers(answersFor({Value(op::kOpenItemList)}), {true, 0, 0, 0, 0, 0, Date(), 0, 0}, "end of file");
}

// Sums over several items with different states. Each item is chosen to count in some totals and
// not in others.
TEST_F(OpenItems, CustomerTotalsRestoreOrderAndRecord)
{
    op::setOpToday(day(11, 4));  // items of 1 March: 11 days overdue, level 1
    // 0.10 and 0.20 do not add up to exactly 0.30 in binary, so these two items show whether the
    // totals are rounded to cents.
    append("OP", item(kPlain, {{"RECHNUNG", Value("100001")}, {"SUMMEB", Value(0.10)}}));
    append("OP", item(kPlain, {{"RECHNUNG", Value("100002")}, {"SUMMEB", Value(0.20)}}));
    // Paid beyond its amount: a negative rest, still at level 1.
    append("OP", item(kPlain, {{"RECHNUNG", Value("100003")}, {"SUMMEB", Value(100.0)}, {"BEZAHLT", Value(150.0)}}));
    // Exactly at the first threshold: counted, but not overdue.
    append("OP", item(kPlain, {{"RECHNUNG", Value("100004")}, {"DATUM", Value(day(2, 3))}, {"SUMMEB", Value(7.0)}}));
    // A credit note stays at level 0 although its date is the same as the others', so its -3
    // enters the total but not the overdue sum.
    append("OP", item(kPlain, {{"RECHNUNG", Value("100005")}, {"TYP", Value("G")}, {"SUMMEB", Value(-3.0)}}));
    // A direct-debit item counts with its discounted 49, not with 50, and is not overdue. It
    // therefore raises just the total when the reference is empty.
    append("OP", item(kDebit, {{"RECHNUNG", Value("100006")}, {"SUMMEB", Value(50.0)}, {"BETRAGOSK", Value(49.0)}}));

    dbe::WorkArea* wa = area("OP");
    dbe::DbSelectArea("OP");
    // Works on the selected area, hence the DbSelectArea before it. Order WODRE and record 2 are
    // the position WOpdCalc has to come back to after walking the items.
    zem::Nesetorder(Value("WODRE"));
    wa->goTo(2);

    struct TotalsCase {
        const char* name;
        const char* ref;
        // gesamt sums the rests of the items, faellig those at level 1 or higher. For kPlain that
        // is 0.10 + 0.20 - 50 + 7 - 3 = -45.70 against 0.10 + 0.20 - 50 = -49.70.
        double gesamt, faellig;
        int menge;
        // Number of items at levels 1 to 4; items at level 0 appear in menge but not here, so 5
        // items can give {3, 0, 0, 0}.
        std::vector<int> stufe;
    } cases[] = {
        {"a customer without items", kNoItems, 0, 0, 0, {0, 0, 0, 0}},
        {"overpaid item lowers both sums; threshold item and credit note only the total", kPlain,
         0.10 + 0.20 - 50 + 7 - 3, 0.10 + 0.20 - 50, 5, {3, 0, 0, 0}},
        {"empty reference: every item", "", 0.10 + 0.20 - 50 + 7 - 3 + 49, 0.10 + 0.20 - 50, 6, {3, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        auto t = op::WOpdCalc(Value(c.ref), Value(op::kOpenItemList));
        ASSERT_TRUE(t) << c.name;
        // The expected sum is rounded too, because the literal expression itself carries binary
        // fractions.
        EXPECT_EQ(t->OpGesamt.toNum(), xb::xbRound(c.gesamt, 2)) << c.name;
        EXPECT_EQ(t->OpFaellig.toNum(), xb::xbRound(c.faellig, 2)) << c.name;
        EXPECT_EQ(t->OpMenge.toNum(), c.menge) << c.name;
        EXPECT_EQ(t->OpGesperrt.toNum(), 0) << c.name;
        ASSERT_TRUE(t->OpStufe.isArray()) << c.name;
        std::vector<int> levels;
        for (const Value& v : t->OpStufe.asArray().items)
            levels.push_back(int(v.toNum()));
        EXPECT_EQ(levels, c.stufe) << c.name;
        EXPECT_EQ(wa->recNo(), 2u) << c.name << ": the record is restored";
        EXPECT_EQ(dbe::OrderLayer::of(*wa)->orderName(dbe::OrderLayer::of(*wa)->focus()), "WODRE")
            << c.name << ": the order is restored";
    }
    // Two cents of binary fractions sum exactly.
    EXPECT_EQ(op::WOpdCalc(Value(kPlain), Value(), Value("OP"), Value("PAR"), Value("AD"))->OpGesamt.toNum(), -45.7);
    // Through a stored text, as the document engine and the criteria call it.
    EXPECT_EQ(xb::readMember(call("WOpdCalc", {Value(kDebit), Value(op::kOpenItemList)}), "OpMenge").toNum(), 1);
    // Calling the class name gives the class object, and its "new" makes an instance without any
    // window.
    const Value holder = xb::sendMethod(call("ZemWopDebFooter", {}), "new");
    EXPECT_TRUE(xb::readMember(holder, "OpDispArr").isNil()) << "a new holder has every member empty";
}

// What every item's rules give, walking the item alias in its current order from the top.
std::vector<std::string> walkItems(const std::string& item, const std::string& address, const std::string& params)
{
    std::vector<std::string> out;
    dbe::WorkArea* wa = dbe::areaByAlias(item);
    if (!wa)
        return {"no " + item};
    // nr stays nil, so nothing can be looked up by browse number and the three aliases alone
    // decide which areas are read.
    const Value nr, it(item), ad(address), pa(params);
    // The walk depends on the rules leaving the item area where it is. WOpdCalc runs through the
    // same area and restores the record; otherwise skip would go on from the wrong place.
    // Afterwards the area stands at end of file.
    for (wa->goTop(); !wa->eof(); wa->skip())
        out.push_back(std::to_string(op::WOpdRest(nr, it, ad, pa)) + "/" + std::to_string(op::WOpdSktoBetrag(nr, it, ad, pa)) +
                      "/" + xb::dtoc(op::WOpdFaellig(nr, it, ad, pa)) + "/" +
                      std::to_string(op::WOpdMahnTage(nr, it, ad, pa)) + "/" +
                      std::to_string(op::WOpdMahnStufe(nr, Value(), it, pa, ad)) + "/" +
                      std::to_string(op::WOpdSktoPct(nr, Value(), it, ad, pa)) + "/" +
                      std::to_string(op::WOpdCalc(Value(wa->fieldGet(wa->fieldPos("DATAREFNRK")).toStr()), nr, it, pa, ad)
                                         ->OpGesamt.toNum()));
    return out;
}

// Compares what two threads compute at the same time, each on its own areas, with the answers of
// the GUI thread, and checks that the threads do not move the GUI thread's areas.
TEST_F(OpenItems, RulesInWorkerThreadsWithTheirOwnAliases)
{
    op::setOpToday(day(11, 4));
    int n = 0;
    // The dates run from 5 to 25 February in steps of five days, so the items differ. On 11 April
    // the kPlain items are 35, 25 and 15 days overdue, giving levels 3, 2 and 1, while the
    // direct-debit items stay at level 0.
    for (const char* customer : {kPlain, kDebit, kPlain, kDebit, kPlain})
        append("OP", item(customer, {{"RECHNUNG", Value(std::to_string(100100 + ++n))},
                                     {"DATUM", Value(day(n * 5, 2))},
                                     {"BEZAHLT", Value(n * 10.0)}}));
    // The GUI thread's areas stand elsewhere: the address on the last customer, the item on record 2.
    area("OP")->goTo(2);
    area("AD")->goBottom();
    const uint32_t addressRecord = area("AD")->recNo();
    const std::vector<std::string> expected = walkItems("OP", "AD", "PAR");
    // walkItems left the item area at end of file and the address area on some customer. Both go
    // back to known records, which the checks after the threads compare with.
    area("OP")->goTo(2);
    area("AD")->goTo(addressRecord);

    // Each thread writes to its own element, and the test reads them after the join, so no lock is
    // needed.
    std::vector<std::string> results[2];
    std::vector<std::thread> workers;
    for (int w = 0; w < 2; ++w)
        workers.emplace_back([w, &results] {
            const std::string key = "OPTEST" + std::to_string(w);
            const std::string item = "TOP" + std::to_string(w), address = "TAD" + std::to_string(w),
                              params = "TPAR" + std::to_string(w);
            // A failed opening is handed back as a result text. It then fails the comparison in
            // the main thread, since an ASSERT inside the lambda would leave just the lambda.
            if (!zem::NeUse(Value("Wopdeb"), Value(item)) || !zem::NeUse(Value("Adressen"), Value(address)) ||
                !zem::NeUse(Value("MValues"), Value(params))) {
                results[w] = {"open failed"};
                return;
            }
            // The parameter table was opened last and is the selected area, so the address area
            // must be selected before its order is set.
            dbe::DbSelectArea(address);
            zem::Nesetorder(Value("ADRDREF"));
            zem::ZemThreadAliasAdd(Value(key), Value(item), Value(zem::slot::Wopdeb));
            zem::ZemThreadAliasAdd(Value(key), Value(address), Value(zem::slot::Adressen));
            // Repeating the walk makes the two threads overlap for longer. The result of the last
            // round is the one compared.
            for (int round = 0; round < 20; ++round)
                results[w] = walkItems(zem::ZemThreadAliasget(Value(key), Value(zem::slot::Wopdeb)).toStr(),
                                       zem::ZemThreadAliasget(Value(key), Value(zem::slot::Adressen)).toStr(), params);
            zem::ZemThreadAliasClose(Value(key));
            // The parameter area was not registered under the key, so closing the thread's
            // registered aliases does not cover it; this closes what is left.
            dbe::DbCloseAll();
        });
    for (auto& t : workers)
        t.join();
    // Checks that the comparison rests on five real lines, not on an empty or "no OP" list that
    // the threads might match by accident.
    ASSERT_EQ(expected.size(), 5u);
    EXPECT_EQ(results[0], expected);
    EXPECT_EQ(results[1], expected);
    EXPECT_EQ(area("OP")->recNo(), 2u) << "the GUI thread's item area did not move";
    EXPECT_EQ(area("AD")->recNo(), addressRecord) << "the GUI thread's address area did not move";
}

// An archived document header with the customer's terms, in a table of its own.
class PostedItems : public OpenItems {
protected:
    void SetUp() override
    {
        // An ASSERT in the base SetUp ends just that function, so the fatal state is checked
        // before the table is built on top of it.
        OpenItems::SetUp();
        if (HasFatalFailure())
            return;
        const std::string file = (temp.path() / "WHRTEST.DBF").string();
        ASSERT_TRUE(dbe::DbCreate(file, Value::array({
                                            row("DATAREFNR", "C", 10), row("TYP", "C", 1), row("RECHNUNG", "C", 6),
                                            row("DATUM", "D", 8), row("KUNR", "C", 5), row("DATAREFNRK", "C", 10),
                                            row("DATAREFNR1", "C", 10), row("DATAREFNR2", "C", 10),
                                            row("ZLGTAGE", "N", 3), row("SKTO1TAGE", "N", 3), row("SKTO1PCT", "N", 7, 2),
                                            row("SKTO2TAGE", "N", 3), row("SKTO2PCT", "N", 7, 2),
                                            row("SKTO1FMON", "N", 2), row("MITMWST", "C", 1)})));
        // Opened shared, because the posting threads open the same file in areas of their own.
        ASSERT_TRUE(dbe::DbUseArea(true, "", file, "HDR", true));
    }
    // One field description for DbCreate: name, type, length, decimals.
    static Value row(const char* n, const char* t, int len, int dec = 0)
    {
        return Value::array({Value(n), Value(t), Value(len), Value(dec)});
    }
    // A header of 20 March 2027: 2 % for 14 days, net 30, as the posting leaves it in the archive.
    void header(const std::string& ref, const char* customer, Fields changes = {})
    {
        // The invoice number is the last six of the ten reference characters: "0000200001" gives
        // "200001". The reference passed in must have at least four characters, even when changes
        // blank the stored DATAREFNR.
        Fields f{{"DATAREFNR", Value(ref)},      {"TYP", Value("R")},        {"RECHNUNG", Value(ref.substr(4))},
                 {"DATUM", Value(day(20, 3))},   {"KUNR", Value("10000")},   {"DATAREFNRK", Value(customer)},
                 {"DATAREFNR1", Value("0000000777")}, {"ZLGTAGE", Value(30)}, {"SKTO1TAGE", Value(14)},
                 {"SKTO1PCT", Value(2.0)},       {"MITMWST", Value("J")}};
        for (auto& [k, v] : changes)
            f[k] = v;
        // The append, the field writes, the commit and the unlock below act on the selected area.
        // The new header stays current in HDR, where WOpdAddBeleg then reads it.
        ASSERT_TRUE(dbe::DbSelectArea("HDR"));
        ASSERT_TRUE(dbe::DbAppend());
        for (const auto& [k, v] : f)
            dbe::FieldPut(k, v);
        dbe::DbCommit();
        dbe::DbUnlock();
    }
    static int rowsOf(const std::string& ref)
    {
        // Counts by walking the table in its current order and leaves the item area at end of
        // file. The comparison does not trim, so an empty reference has to be asked for as ten
        // blanks.
        int n = 0;
        dbe::WorkArea* wa = area("OP");
        for (wa->goTop(); !wa->eof(); wa->skip())
            n += wa->fieldGet(wa->fieldPos("DATAREFNRR")).toStr() == ref;
        return n;
    }
    // Goes to the item of the document.
    static bool itemOf(const std::string& ref)
    {
        // On success the area stays on the found row, which field() and the rules then read; on
        // false it stands at end of file.
        dbe::WorkArea* wa = area("OP");
        for (wa->goTop(); !wa->eof(); wa->skip())
            if (wa->fieldGet(wa->fieldPos("DATAREFNRR")).toStr() == ref)
                return true;
        return false;
    }
    static Value field(const char* name) { return area("OP")->fieldGet(area("OP")->fieldPos(name)); }
};

// Posts one document per case, twice, and checks the stored row field by field and then through
// the rules. The second posting must recognise the row of the first and add nothing.
TEST_F(PostedItems, OneItemPerPostedDocument)
{
    struct AddCase {
        const char* name;
        const char* ref;
        const char* customer;
        Fields header;
        // Net sum, gross sum, then the gross split into the parts behind VERMWST_1, VERMWST_2 and
        // VERMWST_0. The amounts are positive for a credit note as well; the row gets its minus
        // sign from the header's TYP.
        op::PostedTotals totals;
        // Expected row.
        const char* typ;
        // The stored amounts after discount: 1190 less 2 % is 1166.20. Without a second period
        // betragOsk2 equals the gross amount. For 53.50 less 1 % the exact value is 52.965 and the
        // row must hold 52.96.
        double summe, summeB, betragOsk, betragOsk2;
        // A fixed month-day is turned into days from the document date, in the following month.
        // From 20 March to 15 April that is 26 days; day 31 from 10 January is cut to 28 February,
        // which is 49 days.
        int skto1Tage;
        // Percentages of the gross amount: 107 of 119 is 89.92 and 12 of 119 is 10.08. Three equal
        // parts of 300 give 33.33 each, and the missing 0.01 goes to the first, so the sum stays
        // 100.
        std::array<double, 3> shares;
        // The rules on 25 March 2027 (inside the discount period unless Skto1Tage says otherwise).
        double rest;
    } cases[] = {
        {"invoice", "0000200001", kPlain, {}, {1000, 1190, 1190, 0, 0}, "R", 1000, 1190, 1166.20, 1190, 14,
         {100, 0, 0}, 1166.20},
        {"credit note: negative amounts, no discount", "0000200002", kPlain, {{"TYP", Value("G")}},
         {100, 119, 0, 107, 12}, "G", -100, -119, -116.62, -119, 14, {0, 89.92, 10.08}, -119},
        {"direct-debit customer: the rest is the discounted amount", "0000200003", kDebit,
         {{"SKTO2PCT", Value(1.0)}, {"SKTO2TAGE", Value(30)}}, {50, 53.5, 0, 53.5, 0}, "R", 50, 53.5, 52.43, 52.96,
         14, {0, 100, 0}, 52.43},
        {"month-day term: discount up to 15 April", "0000200004", kPlain, {{"SKTO1FMON", Value(15)}},
         {10, 11.9, 11.9, 0, 0}, "R", 10, 11.9, 11.66, 11.9, 26, {100, 0, 0}, 11.66},
        {"month-day 31 from 10 January: the end of February", "0000200005", kPlain,
         {{"SKTO1FMON", Value(31)}, {"DATUM", Value(day(10, 1))}}, {10, 11.9, 11.9, 0, 0}, "R", 10, 11.9, 11.66, 11.9,
         49, {100, 0, 0}, 11.9},
        {"shares with a rounding rest", "0000200006", kPlain, {}, {300, 300, 100, 100, 100}, "R", 300, 300, 294, 300, 14,
         {33.34, 33.33, 33.33}, 294},
    };
    // A header of 20 March with 14 days keeps its discount until 3 April, so 25 March lies inside.
    // The January document's discount ended on 28 February, so its rest is the gross 11.90.
    op::setOpToday(day(25, 3));
    for (const auto& c : cases) {
        header(c.ref, c.customer, c.header);
        ASSERT_TRUE(op::WOpdAddBeleg("HDR", c.totals, "OP")) << c.name;
        EXPECT_TRUE(op::WOpdAddBeleg("HDR", c.totals, "OP")) << c.name << ": a second call answers success";
        EXPECT_EQ(rowsOf(c.ref), 1) << c.name << ": one row";
        // Moves the item area to the new row; the field checks and WOpdRest below read that
        // record.
        ASSERT_TRUE(itemOf(c.ref)) << c.name;
        EXPECT_EQ(xb::trimBlanks(field("TYP").toStr()), c.typ) << c.name;
        EXPECT_EQ(field("SUMME").toNum(), c.summe) << c.name;
        EXPECT_EQ(field("SUMMEB").toNum(), c.summeB) << c.name;
        EXPECT_EQ(field("BETRAGOSK").toNum(), c.betragOsk) << c.name;
        EXPECT_EQ(field("BETRAGOSK2").toNum(), c.betragOsk2) << c.name;
        EXPECT_EQ(field("SKTO1TAGE").toNum(), c.skto1Tage) << c.name;
        EXPECT_EQ(field("NETTO").toNum(), 30) << c.name;
        EXPECT_EQ(field("BEZAHLT").toNum(), 0) << c.name;
        EXPECT_EQ(field("DATAREFNRK").toStr(), c.customer) << c.name;
        EXPECT_EQ(field("DATAREFNR1").toStr(), "0000000777") << c.name;
        EXPECT_EQ(xb::trimBlanks(field("RECHNUNG").toStr()), std::string(c.ref).substr(4)) << c.name;
        const std::array<double, 3> shares{field("VERMWST_1").toNum(), field("VERMWST_2").toNum(),
                                           field("VERMWST_0").toNum()};
        EXPECT_EQ(shares, c.shares) << c.name;
        EXPECT_EQ(xb::xbRound(shares[0] + shares[1] + shares[2], 2), 100) << c.name << ": the shares sum to 100";
        EXPECT_EQ(op::WOpdRest(Value(op::kOpenItemList)), c.rest) << c.name << ": the rules read the row";
        EXPECT_FALSE(field("DATAREFNR").toStr().empty()) << c.name << ": the row has its own identity";
    }
    EXPECT_EQ(op::WOpdCalc(Value(kPlain), Value(op::kOpenItemList))->OpMenge.toNum(), 5)
        << "the credit note counts among the customer's items";
}

// Three ways a posting can fail: an amount too large, a header without reference, and no free
// identity. Each must answer false and leave no half-written row, so that a later attempt can
// succeed.
TEST_F(PostedItems, AFailedWriteLeavesNoRow)
{
    header("0000300001", kPlain);
    EXPECT_FALSE(op::WOpdAddBeleg("HDR", {1e12, 1e12, 1e12, 0, 0}, "OP")) << "an amount the field cannot hold";
    EXPECT_EQ(rowsOf("0000300001"), 0);
    // A header without its reference would pass for an item entered by hand, which has none.
    append("OP", item(kPlain, {{"RUECKBELEG", Value("M")}}));
    header("0000300002", kPlain, {{"DATAREFNR", Value("")}});
    EXPECT_FALSE(op::WOpdAddBeleg("HDR", {10, 11.9, 11.9, 0, 0}, "OP")) << "a header without its reference";
    // Ten blanks stand for the empty reference. A count of 2 would mean that the rejected header
    // had left a row.
    EXPECT_EQ(rowsOf("          "), 1) << "only the item entered by hand";
    // Back to the first header, whose reference is valid, so that the next refusal can come from
    // nothing but the held counter.
    dbe::DbSelectArea("HDR");
    dbe::DbGoTop();
    // No identity can be drawn while another work area holds the counter.
    zem::setDataRefWait(std::chrono::milliseconds(50));
    ASSERT_TRUE(zem::NeUse(Value("DataRef"), Value("HOLD"), Value("D")));
    // Locks the current record of HOLD, the area just opened and therefore selected.
    ASSERT_TRUE(dbe::RLock());
    EXPECT_FALSE(op::WOpdAddBeleg("HDR", {10, 11.9, 11.9, 0, 0}, "OP"));
    EXPECT_EQ(rowsOf("0000300001"), 0) << "no row without amounts";
    dbe::DbSelectArea("HOLD");
    dbe::DbUnlock();
    zem::setDataRefWait(std::chrono::seconds(10));
    // The same header and totals now succeed, which shows that the refused attempt left nothing
    // behind that blocks it.
    EXPECT_TRUE(op::WOpdAddBeleg("HDR", {10, 11.9, 11.9, 0, 0}, "OP")) << "the posting's recovery tries again";
    EXPECT_EQ(rowsOf("0000300001"), 1);
}

TEST_F(PostedItems, TwoWorkAreasPostingForOneCustomerLoseNothing)
{
    constexpr int kDocuments = 24;
    // Builds ten-character references from "0000410001" to "0000410024", one header per document,
    // all for the same customer.
    for (int i = 1; i <= kDocuments; ++i)
        header("00004" + std::to_string(10000 + i), kPlain);
    // Two threads, each with its own header and item areas, post every document (each one twice over).
    std::vector<std::thread> workers;
    // One flag per thread, read after the join, so the threads share no variable that both write.
    bool ok[2] = {true, true};
    for (int w = 0; w < 2; ++w)
        workers.emplace_back([this, w, &ok] {
            const std::string hdr = "H" + std::to_string(w), items = "I" + std::to_string(w);
            if (!dbe::DbUseArea(true, "", (temp.path() / "WHRTEST.DBF").string(), hdr, true) ||
                !zem::NeUse(Value("Wopdeb"), Value(items))) {
                ok[w] = false;
                return;
            }
            dbe::WorkArea* h = dbe::areaByAlias(hdr);
            for (uint32_t r = 1; r <= kDocuments; ++r) {
                // One thread goes up through the headers and the other down. They meet around
                // records 12 and 13, where both may post the same document at nearly the same
                // moment.
                h->goTo(w == 0 ? r : kDocuments + 1 - r);
                // The posting stands before the &&, so it still runs for the remaining documents
                // after one has failed.
                ok[w] = op::WOpdAddBeleg(hdr, {10, 11.9, 11.9, 0, 0}, items) && ok[w];
            }
            dbe::DbCloseAll();
        });
    for (auto& t : workers)
        t.join();
    EXPECT_TRUE(ok[0] && ok[1]);
    for (int i = 1; i <= kDocuments; ++i)
        EXPECT_EQ(rowsOf("00004" + std::to_string(10000 + i)), 1) << i;
    // The discount ended on 3 April, so on 1 June the 24 items must add up to 24 x 11.90 = 285.60.
    // A lost or doubled row would change the sum.
    op::setOpToday(day(1, 6));  // the discount is over: every item owes its gross amount
    EXPECT_EQ(op::WOpdCalc(Value(kPlain), Value(op::kOpenItemList))->OpGesamt.toNum(), xb::xbRound(kDocuments * 11.9, 2));
}

TEST_F(OpenItems, DebtorAccount)
{
    struct AccountCase {
        const char* name;
        // Fields written to the parameter record and to the address of kPlain before the call. An
        // empty map writes nothing, so a case builds on the values left by the one before it.
        Fields params, address;
        const char* ref;
        int answer;
        double account;
        // Whether the question about the missing customer must appear. The collective-account case
        // uses a missing customer as well and expects no question, since the address is not needed
        // there.
        bool asked;
    } cases[] = {
        {"collective account always", {{"IDEBKONTO", Value("J")}, {"DEBKONTO", Value("1400")}}, {}, kMissing, 1, 1400,
         false},
        {"own account", {{"IDEBKONTO", Value("N")}}, {{"DEBKONTO", Value("45000")}, {"KUNR", Value("10000")}}, kPlain, 1,
         45000, false},
        {"empty account: the customer number", {}, {{"DEBKONTO", Value("")}, {"KUNR", Value("10234")}}, kPlain, 1, 10234,
         false},
        {"account 0: the customer number", {}, {{"DEBKONTO", Value("0")}, {"KUNR", Value("10234")}}, kPlain, 1, 10234,
         false},
        {"customer missing, yes: the collective account", {}, {}, kMissing, 1, 1400, true},
        {"customer missing, no: none", {}, {}, kMissing, 2, 0, true},
    };
    // Sets the collective account for the whole list. The second case switches IDEBKONTO to "N",
    // and that holds for the cases after it.
    params({{"DEBKONTO", Value("1400")}});
    for (const auto& c : cases) {
        params(c.params);
        dbe::WorkArea* ad = area("AD");
        // The address area must stand on kPlain before write, which changes the current record.
        // The call to WuKunKonto in the previous case may have moved it.
        ASSERT_TRUE(ad->seek(Value(kPlain)) && ad->found());
        if (!c.address.empty())
            write("AD", c.address);
        shown.clear();
        answer = c.answer;
        EXPECT_EQ(op::WuKunKonto(Value(c.ref), Value(op::kOpenItemList)), c.account) << c.name;
        EXPECT_EQ(!shown.empty() && shown[0] == op::kCustomerMissing, c.asked) << c.name;
    }
    // From the current item, through a stored text.
    append("OP", item(kPlain));
    // With no reference the customer comes from the current item. The address still holds account
    // "0" and number 10234 from the cases above, so the customer number is the answer.
    EXPECT_EQ(call("WuKunKonto", {Value(), Value(op::kOpenItemList)}).toNum(), 10234);
    EXPECT_EQ(call("WuKunKonto", {Value(kDebit), Value(0), Value("PAR"), Value("AD")}).toNum(), 10001)
        << "with the aliases of a run that registered none";
    // Browse 536 reads the address the address list stands on, whatever the reference.
    zem::MskAliasAdd(Value(op::kCustomerItemList), Value("OP"), Value(zem::slot::Wopdeb));
    zem::MskAliasAdd(Value(op::kCustomerItemList), Value("AD"), Value(zem::slot::Adressen));
    // The record chosen by this seek decides the result: reading by the reference kPlain would
    // give 10234 instead of 10001.
    ASSERT_TRUE(area("AD")->seek(Value(kDebit)) && area("AD")->found());
    EXPECT_EQ(op::WuKunKonto(Value(kPlain), Value(op::kCustomerItemList)), 10001);
}

// Adds a real window to the open-item tables, because the footer stores its panel, its state
// object and the last record shown in the window's slots.
class OpenItemFooter : public OpenItems {
protected:
    void SetUp() override
    {
        // The application object has to exist before the window below is created.
        ASSERT_TRUE(xb::xbp::ensureGuiApplication());
        OpenItems::SetUp();
        if (HasFatalFailure())
            return;
        zem::registerMaskFunctions();
        zem::GuiOpen open;
        open.titel = Value("Offene Posten");
        open.disp = Value(true);
        open.profil = Value("532T");
        open.statASize = Value::array({Value(720), Value(360)});
        window = zem::GuiStdOPen(open);
        ASSERT_TRUE(window);
    }
    void TearDown() override
    {
        // The window is destroyed before the base class closes the tables. It is null when SetUp
        // stopped early.
        if (window)
            window->destroy();
        OpenItems::TearDown();
    }
    static void drain()
    {
        // Handling one queue can put new events into the other, so both are emptied in several
        // rounds.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            xb::xbp::dispatchPendingEvents();
        }
    }
    Value footer(bool force = false)
    {
        return op::WOpdebFooter(Value(window), Value("OP"), Value(op::kOpenItemList), Value("532T"), Value(force));
    }
    // Reads the captions in the order of OpDispArr and passes over elements that are not static
    // texts. Without a footer the list is empty, so a comparison fails instead of crashing.
    std::vector<std::string> shownTexts() const
    {
        std::vector<std::string> out;
        auto state = op::ZemWopDebFooter::of(window->m(zem::ZM::ZemWindowFooterobj));
        if (!state || !state->OpDispArr.isArray())
            return out;
        for (const Value& v : state->OpDispArr.asArray().items)
            if (auto t = std::dynamic_pointer_cast<xb::xbp::XbpStatic>(xb::xbp::partFromValue(v)))
                out.push_back(t->caption.toStr());
        return out;
    }
    QColor restColour() const
    {
        auto state = op::ZemWopDebFooter::of(window->m(zem::ZM::ZemWindowFooterobj));
        auto t = xb::xbp::partFromValue(state->OpDispArr[1]);
        QColor c;
        // The widget's palette is read on the GUI thread; the colour comes back through the
        // captured variable before the function returns.
        xb::xbp::onGui([&] { c = t->widget()->palette().color(QPalette::WindowText); });
        return c;
    }
    std::shared_ptr<zem::XbpZemDialog> window;
};

TEST_F(OpenItemFooter, FirstBuildRefreshColourAndRefreshOnRequest)
{
    params({{"MAHNTAGE1", Value(0)}});  // no dunning levels: level and days show as numbers only
    // 1,000.00 with 250.00 paid leaves 750,00, and 1 March plus 30 days is due on 31 March.
    append("OP", item(kPlain, {{"BEMERKUNG", Value("Teilzahlung vereinbart")}, {"BEZAHLT", Value(250.0)},
                               {"GESPERRTB", Value("Reklamation")}}));
    append("OP", item(kPlain, {{"RECHNUNG", Value("100002")}, {"DATUM", Value(day(2, 3))}}));
    op::setOpToday(day(1, 4));  // item 1 due yesterday, item 2 today
    // Appending left record 2 current, and the first build is to show item 1.
    area("OP")->goTo(1);

    const Value panel = footer();
    ASSERT_TRUE(xb::xbp::partFromValue(panel)) << "the first call answers the panel";
    EXPECT_TRUE(window->m(zem::ZM::ZemWindowFooter).identical(panel));
    // The first build and the refresh format differently: here the empty date shows its dots and
    // the day count is four characters wide. The refresh further down leaves the date empty and
    // uses ten characters.
    EXPECT_EQ(shownTexts(), (std::vector<std::string>{"Teilzahlung vereinbart", "750,00", "31.03.2027",
                                                      "     1.000,00", "Reklamation", "  .  .    ", "0", "   1"}))
        << "the first build's formats";
    // The footer remembers the record it shows. The next call compares with it, which is how a
    // plain call on the same record can return without touching the texts.
    EXPECT_EQ(window->m(zem::ZM::ZemWindowFooterRec).toNum(), 1);
    EXPECT_EQ(op::ZemWopDebFooter::of(window->m(zem::ZM::ZemWindowFooterobj))->DataRefNrK.toStr(), kPlain);

    // A payment on the same record shows only when asked for.
    write("OP", {{"BEZAHLT", Value(900.0)}});
    EXPECT_TRUE(footer().isNil());
    EXPECT_EQ(shownTexts()[1], "750,00") << "no refresh on the same record";
    // Forcing skips the record comparison: 1,000.00 less the 900.00 now paid gives 100,00. The
    // panel itself is returned by the first build alone, so a caller must not expect it here.
    EXPECT_TRUE(footer(true).isNil()) << "a refresh answers nothing";
    EXPECT_EQ(shownTexts(), (std::vector<std::string>{"Teilzahlung vereinbart", "100,00", "31.03.2027",
                                                      "1.000,00", "Reklamation", "", "          ", "         1"}))
        << "the refresh formats";
    EXPECT_EQ(restColour(), xb::xbp::colorFromXb(xb::xbe::clr::PINK)) << "due yesterday";
    // Lets pending paint and caption events finish, so the picture shows the refreshed texts. The
    // saved image is for viewing; no check depends on it.
    drain();
    xb::xbp::onGui([&] { window->widget()->grab().save(QString(W32_GALLERY_DIR) + "/openitems_footer_overdue.png"); });

    area("OP")->goTo(2);
    // Not forced: the area has moved to record 2 while the footer remembers record 1, and that
    // difference alone triggers the refresh.
    footer();
    EXPECT_EQ(shownTexts()[1], "1.000,00") << "a move refreshes";
    EXPECT_EQ(shownTexts()[2], "01.04.2027");
    EXPECT_EQ(restColour(), xb::xbp::colorFromXb(xb::xbe::clr::BLUE)) << "due today";
    drain();
    xb::xbp::onGui([&] { window->widget()->grab().save(QString(W32_GALLERY_DIR) + "/openitems_footer.png"); });
}

}  // namespace
