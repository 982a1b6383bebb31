// The document totals of a run, the placeholders of footer and dunning texts, the days to a day of the
// following month, gross profit and commission of a line, and the sales-statistics rows that posting adds
// to (also by four processes at once), on a new installation with fixture headers.
#include "W32/documents/doctotals.h"
#include "W32/documents/placeholders.h"
#include "W32/documents/profit.h"
#include "W32/documents/salesrow.h"
#include "W32/tests/subscriptiontables.h"
#include "W32/tests/docfixture.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/testsupport/heldelsewhere.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/guarded.h"
#include "platform/macro/registry.h"
#include "platform/value/date.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace w32test {
namespace {

namespace dbe = xb::dbe;
namespace slot = zem::slot;
using namespace w32::documents;
using xb::Date;
using zem::NeUse;
using zem::ZD;
using zem::ZemDef;

Date ymd(int y, int m, int d) { return Date::fromYmd(y, m, d); }

// Goes by the registered name instead of the C++ symbol, so a function that is missing from the
// registry or reads its arguments in another order fails here even when the direct C++ call
// passes.
Value call(const char* function, std::vector<Value> args)
{
    return xb::callFunction(function, xb::Args(args));
}

// The result is the days left in the date's month plus the wanted day, cut to the last day of the
// following month. For 20 March 2024 and day 15 that is 11 + 15 = 26; for day 32, taken as 31 and
// then cut to 30 April, it is 11 + 30 = 41.
TEST(PaymentDates, DaysToADayOfTheFollowingMonth)
{
    const struct {
        Date date;
        double day;
        int days;
    } cases[] = {
        {ymd(2024, 3, 20), 15, 26},   // 15 April
        {ymd(2023, 1, 10), 31, 49},   // 28 February of a common year
        {ymd(2024, 1, 10), 31, 50},   // 29 February of a leap year
        {ymd(2024, 12, 31), 5, 5},    // 5 January of the next year
        {ymd(2024, 12, 31), 31, 31},  // 31 January of the next year
        {ymd(2023, 1, 15), 28, 44},
        {ymd(2023, 1, 15), 29, 44},   // February 2023 has no 29th: its last day
        {ymd(2023, 1, 15), 30, 44},
        {ymd(2023, 1, 15), 31, 44},
        {ymd(2024, 1, 15), 29, 45},   // 29 February 2024
        {ymd(2024, 1, 15), 30, 45},
        {ymd(2024, 1, 15), 31, 45},
        {ymd(2024, 3, 20), 0, 0},     // no day: no days
        {ymd(2024, 3, 20), 32, 41},   // counts as 31: the 30th of April, the month's last day
        {ymd(2024, 3, 20), 1e12, 41},
        {ymd(2024, 3, 20), -1, 0},    // counts as 0
        {Date(), 15, 0},              // no date
    };
    for (const auto& c : cases) {
        // The trace carries the day number of the date and the wanted day, since the rows of the
        // table have no names to tell them apart when one fails.
        SCOPED_TRACE(std::to_string(c.date.jd) + " day " + std::to_string(c.day));
        EXPECT_EQ(GetFMonTage(Value(c.date), Value(c.day)), c.days);
    }
}

// Header table of the placeholder and commission cases: the terms a header carries (no SKSUMME, which no
// header has), the representative and his percent.
const dbe::Structure kHeaderFields{
    {"NUMMER", 'C', 6, 0},   {"DATUM", 'D', 8, 0},    {"SKTO1PCT", 'N', 7, 2}, {"SKTO2PCT", 'N', 7, 2},
    {"SKTO1TAGE", 'N', 3, 0}, {"SKTO2TAGE", 'N', 3, 0}, {"SKTO1FMON", 'N', 2, 0}, {"ZLGTAGE", 'N', 3, 0},
    {"VERNR", 'C', 5, 0},    {"PROZENT", 'N', 6, 2},
};

// Shared helpers for the tests that need an open session: records are appended through the locking
// calls, while the parameter record and the fixture tables are changed directly. The helpers
// change the current work area or a record position, so a test selects the area it needs again
// before it relies on it.
class DocEngineTest : public DocSession {
protected:
    // A new record with the fields, current.
    static void append(const std::string& alias, const Fields& fields)
    {
        // ASSERT needs a function without a return value, and a failure leaves only this helper:
        // the calling test runs on without the record. The commit comes before the unlock, so the
        // record is written while it is still held.
        ASSERT_TRUE(zem::NeAppend(Value(alias)));
        put(alias, fields);
        EXPECT_TRUE(zem::NeCommit(Value(alias)));
        zem::NeUnlock(Value(alias));
    }
    void setParameters(const Fields& fields)
    {
        // The parameters are read from the first record, so the area is put there before writing.
        // Only the fields passed are changed; the others keep what an earlier call or case left in
        // them.
        area(values).goTop();
        set(values, fields);
    }
    // A fixture table of the client's own, opened.
    std::string openFixture(const std::string& table, const dbe::Structure& structure)
    {
        const std::string path = zem::GenFname(table);
        // A table that is already there is opened as it is, with its old structure and rows; the
        // structure passed matters only on the first creation.
        if (!std::filesystem::exists(path)) {
            EXPECT_TRUE(dbe::DbCreate(path, structure)) << path;
        }
        // The alias is taken directly after opening, while the new table is still the current work
        // area; another open in between would return the wrong one. EXPECT stands here because a
        // function that returns a value cannot use ASSERT.
        EXPECT_TRUE(NeUse(Value(table)));
        return dbe::Alias();
    }
};

// Two documents in one run each start from the start values; a run within it has a set of its own.
TEST_F(DocEngineTest, TotalsStartFromZeroPerDocumentAndANestedRunKeepsTheOuterSet)
{
    // Has to come before the first TotalsRun is constructed, because the constructor makes its own
    // set the current one.
    EXPECT_EQ(currentTotals(), nullptr) << "outside a run there is no set";
    TotalsRun print;
    ASSERT_EQ(currentTotals(), &print.totals());
    // A reference into the run, valid only as long as print lives; the checks after the nested
    // block compare against its address.
    DocTotals& t = print.totals();
    t.resetForDocument();
    EXPECT_EQ(t.num("V_DMwSt"), 19) << "the first VAT rate of the parameter record";
    t.set("V_Summe", Value(100.0));
    // The gross total is written under three spellings: 0 + 119 by add, then 119 + 0.5 by set. If
    // the case of a name mattered, the check below would not find 119.5.
    t.add("V_SUMMEB", 119);
    t.set("v_summeb", Value(t.num("V_summeB") + 0.5));
    t.set("V_first", Value(false));
    // One account row is stored so that the second reset has something to remove; the array must
    // be empty again afterwards, or the accounts of one document would run into the next.
    t.set("V_KOntoArr", Value::array({Value::array({Value("8400"), Value(119.0), Value(0.0)})}));
    EXPECT_EQ(t.num("V_SummeB"), 119.5) << "names in any case are one value";
    EXPECT_TRUE(t.get("V_Adr").isArray() && t.get("V_Adr").arrayLen() == 12);

    // The reset has to restore start values and not simply clear: V_first was set to false above
    // and must come back as true, while the sums return to 0 and the discount date to an empty
    // date.
    t.resetForDocument();  // the second document
    for (const char* name : {"V_Summe", "V_summeB", "V_Summ0", "V_Sumw2", "V_SkontoBetrag", "V_porto", "V_Anzahl",
                             "V_skontobetrag_0", "V_FrMwst"})
        EXPECT_EQ(t.num(name), 0) << name;
    EXPECT_TRUE(t.get("V_first").toBool());
    EXPECT_EQ(t.get("V_KOntoArr").arrayLen(), 0u);
    EXPECT_TRUE(t.get("V_skontoDatum").isDate() && t.get("V_skontoDatum").asDate().empty());

    // Gives the outer set a value that differs from both the start value and the 7 of the nested
    // run, so that a shared or overwritten set shows up.
    t.set("V_Summe", Value(42.0));
    {
        TotalsRun posting;
        EXPECT_EQ(currentTotals(), &posting.totals());
        posting.totals().resetForDocument();
        posting.totals().set("V_Summe", Value(7.0));
        // The outer V_Anzahl is still 0 here. If both runs shared storage, the check after the
        // block would find -1.
        posting.totals().add("V_Anzahl", -1);
    }
    EXPECT_EQ(currentTotals(), &t) << "the outer run's set is reached again";
    EXPECT_EQ(t.num("V_Summe"), 42) << "the nested run left it as it was";
    EXPECT_EQ(t.num("V_Anzahl"), 0);

    EXPECT_FALSE(t.has("V_Sume"));
    // The lambda yields true whenever set returns, so a false result can only come from the error
    // that runGuarded caught.
    EXPECT_FALSE(xb::runGuarded([&] { return t.set("V_Sume", Value(1.0)), true; }))
        << "a name the set does not hold is an error, not a new name";
}

// The footer and dunning texts over a header of the fixture and a filled totals set: the values worked
// out by hand, every occurrence replaced at once, ampersands that open no placeholder left alone, and
// message 151 for each unknown or failing placeholder while the replacement goes on.
TEST_F(DocEngineTest, PlaceholdersOfEachFamily)
{
    const std::string header = openFixture("WodKopf", kHeaderFields);
    append(header, {{"NUMMER", Value("000042")}, {"DATUM", Value(ymd(2008, 1, 15))}, {"SKTO1PCT", Value(2.5)},
                    {"SKTO2PCT", Value(1.0)}, {"SKTO1TAGE", Value(10)}, {"SKTO2TAGE", Value(20)},
                    {"SKTO1FMON", Value(0)}, {"ZLGTAGE", Value(30)}});
    // Holds just the two header fields that cases change. Writing them back before each case keeps
    // a case independent of the one before it.
    const Fields plainHeader{{"SKTO1PCT", Value(2.5)}, {"SKTO1FMON", Value(0)}};
    setParameters({{"MAHNTAGE", Value(10)}, {"NNGEBUEHR", Value(0.0)}});
    // Fixes the day from which the dunning date counts: 1 March 2024 plus the 10 days of MAHNTAGE
    // gives 11.03.2024. Without it the expected text would depend on the day of the test run.
    setPlaceholderToday(ymd(2024, 3, 1));

    TotalsRun run;
    // Refills the set before each case, because a case may overwrite a total and VarReplace itself
    // writes V_BetragOSkonto. The amounts fit together: 107.00 - 2.14 = 104.86 and 107.00 - 1.07 =
    // 105.93.
    const auto fillTotals = [&] {
        DocTotals& t = run.totals();
        t.resetForDocument();
        t.set("V_summeB", Value(107.0));
        t.set("V_SkontoBetrag", Value(2.14));
        t.set("V_BetragOSkonto", Value(104.86));
        t.set("V_2SkontoBetrag", Value(1.07));
        t.set("V_2BetragOSkonto", Value(105.93));
        t.set("V_SkontoMwst", Value(0.34));
        t.set("V_skontoDatum", Value(ymd(2008, 1, 25)));
        t.set("V_2skontoDatum", Value(ymd(2008, 2, 4)));
    };

    // The cases fill these members by position, so a new member belongs at the end, with a
    // default; put in between, it would shift the values of the longer cases.
    struct Case {
        const char* name;
        std::string text;
        std::string expect;
        int messages = 0;                   // message 151 shown so often
        const char* family = "WOD";
        bool replace = true;
        Fields headerFields{};              // set before the case
        std::function<void()> before{};     // anything else before
        Value alias = Value("WODKOPF");
    };
    // Some results are computed from the header date 15.01.2008. SKONTOTAGE with month day 15 is
    // 31 days to 15 February plus the 10 discount days, 41; NETTODATUM is the date plus 30 days,
    // 14.02.2008. SKONTO is two characters wide without decimals, so 2.5 prints as 3 and 100 as
    // asterisks.
    const std::vector<Case> cases = {
        {"NETTOTAGE", "Zahlbar in &NETTOTAGE& Tagen.", "Zahlbar in 30 Tagen."},
        {"SKONTO without decimals", "&SKONTO&%", "3%", 0, "WOD", true, {{"SKTO1PCT", Value(2.5)}}},
        {"SKONTO 2", "&SKONTO&%", "2%", 0, "WOD", true, {{"SKTO1PCT", Value(2.0)}}},
        {"SKONTO too wide: asterisks", "&SKONTO&", "**", 0, "WOD", true, {{"SKTO1PCT", Value(100.0)}}},
        {"SKONTO_II", "&SKONTO_II&", "1"},
        {"SKONTOBETRAG", "&SKONTOBETRAG&", "2.14"},
        {"SKONTOMWST", "&SKONTOMWST&", "0.34"},
        {"SKONTOBETRAG_II", "&SKONTOBETRAG_II&", "1.07"},
        {"SKONTOTAGE without month day", "&SKONTOTAGE&", "10"},
        {"SKONTOTAGE to the 15th of February", "&SKONTOTAGE&", "41", 0, "WOD", true, {{"SKTO1FMON", Value(15)}}},
        {"SKONTOTAGE_II", "&SKONTOTAGE_II&", "20"},
        {"SKONTODATUM", "&SKONTODATUM&", "25.01.2008"},
        {"SKONTODATUM_II", "&SKONTODATUM_II&", "04.02.2008"},
        {"NETTODATUM", "bis &NETTODATUM&", "bis 14.02.2008"},
        {"BETRAG_O_SK", "&BETRAG_O_SK&", "104.86"},
        {"BETRAG_O_SK_II", "&BETRAG_O_SK_II&", "105.93"},
        {"with open-item discount: SkSumme, which no header has, counts 0", "&SKONTOBETRAG_MIT_OP_SKONTO&", "104.86"},
        {"BETRAG_MIT_OP_SKONTO", "&BETRAG_MIT_OP_SKONTO&", "107.00"},
        {"without discount the amount owed becomes the gross total", "&SKONTOBETRAG_MIT_OP_SKONTO&", "107.00", 0,
         "WOD", true, {}, [&] { run.totals().set("V_BetragOSkonto", Value(0.0)); }},
        {"NNBETRAG by default", "Nachnahme &NNBETRAG& EUR", "Nachnahme 0.00 EUR"},
        {"NNBETRAG with a fee", "&NNBETRAG&", "5.50", 0, "WOD", true, {},
         [&] { setParameters({{"NNGEBUEHR", Value(5.5)}}); }},
        {"lower case", "&skonto& und &SKONTO&", "3 und 3"},
        {"one word, every occurrence", "&NETTOTAGE&/&NETTOTAGE&/&NETTOTAGE&", "30/30/30"},
        {"adjacent placeholders", "&SKONTO&&NETTOTAGE&", "330"},
        {"two unknown adjacent words: both reported and removed", "&A&&B&", "", 2},
        {"an unknown word twice: reported once", "x&XYZ& &XYZ&y", "x y", 1},
        {"a lone ampersand", "Müller & Sohn", "Müller & Sohn"},
        {"ampersand and blank, a word with a blank", "a & b & c &ab cd& & SKONTO&", "a & b & c &ab cd& & SKONTO&"},
        {"unpaired after a placeholder", "&SKONTO& & Co", "3 & Co"},
        {"text without ampersand", "Vielen Dank.", "Vielen Dank."},
        {"MAHN: the date of the dunning letter", "Zahlen Sie bis &DATUM&.", "Zahlen Sie bis 11.03.2024.", 0, "MAHN"},
        {"MAHN: other words removed without message", "&SKONTO&&datum&", "11.03.2024", 0, "MAHN"},
        {"AN: known words without value", "&NAME&, &VORNAME& &XY&", ",  ", 0, "AN"},
        {"another family", "&SKONTO& &DATUM&", " ", 0, "RECHNUNG"},
        {"switch off: the text unchanged, unknown words still reported", "&SKONTO& &XYZ& &NETTOTAGE&",
         "&SKONTO& &XYZ& &NETTOTAGE&", 1, "WOD", false},
        {"alias not open: that placeholder empty, the rest replaced", "&SKONTO&|&NNBETRAG&|&SKONTOBETRAG&",
         "|0.00|2.14", 1, "WOD", true, {}, {}, Value("NIRGENDS")},
        {"alias not open, for an administrator too", "&NETTODATUM&|&SKONTODATUM&", "|25.01.2008", 1, "WOD", true,
         {}, [] { ZemDef().set(ZD::IsAdmin, Value(true)); }, Value("NIRGENDS")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases that pass no alias of their own name the header explicitly, yet the area is
        // selected as well, so that each case starts from the same current work area.
        dbe::DbSelectArea(header);
        set(header, plainHeader);
        // Laid over the plain header, so it has to follow it; in the other order the defaults
        // would wipe out the case's discount percent or month day.
        if (!c.headerFields.empty())
            set(header, c.headerFields);
        setParameters({{"NNGEBUEHR", Value(0.0)}});
        ZemDef().set(ZD::IsAdmin, Value(false));
        fillTotals();
        // Runs after the defaults for totals, fee and administrator flag are in place, since it
        // overrides one of them.
        if (c.before)
            c.before();
        // Emptied right before the call, so that the count below covers this replacement alone and
        // not messages from the setup or the previous case.
        shown.clear();
        EXPECT_EQ(VarReplace(c.text, c.replace, c.alias, c.family), c.expect);
        // Counts only message 151; a different message shown by the call would not fail the case.
        EXPECT_EQ(std::count(shown.begin(), shown.end(), kPlaceholderUnknown), c.messages);
    }
    // The last case switched the administrator flag on, and the loop resets it only at the start
    // of a case.
    ZemDef().set(ZD::IsAdmin, Value(false));

    fillTotals();
    run.totals().set("V_BetragOSkonto", Value(0.0));
    // The replaced text is of no interest here, only the side effect: with an amount owed of 0,
    // the placeholder stores the gross total 107 in the totals set, where later reads in the same
    // run find it.
    VarReplace("&SKONTOBETRAG_MIT_OP_SKONTO&", true, Value(header));
    EXPECT_EQ(run.totals().num("V_BetragOSkonto"), 107) << "set for the rest of the run";

    // The current work area by default, the family "WOD" by default, by name as stored texts call it.
    dbe::DbSelectArea(header);
    EXPECT_EQ(call("VarReplace", {Value("&NETTOTAGE& Tage"), Value(true)}).toStr(), "30 Tage");
    // Without the second argument the replacement is switched off and the text comes back
    // unchanged, so a stored text has to pass true to get values.
    EXPECT_EQ(call("VarReplace", {Value("&NETTOTAGE& Tage")}).toStr(), "&NETTOTAGE& Tage");
    // The empty third argument keeps the place of the alias, so that MAHN arrives as the family.
    EXPECT_EQ(call("VarReplace", {Value("bis &DATUM&"), Value(true), Value(), Value("MAHN")}).toStr(),
              "bis 11.03.2024");
    // The fixed day is not held by the run or by another local of this test and would outlast it,
    // so it is taken back with an empty date.
    setPlaceholderToday(Date());
}

// Outside a print run a total cannot be computed: that placeholder is empty with message 151, the others
// are replaced.
TEST_F(DocEngineTest, ATotalOutsideARunEmptiesOnlyItsPlaceholder)
{
    // The payment days come from the header and need no totals set, which is why 14 still appears
    // beside the emptied discount amount.
    const std::string header = openFixture("WodKopf", kHeaderFields);
    append(header, {{"ZLGTAGE", Value(14)}});
    ASSERT_EQ(currentTotals(), nullptr);
    EXPECT_EQ(VarReplace("&SKONTOBETRAG& / &NETTOTAGE&", true, Value(header)), " / 14");
    EXPECT_EQ(std::count(shown.begin(), shown.end(), kPlaceholderUnknown), 1);
}

// Gross profit and commission of one line over the articles of the installation (1001: EK 4.85), the
// switches of the parameter record and a header with representative and percent.
TEST_F(DocEngineTest, ProfitAndCommissionOfALine)
{
    // The number that ties the line and article areas together: both are entered under it with
    // their slots, and the profit and commission functions are given only this number and the
    // header to find them.
    constexpr int kBrowse = 9301;
    ASSERT_TRUE(NeUse(Value("WArtikel")));
    const std::string articles = dbe::Alias();
    ASSERT_TRUE(NeUse(Value("WPosten")));
    const std::string lines = dbe::Alias();
    zem::MskAliasAdd(Value(kBrowse), Value(lines), Value(slot::WPosten));
    zem::MskAliasAdd(Value(kBrowse), Value(articles), Value(slot::WArtikel));
    const std::string header = openFixture("ProvKopf", kHeaderFields);
    append(header, {{"VERNR", Value("V1")}, {"PROZENT", Value(10.0)}});
    append(lines, {{"NUMMER", Value("R000001")}, {"ARTNR", Value("1001")}, {"MENGE", Value(10.0)},
                   {"GESAMT", Value(205.60)}, {"ROHGEWINN", Value(true)}});
    // An article without purchase price.
    dbe::DbSelectArea(articles);
    // The seek works on the current work area, so the article area is selected first. The price is
    // then zeroed on the record found; a failed seek must stop the test, or another article would
    // lose its price.
    ASSERT_TRUE(dbe::DbSeek(Value("1002")));
    set(articles, {{"EK", Value(0.0)}});

    // The three field lists are laid over line, header and parameters. The member profit is what
    // WRechGetRoh gives with false, after a deduction of commission where one applies; complete is
    // the result with true, before it.
    struct Case {
        const char* name;
        Fields line, head, params;
        double profit, complete, commission;
    };
    // The switches as the cases use them: VERPROV turns commission on, VPROVROH set to J takes it
    // from the profit instead of the line amount, and ROHABZPROV set to J deducts it from the
    // profit shown.
    const Fields off{{"ROHABZPROV", Value("N")}, {"VERPROV", Value(false)}, {"VPROVROH", Value("N")}};
    const Fields onLine{{"ROHABZPROV", Value("N")}, {"VERPROV", Value(true)}, {"VPROVROH", Value("N")}};
    const Fields onLineAfter{{"ROHABZPROV", Value("J")}, {"VERPROV", Value(true)}, {"VPROVROH", Value("N")}};
    const Fields onProfitAfter{{"ROHABZPROV", Value("J")}, {"VERPROV", Value(true)}, {"VPROVROH", Value("J")}};
    const Fields rep{{"VERNR", Value("V1")}, {"PROZENT", Value(10.0)}};
    // The base case is 205.60 - 10 x 4.85 = 157.10. Ten percent of the amount is 20.56, leaving
    // 136.54; ten percent of the profit is 15.71, leaving 141.39. Without a purchase price the
    // profit stays at 205.60 even with the deduction switched on, and a line without profit still
    // earns commission on its amount.
    const std::vector<Case> cases = {
        {"no profit line", {{"ROHGEWINN", Value(false)}}, rep, onLineAfter, 0, 0, 20.56},
        {"amount less purchase price x quantity", {}, rep, off, 157.10, 157.10, 0},
        {"article not found: the whole amount", {{"ARTNR", Value("9999")}}, rep, onLineAfter, 205.60, 205.60,
         20.56},
        {"purchase price 0: the whole amount", {{"ARTNR", Value("1002")}}, rep, onLineAfter, 205.60, 205.60,
         20.56},
        {"commission on the line amount, profit before it", {}, rep, onLine, 157.10, 157.10, 20.56},
        {"profit after commission on the line amount", {}, rep, onLineAfter, 136.54, 157.10, 20.56},
        {"commission on the profit before commission", {}, rep, onProfitAfter, 141.39, 157.10, 15.71},
        {"commission off", {}, rep, {{"ROHABZPROV", Value("J")}, {"VERPROV", Value(false)}}, 157.10, 157.10, 0},
        {"no representative", {}, {{"VERNR", Value("")}, {"PROZENT", Value(10.0)}}, onProfitAfter, 157.10, 157.10,
         0},
        {"percent 0", {}, {{"VERNR", Value("V1")}, {"PROZENT", Value(0.0)}}, onProfitAfter, 157.10, 157.10, 0},
    };
    // Restores the two line fields that cases change; quantity and amount stay as appended
    // throughout.
    const Fields baseLine{{"ARTNR", Value("1001")}, {"ROHGEWINN", Value(true)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dbe::DbSelectArea(lines);
        set(lines, baseLine);
        if (!c.line.empty())
            set(lines, c.line);
        dbe::DbSelectArea(header);
        set(header, c.head);
        // Parameters are not reset between cases, so a case that names only some switches inherits
        // the rest: the one with commission off still has VPROVROH at J from the case before it.
        setParameters(c.params);
        // The article area stands on another article: the profit moves it onto the line's.
        dbe::DbSelectArea(articles);
        ASSERT_TRUE(dbe::DbSeek(Value("1003")));
        EXPECT_NEAR(WRechGetRoh(Value(false), Value(header), Value(kBrowse)), c.profit, 1e-9);
        EXPECT_NEAR(WRechGetRoh(Value(true), Value(header), Value(kBrowse)), c.complete, 1e-9);
        EXPECT_NEAR(WRechGetProv(Value(header), Value(kBrowse)), c.commission, 1e-9);
        // Only an unchanged line is sure to lead to article 1001; the other cases change the
        // article number or switch the profit off, so the position is not checked for them.
        if (c.line.empty()) {
            EXPECT_EQ(xb::trimBlanks(get(articles, "ARTNR").toStr()), "1001");
        }
        // As stored column texts call them, with the header the current work area.
        dbe::DbSelectArea(header);
        // The first two arguments are left empty: the profit is then the one after commission, and
        // the header is taken from the current work area, which is why it is selected just before.
        EXPECT_NEAR(call("WRechGetRoh", {Value(), Value(), Value(kBrowse)}).toNum(), c.profit, 1e-9);
        EXPECT_NEAR(call("WRechGetProv", {Value(), Value(kBrowse)}).toNum(), c.commission, 1e-9);
    }

    // The purchase price: EKII before EK, even when EK is higher.
    const std::string prices = openFixture("EkPreise", {{"EK", 'N', 11, 3}, {"EKII", 'N', 11, 3}});
    append(prices, {{"EK", Value(4.0)}, {"EKII", Value(0.0)}});
    // A second price of 0 counts as not filled, so the result falls back to EK, 4. Once EKII holds
    // 3, it is taken although EK is still 4.
    EXPECT_EQ(WWAGetEk(Value(prices)), 4);
    set(prices, {{"EKII", Value(3.0)}});
    EXPECT_EQ(WWAGetEk(Value(prices)), 3);
    EXPECT_EQ(call("WWAGetEk", {}).toNum(), 3) << "the current work area";
    // An alias that is not open gives a price of 0 and no error.
    EXPECT_EQ(WWAGetEk(Value("NIRGENDS")), 0);
}

// The statistics rows over the installation's WkUmsatz under slot 26, emptied of its demo rows.
class SalesRowTest : public DocEngineTest {
protected:
    // Leaves an empty statistics table under its slot and the article area on 1001. Rows posted
    // without an owner key take their owner from that article, 0000000201, so tests that expect
    // this owner must not move the article area.
    void SetUp() override
    {
        DocEngineTest::SetUp();
        // A failed ASSERT in the base setup returns only from that function, so the failure has to
        // be asked for here before going on with a session that is not ready.
        if (HasFatalFailure())
            return;
        w32test::emptyTable("WKUMSATZ", nullptr);  // the demo rows out of the figures
        sales = openSales();
        ASSERT_TRUE(NeUse(Value("WArtikel")));
        articles = dbe::Alias();
        ASSERT_TRUE(dbe::DbSeek(Value("1001")));
    }
    // Static and free of fixture members, so that the other processes can call it too: each of
    // them needs its own open table and its own slot entry.
    static std::string openSales()
    {
        EXPECT_TRUE(NeUse(Value("WkUmsatz")));
        const std::string alias = dbe::Alias();
        zem::MskAliasAdd(Value(kBrowse), Value(alias), Value(slot::WkUmsatz));
        return alias;
    }
    // The row of the key, nullopt when there is none: amount and quantity.
    std::optional<std::pair<double, double>> row(const std::string& key)
    {
        dbe::WorkArea& wa = area(sales);
        // On success the area stays on the row found, and the tests rely on that when they read
        // further columns after calling row.
        if (!seekSalesRow(wa, key))
            return std::nullopt;
        return std::pair{get(sales, "UMSATZ").toNum(), get(sales, "MENGE").toNum()};
    }
    // Counts by walking the table and leaves the area behind the last record, so a position needed
    // afterwards has to be sought again.
    int rows()
    {
        int n = 0;
        dbe::WorkArea& wa = area(sales);
        for (wa.goTop(); !wa.eof(); wa.skip(1))
            ++n;
        return n;
    }
    static constexpr int kBrowse = 9302;
    std::string sales, articles;
};

TEST_F(SalesRowTest, RowsOfEachKindAndPeriodWithPaddedOwners)
{
    // Each case must have a key of its own, because the loop expects exactly one more row. That is
    // why the case without a kind uses November: in March it would add into the first month row.
    const struct {
        const char* name;
        Date date;
        Value kind, ownerKey, quantity;
        const char* owner;  // as stored
        const char* monat;
        const char* jahr;
    } cases[] = {
        {"month row", ymd(2024, 3, 5), Value(""), Value(), Value(2.0), "0000000201", " 3", "2024"},
        {"kind not passed: the month row", ymd(2024, 11, 5), Value(), Value(), Value(2.0), "0000000201", "11",
         "2024"},
        {"year row", ymd(2024, 3, 5), Value("JAHR"), Value(), Value(2.0), "0000000201", "  ", "2024"},
        {"total row", ymd(2024, 3, 5), Value("GESAMT"), Value(), Value(2.0), "0000000201", "  ", "    "},
        {"AF month", ymd(2024, 3, 5), Value("AF"), Value(), Value(2.0), "0000000201", " 3", "2024"},
        {"AF year", ymd(2024, 3, 5), Value("AFJAHR"), Value(), Value(2.0), "0000000201", "  ", "2024"},
        {"AF total", ymd(2024, 3, 5), Value("AFGESAMT"), Value(), Value(2.0), "0000000201", "  ", "    "},
        {"no date, month kind", Date(), Value(""), Value(), Value(2.0), "0000000201", "  ", "    "},
        {"no date, year kind", Date(), Value("JAHR"), Value(), Value(2.0), "0000000201", "  ", "    "},
        {"owner key UMS", ymd(2024, 3, 5), Value(""), Value("UMS"), Value(1.0), "UMS       ", " 3", "2024"},
        {"owner key MUMS, year", ymd(2024, 3, 5), Value("JAHR"), Value("MUMS"), Value(1.0), "MUMS      ", "  ",
         "2024"},
        {"owner key cut to ten", ymd(2024, 3, 5), Value(""), Value("ABCDEFGHIJKL"), Value(1.0), "ABCDEFGHIJ", " 3",
         "2024"},
        {"quantity not passed", ymd(2024, 3, 5), Value("GESAMT"), Value("UMS"), Value(), "UMS       ", "  ",
         "    "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = rows();
        dbe::DbSelectArea(articles);
        ASSERT_TRUE(WRechUmVerb(Value(c.date), Value(10.25), c.quantity, Value(articles), c.kind, Value(kBrowse),
                                Value(), c.ownerKey));
        EXPECT_EQ(rows(), before + 1);
        // The key has 26 characters: owner 10, kind 10, month 2 right-aligned, year 4. The UMS
        // month row is UMS with 7 blanks, 10 blanks for the kind, then blank, 3 and 2024. A kind
        // not passed turns into blanks and so equals the month kind.
        const std::string key = std::string(c.owner) + padCut(c.kind.toStr(), 10) + c.monat + c.jahr;
        const auto r = row(key);
        ASSERT_TRUE(r) << "[" << key << "]";
        EXPECT_EQ(r->first, 10.25);
        // A quantity that was not passed converts to 0, so the row is expected to hold the amount
        // with a quantity of 0.
        EXPECT_EQ(r->second, c.quantity.toNum());
        EXPECT_EQ(get(sales, "DATAREFNRD").toStr(), c.owner);
        EXPECT_EQ(get(sales, "MONAT").toStr(), c.monat);
        EXPECT_EQ(get(sales, "JAHR").toStr(), c.jahr);
        EXPECT_TRUE(area(sales).lockedRecords().empty() && !area(sales).fileLocked()) << "nothing stays locked";
    }

    // A second call for the same owner, kind and period adds into the row the first appended.
    const int before = rows();
    // 31 March falls into the same month row as 5 March, so the amounts add up to 10.25 - 4.25 =
    // 6.00 and the quantities to 2 - 1 = 1.
    ASSERT_TRUE(call("WRechUmVerb", {Value(ymd(2024, 3, 31)), Value(-4.25), Value(-1.0), Value(articles), Value(""),
                                     Value(kBrowse)})
                    .toBool());
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(row("0000000201           32024"), (std::pair{6.0, 1.0}));

    // Without the slot, the current work area.
    dbe::DbSelectArea(sales);
    // Nothing was entered under browse number 9999, so the row is sought in the selected sales
    // area. The March row of UMS goes from 10.25 to 11.25 and its quantity from 1 to 2.
    ASSERT_TRUE(WRechUmVerb(Value(ymd(2024, 3, 1)), Value(1.0), Value(1.0), Value(), Value(""), Value(9999),
                            Value(), Value("UMS")));
    EXPECT_EQ(row("UMS                  32024"), (std::pair{11.25, 2.0}));
}

TEST_F(SalesRowTest, ARowHeldBeyondTheBudgetAddsNothingAndReports)
{
    dbe::DbSelectArea(articles);
    ASSERT_TRUE(WRechUmVerb(Value(ymd(2024, 3, 5)), Value(5.0), Value(1.0), Value(), Value(""), Value(kBrowse),
                            Value(), Value("UMS")));
    // Relies on the posting leaving the sales area on the row it wrote; this is the record that is
    // held below.
    const uint32_t rec = area(sales).recNo();
    shown.clear();
    {
        // The lock lasts until the end of the block, so both refused calls have to stay inside it.
        // If the lock was not obtained, the refusals would prove nothing, hence the ASSERT.
        oxa::test::HeldElsewhere held(area(sales).path(), rec);
        ASSERT_TRUE(held.held());
        EXPECT_FALSE(WRechUmVerb(Value(ymd(2024, 3, 5)), Value(5.0), Value(1.0), Value(), Value(""),
                                 Value(kBrowse), Value(), Value("UMS")));
        EXPECT_EQ(shown, std::vector<int>{kSalesRowRefused});
        // A missing row needs the file lock, which the held row refuses too.
        shown.clear();
        // April has no row yet, so this call takes the path that appends, unlike the March call
        // before it.
        EXPECT_FALSE(WRechUmVerb(Value(ymd(2024, 4, 5)), Value(5.0), Value(1.0), Value(), Value(""),
                                 Value(kBrowse), Value(), Value("UMS")));
        EXPECT_EQ(shown, std::vector<int>{kSalesRowRefused});
    }
    // Reads the table afresh after the lock is gone, so the checks see the stored state: 5.00 and
    // 1, where an addition that slipped through would show 10.00 and 2.
    area(sales).refresh();
    EXPECT_EQ(row("UMS                  32024"), (std::pair{5.0, 1.0})) << "nothing added";
    EXPECT_FALSE(row("UMS                  42024")) << "no row made";
    EXPECT_TRUE(area(sales).lockedRecords().empty() && !area(sales).fileLocked());
}

// Four workstations add 1,000 amounts each into ten rows that do not exist yet: ten rows, each sum exact.
TEST_F(SalesRowTest, FourProcessesAddIntoTenNewRowsWithoutDuplicates)
{
    constexpr int kProcesses = 4, kCalls = 1000, kRows = 10;
    // Whole cents from 0.01 to 0.97 that differ between processes: process 1 at call 0 gives 7 %
    // 97 + 1 = 8 cents. A lost or doubled addition therefore changes the sum of its row.
    const auto amountOf = [](int p, int i) { return 0.01 * ((p * 7 + i) % 97 + 1); };
    const auto work = [&](int p) {
        // p is captured by value because the parameter of the outer lambda is gone when the inner
        // one runs; what is captured by reference lives in the test body until the processes have
        // finished.
        return [&, p] {
            ZemDef().set(ZD::NetDelay, Value(0));  // no limit: each waits for the others
            // The process opens the parameter and sales tables itself and sets the parameter
            // alias, instead of working with the areas the test opened.
            if (!NeUse(Value("MValues")))
                return false;
            ZemDef().set(ZD::ValAlias, Value(dbe::Alias()));
            openSales();
            // Call i goes to month 1 + i % 10, January to October, in the same order in each
            // process. The four therefore compete for the same missing rows at the start, where
            // duplicates would arise.
            for (int i = 0; i < kCalls; ++i)
                if (!WRechUmVerb(Value(ymd(2024, 1 + i % kRows, 1)), Value(amountOf(p, i)), Value(1.0), Value(),
                                 Value(""), Value(kBrowse), Value(), Value("UMS")))
                    return false;
            return true;
        };
    };
    const int before = rows();
    std::vector<std::unique_ptr<OtherProcess>> others;
    // Created in one loop and asked for their results in the next, so that their runs can overlap;
    // asking right after creating each one would let them post one after the other.
    for (int p = 0; p < kProcesses; ++p)
        others.push_back(std::make_unique<OtherProcess>(work(p)));
    for (auto& o : others)
        EXPECT_TRUE(o->succeeded());
    std::map<int, long long> cents;
    // The expected sums are kept in whole cents, each amount rounded before it is added, so no
    // floating-point error builds up over the 400 amounts of a row.
    for (int p = 0; p < kProcesses; ++p)
        for (int i = 0; i < kCalls; ++i)
            cents[i % kRows] += std::llround(amountOf(p, i) * 100);
    // The rows were written by other processes, so the area of this one is refreshed before
    // counting.
    area(sales).refresh();
    EXPECT_EQ(rows(), before + kRows) << "each row made once";
    for (int m = 0; m < kRows; ++m) {
        SCOPED_TRACE(m + 1);
        const auto r = row(salesKey("UMS", "", ymd(2024, m + 1, 1)));
        ASSERT_TRUE(r);
        EXPECT_EQ(std::llround(r->first * 100), cents[m]);
        // 4 processes x 1000 calls / 10 rows = 400 postings of quantity 1 in each row; the
        // division has to come out even if these constants are changed.
        EXPECT_EQ(r->second, kProcesses * kCalls / kRows);
    }
}

}  // namespace
}  // namespace w32test
