// The sales statistics: row keys and the adder, the figures of a browse's sales columns, the sort text of
// numbers, the line nets, and the rebuild from fixture archives (case table worked out by hand), with its
// refusals and a rebuilding process killed at each step.
#include "W32/statistics/rebuild.h"
#include "W32/statistics/saleschart.h"
#include "W32/statistics/salesdisplay.h"
#include "W32/statistics/saleswindow.h"
#include "W32/statistics/salesfigures.h"
#include "W32/statistics/salesrows.h"
#include "W32/tests/boxbykeys.h"
#include "W32/tests/w32fixture.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/rights.h"
#include "WFUNX/dictionary/workfiles.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/tableaccess.h"
#include "app/tests/childrun.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/tablecreate.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/macro.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"

#include <algorithm>
#include <filesystem>
#include <map>

namespace {

using xb::Date;
using xb::Value;
namespace dbe = xb::dbe;
namespace st = w32::statistics;

Date ymd(int y, int m, int d) { return Date::fromYmd(y, m, d); }

// A key is 26 characters: owner in 10, kind in 10, month in 2 and year in 4, with no separators,
// so each part must be padded or cut to its width or the later ones shift. The kind picks the
// period: with "JAHR" in it the month is blank, with "GESAMT" month and year are both blank,
// otherwise both are filled. So "AF" for December 2006 ends in "122006", "AFJAHR" in two blanks
// and "2006", and "AFGESAMT" in six blanks.
TEST(SalesRows, KeysHaveBlankPaddedMonthsAndPaddedOwnersAndKinds)
{
    const struct {
        const char* owner;
        const char* kind;
        Date date;
        // Written out in full instead of being put together from padded parts, so that a wrong
        // width or a month written as "03" instead of " 3" shows as a difference in the text.
        const char* key;
    } cases[] = {
        {"0000000042", "", ymd(2006, 3, 15), "0000000042           32006"},
        {"0000000042", "JAHR", ymd(2006, 3, 15), "0000000042JAHR        2006"},
        {"0000000042", "GESAMT", ymd(2006, 3, 15), "0000000042GESAMT          "},
        {"0000000042", "AF", ymd(2006, 12, 1), "0000000042AF        122006"},
        {"0000000042", "AFJAHR", ymd(2006, 12, 1), "0000000042AFJAHR      2006"},  // a year row, by "JAHR"
        {"0000000042", "AFGESAMT", ymd(2006, 12, 1), "0000000042AFGESAMT        "},
        {"UMS", "", ymd(2006, 1, 2), "UMS                  12006"},
        {"MUMS", "JAHR", Date(), "MUMS      JAHR            "},  // no date: blank period
        {"0000000042", "LJAHRGESAMTX", ymd(2006, 1, 2), "0000000042LJAHRGESAM  2006"},  // cut at 10; "JAHR" first
        {"12345678901", "", ymd(2006, 9, 30), "1234567890           92006"},       // owner cut at 10
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.owner) + "/" + c.kind);
        const std::string key = st::salesKey(c.owner, c.kind, c.date);
        EXPECT_EQ(key.size(), 26u);
        EXPECT_EQ(key, c.key);
    }
}

TEST(SalesFigures, SortTextOrdersNumbersOfBothSignsNumerically)
{
    // The text is one leading character and then the number, by default 14 wide with 2 decimals. A
    // number from 0 up gets "z" and a negative one a blank; the blank sorts before "z", which puts
    // the negative numbers in front.
    EXPECT_EQ(st::TrevNSort(Value(5.0)), "z          5.00");
    // The complement turns the order of the negative numbers round: -5 becomes 99999999995.00 and
    // -100 becomes 99999999900.00, so as text -100 comes before -5, as it must.
    EXPECT_EQ(st::TrevNSort(Value(-5.0)), " 99999999995.00");  // the complement of 5 in 11 digits
    // Width 8 is the tightest that still holds 12345.67 with its two decimals; there -12345.67
    // becomes 87654.33, the complement in the 5 digits before the point.
    for (int width : {8, 10, 14}) {
        SCOPED_TRACE(width);
        const std::vector<double> numbers = {-100, -5, -0.01, -12345.67, 0, 0.01, 5, 100, 12345.67, -99.99, 99.99};
        std::vector<std::pair<std::string, double>> keyed;
        for (double n : numbers) {
            // The number travels with its text, so that after sorting by the text the numbers
            // themselves can be checked for rising order.
            keyed.emplace_back(st::TrevNSort(Value(n), Value(width), Value(2)), n);
            // One more than the width asked for, because the leading sign character comes on top
            // of it.
            EXPECT_EQ(keyed.back().first.size(), size_t(width + 1));
        }
        std::sort(keyed.begin(), keyed.end());
        for (size_t i = 1; i < keyed.size(); ++i)
            EXPECT_LT(keyed[i - 1].second, keyed[i].second) << keyed[i - 1].first << " / " << keyed[i].first;
    }
}

// What a posted document's lines add to the article statistics, as the posting books it and the rebuild
// recomputes it: each case a document's lines, what each line adds (article owner, free, amount, quantity).
TEST(SalesRebuild, LineSalesFollowThePostingsRules)
{
    namespace doc = w32::documents;
    // The code picks the tax class. The call below passes 7 and 19 as the rates of codes 1 and 2,
    // so on a gross document 21.40 with code 1 gives 21.40 / 1.07 = 20.00, and 23.80 with code 9,
    // which counts as 2, gives 23.80 / 1.19 = 20.00.
    struct In {
        double amount, code, quantity;
        // An empty article has two meanings, told apart by booked: with booked true the line still
        // counts for the overall owner, with booked false it gives no sale.
        const char* article;  // "" the article is not known
        bool booked = true, donation = false;
    };
    // What one line must add. An empty article here means that the overall owner "MUMS" is the
    // line's only owner; free lines carry amount 0 and their quantity alone.
    struct Out {
        const char* article;
        bool free;
        double amount, quantity;
    };
    // A case may expect fewer sales than it has lines, since a line without article number drops
    // out and the later ones move up: in that case sales[0] belongs to the second line. The
    // expected amounts are net, and for a credit note both amount and quantity are negative.
    const struct {
        const char* name;
        std::vector<In> lines;
        const char* mitMwSt;
        bool credit;
        std::vector<Out> sales;
    } cases[] = {
        {"gross, rate 1", {{21.40, 1, 2, "A1"}}, "J", false, {{"A1", false, 20.00, 2}}},
        {"gross, code 8 as 1, code 9 as 2", {{10.70, 8, 1, "A1"}, {23.80, 9, 1, "A2"}}, "J", false,
         {{"A1", false, 10.00, 1}, {"A2", false, 20.00, 1}}},
        {"gross, code 0 keeps its total, a code of no class is a free copy", {{5.00, 0, 1, "A1"}, {7.00, 3, 4, "A2"}},
         "J", false, {{"A1", false, 5.00, 1}, {"A2", true, 0, 4}}},
        {"net document keeps every total, a code of no class too", {{21.40, 1, 1, "A1"}, {7.00, 3, 1, "A2"}}, "N",
         false, {{"A1", false, 21.40, 1}, {"A2", false, 7.00, 1}}},
        {"a donation on a gross document: its whole amount", {{50.00, 1, 1, "A3", true, true}}, "J", false,
         {{"A3", false, 50.00, 1}}},
        {"a line without article number adds nothing", {{9.50, 1, 3, "", false}, {10.70, 1, 1, "A1"}}, "J", false,
         {{"A1", false, 10.00, 1}}},
        {"an article not in the table: only the overall row", {{10.70, 1, 1, ""}}, "J", false, {{"", false, 10.00, 1}}},
        {"a line of value 0: free copies", {{0, 1, 5, "A2"}}, "J", false, {{"A2", true, 0, 5}}},
        {"credit note: negated", {{21.40, 1, 2, "A1"}}, "J", true, {{"A1", false, -20.00, -2}}},
        // 0.30 / 1.19 = 0.2521 → 0.25; each line 0.10 / 1.19 = 0.084 → 0.08; the cent goes to the first
        // of the largest lines.
        {"cent rest on the largest line", {{0.10, 2, 1, "A1"}, {0.10, 2, 1, "A1"}, {0.10, 2, 1, "A1"}}, "J", false,
         {{"A1", false, 0.09, 1}, {"A1", false, 0.08, 1}, {"A1", false, 0.08, 1}}},
        {"classes apart", {{1.07, 1, 1, "A1"}, {1.19, 2, 1, "A1"}, {2.14, 1, 1, "A1"}}, "J", false,
         {{"A1", false, 1.00, 1}, {"A1", false, 1.00, 1}, {"A1", false, 2.00, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<doc::SalesLine> lines;
        for (const In& l : c.lines)
            lines.push_back({doc::NetLine{l.amount, l.code, l.booked, l.donation, false}, l.quantity, l.article});
        const std::vector<doc::LineSale> sales = doc::lineSales(lines, Value(c.mitMwSt), 7, 19, c.credit);
        // The loop below reads both lists by the same index, so a difference in length has to end
        // the test here.
        ASSERT_EQ(sales.size(), c.sales.size());
        for (size_t i = 0; i < sales.size(); ++i) {
            EXPECT_EQ(sales[i].articleRef, c.sales[i].article) << "line " << i;
            EXPECT_EQ(sales[i].free, c.sales[i].free) << "line " << i;
            // Compared as text with two decimals, because the nets come from divisions and cent
            // corrections, and an exact comparison of doubles could fail on a difference far below
            // a cent.
            EXPECT_EQ(xb::xbStr(sales[i].amount, 10, 2), xb::xbStr(c.sales[i].amount, 10, 2)) << "line " << i;
            EXPECT_EQ(sales[i].quantity, c.sales[i].quantity) << "line " << i;
            const std::vector<std::string> owners = sales[i].owners();
            // The overall owner is last in the list, after the article when there is one: two
            // owners for a known article, one otherwise.
            EXPECT_EQ(owners.back(), "MUMS");
            EXPECT_EQ(owners.size(), *c.sales[i].article ? 2u : 1u);
        }
    }
}

// One row of WkUmsatz as the tests compare them.
struct Row {
    // The four key parts are kept blank-padded as the table's fields give them, so " 3" and "3"
    // are different months here. Expected rows should be built with row(), which pads them the
    // same way.
    std::string owner, kind, monat, jahr;
    // Amount and quantity are held as formatted text, which lets the defaulted comparison work to
    // the cent without rounding noise from summed doubles.
    std::string umsatz, menge;  // STR(…, 14, 2)
    bool operator==(const Row&) const = default;
};

// GoogleTest prints a row through this operator when a comparison fails; the bars between the
// parts make padding blanks visible.
std::ostream& operator<<(std::ostream& o, const Row& r)
{
    return o << "[" << r.owner << "|" << r.kind << "|" << r.monat << "|" << r.jahr << "|" << r.umsatz << "|" << r.menge
             << "]";
}

// Builds a row in the form tableRows() returns: parts padded to the field widths 10, 10, 2 and 4,
// numbers written with 14 places and 2 decimals. An empty month or year becomes blanks, as in the
// rows for a whole year or the grand total.
Row row(std::string owner, std::string kind, std::string monat, std::string jahr, double umsatz, double menge)
{
    return {st::padCut(owner, 10), st::padCut(kind, 10), st::padCut(monat, 2), st::padCut(jahr, 4),
            xb::xbStr(umsatz, 14, 2), xb::xbStr(menge, 14, 2)};
}

// Base of the fixtures that work on WkUmsatz. Its helpers open the table under an alias of their
// own, close it again and select the area that was selected before, so a test can call them while
// windows or other areas are open without disturbing which area is current.
class Statistics : public w32test::Session {
protected:
    // The cases count and sum the rows they write: the demo archive's statistics are taken away first.
    void SetUp() override
    {
        w32test::Session::SetUp();
        // A failed ASSERT in the base class leaves only the base's SetUp, not this one, so it has
        // to be asked for here before anything relies on the session.
        if (HasFatalFailure())
            return;
        w32test::emptyTable("WkUmsatz", nullptr);
    }
    static std::string path(const char* table) { return zem::GenFname(table); }

    // Every row of WkUmsatz, read in record order and again in the order of its tag, which must agree.
    static std::vector<Row> tableRows()
    {
        // The table is read twice because an index can lack a row that the records hold, or hold
        // one too often; reading by record number alone would not notice it. The rows come back
        // sorted by their key text, so expected rows must be listed in that order too: for one
        // owner blank kind, "AF", "GESAMT", "JAHR".
        std::vector<Row> byRecord, byTag;
        const int previous = dbe::Select();
        EXPECT_TRUE(zem::NeUse(Value("WkUmsatz"), Value("UMSCHECK")));
        dbe::WorkArea* wa = dbe::areaByAlias("UMSCHECK");
        // Without the area there is nothing to read; the failed open above has already been
        // reported, and the empty result makes the caller's comparison fail as well.
        if (!wa)
            return {};
        auto read = [&](dbe::WorkArea& a) {
            return Row{a.fieldGet(a.fieldPos("DATAREFNRD")).toStr(), a.fieldGet(a.fieldPos("ZUSATZ")).toStr(),
                       a.fieldGet(a.fieldPos("MONAT")).toStr(), a.fieldGet(a.fieldPos("JAHR")).toStr(),
                       xb::xbStr(a.fieldGet(a.fieldPos("UMSATZ")).toNum(), 14, 2),
                       xb::xbStr(a.fieldGet(a.fieldPos("MENGE")).toNum(), 14, 2)};
        };
        // Goes by record number from 1, which follows no index, and skips deleted records since
        // they are no longer part of the table.
        for (uint32_t r = 1; r <= wa->lastRec(); ++r)
            if (wa->goTo(r) && !wa->deleted())
                byRecord.push_back(read(*wa));
        // Moves by goTop and skip, which follow the area's order, so a row missing from the tag is
        // missing from this list.
        for (wa->goTop(); !wa->eof(); wa->skip())
            byTag.push_back(read(*wa));
        zem::NeUse(Value(), Value("UMSCHECK"));
        dbe::DbSelectArea(previous);
        auto key = [](const Row& a, const Row& b) {
            return a.owner + a.kind + a.monat + a.jahr < b.owner + b.kind + b.monat + b.jahr;
        };
        // Both lists are brought into one order first: record order and tag order differ by
        // nature, and only a difference in content should count.
        std::sort(byRecord.begin(), byRecord.end(), key);
        std::sort(byTag.begin(), byTag.end(), key);
        EXPECT_EQ(byRecord, byTag) << "the tag does not hold every row";
        return byRecord;
    }

    // A fixture table in the client's folder, replacing whatever is there, filled with rows of values.
    static void makeTable(const char* name, const dbe::Structure& fields, const std::vector<std::vector<Value>>& rows)
    {
        const std::string p = path(name);
        // Both spellings are removed because on a case-sensitive file system they are different
        // files, and the index and memo files go too, as they belong to the old table and not to
        // the one created next. Removing a file that does not exist is no error.
        for (const char* ext : {".dbf", ".DBF", ".cdx", ".CDX", ".fpt", ".FPT"})
            std::filesystem::remove(std::filesystem::path(p).replace_extension(ext));
        xb::ErrorRef err;
        ASSERT_TRUE(dbe::createTable(p, fields, err)) << name;
        const int previous = dbe::Select();
        // Opened in an area of its own and not shared, so that nothing else has the fixture open
        // while it is filled.
        ASSERT_TRUE(dbe::DbUseArea(true, "", p, "FIXTURE", false, false));
        for (const auto& values : rows) {
            ASSERT_TRUE(dbe::DbAppend());
            // Values go in by position, and field numbers start at 1, so each row must list its
            // values in the order of the structure. A row shorter than the structure leaves the
            // remaining fields as the append made them.
            for (size_t i = 0; i < values.size(); ++i)
                dbe::FieldPut(int(i + 1), values[i]);
        }
        dbe::DbCommit();
        dbe::DbCloseArea();
        dbe::DbSelectArea(previous);
    }

    // Rows put into WkUmsatz as they are (the old table a rebuild replaces).
    static void putRows(const std::vector<Row>& rows)
    {
        // Turns the formatted numbers back into doubles (std::stod skips the leading blanks) and
        // gives each row a gross profit of 0; rows that need a gross profit go through putValues
        // directly.
        std::vector<std::vector<Value>> values;
        for (const Row& r : rows)
            values.push_back({Value(r.owner), Value(r.kind), Value(r.monat), Value(r.jahr), Value(std::stod(r.umsatz)),
                              Value(std::stod(r.menge)), Value(0)});
        putValues(values);
    }
    // Rows of owner, kind, month, year, amount, quantity and gross profit.
    static void putValues(const std::vector<std::vector<Value>>& rows, const char* table = "WkUmsatz")
    {
        // The order in which a row's values must stand. Unlike the adder these rows are appended
        // without a look for an existing row of the same key, so two rows with one key would stay
        // two rows.
        static const char* const fields[] = {"DATAREFNRD", "ZUSATZ", "MONAT", "JAHR", "UMSATZ", "MENGE", "ROHGEWINN"};
        const int previous = dbe::Select();
        // Opening makes the new area the selected one, and the append and the field writes below
        // go to the selected area; nothing may change the selection between them.
        ASSERT_TRUE(zem::NeUse(Value(table), Value("UMSPUT")));
        for (const auto& r : rows) {
            ASSERT_TRUE(dbe::DbAppend());
            for (size_t i = 0; i < r.size(); ++i)
                dbe::FieldPut(fields[i], r[i]);
        }
        dbe::DbCommit();
        zem::NeUse(Value(), Value("UMSPUT"));
        dbe::DbSelectArea(previous);
    }

    // The DATAREFNR of the first demo address.
    static std::string firstAddress()
    {
        const int previous = dbe::Select();
        EXPECT_TRUE(zem::NeUse(Value("Adressen"), Value("ADRFIRST")));
        std::string ref;
        // Stops at the first record that is not deleted and has a reference; a deleted first
        // address would not do as a customer of the fixtures' documents.
        for (uint32_t r = 1; r <= dbe::LastRec() && ref.empty(); ++r)
            if (dbe::DbGoto(r) && !dbe::Deleted())
                ref = dbe::FieldGet("DATAREFNR").toStr();
        zem::NeUse(Value(), Value("ADRFIRST"));
        dbe::DbSelectArea(previous);
        return ref;
    }
};

// ---------------------------------------------------------------------------------------------------------
// The adder and the figures.

TEST_F(Statistics, AdderNeedsTheStatisticsAreaAndAddsToOneRow)
{
    // A browse number used by this test only, so that the slots registered for it below are the
    // only ones it has.
    constexpr int kBrowse = 4242;
    ASSERT_TRUE(zem::NeUse(Value("WkUmsatz"), Value("UMSX"), Value(), Value(), Value(), Value(true)));
    // Kept because LastRec further down counts in the selected area, and the adder's calls come
    // between.
    const int sales = dbe::Select();
    // Without slot 26 nothing is added, also not into the selected area.
    EXPECT_FALSE(st::WRechkonUmVerb(Value(ymd(2006, 3, 15)), Value(10.0), Value(1.0), Value(), Value(""),
                                    Value(kBrowse), Value(), Value("UMS")));
    // The table was emptied in SetUp, so any row here would have been written by the refused call.
    // The area was open and selected at that time, which shows that the adder goes by the slot and
    // not by the selection.
    EXPECT_EQ(dbe::LastRec(), 0u);
    zem::MskAliasAdd(Value(kBrowse), Value("UMSX"), Value(zem::slot::WkUmsatz));
    // Five calls but four rows: the blank kind comes twice for the same month, so its second call
    // adds to the first row, giving 10.5 + 10.5 = 21.0 and 2 + 2 = 4, while the others stay at
    // 10.5 and 2.
    for (const char* kind : {"", "JAHR", "GESAMT", "", "AF"})
        EXPECT_TRUE(st::WRechkonUmVerb(Value(ymd(2006, 3, 15)), Value(10.5), Value(2.0), Value(), Value(kind),
                                       Value(kBrowse), Value(), Value("UMS")));
    dbe::DbSelectArea(sales);
    EXPECT_EQ(dbe::LastRec(), 4u) << dbe::Alias();
    dbe::DbCommit();
    zem::NeUse(Value(), Value("UMSX"));
    // The registration goes with the area just closed, so that the browse number no longer points
    // to an alias that is not open.
    zem::ZemAliasDelObj(Value(kBrowse));
    EXPECT_EQ(tableRows(), (std::vector<Row>{row("UMS", "", " 3", "2006", 21.0, 4.0),
                                             row("UMS", "AF", " 3", "2006", 10.5, 2.0),
                                             row("UMS", "GESAMT", "", "", 10.5, 2.0),
                                             row("UMS", "JAHR", "", "2006", 10.5, 2.0)}));
}

TEST_F(Statistics, SalesColumnsOfTheAddressListReadTheRowsOfTheCurrentAddress)
{
    xb::callFunction("Adressen", xb::Args());
    const Value adr = zem::MskAliasget(Value(2000), Value(zem::slot::Adressen));
    const Value sales = zem::MskAliasget(Value(2000), Value(zem::slot::WkUmsatz));
    ASSERT_TRUE(adr.isString() && sales.isString());
    // The owner is taken from the list's current record, because the sales columns work for
    // whichever address the list stands on.
    const std::string me = dbe::areaByAlias(adr.asStr())->fieldGet(dbe::areaByAlias(adr.asStr())->fieldPos("DATAREFNR")).toStr();
    ASSERT_FALSE(xb::trimBlanks(me).empty());
    // Year rows are written relative to today, since the columns count their offset back from the
    // current year; fixed years would make the test fail after New Year.
    const int y = Date::today().year();
    auto yr = [](int year) { return std::to_string(year); };
    // The figures are picked so that a wrong row gives another result. The share of a quantity is
    // taken of "MUMS", 5 of 20 = 25, where the quantity 40 of "UMS" would give 12.5. There is no
    // row for three years back, which supplies the cases that compare with nothing.
    putRows({row(me, "GESAMT", "", "", 250, 5), row("UMS", "GESAMT", "", "", 1000, 40),
             row("MUMS", "GESAMT", "", "", 0, 20), row(me, "JAHR", "", yr(y), 120, 3),
             row(me, "JAHR", "", yr(y - 1), 100, 2), row(me, "JAHR", "", yr(y - 2), 40, 1),
             row(me, "JAHR", "", yr(y - 4), 50, 1), row("UMS", "JAHR", "", yr(y), 480, 9),
             row(me, "MPGESAMT", "", "", 77, 7), row(me, "MPJAHR", "", yr(y), 33, 3)});
    // The figures are shown only to users of the chart group; the last part of the test takes this
    // right away and expects 0 from the same calls.
    zem::ZemDef().set(zem::ZD::ZemChartGruppe, Value(true));
    // The calls go through the macro evaluator as text, so the registered names and the handling
    // of left-out parameters are tested along with the figures.
    auto get = [](const char* text) { return xb::evalTextSafely(text).value.toNum(); };
    const struct {
        const char* call;
        double value;
    } cases[] = {
        {"TbGetUmsatz(2000)", 250},
        {"TbGetUmsatz(2000, 'G', 0, .T.)", 25},          // 250 of "UMS" 1000
        {"TbGetUmsatz(2000, 'G', 0, .F., .T.)", 5},      // a customer's quantity: its count of documents
        {"TbGetUmsatz(2000, 'G', 0, .T., .T.)", 25},     // 5 of "MUMS" 20
        {"TbGetUmsatz(2000, 'J', 0)", 120},
        {"TbGetUmsatz(2000, 'J', 0, .T.)", 25},          // 120 of this year's 480
        {"TbGetUmsatz(2000, 'J', 1)", 100},
        {"TbGetUmsatz(2000, 'J', 2)", 40},               // offset 2: the year rows two years back
        {"TbGetUmsatz(2000, 'J', 3)", 0},                // no row
        {"TbGetUmsatz(2000, 'J', 1, .T.)", 0},           // no overall row that year: 0, not a division
        {"TbProzUmsatz(2000, 0)", 20},                   // 120 against 100
        {"TbProzUmsatz(2000, 1)", 150},                  // 100 against 40
        {"TbProzUmsatz(2000, 2)", 100},                  // 40 against nothing
        {"TbProzUmsatz(2000, 3)", -100},                 // nothing against 50
        {"TbProzUmsatz(2000, 5)", 0},                    // nothing against nothing
        {"TbProzUmsatz(2000, 0, .T.)", 50},              // quantities 3 against 2
    };
    for (const auto& c : cases)
        EXPECT_EQ(xb::xbStr(get(c.call), 12, 4), xb::xbStr(c.value, 12, 4)) << c.call;
    // Browse number 1600 reads the "MP" rows.
    EXPECT_EQ(st::TrevGetUmsatz(adr, sales, Value("G"), Value(0), Value(false), Value(false), Value(1600)), 77);
    EXPECT_EQ(st::TrevGetUmsatz(adr, sales, Value("J"), Value(0), Value(false), Value(true), Value(1600)), 3);
    // The invoice list's footer figures.
    Value g = st::AdrGetUmsatz(Value(me), Value(2000), Value("G"));
    EXPECT_EQ(g[0].toNum(), 250);
    EXPECT_EQ(g[1].toNum(), 5);
    Value j = st::AdrGetUmsatz(Value(me), Value(2000), Value("J"), Value(yr(y)));
    EXPECT_EQ(j[0].toNum(), 120);
    Value noYear = st::AdrGetUmsatz(Value(me), Value(2000), Value("J"));
    // Year rows without a year given match nothing and give 0, not the sum over the years.
    EXPECT_EQ(noYear[0].toNum(), 0);
    // This browse number has no areas registered, which must give 0 and not an error.
    Value noArea = st::AdrGetUmsatz(Value(me), Value(4243), Value("G"));
    EXPECT_EQ(noArea[0].toNum(), 0);
    // The stock lists' reader (any record with a DATAREFNR serves as owner): year rows by mode 2, month rows
    // by mode 1, nothing for other modes or without a date.
    const Value today(Date::today());
    // The same reader serves amount and quantity: the last argument false gives the row's 120,
    // true its 3.
    EXPECT_EQ(st::WArtGetUmsBest(Value(2), adr, sales, today, Value("JAHR"), Value(false)), 120);
    EXPECT_EQ(st::WArtGetUmsBest(Value(2), adr, sales, today, Value("JAHR"), Value(true)), 3);
    EXPECT_EQ(st::WArtGetUmsBest(Value(1), adr, sales, today, Value("JAHR"), Value(false)), 0);
    EXPECT_EQ(st::WArtGetUmsBest(Value(3), adr, sales, today, Value("JAHR"), Value(false)), 0);
    EXPECT_EQ(st::WArtGetUmsBest(Value(2), adr, sales, Value(Date()), Value("JAHR"), Value(false)), 0);
    // Users outside the group CHART see 0.
    zem::ZemDef().set(zem::ZD::ZemChartGruppe, Value(false));
    for (const auto& c : cases)
        EXPECT_EQ(get(c.call), 0) << c.call;
}

TEST_F(Statistics, TheRebuildsMenuEntryIsForAdministratorsOnly)
{
    // The rights are read from the menu table of the demo installation and then put through the
    // functions that decide on visibility, so the test fails both when the table's entry is
    // changed and when the rule is.
    ASSERT_TRUE(zem::NeUse(Value("Menu"), Value("MENUSCAN"), Value("C"), Value("C")));
    std::string user1, keys, groups, call;
    for (dbe::DbGoTop(); !dbe::Eof(); dbe::DbSkip(1))
        if (xb::trimBlanks(dbe::FieldGet("NUMMER").toStr()) == "00070") {
            user1 = dbe::FieldGet("USER1").toStr(), keys = dbe::FieldGet("KEYS").toStr();
            groups = dbe::FieldGet("USERGRPS").toStr(), call = xb::trimBlanks(dbe::FieldGet("FUNKTION").toStr());
        }
    zem::NeUse(Value(), Value("MENUSCAN"));
    // An entry that was not found would leave this text empty, so the check also proves that the
    // rights fields below were read from a row.
    EXPECT_EQ(call, "TrvDebReorg");
    const struct {
        const char* userNr;
        const char* userGroups;
        bool visible;
    } cases[] = {{"1", "13", true}, {"1", "1", true}, {"2", "3", false}, {"7", "", false}, {"3", "23", false}};
    for (const auto& c : cases)
        EXPECT_EQ(zem::entryVisible("", zem::rightsByte(user1, keys, c.userNr), c.userGroups, groups), c.visible)
            << "user " << c.userNr << " in groups [" << c.userGroups << "]";
}

// ---------------------------------------------------------------------------------------------------------
// The rebuild.

class Rebuild : public Statistics {
protected:
    void SetUp() override
    {
        Statistics::SetUp();
        if (HasFatalFailure())
            return;
        // The documents need a customer that exists in Adressen. Document D000000003 uses
        // "9999999999" instead: the rebuild gives such a customer no rows, while the overall owner
        // still counts the document.
        a = firstAddress();
        ASSERT_FALSE(a.empty());
        const dbe::Structure heads = {{"DATAREFNR", 'C', 10}, {"DATAREFNRK", 'C', 10}, {"RECHNUNG", 'C', 6},
                                      {"TYP", 'C', 1},        {"SUMME", 'N', 12, 2},   {"DATUM", 'D', 8},
                                      {"MITMWST", 'C', 1},    {"MWST_1", 'N', 5, 2},   {"MWST_2", 'N', 5, 2}};
        const dbe::Structure lines = {{"DATAREFNRR", 'C', 10}, {"DATAREFNRA", 'C', 10}, {"RVERWEIS", 'C', 14},
                                      {"GUTSCHRIFT", 'L', 1},  {"MENGE", 'N', 10, 2},   {"GESAMT", 'N', 12, 2},
                                      {"MWST", 'N', 2},        {"PTEXT", 'L', 1},       {"ARTNR", 'C', 20}};
        // Rates 7 and 19. D1 gross invoice, D2 net credit note, D3 of a customer gone from Adressen with a
        // free copy and a deleted article, D4 gross with code 9 and an invalid date in Rverweis, D5 three
        // lines whose nets share the class's cent.
        makeTable("WhRech", heads,
                  {{Value("D000000001"), Value(a), Value("000001"), Value("R"), Value(40.0), Value(ymd(2006, 3, 15)), Value("J"), Value(7.0), Value(19.0)},
                   {Value("D000000002"), Value(a), Value("000002"), Value("G"), Value(30.0), Value(ymd(2006, 4, 2)), Value("N"), Value(7.0), Value(19.0)},
                   {Value("D000000003"), Value("9999999999"), Value("000003"), Value("R"), Value(50.0), Value(ymd(2006, 5, 10)), Value("N"), Value(7.0), Value(19.0)},
                   {Value("D000000004"), Value(a), Value("000004"), Value("R"), Value(20.0), Value(ymd(2006, 6, 20)), Value("J"), Value(7.0), Value(19.0)},
                   {Value("D000000005"), Value(a), Value("000005"), Value("R"), Value(0.25), Value(ymd(2006, 7, 1)), Value("J"), Value(7.0), Value(19.0)}});
        // Gives the values in the order of the structure above. The text flag also decides the
        // article number, blank for a text line and "9000" for the others, because a line without
        // article number adds nothing to the sales.
        auto line = [&](const char* doc, const char* art, const char* verweis, bool credit, double menge, double gesamt,
                        int code, bool text) {
            return std::vector<Value>{Value(doc),    Value(art),  Value(verweis), Value(credit), Value(menge),
                                      Value(gesamt), Value(code), Value(text),    Value(text ? "" : "9000")};
        };
        // RVERWEIS holds the invoice number in 6 characters and then the date, so "00000120060315"
        // is invoice 000001 of 15 March 2006. In "000004xx0620zz" the date cannot be read, and the
        // line's sales go to rows with a blank period. The credit note's line has a negative
        // amount but a positive quantity, and is expected as -30.00 for -3.
        makeTable("WhRePos", lines,
                  {line("D000000001", "X000000001", "00000120060315", false, 2, 21.40, 1, false),
                   line("D000000001", "X000000002", "00000120060315", false, 1, 11.90, 2, false),
                   line("D000000001", "", "00000120060315", false, 0, 0, 0, true),  // text line
                   line("D000000001", "X000000001", "00000120060315", false, 1, 10.70, 8, false),
                   line("D000000002", "X000000001", "00000220060402", true, 3, -30.00, 1, false),
                   line("D000000003", "X000000002", "00000320060510", false, 5, 0, 1, false),  // free copies
                   line("D000000003", "DELART0001", "00000320060510", false, 1, 50.00, 9, false),
                   line("D000000004", "X000000002", "000004xx0620zz", false, 2, 23.80, 9, false),
                   line("D000000005", "X000000003", "00000520060701", false, 1, 0.10, 2, false),
                   line("D000000005", "X000000003", "00000520060701", false, 1, 0.10, 2, false),
                   line("D000000005", "X000000003", "00000520060701", false, 1, 0.10, 2, false)});
        // One posted delivery note (000100) with an article line and a text line; lines of a delivery note
        // not posted and of an invoice in the working lines count for nothing.
        makeTable("WLSH", {{"NUMMER", 'C', 6}, {"DATUM", 'D', 8}}, {{Value("000100"), Value(ymd(2006, 3, 12))}});
        // NUMMER is a letter for the kind of document and the document's number, so "L000100"
        // belongs to delivery note 000100 in WLSH. Its 4 pieces are free copies dated by WLSH, 12
        // March 2006, and appear in the "AF" row of that month. The 99 and the 7 are large enough
        // to stand out if a line were counted wrongly.
        makeTable("WPosten", {{"NUMMER", 'C', 7}, {"DATAREFNRA", 'C', 10}, {"MENGE", 'N', 10, 2}, {"PTEXT", 'L', 1}},
                  {{Value("L000100"), Value("X000000001"), Value(4.0), Value(false)},
                   {Value("L000100"), Value(""), Value(0.0), Value(true)},
                   {Value("L000200"), Value("X000000001"), Value(99.0), Value(false)},
                   {Value("R000001"), Value("X000000001"), Value(7.0), Value(false)}});
        // The old table: a stale row that goes, and rows of other sources that stay.
        putRows(kept());
        putRows({row(a, "", " 1", "2005", 999, 9)});
    }

    // These rows stand in the old table and again in the expected one, so the rebuild has to carry
    // them over with their figures unchanged. Their kinds or owners ("MP", "L", "CUMS") are none
    // that the archived documents give.
    std::vector<Row> kept() const
    {
        return {row(a, "MPGESAMT", "", "", 99, 9), row("0000000777", "L", " 5", "2006", 5, 1),
                row("CUMS", "GESAMT", "", "", 12, 0)};
    }

    // The table the rebuild must give, worked out by hand from the fixtures.
    std::vector<Row> expected() const
    {
        // Two totals check the table by hand: "UMS" has 40 - 30 + 50 + 20 + 0.25 = 80.25 from the
        // document heads, and "MUMS" reaches the same 80.25 from the lines, 60.25 dated and 20
        // without a date. A row whose sums cancel out, as the year of X000000001 with 30 - 30 and
        // 3 - 3, is still expected as a row of zeros.
        std::vector<Row> rows = kept();
        const std::vector<Row> computed = {
            // Customer a: D1 40.00, D2 −30.00, D4 20.00, D5 0.25; counts +1 −1 +1 +1.
            row(a, "", " 3", "2006", 40, 1), row(a, "", " 4", "2006", -30, -1), row(a, "", " 6", "2006", 20, 1),
            row(a, "", " 7", "2006", 0.25, 1), row(a, "JAHR", "", "2006", 30.25, 2), row(a, "GESAMT", "", "", 30.25, 2),
            // "UMS": the same and D3 of the customer gone.
            row("UMS", "", " 3", "2006", 40, 1), row("UMS", "", " 4", "2006", -30, -1), row("UMS", "", " 5", "2006", 50, 1),
            row("UMS", "", " 6", "2006", 20, 1), row("UMS", "", " 7", "2006", 0.25, 1),
            row("UMS", "JAHR", "", "2006", 80.25, 3), row("UMS", "GESAMT", "", "", 80.25, 3),
            // X1: 21.40 and 10.70 gross at 7 % (codes 1 and 8) = 30.00 for 3; the credit note −30.00 for −3;
            // the delivery note's 4 free copies.
            row("X000000001", "", " 3", "2006", 30, 3), row("X000000001", "", " 4", "2006", -30, -3),
            row("X000000001", "JAHR", "", "2006", 0, 0), row("X000000001", "GESAMT", "", "", 0, 0),
            row("X000000001", "AF", " 3", "2006", 0, 4), row("X000000001", "AFJAHR", "", "2006", 0, 4),
            row("X000000001", "AFGESAMT", "", "", 0, 4),
            // X2: 11.90 at 19 % = 10.00; D3's 5 free copies; D4's 23.80 (code 9) = 20.00 without a date.
            row("X000000002", "", " 3", "2006", 10, 1), row("X000000002", "", "", "", 20, 2),
            row("X000000002", "JAHR", "", "2006", 10, 1), row("X000000002", "JAHR", "", "", 20, 2),
            row("X000000002", "GESAMT", "", "", 30, 3), row("X000000002", "AF", " 5", "2006", 0, 5),
            row("X000000002", "AFJAHR", "", "2006", 0, 5), row("X000000002", "AFGESAMT", "", "", 0, 5),
            // X3: three lines of 0.10 at 19 %, together 0.25.
            row("X000000003", "", " 7", "2006", 0.25, 3), row("X000000003", "JAHR", "", "2006", 0.25, 3),
            row("X000000003", "GESAMT", "", "", 0.25, 3),
            // The deleted article counts (a net document: 50.00 unchanged).
            row("DELART0001", "", " 5", "2006", 50, 1), row("DELART0001", "JAHR", "", "2006", 50, 1),
            row("DELART0001", "GESAMT", "", "", 50, 1),
            // "MUMS": every line.
            row("MUMS", "", " 3", "2006", 40, 4), row("MUMS", "", " 4", "2006", -30, -3), row("MUMS", "", " 5", "2006", 50, 1),
            row("MUMS", "", " 7", "2006", 0.25, 3), row("MUMS", "", "", "", 20, 2),
            row("MUMS", "JAHR", "", "2006", 60.25, 5), row("MUMS", "JAHR", "", "", 20, 2),
            row("MUMS", "GESAMT", "", "", 80.25, 7), row("MUMS", "AF", " 3", "2006", 0, 4),
            row("MUMS", "AF", " 5", "2006", 0, 5), row("MUMS", "AFJAHR", "", "2006", 0, 9),
            row("MUMS", "AFGESAMT", "", "", 0, 9),
        };
        rows.insert(rows.end(), computed.begin(), computed.end());
        // The same key text as in tableRows(); with another order here equal tables would be
        // reported as different.
        std::sort(rows.begin(), rows.end(), [](const Row& x, const Row& y) {
            return x.owner + x.kind + x.monat + x.jahr < y.owner + y.kind + y.monat + y.jahr;
        });
        return rows;
    }

    // The reference of the first demo address, the customer of four of the five documents. SetUp
    // must have filled it before kept() or expected() is called.
    std::string a;
};

TEST_F(Rebuild, GivesTheRowsOfThePostingsTwiceAlike)
{
    const std::vector<Row> want = expected();
    ASSERT_TRUE(st::TrvDebReorgRun());
    EXPECT_EQ(tableRows(), want);
    // The second run starts from a table that already holds the computed rows. If it added to them
    // instead of computing anew, the amounts would double; if it dropped what it did not compute,
    // the kept rows would be gone.
    ASSERT_TRUE(st::TrvDebReorgRun());
    EXPECT_EQ(tableRows(), want);
    // The run itself asks nothing and reports nothing when it succeeds; the question belongs to
    // TrvDebReorg, which the menu calls.
    EXPECT_TRUE(shown.empty());
}

TEST_F(Rebuild, AskedAndAnsweredNoChangesNothing)
{
    const std::vector<Row> before = tableRows();
    answer = 2;  // "Nein"
    xb::callFunction("TrvDebReorg", xb::Args());
    EXPECT_EQ(shown, std::vector<int>{st::kAskRebuild});
    EXPECT_EQ(tableRows(), before);
    answer = 1;
    xb::callFunction("TrvDebReorg", xb::Args());
    // Saying yes to the same question leads to the full result, which shows that it was the answer
    // that kept the table unchanged before.
    EXPECT_EQ(tableRows(), expected());
}

TEST_F(Rebuild, RefusedWhileTheTableIsInUseOrAPostingHoldsTheLock)
{
    const std::vector<Row> before = tableRows();
    // The address list of this station holds the table under slot 26.
    // Its box comes up over the run's progress window and is answered by Enter there.
    xb::callFunction("Adressen", xb::Args());
    ASSERT_TRUE(window("2000"));
    {
        // Answers the boxes by key presses in the window instead of by the session's box function
        // and notes their numbers in shown. It lives only for this block, so the later boxes are
        // answered as usual again.
        w32test::BoxesByKeys keys(&shown);
        EXPECT_FALSE(st::TrvDebReorgRun());
        // Has to hold before boxes[0] is read below.
        ASSERT_EQ(keys.boxes.size(), 1u);
        EXPECT_EQ(xb::trimBlanks(keys.boxes[0].under), "Umsatz Debitoren");
        EXPECT_TRUE(keys.boxes[0].front);
    }
    EXPECT_EQ(xb::xbp::currentModalWindow(), nullptr) << "the progress window goes with the run";
    EXPECT_TRUE(window("2000")->isEnabled()) << "the list takes input again";
    EXPECT_EQ(shown, std::vector<int>{st::kNotRebuilt});
    // The list must be closed to give up its hold on the table, and the pending events handled,
    // before the next part can show a refusal that comes from another process alone.
    zem::MskCloseAll();
    drain();
    ASSERT_FALSE(window("2000"));
    EXPECT_EQ(tableRows(), before);

    // Another process holds it: the rebuild there is refused, and so is this one while that one runs.
    shown.clear();
    // Held open here while the child process tries its rebuild, so the refusal must come from the
    // table's use across processes and not from this process's own list of areas.
    ASSERT_TRUE(zem::NeUse(Value("WkUmsatz"), Value("HOLDER")));
    oxatest::ChildRun r = oxatest::runChild(OXATOOL, {"eval", "--base", (temp.path() / "base").string(), "TrvDebReorgRun()"}, {});
    // A refused rebuild is an ordinary result: the child ends with status 0 and prints .F. as the
    // function's value.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, ".F.\n") << r.err;
    zem::NeUse(Value(), Value("HOLDER"));
    EXPECT_EQ(tableRows(), before);

    // A posting holds the lock beyond the wait (where the posting is built, its own lock answers).
    if (xb::isFunctionRegistered("WVerbLock"))
        return;
    // Static, so that the lambda can read it without a capture and the variable outlives this
    // test, as the function registered with it does.
    static bool granted;
    xb::registerFunction("WVerbLock", [](xb::Args) { return Value(granted); });
    xb::registerFunction("WVerbUnlock", [](xb::Args) { return Value(); });
    granted = false;
    // Only the lock stands in the way now, as the table is no longer held by anyone; the run has
    // to give up before it touches the table, and succeeds below once the lock is granted.
    EXPECT_FALSE(st::TrvDebReorgRun());
    EXPECT_EQ(shown, std::vector<int>{st::kNotRebuilt});
    EXPECT_EQ(tableRows(), before);
    granted = true;
    EXPECT_TRUE(st::TrvDebReorgRun());
    EXPECT_EQ(tableRows(), expected());
}

// An installation without the posting log: the lock cannot be had, and the clerk reads that the log is
// missing, not that a posting runs.
TEST_F(Rebuild, WithoutThePostingLogTheReasonIsTheMissingLog)
{
    // The test is about the real lock and its reason, so it makes sense only where the posting is
    // built in.
    ASSERT_TRUE(xb::isFunctionRegistered("WVerbLock"));
    const std::vector<Row> before = tableRows();
    namespace fs = std::filesystem;
    const fs::path dbf = zem::existingFile(path("WVerbLog"));
    ASSERT_FALSE(dbf.empty());
    // The index and memo files go with the table. Each name is looked up first, since its spelling
    // on disk may differ and not every table has all three.
    for (const char* ext : {".dbf", ".cdx", ".fpt"})
        if (const std::string f = zem::existingFile(fs::path(dbf).replace_extension(ext).string()); !f.empty())
            fs::remove(f);
    std::vector<std::string> texts;
    // Replaces the session's box function because that one does not give this test the text, which
    // is what tells the two refusals apart: both show the same box number.
    zem::MessageBoxFn previous = zem::setMessageBoxFn([&](const zem::MessageBox& box) {
        shown.push_back(box.id);
        texts.push_back(box.text);
        return answer;
    });
    const bool done = st::TrvDebReorgRun();
    // Put back before the first check: the lambda refers to texts, a local variable, and an ASSERT
    // that left the test early would otherwise leave the function pointing to a variable that no
    // longer exists.
    zem::setMessageBoxFn(previous);
    EXPECT_FALSE(done);
    ASSERT_EQ(shown, std::vector<int>{st::kNotRebuilt});
    // The text must name the missing table and must not speak of a posting ("gebucht"), as the
    // clerk would otherwise wait for something that is not running.
    EXPECT_NE(texts[0].find("WVerbLog"), std::string::npos) << texts[0];
    EXPECT_EQ(texts[0].find("gebucht"), std::string::npos) << texts[0];
    EXPECT_EQ(tableRows(), before);
}

TEST_F(Rebuild, AKilledRunLeavesTheOldTableOrTheCompleteNewOne)
{
    const std::vector<Row> old = tableRows(), neu = expected();
    namespace fs = std::filesystem;
    const fs::path dbf = zem::existingFile(path("WkUmsatz"));
    const fs::path cdx = zem::existingFile(fs::path(dbf).replace_extension(".cdx").string());
    ASSERT_FALSE(dbf.empty() || cdx.empty());
    // The old table and its index are set aside once, before the first kill, so that each step
    // starts from the same files and does not build on the result of the step before.
    const fs::path saved = temp.path() / "saved";
    fs::create_directories(saved);
    fs::copy_file(dbf, saved / "t.dbf");
    fs::copy_file(cdx, saved / "t.cdx");
    const struct {
        const char* step;
        bool isNew;  // what the next open must find
    } steps[] = {
        {"umsatz-rows", false},      // the new table filled, its index not yet built
        {"umsatz-built", false},     // new table complete, not yet in place
        {"journal", true},           // the swap's journal written: the next open completes it
        {"moved-1", true},           // between the renames
        {"moved-2", true},
        {"umsatz-replaced", true},   // in place, the old table still open
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        // A process of its own, since it is to be killed in the middle of the rebuild; the step's
        // name reaches it through the environment. A child that hangs is ended by the limit of 60
        // seconds.
        oxatest::ChildRun r = oxatest::runChild(
            OXATOOL_CRASHING, {"eval", "--base", (temp.path() / "base").string(), "TrvDebReorgRun()"},
            {60, 0, {{"OXA_CRASH_AT", s.step}}, {}});
        // Being ended by the signal proves that the run reached the step. If a step were renamed
        // in the rebuild, the child would end normally and this check would fail instead of
        // passing without a test.
        EXPECT_EQ(r.signal, SIGKILL) << r.out << r.err;
        // Reading is part of the test: opening the table is what completes a swap whose journal
        // was written. It therefore has to come before the old files are copied back, or the open
        // could carry out the swap over them.
        EXPECT_EQ(tableRows(), s.isNew ? neu : old);
        // The old table again for the next step.
        fs::copy_file(saved / "t.dbf", dbf, fs::copy_options::overwrite_existing);
        fs::copy_file(saved / "t.cdx", cdx, fs::copy_options::overwrite_existing);
    }
    // A run to its end after all of them.
    oxatest::ChildRun r = oxatest::runChild(OXATOOL_CRASHING, {"eval", "--base", (temp.path() / "base").string(), "TrvDebReorgRun()"}, {});
    // Whatever files the killed runs left behind must not hinder a later rebuild.
    EXPECT_EQ(r.out, ".T.\n") << r.err;
    EXPECT_EQ(tableRows(), neu);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// The three-year display: the computation over the rows of the address list's first three addresses.

class SalesDisplay : public Statistics {
protected:
    void SetUp() override
    {
        Statistics::SetUp();
        if (HasFatalFailure())
            return;
        // The parameter record's area is needed because the display takes the start of the fiscal
        // year from it. The alias is noted right after the open, while the new area is still the
        // selected one.
        ASSERT_TRUE(zem::NeUse(Value("MValues")));
        zem::ZemDef().set(zem::ZD::ValAlias, Value(dbe::Alias()));
        xb::callFunction("Adressen", xb::Args());
        host = zem::MskAliasget(Value(2000), Value(zem::slot::Adressen));
        ASSERT_TRUE(host.isString());
        dbe::WorkArea* h = dbe::areaByAlias(host.asStr());
        // owners[0] to owners[2] belong to records 1 to 3, so a test that marks records {1, 2}
        // expects the figures of owners[0] and owners[1].
        for (uint32_t r = 1; r <= 3; ++r) {
            ASSERT_TRUE(h->goTo(r));
            owners.push_back(h->fieldGet(h->fieldPos("DATAREFNR")).toStr());
        }
        // Back on the first record, since a display without marks works for the list's current
        // record.
        h->goTo(1);
        const int y = Date::today().year();
        // Month rows lie in 2005 to 2009 around the display's date in 2008, year rows around
        // today, because the trend covers the ten years up to now. The years y - 10 and y + 1 lie
        // outside the trend but count in the grand total: 300 + 9 + 1000 + 50 = 1359. April 2008
        // has a quantity but no amount, which tests the empty cell.
        const std::string a = owners[0], b = owners[1], c = owners[2];
        // owner, kind, month, year, amount, quantity, gross profit
        put({{a, "", " 1", "2008", 100, 4, 40},   {a, "", " 3", "2008", 50.25, 1, 20}, {a, "", " 4", "2008", 0, 2, 0},
             {a, "", " 7", "2008", 10, 1, 3},     {a, "", " 6", "2009", 20, 2, 8},     {a, "", " 7", "2007", 5, 1, 1},
             {a, "", "12", "2006", 1.11, 1, 0.5}, {a, "", " 1", "2005", 999, 9, 9},    {a, "AF", " 1", "2008", 3, 3, 0},
             {b, "", " 1", "2008", 1000, 10, 100}, {b, "", " 7", "2008", 7, 1, 2},     {c, "", " 1", "2008", 0.01, 1, 0},
             {a, "JAHR", "", yr(y), 300, 12, 30},  {a, "JAHR", "", yr(y - 9), 9, 1, 1}, {a, "JAHR", "", yr(y - 10), 1000, 5, 5},
             {a, "JAHR", "", yr(y + 1), 50, 1, 1}, {b, "JAHR", "", yr(y), 11, 2, 2},   {a, "AFJAHR", "", yr(y), 4, 4, 0},
             {a, "GESAMT", "", "", 500, 5, 50},    {b, "GESAMT", "", "", 40, 2, 4},     {c, "JAHR", "", yr(y), 0.5, 1, 0},
             {a, "", " 1", yr(y - 3), 77, 1, 0},   {a, "L", " 2", yr(y), 44, 1, 0},
             // The overall owners, read by the totals windows.
             {"UMS", "", " 1", yr(y), 111, 2, 11},  {"MUMS", "", " 1", yr(y), 7, 7, 0}, {"CUMS", "", " 1", yr(y), 3, 1, 0},
             {"UMS", "JAHR", "", yr(y), 111, 2, 11}});
        // A second statistics table with the same fields. Its January amount of 55 differs from
        // the 111 in WkUmsatz, so a totals window that reads the wrong table is noticed.
        putValues({{Value("UMS"), Value(""), Value(" 1"), Value(yr(y)), Value(55), Value(1), Value(0)}}, "WvUmsatz");
        ASSERT_TRUE(zem::NeUse(Value("WkUmsatz"), Value("UMSDISP")));
    }
    void TearDown() override
    {
        // The sub-total month is kept for the whole process, not in the display object, so a month
        // set by one test would show up as an extra block in the next.
        st::setSubTotalMonth(Value());
        zem::NeUse(Value(), Value("UMSDISP"));
        Statistics::TearDown();
    }

    static std::string yr(int year) { return std::to_string(year); }
    struct Put {
        std::string owner, kind, monat, jahr;
        double umsatz, menge, roh;
    };
    static void put(const std::vector<Put>& rows)
    {
        std::vector<std::vector<Value>> values;
        for (const Put& r : rows)
            values.push_back({Value(r.owner), Value(r.kind), Value(r.monat), Value(r.jahr), Value(r.umsatz),
                              Value(r.menge), Value(r.roh)});
        putValues(values);
    }

    // Fills a parameter object as a sales window does for the address list, with no wait display.
    // StartYear is left open on purpose: the computation then takes the fiscal start from the
    // parameter record. The date in March 2008 makes 2008, 2007 and 2006 the three columns of a
    // calendar year display.
    std::shared_ptr<st::ZemDispUmsatz> display(bool quantity = false) const
    {
        auto d = std::make_shared<st::ZemDispUmsatz>();
        (*d)[st::DU::Menge] = Value(quantity);
        (*d)[st::DU::Maske] = Value("2000");
        (*d)[st::DU::Seekblock] = st::salesSeekBlock("");
        (*d)[st::DU::CompareBlock] = st::salesCompareBlock("");
        (*d)[st::DU::Datum] = Value(ymd(2008, 3, 15));
        (*d)[st::DU::Alias] = Value("UMSDISP");
        (*d)[st::DU::HAlias] = host;
        (*d)[st::DU::Wait] = Value(false);
        return d;
    }
    void marks(std::vector<int> records) const
    {
        // The marks are record numbers written straight into the browse, with no mouse or keys; an
        // empty list means that nothing is marked.
        auto browse = zem::XbpZemBrowse::of(zem::MskGetTb(Value("2000")));
        ASSERT_TRUE(browse);
        std::vector<Value> items;
        for (int r : records)
            items.push_back(Value(r));
        browse->m(zem::TB::MArkArrTb) = Value::array(items);
    }
    // The display rows 1 to 19 as "cell|cell|…" with the cells trimmed.
    static std::vector<std::string> rendered(const Value& arr)
    {
        std::vector<std::string> out;
        // The result has 20 rows, and the last holds the trend with its ten years, so it is left
        // out here. A row that is no array is the grand total, a single text.
        for (size_t r = 0; r < 19 && arr.isArray() && r < arr.arrayLen(); ++r) {
            const Value& row = arr[r];
            if (!row.isArray()) {
                out.push_back(xb::trimBlanks(row.toStr()));
                continue;
            }
            std::string s;
            for (size_t i = 0; i < row.arrayLen(); ++i)
                s += (i ? "|" : "") + xb::trimBlanks(row[i].toStr());
            out.push_back(s);
        }
        return out;
    }

    Value host;
    std::vector<std::string> owners;
};

TEST_F(SalesDisplay, ANewParameterObjectHoldsTheDefaults)
{
    const Value o = xb::evalTextSafely("ZemDispUmsatz():new()").value;
    ASSERT_TRUE(st::ZemDispUmsatz::of(o));
    const struct {
        const char* member;
        Value value;
    } cases[] = {{"SubMaske", Value("")}, {"GesamtBetrag", Value(0)}, {"GesamtMenge", Value(0)}, {"Einzel", Value(true)},
                 {"Rohgewinn", Value(false)}, {"File", Value("WkUmsatz")}, {"Wait", Value(true)}};
    // Compared as displayed text, so that values of different types, such as "" and 0 and false,
    // can stand in one table.
    for (const auto& c : cases)
        EXPECT_EQ(xb::displayValue(xb::readMember(o, c.member)), xb::displayValue(c.value)) << c.member;
    for (const char* member : {"Menge", "Seekblock", "Datum", "StartYear", "RecordCount", "TitelText", "UmsatzArr"})
        EXPECT_TRUE(xb::readMember(o, member).isNil()) << member;
}

TEST_F(SalesDisplay, MonthsOfThreeFiscalYearsWithTheSubTotalBlock)
{
    // The 19 rows are 12 months, 4 rows for the sub-total block, then the headings, the grand
    // total and the year totals. Without a block its 4 rows stay empty after the last month; with
    // one they move up behind the chosen month and push the later months down, so the count stays
    // the same.
    const std::vector<std::string> none(4, "||");
    const std::vector<std::string> calendar = {"Januar|100,00||", "Februar|||", "März|50,25||", "April|||", "Mai|||",
                                               "Juni|||", "Juli|10,00|5,00|", "August|||", "September|||",
                                               "Oktober|||", "November|||", "Dezember|||1,11"};
    auto join = [](std::vector<std::vector<std::string>> parts) {
        std::vector<std::string> out;
        for (auto& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    auto slice = [&](size_t from, size_t to) {
        return std::vector<std::string>(calendar.begin() + long(from), calendar.begin() + long(to));
    };
    // The sub-total adds the months shown above it, column by column: January 100.00 and March
    // 50.25 give 150.25, and the two earlier years have nothing up to March.
    const std::vector<std::string> block = {"|||", "Zwischensumme :|150,25||", "|||", "|||"};
    const std::vector<std::string> calendarTail = {"2008|2007|2006", "1.359,00", "160,25|5,00|1,11"};
    // With the year starting in July the first column is 2008/2009 although the date is in March
    // 2008. January 2008 therefore moves to the second column, next to July 2007, giving 5 + 100 +
    // 50.25 = 155.25, and June 2009 now belongs to the first: 10 + 20 = 30.
    const std::vector<std::string> fiscal7 = {"Juli|10,00|5,00|", "August|||", "September|||", "Oktober|||",
                                              "November|||", "Dezember|||1,11", "Januar||100,00|", "Februar|||",
                                              "März||50,25|", "April|||", "Mai|||", "Juni|20,00||"};
    const struct {
        const char* name;
        Value startYear;     // the object's StartYear
        int startGjMon;      // the parameter record's
        // Counted as a calendar month and not as a position in the fiscal year: with the start in
        // July, month 1 puts the block behind the seventh row, where the second column has 5 + 100
        // = 105.
        Value subTotal;      // S_UmsZwMon
        std::vector<std::string> rows;
    } cases[] = {
        {"calendar years, no block", Value(1), 7, Value(), join({calendar, none, calendarTail})},
        {"fiscal start 0 counts as 1", Value(), 0, Value(), join({calendar, none, calendarTail})},
        {"fiscal start 7 from the parameters, date before July", Value(), 7, Value(),
         join({fiscal7, none, {"2008/2009|2007/2008|2006/2007", "1.359,00", "30,00|155,25|1,11"}})},
        {"block in the middle after March", Value(1), 7, Value(3), join({slice(0, 3), block, slice(3, 12), calendarTail})},
        {"block after the last fiscal month", Value(1), 7, Value(12),
         join({calendar, {"|||", "Zwischensumme :|160,25|5,00|1,11", "|||", "|||"}, calendarTail})},
        {"block after the first fiscal month", Value(7), 1, Value(7),
         join({{fiscal7[0], "|||", "Zwischensumme :|10,00|5,00|", "|||", "|||"},
               std::vector<std::string>(fiscal7.begin() + 1, fiscal7.end()),
               {"2008/2009|2007/2008|2006/2007", "1.359,00", "30,00|155,25|1,11"}})},
        {"sub-total month before the fiscal start gives its block late", Value(7), 1, Value(1),
         join({std::vector<std::string>(fiscal7.begin(), fiscal7.begin() + 7),
               {"|||", "Zwischensumme :|10,00|105,00|1,11", "|||", "|||"},
               std::vector<std::string>(fiscal7.begin() + 7, fiscal7.end()),
               {"2008/2009|2007/2008|2006/2007", "1.359,00", "30,00|155,25|1,11"}})},
    };
    dbe::WorkArea* params = dbe::areaByAlias(zem::ZemDef().getStr(zem::ZD::ValAlias));
    ASSERT_TRUE(params);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The table is open shared, so the record has to be locked before the field can be
        // written.
        ASSERT_TRUE(params->rlock());
        ASSERT_TRUE(params->fieldPut(params->fieldPos("STARTGJMON"), Value(c.startGjMon)));
        st::setSubTotalMonth(c.subTotal);
        auto d = display();
        (*d)[st::DU::StartYear] = c.startYear;
        const Value out = st::WuUmsatzCalc(Value(d));
        EXPECT_EQ(rendered(out), c.rows);
        EXPECT_EQ(rendered((*d)[st::DU::UmsatzArr]), c.rows);
        // The computation writes the start it used back into the object. A start given in the
        // object wins over the parameter record, and a 0 from the record becomes 1.
        EXPECT_EQ((*d)[st::DU::StartYear].toNum(), c.startYear.isNil() ? std::max(c.startGjMon, 1) : c.startYear.toNum());
        // The computation moves the host area to the records it sums, so it has to put it back, or
        // the open list would stand on another address.
        EXPECT_EQ(dbe::areaByAlias(host.asStr())->recNo(), 1u) << "the host record is restored";
    }
    // The picture with the German marks, blank-padded; a zero month is an empty text and 0.
    st::setSubTotalMonth(Value());
    auto d = display();
    (*d)[st::DU::StartYear] = Value(1);
    const Value out = st::WuUmsatzCalc(Value(d));
    EXPECT_EQ(out[2][1].toStr(), "        50,25");
    EXPECT_EQ(out[17].toStr(), "     1.359,00");
    EXPECT_EQ(out[3][1].toStr(), "") << "April 2008 sums to 0";
    // The plain numbers behind the formatted cells, with the same row and column positions; a
    // month that shows an empty text holds 0 here.
    const Value values = (*d)[st::DU::RealUmsatzArr];
    EXPECT_EQ(values[2][1].toNum(), 50.25);
    EXPECT_EQ(values[3][1].toNum(), 0);
    EXPECT_EQ(values[6][2].toNum(), 5);
    EXPECT_TRUE(values[12].isNil() && values[17].isNil()) << "no block, no totals in the value array";
    EXPECT_EQ(values[16][0].toStr(), "2008");
    EXPECT_TRUE(out[19].isArray() && out[19].arrayLen() == 10);
}

TEST_F(SalesDisplay, QuantitiesGrossProfitMarksAndTotals)
{
    // The expected sums follow from the rows put in SetUp. For the first two addresses January is
    // 100 + 1000 = 1100, the grand total 1359 + 11 = 1370 and the amount of the "GESAMT" rows 500
    // + 40 = 540. The third address adds only 0.01 and 0.50, so losing it to rounding would show.
    const int y = Date::today().year();
    const struct {
        const char* name;
        // With both set the months and totals are quantities, but GesamtBetrag is still taken from
        // the gross profit, 50 instead of 500.
        bool quantity, grossProfit;
        std::vector<int> marked;      // in the address list; the current record is 1
        bool einzel;
        const char* subMask;          // with the seek block's kind prefix
        std::string january;          // row 1 (Januar), the three year columns
        std::string total, yearTotals;
        double trendNow, trendNineBack, betrag, menge;
    } cases[] = {
        {"amounts of the current record", false, false, {}, false, "", "100,00||", "1.359,00", "160,25|5,00|1,11", 300, 9, 500, 5},
        {"quantities win over gross profit", true, true, {}, false, "", "4,00||", "19,00", "8,00|1,00|1,00", 12, 1, 50, 5},
        {"gross profit", false, true, {}, false, "", "40,00||", "37,00", "63,00|1,00|0,50", 30, 1, 50, 5},
        {"one marked record that is not the current one", false, false, {2}, false, "", "1.000,00||", "11,00", "1.007,00||", 11, 0, 40, 2},
        {"marks ignored for a single display", false, false, {2, 3}, true, "", "100,00||", "1.359,00", "160,25|5,00|1,11", 300, 9, 500, 5},
        {"two marked records", false, false, {1, 2}, false, "", "1.100,00||", "1.370,00", "1.167,25|5,00|1,11", 311, 9, 540, 7},
        {"three marked records, one a cent", false, false, {3, 1, 2}, false, "", "1.100,01||", "1.370,50", "1.167,26|5,00|1,11", 311.5, 9, 540, 7},
        {"free copies", false, false, {}, false, "AF", "3,00||", "4,00", "3,00||", 4, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the computation, which reads the marks from the list; the marks of the case
        // before would otherwise still be there.
        marks(c.marked);
        auto d = display(c.quantity);
        (*d)[st::DU::Rohgewinn] = Value(c.grossProfit);
        (*d)[st::DU::Einzel] = Value(c.einzel);
        (*d)[st::DU::StartYear] = Value(1);
        (*d)[st::DU::SubMaske] = Value(c.subMask);
        (*d)[st::DU::Seekblock] = st::salesSeekBlock("", "", c.subMask);
        const std::vector<std::string> rows = rendered(st::WuUmsatzCalc(Value(d)));
        ASSERT_EQ(rows.size(), 19u);
        EXPECT_EQ(rows[0], std::string("Januar|") + c.january);
        EXPECT_EQ(rows[17], c.total);
        EXPECT_EQ(rows[18], c.yearTotals);
        const Value trend = (*d)[st::DU::TendenzArr];
        // A trend of another length would make the index 9 below invalid.
        ASSERT_EQ(trend.arrayLen(), 10u);
        EXPECT_EQ(trend[0][0].toStr(), std::to_string(y));
        EXPECT_EQ(trend[0][1].toNum(), c.trendNow);
        EXPECT_EQ(trend[9][0].toStr(), std::to_string(y - 9));
        EXPECT_EQ(trend[9][1].toNum(), c.trendNineBack);
        EXPECT_EQ((*d)[st::DU::GesamtBetrag].toNum(), c.betrag);
        EXPECT_EQ((*d)[st::DU::GesamtMenge].toNum(), c.menge);
        // A single display ignores the marks, so it counts one record however many are marked;
        // without marks the current record is the one.
        const size_t count = c.einzel || c.marked.empty() ? 1 : c.marked.size();
        EXPECT_EQ((*d)[st::DU::RecordCount].toNum(), double(count));
    }
}

TEST_F(SalesDisplay, UnchangedMarksSkipTheWorkAndChangedOnesOfTheSameNumberDoNot)
{
    auto d = display();
    (*d)[st::DU::Einzel] = Value(false);
    (*d)[st::DU::StartYear] = Value(1);
    marks({1, 2});
    EXPECT_EQ(rendered(st::WuUmsatzCalc(Value(d)))[0], "Januar|1.100,00||");
    // The same two marks again: nothing computed, the object keeps its figures.
    const Value again = st::WuUmsatzCalc(Value(d));
    // A skipped run returns an empty frame and not the earlier figures; whoever calls it has to
    // read those from the object, as the next check does.
    EXPECT_TRUE(again[0].isNil()) << "20 empty rows";
    EXPECT_EQ(rendered((*d)[st::DU::UmsatzArr])[0], "Januar|1.100,00||");
    // Another pair: computed for the new marks, although their number is the same.
    marks({2, 3});
    EXPECT_EQ(rendered(st::WuUmsatzCalc(Value(d)))[0], "Januar|1.000,01||");
    // The browse changing its marks in place does not change the records the object holds.
    auto browse = zem::XbpZemBrowse::of(zem::MskGetTb(Value("2000")));
    // Writes into the browse's own array. If the object had kept that same array, its record of
    // the old marks would change along with it and the comparison would find no difference.
    browse->m(zem::TB::MArkArrTb)[0] = Value(1);
    EXPECT_EQ((*d)[st::DU::RecordArr][0].toNum(), 2);
    // The marks are now records 1 and 3, so January is 100 + 0.01.
    EXPECT_EQ(rendered(st::WuUmsatzCalc(Value(d)))[0], "Januar|100,01||");
    // A single record is always computed; RecordCount 0 forces the work.
    marks({});
    // Without marks the record under the cursor may have changed while the count stays 1, so the
    // work must not be skipped here.
    EXPECT_EQ(rendered(st::WuUmsatzCalc(Value(d)))[0], "Januar|100,00||");
    EXPECT_EQ(rendered(st::WuUmsatzCalc(Value(d)))[0], "Januar|100,00||");
    marks({1, 3});
    st::WuUmsatzCalc(Value(d));
    (*d)[st::DU::RecordCount] = Value(0);
    EXPECT_EQ(rendered(st::WuUmsatzCalc(Value(d)))[0], "Januar|100,01||");
}

TEST_F(SalesDisplay, TheTotalsStepJoinsTitlesAndSkipsRecordsBeyondTheTable)
{
    auto d = display();
    (*d)[st::DU::TitelBlock] = Value(xb::makeBlock([h = host](xb::Args) {
        // The block is evaluated while the host area stands on the record being summed, so it can
        // read the title straight from that area.
        dbe::WorkArea* wa = dbe::areaByAlias(h.asStr());
        return Value(xb::trimBlanks(wa->fieldGet(wa->fieldPos("DATAREFNR")).toStr()));
    }));
    (*d)[st::DU::RecordArr] = Value::array({Value(2), Value(99999), Value(1)});
    // The order of the records decides the order of the titles, each with a blank in front. Record
    // 99999 does not exist and must add neither a title nor a figure: 11 + 1359 = 1370.
    const Value result = st::WuUmsatzGes(Value(d));
    EXPECT_EQ(result[0].toNum(), 1370);
    EXPECT_EQ((*d)[st::DU::TitelText].toStr(), " " + xb::trimBlanks(owners[1]) + " " + xb::trimBlanks(owners[0]));
    EXPECT_EQ((*d)[st::DU::GesamtBetrag].toNum(), 540);
    (*d)[st::DU::RecordArr] = Value::array(0);
    // With no records the title and the sums from the run before have to be cleared, not left
    // standing.
    const Value empty = st::WuUmsatzGes(Value(d));
    EXPECT_EQ(empty[0].toNum(), 0);
    EXPECT_EQ((*d)[st::DU::TitelText].toStr(), "");
    EXPECT_EQ((*d)[st::DU::GesamtMenge].toNum(), 0);
    EXPECT_EQ(empty[1][0][1].toNum(), 0);
}

// ---------------------------------------------------------------------------------------------------------
// The monthly sales window over the address list, opened from its menu.

class SalesWindow : public SalesDisplay {
protected:
    // The amounts window of the address list under the detach counter as it stands (it lasts the run).
    static std::shared_ptr<zem::XbpZemDialog> salesWindow(int more = 0)
    {
        // The name of a window ends in the detach counter, and a counter of 0 adds nothing:
        // "2000400" first and "20004001" after one detach. So more = -1 finds the window detached
        // last and more = 1 one that would only exist if another had been opened.
        const std::string offset = st::salesWindowOffset();
        const int n = (offset.empty() ? 0 : std::stoi(offset)) + more;
        return window(("2000400" + (n ? std::to_string(n) : std::string())).c_str());
    }
    static void collect(const xb::xbp::PartRef& part, std::vector<std::string>& out)
    {
        // Goes through the children of each part as well, since texts may stand inside a group and
        // not directly in the drawing area.
        if (auto s = std::dynamic_pointer_cast<xb::xbp::XbpStatic>(part); s && s->caption.isString())
            out.push_back(xb::trimBlanks(s->caption.asStr()));
        for (const auto& c : part->childList())
            collect(c, out);
    }
    // The texts of the window, from the bottom row up.
    static std::vector<std::string> texts(const std::shared_ptr<zem::XbpZemDialog>& w)
    {
        std::vector<std::string> out;
        if (w && w->drawingArea())
            collect(w->drawingArea(), out);
        return out;
    }
    static bool shows(const std::shared_ptr<zem::XbpZemDialog>& w, const std::string& text)
    {
        const auto t = texts(w);
        // A text must match as a whole, so "3 markiert" is not found in "13 markiert".
        return std::find(t.begin(), t.end(), text) != t.end();
    }
    static xb::xbp::PartRef listBrowse() { return xb::xbp::partFromValue(zem::MskGetTb(Value("2000"))); }
    std::string currentKunr() const
    {
        dbe::WorkArea* h = dbe::areaByAlias(host.asStr());
        return xb::trimBlanks(h->fieldGet(h->fieldPos("KUNR")).toStr());
    }
    static std::vector<std::shared_ptr<xb::xbp::XbpPushButton>> buttons(const std::shared_ptr<zem::XbpZemDialog>& w)
    {
        // The tests use the buttons by position, in the order of the window's children: 0 one year
        // later, 1 one year earlier, 2 the sub-total one month back, 3 one month on, 4 detach.
        // Another order of creation in the window would make them click the wrong one.
        std::vector<std::shared_ptr<xb::xbp::XbpPushButton>> out;
        for (const auto& c : w->drawingArea()->childList())
            if (auto b = std::dynamic_pointer_cast<xb::xbp::XbpPushButton>(c))
                out.push_back(b);
        return out;
    }
};

TEST_F(SalesWindow, OpensFromTheMenuFollowsTheListAndDetaches)
{
    // Only a month that is not set is filled in by the first window, so one left over would make
    // the check on the current month fail.
    st::setSubTotalMonth(Value());
    auto list = window("2000");
    ASSERT_TRUE(list);
    dbe::areaByAlias(host.asStr())->goTo(1);
    ASSERT_TRUE(chooseMenu(list, "Aktionen", "Umsatz Kunde"));
    auto w = salesWindow();
    ASSERT_TRUE(w);
    EXPECT_EQ(st::subTotalMonth().toNum(), Date::today().month()) << "the first window sets the sub-total month";
    EXPECT_TRUE(shows(w, "Zwischensumme :"));
    EXPECT_TRUE(shows(w, "Kunden"));
    EXPECT_TRUE(shows(w, "EURO"));
    EXPECT_TRUE(shows(w, currentKunr()));
    EXPECT_EQ(w->getTitle(), "Umsatz");
    ASSERT_EQ(buttons(w).size(), 5u);
    // Taken with the window open, so it includes the window's statistics area; the last check of
    // the test therefore expects one less.
    const int areasOpen = openAreas();
    // A second call only brings the window to the front.
    ASSERT_TRUE(chooseMenu(list, "Aktionen", "Umsatz Kunde"));
    EXPECT_EQ(openAreas(), areasOpen);
    EXPECT_FALSE(salesWindow(1));
    // Moving in the list (by keys, to the next customer: the list is in name order, with suppliers and
    // authors between) moves the window's record line.
    const auto downToCustomerBut = [&](const std::string& left) {
        // Presses the key at least once and goes on past records without a customer number or with
        // the old one. The limit of 20 keeps the test from running on for ever at the end of the
        // list.
        for (int i = 0; i < 20 && (i == 0 || currentKunr().empty() || currentKunr() == left); ++i)
            press(listBrowse(), Qt::Key_Down);
        EXPECT_FALSE(currentKunr().empty());
        return currentKunr();
    };
    const std::string second = downToCustomerBut(currentKunr());
    EXPECT_TRUE(shows(w, second)) << second;
    // Detached, it keeps its figures; the next window follows the list.
    click(buttons(w)[4]);
    ASSERT_TRUE(chooseMenu(list, "Aktionen", "Umsatz Kunde"));
    // Detaching raised the counter, so the same helper now looks for the new window's name.
    auto w2 = salesWindow();
    ASSERT_NE(w2, w);
    ASSERT_TRUE(w2);
    downToCustomerBut(second);
    EXPECT_TRUE(shows(w2, currentKunr()));
    // The detached window stays on the customer it had, while the list and the second window move
    // on.
    EXPECT_FALSE(shows(w, currentKunr()));
    EXPECT_TRUE(shows(w, second));
    // Closed: the registry forgets both, and their statistics areas are closed.
    press(w2, Qt::Key_Escape);
    press(w, Qt::Key_Escape);
    EXPECT_FALSE(salesWindow());
    // The test still holds both windows by pointer, so the pointers say nothing about closing; the
    // lookup by name does.
    EXPECT_FALSE(salesWindow(-1));
    EXPECT_EQ(openAreas(), areasOpen - 1);
}

TEST_F(SalesWindow, MoreThanTenMarksAskAndTheSubTotalButtonsWrap)
{
    auto list = window("2000");
    ASSERT_TRUE(list);
    std::vector<int> many;
    for (int r = 1; r <= 11; ++r)
        many.push_back(r);
    // The answer decides between the two ways to open: yes sums the 11 marked records, no still
    // opens the window but without the marks.
    for (bool yes : {true, false}) {
        SCOPED_TRACE(yes);
        shown.clear();
        answer = yes ? 1 : 2;
        marks(many);
        ASSERT_TRUE(chooseMenu(list, "Aktionen", "Umsatz Kunde"));
        EXPECT_EQ(shown, std::vector<int>{st::kAskMarkedSales});
        auto w = salesWindow();
        ASSERT_TRUE(w);
        EXPECT_EQ(shows(w, "11 markiert"), yes);
        press(w, Qt::Key_Escape);
    }
    shown.clear();
    marks({1, 2, 3});
    ASSERT_TRUE(chooseMenu(list, "Aktionen", "Umsatz Kunde"));
    EXPECT_TRUE(shown.empty());
    auto w = salesWindow();
    ASSERT_TRUE(w);
    EXPECT_TRUE(shows(w, "3 markiert"));
    // Starts at January so that one step back has to wrap to 12, and the step on from there to 1.
    st::setSubTotalMonth(Value(1));
    click(buttons(w)[2]);
    EXPECT_EQ(st::subTotalMonth().toNum(), 12);
    // The button closes the window and builds it again, so the old pointer no longer stands for
    // the one on screen and has to be fetched anew.
    w = salesWindow();
    ASSERT_TRUE(w) << "rebuilt under the same name";
    click(buttons(w)[3]);
    EXPECT_EQ(st::subTotalMonth().toNum(), 1);
    w = salesWindow();
    ASSERT_TRUE(w);
    press(w, Qt::Key_Escape);
}

TEST_F(SalesWindow, TheArticleEntriesNeedTheArticleListAndTitleTheArticle)
{
    // Called with no article list open: there is no article to show, and the call has to end
    // without a window.
    st::WArtUmDisp(Value(true));
    const std::string offset = st::salesWindowOffset();
    EXPECT_FALSE(window(("560400_M" + offset).c_str())) << "no article list, no window";
    xb::callFunction("WArtikel", xb::Args());
    auto list = window("560");
    ASSERT_TRUE(list);
    // The list keeps the alias of its table at this place; the article number of its current
    // record is what the windows' titles must show.
    dbe::WorkArea* art = dbe::areaByAlias(list->cargo[2].toStr());
    ASSERT_TRUE(art);
    const std::string number = xb::trimBlanks(art->fieldGet(art->fieldPos("ARTNR")).toStr());
    const struct {
        const char* entry;
        // A window's name is put together from the list's number, "400", "_M" for quantities, the
        // detach counter and the kind prefix. So the free copies, "AF" at the end, have a window
        // of their own next to the quantities and do not bring that one to the front.
        std::string mask;
        const char* unit;
        std::string title;
    } cases[] = {
        {"Menge Artikel", "560400_M" + offset, "Stück", " " + number + " "},
        {"Umsatz Artikel", "560400" + offset, "EURO", " " + number + " "},
        {"Freiexemplare", "560400_M" + offset + "AF", "Stück", "Menge Freie " + number + " "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        ASSERT_TRUE(chooseMenu(list, "Auswertungen", c.entry));
        auto w = window(c.mask.c_str());
        ASSERT_TRUE(w);
        EXPECT_TRUE(shows(w, c.unit));
        EXPECT_TRUE(shows(w, "Artikel"));
        EXPECT_TRUE(shows(w, number));
        EXPECT_TRUE(w->getTitle().starts_with("Umsatz ")) << w->getTitle();
        EXPECT_NE(w->getTitle().find(c.title), std::string::npos) << w->getTitle();
    }
}

TEST_F(SalesWindow, TheYearButtonsMoveTheColumnsInPlaceByMouseAndKey)
{
    auto list = window("2000");
    ASSERT_TRUE(list);
    dbe::areaByAlias(host.asStr())->goTo(1);
    ASSERT_TRUE(chooseMenu(list, "Aktionen", "Umsatz Kunde"));
    auto w = salesWindow();
    ASSERT_TRUE(w);
    const int y = Date::today().year();
    // Looks at four years that tell the positions apart. The window starts with y, y - 1 and y -
    // 2, giving false, true, true, false; one year later it has y + 1 to y - 1, and two years back
    // from there y - 1 to y - 3.
    auto headings = [&] {
        return std::vector<bool>{shows(w, yr(y + 1)), shows(w, yr(y)), shows(w, yr(y - 1)), shows(w, yr(y - 3))};
    };
    EXPECT_EQ(headings(), (std::vector<bool>{false, true, true, false}));
    EXPECT_FALSE(shows(w, "77,00"));
    // The first button, clicked: one year later, in the same window.
    click(buttons(w)[0]);
    // The same object as before: the year buttons change the columns in the open window, unlike
    // the sub-total buttons, which build a new one.
    EXPECT_EQ(salesWindow(), w);
    EXPECT_EQ(headings(), (std::vector<bool>{true, true, true, false}));
    // The second one by the keyboard (Space on the button that has the focus): two years earlier; the third
    // column is y - 3, whose January holds 77.
    for (int i = 0; i < 2; ++i) {
        // The key goes to the part with the focus, so the button needs it before each press; the
        // button is looked up again in each pass in case the window has replaced it.
        xb::xbp::setAppFocus(buttons(w)[1]);
        press(buttons(w)[1], Qt::Key_Space);
    }
    EXPECT_EQ(salesWindow(), w);
    EXPECT_EQ(headings(), (std::vector<bool>{false, false, true, true}));
    EXPECT_TRUE(shows(w, "77,00"));
    press(w, Qt::Key_Escape);
    EXPECT_FALSE(salesWindow());
}

// The totals: no list, the parameter record as host; each entry point's title, mask name and rows.
TEST_F(SalesWindow, TheTotalsEntriesOpenWithoutAListOverTheOverallRows)
{
    const int areasOpen = openAreas();
    const struct {
        const char* call;
        const char* mask;     // before the detach counter
        const char* subMask;  // after it
        const char* title;
        const char* text;
        const char* unit;
        // Each figure comes from a different row, so it shows which one was read: 111 is the
        // amount of "UMS" and 11 its gross profit, 55 comes from WvUmsatz, 3 from "CUMS" and 7 is
        // the quantity of "MUMS".
        const char* january;  // the first column of the January row: the overall owner's month row
    } cases[] = {
        {"WDispUgesamt()", "2555400", "", "Gesamtumsatz", "über alle Kunden", "EURO", "111,00"},
        {"WDispUgesamt(,,.t.)", "2555400", "", "Gesamtumsatz", "über alle Kunden", "EURO", "11,00"},
        {"WDispUgesamt(.t.)", "2555400", "VUMSGES", "Vertreterprovision", "über alle Vertreter", "EURO", "55,00"},
        {"WDispUgesamt(.t.,.t.)", "2555400", "CUMSGES", "Coupon Zuschlag", "über alle Kunden", "EURO", "3,00"},
        {"WDispMgesamt()", "2555400_M", "", "Gesamtumsatz", "über alle Artikel", "Stück", "7,00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        // Called as text, as a menu entry does, with parameters left out between the commas.
        ASSERT_FALSE(xb::evalTextSafely(c.call).error);
        settle();
        const std::string mask = c.mask + st::salesWindowOffset() + c.subMask;
        auto w = window(mask.c_str());
        ASSERT_TRUE(w) << mask;
        EXPECT_EQ(w->getTitle(), c.title);
        EXPECT_TRUE(shows(w, c.text));
        EXPECT_TRUE(shows(w, c.unit));
        EXPECT_TRUE(shows(w, c.january));
        EXPECT_EQ(openAreas(), areasOpen + 1) << "the statistics table";
        // The first two calls open a window of the same name. If the first stayed open, the second
        // would only bring it to the front and the test would read the old figures.
        press(w, Qt::Key_Escape);
        EXPECT_FALSE(window(mask.c_str()));
        EXPECT_EQ(openAreas(), areasOpen);
    }
}

// The chart's geometry: sizes and trends, with the worked 800 x 600 example.
TEST(SalesChart, GeometryOfTheLinesTheBoxAndTheCurve)
{
    // The newest year comes first, as in the trend the display computes, so the curve's first
    // point is the current year.
    auto trendOf = [](std::vector<double> values) {
        Value t = Value::array(0);
        for (size_t k = 0; k < values.size(); ++k)
            t.asArray().items.push_back(Value::array({Value(std::to_string(2026 - int(k))), Value(values[k])}));
        return t;
    };
    const struct {
        const char* name;
        double w, h;
        Value trend;
        bool preview;
        bool box;
        // The points follow from width w, height h and n values: x starts at w / 2 and goes on by
        // (w / 2 - 5) / n, here 395 / 10 = 39.5; y is h - 95 for 0 and 75 more for the largest
        // value, so 50 of 100 gives 505 + 37.5 = 542.5. The negative value lies just under the
        // zero line at 504.25, where its proportion would give 490.
        std::vector<st::ChartPoint> points;  // the first four
        size_t count;
    } cases[] = {
        {"800 x 600, one largest value", 800, 600, trendOf({100, 50, 0, -20, 10, 10, 10, 10, 10, 10}), true, true,
         {{400, 580}, {439.5, 542.5}, {479, 505}, {518.5, 504.25}}, 10},
        {"zeros only: the box, no curve", 800, 600, trendOf(std::vector<double>(10, 0)), true, true, {}, 0},
        {"all at most 0", 800, 600, trendOf({0, -5, -1, 0, 0, 0, 0, 0, 0, 0}), true, true, {}, 0},
        {"no trend yet: lines only", 800, 600, Value(), true, false, {}, 0},
        {"preview off: lines only", 800, 600, trendOf({100}), false, false, {}, 0},
        {"odd width, largest last", 565, 710, trendOf({1, 2}), true, true, {{282.5, 652.5}, {421.25, 690}}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Value stored = c.trend.isArray() ? Value::array(c.trend.asArray().items) : Value();
        // The four numbers after the size are heights at which the separating lines are expected
        // again: 80 for the first, 505 for the second, 385 for the third and 560 for the fourth.
        // The lines are given in each case, also without a trend or with the preview off.
        const st::SalesChartGeometry g = st::salesChartGeometry(c.w, c.h, 80, 505, 560, 385, c.trend, c.preview);
        ASSERT_EQ(g.lines.size(), 4u);
        EXPECT_EQ(g.lines[0].from, (st::ChartPoint{105, 80}));
        EXPECT_EQ(g.lines[1].to, (st::ChartPoint{c.w - 5, 505}));
        EXPECT_EQ(g.lines[2].from, (st::ChartPoint{105, 385}));
        EXPECT_EQ(g.lines[3].from, (st::ChartPoint{5, 560}));
        EXPECT_EQ(g.box, c.box);
        if (c.box && c.w == 800) {
            EXPECT_EQ(g.boxFrom, (st::ChartPoint{390, 480}));
            EXPECT_EQ(g.boxTo, (st::ChartPoint{795, 585}));
        }
        // Checked before the points are read by index; c.points lists only the first few of them.
        ASSERT_EQ(g.points.size(), c.count);
        for (size_t k = 0; k < c.points.size(); ++k)
            EXPECT_EQ(g.points[k], c.points[k]) << k;
        if (c.count == 10) {
            EXPECT_EQ(g.points[9].x, 755.5);
        }
        if (stored.isArray()) {
            for (size_t k = 0; k < stored.arrayLen(); ++k)
                EXPECT_EQ(c.trend[k][1].toNum(), stored[k][1].toNum()) << "the trend keeps its values";
        }
    }
}

// The window draws its lines always and the curve with the user's sales preview; the stored trend keeps a
// negative value. Pictures: the amounts window with the curve, the quantities window without, the totals.
TEST_F(SalesWindow, DrawsTheLinesAndWithThePreviewTheCurve)
{
    auto list = window("2000");
    ASSERT_TRUE(list);
    dbe::areaByAlias(host.asStr())->goTo(1);
    struct Shot {
        bool preview;
        std::function<void()> open;
        // The start of the window's name, to which the detach counter is added. Left empty it
        // marks the shot whose window the loop builds itself from a parameter object.
        std::string mask;
        const char* file;
    };
    const Shot shots[] = {
        {true, [&] { chooseMenu(list, "Aktionen", "Umsatz Kunde"); }, "2000400", "statistics_sales_amounts.png"},
        {false, [] { st::WkunUmDisp(); }, "", "statistics_sales_quantities.png"},
        {true, [] { st::WDispUgesamt(); }, "2555400", "statistics_sales_totals.png"},
    };
    for (const Shot& s : shots) {
        SCOPED_TRACE(s.file);
        // Set before the window opens, since the drawing reads the setting and the picture is
        // taken from what was drawn.
        zem::ZemDef().set(zem::ZD::UmsatzPreview, Value(s.preview));
        std::shared_ptr<zem::XbpZemDialog> w;
        if (s.mask.empty()) {
            // The quantities of the current customer, as the article list's "Menge Artikel" shows them.
            auto o = std::make_shared<st::ZemDispUmsatz>();
            (*o)[st::DU::Menge] = Value(true);
            (*o)[st::DU::RefField] = Value("Kunr");
            (*o)[st::DU::Maske] = Value("2000");
            (*o)[st::DU::Text] = Value("Kunden");
            (*o)[st::DU::Seekblock] = st::salesSeekBlock("");
            (*o)[st::DU::CompareBlock] = st::salesCompareBlock("");
            (*o)[st::DU::Datum] = Value(Date::today());
            // Opens the window from a hand-made object: quantities for the address list, which
            // gives it the name with "_M".
            st::WUUmsatz(Value(o));
            settle();
            w = window(("2000400_M" + st::salesWindowOffset()).c_str());
        } else {
            s.open();
            settle();
            w = window((s.mask + st::salesWindowOffset()).c_str());
        }
        ASSERT_TRUE(w);
        // The pending paint events have to be handled before the picture is grabbed, or it could
        // show an unfinished window.
        settle();
        const QImage shot = w->widget()->grab().toImage();
        ASSERT_TRUE(shot.save(QString::fromStdString((std::string(W32_GALLERY_DIR) + "/") + s.file)));
        // The chart's box is white in the group's upper right when the preview is on.
        auto grp = std::dynamic_pointer_cast<zem::XbpZemStatic>(w->drawingArea()->childList().back());
        ASSERT_TRUE(grp);
        const QImage g = grp->widget()->grab().toImage();
        // The box ends 5 from the right edge and 15 below the top (795 of 800 and 585 of 600 in
        // the geometry test), while the picture counts its rows from the top. So 8 from the right
        // and 17 down is 3 and 2 inside the box, clear of its border.
        const QColor corner = g.pixelColor(g.width() - 8, 17);  // inside the box, below its top edge
        EXPECT_EQ(corner == QColor(Qt::white), s.preview) << corner.name().toStdString();
        press(w, Qt::Key_Escape);
    }
    zem::ZemDef().set(zem::ZD::UmsatzPreview, Value(false));
    // Drawing leaves the stored trend as it is.
    auto o = std::make_shared<st::ZemDispUmsatz>();
    // The negative value is the one at stake: the curve draws it close to the zero line, and that
    // change must not be written back to the object, whose figures are used again.
    Value trend = Value::array({Value::array({Value("2026"), Value(100)}), Value::array({Value("2025"), Value(-20)})});
    (*o)[st::DU::TendenzArr] = trend;
    zem::ZemDef().set(zem::ZD::UmsatzPreview, Value(true));
    auto canvas = std::make_shared<xb::xbp::XbpStatic>();
    canvas->configure(list->drawingArea(), nullptr, {0, 0}, {300, 200}, {}, false);
    ASSERT_TRUE(canvas->create());
    // Calls the drawing directly on a small area of its own, so the check does not depend on an
    // open sales window.
    st::WuUmsatzResize(Value(canvas), Value(10), Value(20), Value(30), Value(40), Value(o));
    zem::ZemDef().set(zem::ZD::UmsatzPreview, Value(false));
    EXPECT_EQ((*o)[st::DU::TendenzArr][1][1].toNum(), -20);
    // The area was made as a child of the list's window and has to go before the test ends, so
    // that the list does not keep it.
    canvas->destroy();
}

// The supplier entry reads the rows whose kind starts with "L" and names the suppliers.
TEST_F(SalesWindow, TheSupplierEntryReadsTheSupplierRows)
{
    auto list = window("2000");
    ASSERT_TRUE(list);
    dbe::areaByAlias(host.asStr())->goTo(1);
    ASSERT_TRUE(chooseMenu(list, "Aktionen", "Umsatz Lieferant"));
    // The supplier window has the same name as the customer one, so this helper finds it too; only
    // the texts in it tell which rows were read.
    auto w = salesWindow();
    ASSERT_TRUE(w);
    EXPECT_TRUE(shows(w, "Lieferanten"));
    EXPECT_TRUE(shows(w, "44,00")) << "February of this year, kind L";
    EXPECT_FALSE(shows(w, "300,00")) << "the customer rows are not read";
    press(w, Qt::Key_Escape);
}
