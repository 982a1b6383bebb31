// The shared pieces of the stored selections over small tables made by the test: the sales figures of a
// condition with their four adders, the period tests, the seek that keeps the record, the field reader,
// and the classes as stored texts reach them.
#include "WFUNX/shell/tests/tablefixture.h"
#include "WFUNX/tasks/selections.h"
#include "platform/macro/macro.h"

namespace {

using xb::Value;
using zem::ZemTbSelUmsatz;
namespace dbe = xb::dbe;

Value day(int d, int m, int y) { return Value(xb::Date::fromYmd(y, m, d)); }
const Value kOpen{xb::Date()};

class SelectionsTest : public zem::testing::TableFixture {
protected:
    void SetUp() override
    {
        TableFixture::SetUp();
        zem::registerTaskClassFunctions();
    }
    // A table made and opened under alias, with rows of values in field order.
    void table(const char* name, const dbe::Structure& fields, const std::vector<std::vector<Value>>& rows)
    {
        fill(create(name, fields), rows);
        ASSERT_TRUE(zem::NeUse(Value(name), Value(name)));
    }
    static void go(const char* alias, uint32_t recno) { area(alias).goTo(recno); }
    static double member(const std::shared_ptr<ZemTbSelUmsatz>& s, const char* name) { return s->get(name).toNum(); }
    static std::vector<double> pairs(const std::shared_ptr<ZemTbSelUmsatz>& s)
    {
        return {member(s, "Umsatz"), member(s, "Menge"), member(s, "Umsatz_Vorjahr"), member(s, "menge_Vorjahr")};
    }
};

TEST_F(SelectionsTest, DateInPeriod)
{
    const struct {
        Value date, from, to;
        bool in;
    } cases[] = {
        {kOpen, day(1, 1, 2024), kOpen, false},                    // no date
        {day(15, 3, 2024), kOpen, day(31, 12, 2024), false},       // the lower bound is required
        {day(15, 3, 2024), day(1, 1, 2024), kOpen, true},          // the upper bound is open
        {day(31, 12, 2023), day(1, 1, 2024), kOpen, false},
        {day(1, 1, 2024), day(1, 1, 2024), day(31, 1, 2024), true},  // both bounds count as inside
        {day(31, 1, 2024), day(1, 1, 2024), day(31, 1, 2024), true},
        {day(1, 2, 2024), day(1, 1, 2024), day(31, 1, 2024), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zem::ZemCompDat(c.date, c.from, c.to), c.in)
            << c.date.toDate().toDtos() << " in " << c.from.toDate().toDtos() << ".." << c.to.toDate().toDtos();
}

// The statistics month is its last day; the month as stored (" 3") or zero-padded; no month is no date.
TEST_F(SelectionsTest, StatisticsMonthInPeriod)
{
    table("WkUmsatz", {{"MONAT", 'C', 2, 0}, {"JAHR", 'C', 4, 0}},
          {{Value(" 3"), Value("2024")}, {Value("03"), Value("2024")}, {Value(" 2"), Value("2024")},
           {Value(" 2"), Value("2023")}, {Value("  "), Value("    ")}, {Value("13"), Value("2024")}});
    const struct {
        uint32_t row;
        Value from, to;
        bool in;
    } cases[] = {
        {1, kOpen, kOpen, true},
        {1, day(15, 3, 2024), kOpen, true},
        {1, kOpen, day(15, 3, 2024), false},
        {1, kOpen, day(31, 3, 2024), true},
        {2, day(15, 3, 2024), day(31, 3, 2024), true},
        {2, day(1, 4, 2024), kOpen, false},
        {3, kOpen, day(28, 2, 2024), false},  // 29.02.2024
        {3, kOpen, day(29, 2, 2024), true},
        {4, kOpen, day(28, 2, 2023), true},   // 28.02.2023
        {5, day(1, 1, 2000), kOpen, false},   // blanks: the empty date, before every date
        {5, kOpen, day(1, 1, 2000), true},
        {5, kOpen, kOpen, true},
        {6, day(1, 1, 2000), kOpen, false},   // month 13 is no date either
    };
    for (const auto& c : cases) {
        go("WKUMSATZ", c.row);
        EXPECT_EQ(zem::WLFUmCompDat(c.from, c.to, Value("WkUmsatz")), c.in)
            << "row " << c.row << " in " << c.from.toDate().toDtos() << ".." << c.to.toDate().toDtos();
    }
    // Without an alias the current area is read.
    dbe::DbSelectArea("WKUMSATZ");
    go("WKUMSATZ", 1);
    EXPECT_FALSE(zem::WLFUmCompDat(day(1, 4, 2024), kOpen));
}

TEST_F(SelectionsTest, SalesFiguresOfInvoicesLinesAndStatistics)
{
    table("WhRech", {{"SUMME", 'N', 12, 2}, {"SUMMEB", 'N', 12, 2}, {"TYP", 'C', 1, 0}},
          {{Value(100.0), Value(119.0), Value("R")}, {Value(100.0), Value(119.0), Value(" ")},
           {Value(30.0), Value(35.7), Value("G")}});
    table("WhRePos", {{"GESAMT", 'N', 12, 2}, {"GESAMTB", 'N', 12, 2}, {"GUTSCHRIFT", 'L', 1, 0}, {"MENGE", 'N', 8, 0}},
          {{Value(50.0), Value(53.5), Value(false), Value(2.0)}, {Value(-30.0), Value(-32.1), Value(true), Value(3.0)}});
    table("WkUmsatz", {{"MONAT", 'C', 2, 0}, {"JAHR", 'C', 4, 0}, {"UMSATZ", 'N', 12, 2}, {"MENGE", 'N', 8, 0}},
          {{Value(" 2"), Value("2024"), Value(1.0), Value(1.0)},
           {Value(" 3"), Value("2024"), Value(10.0), Value(1.0)},
           {Value(" 5"), Value("2024"), Value(100.0), Value(1.0)},
           {Value(" 6"), Value("2024"), Value(1000.0), Value(1.0)},
           {Value(" 3"), Value("2023"), Value(20.0), Value(2.0)},
           {Value(" 5"), Value("2023"), Value(200.0), Value(2.0)},
           {Value(" 1"), Value("2024"), Value(5000.0), Value(5.0)}});
    using Adder = std::function<void(ZemTbSelUmsatz&)>;
    auto each = [](const char* alias, std::vector<uint32_t> rows, std::function<void(ZemTbSelUmsatz&)> add) {
        return Adder([=](ZemTbSelUmsatz& s) {
            for (uint32_t r : rows) {
                go(alias, r);
                add(s);
            }
        });
    };
    const Value rech("WhRech"), pos("WhRePos"), ums("WkUmsatz"), yes(true), no(false), nil;
    const struct {
        const char* what;
        Adder add;
        std::vector<double> want;  // Umsatz, Menge, Umsatz_Vorjahr, menge_Vorjahr
    } cases[] = {
        {"two invoices and a credit note", each("WHRECH", {1, 2, 3}, [&](auto& s) { s.UmsRhAssign(rech, nil, nil); }),
         {170, 1, 0, 0}},
        {"the same gross", each("WHRECH", {1, 2, 3}, [&](auto& s) { s.UmsRhAssign(rech, no, yes); }), {202.3, 1, 0, 0}},
        {"the same a year earlier", each("WHRECH", {1, 2, 3}, [&](auto& s) { s.UmsRhAssign(rech, yes, no); }),
         {0, 0, 170, 1}},
        {"a line and a credit-note line", each("WHREPOS", {1, 2}, [&](auto& s) { s.UmsRHPAssign(pos, nil, nil); }),
         {20, -1, 0, 0}},
        {"the same gross, a year earlier", each("WHREPOS", {1, 2}, [&](auto& s) { s.UmsRHPAssign(pos, yes, yes); }),
         {0, 0, 21.4, -1}},
        {"statistics rows as they are", each("WKUMSATZ", {2, 5}, [&](auto& s) { s.UmsAssign(ums, nil); }),
         {30, 3, 0, 0}},
        {"March to May and the year before",
         each("WKUMSATZ", {1, 2, 3, 4, 5, 6, 7}, [&](auto& s) { s.UmsDatAssign(ums, day(1, 3, 2024), day(31, 5, 2024)); }),
         {110, 2, 220, 4}},
        {"a period starting mid-month takes that month, one ending mid-month not its month",
         each("WKUMSATZ", {1, 7}, [&](auto& s) { s.UmsDatAssign(ums, day(15, 1, 2024), day(10, 2, 2024)); }),
         {5000, 5, 0, 0}},
        {"a period of two years counts a row in both pairs",
         each("WKUMSATZ", {5}, [&](auto& s) { s.UmsDatAssign(ums, day(1, 1, 2023), day(31, 12, 2024)); }),
         {20, 2, 20, 2}},
    };
    for (const auto& c : cases) {
        auto s = zem::newZemTbSelUmsatz();
        s->set("Anzahl", Value(4.0));
        c.add(*s);
        EXPECT_EQ(pairs(s), c.want) << c.what;
        s->init();
        EXPECT_EQ(pairs(s), (std::vector<double>{0, 0, 0, 0})) << c.what;
        EXPECT_EQ(member(s, "Anzahl"), 0) << c.what;
    }
}

TEST_F(SelectionsTest, SeekKeepsTheRecordWhenTheKeyIsMissing)
{
    table("Kunden", {{"KUNR", 'C', 5, 0}, {"NAME", 'C', 20, 0}},
          {{Value("10000"), Value("Müller")}, {Value("10001"), Value("Adler")}, {Value("10002"), Value("Zeller")}});
    dbe::OrderCreateSpec byNumber;
    byNumber.tag = "KUNR";
    byNumber.keyText = "KUNR";
    dbe::OrderCreateSpec byName;
    byName.bag = zem::GenFname("KunName", Value("M"), Value("I"));
    byName.tag = "KUNNAME";
    byName.keyText = "UPPER(NAME)";
    for (auto* order : {&byName, &byNumber}) {
        auto& l = dbe::OrderLayer::ensure(area("KUNDEN"));
        ASSERT_TRUE(l.create(area("KUNDEN"), *order)) << (l.error() ? l.error()->message() : "");
    }
    auto* layer = dbe::OrderLayer::of(area("KUNDEN"));
    ASSERT_EQ(layer->orderCount(), 2);
    ASSERT_TRUE(layer->setFocus(area("KUNDEN"), layer->orderByName("KUNR")));
    const Value kunden("Kunden"), nil, yes(true);
    const struct {
        const char* what;
        Value key, message, oldRecord, index, emptyAllowed;
        bool found;
        uint32_t recordAfter;
        std::vector<int> shown;
    } cases[] = {
        {"empty key allowed", Value("     "), nil, nil, nil, yes, true, 3, {}},
        {"empty key", Value(""), Value(2010), nil, nil, nil, false, 3, {}},
        {"found", Value("10001"), nil, nil, nil, nil, true, 2, {}},
        {"not found, no message", Value("99999"), nil, nil, nil, nil, false, 3, {}},
        {"not found with its message", Value("99999"), Value(2010), nil, nil, nil, false, 3, {2010}},
        {"found, back to the record", Value("10000"), nil, yes, nil, nil, true, 3, {}},
        {"in another index file", Value("ADLER"), nil, nil, Value("KunName"), nil, true, 2, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        go("KUNDEN", 3);
        clearShown();
        EXPECT_EQ(zem::SeekIt(c.key, kunden, c.message, c.oldRecord, c.index, c.emptyAllowed), c.found);
        EXPECT_EQ(area("KUNDEN").recNo(), c.recordAfter);
        EXPECT_EQ(shown(), c.shown);
        // The area keeps its index files and its controlling order.
        layer = dbe::OrderLayer::of(area("KUNDEN"));
        ASSERT_TRUE(layer);
        EXPECT_EQ(layer->orderCount(), 2);
        EXPECT_EQ(layer->orderName(layer->focus()), "KUNR");
    }
    EXPECT_FALSE(zem::SeekIt(Value("10000"), Value("NICHTDA"), nil, nil, nil, nil)) << "an alias not open";
}

TEST_F(SelectionsTest, FieldReaderAndStoredTexts)
{
    table("WhRech", {{"SUMME", 'N', 12, 2}, {"TYP", 'C', 1, 0}},
          {{Value(80.0), Value("R")}, {Value(30.0), Value("G")}});
    const struct {
        Value alias, field, want;
    } fields[] = {
        {Value("whrech"), Value("summe"), Value(80.0)},
        {Value("WhRech"), Value("KEINFELD"), Value()},
        {Value("NICHTDA"), Value("SUMME"), Value()},
        {Value(), Value("SUMME"), Value()},
    };
    go("WHRECH", 1);
    for (const auto& f : fields)
        EXPECT_TRUE(zem::ZemSelGetField(f.alias, f.field).identical(f.want)) << f.alias.toStr() << "/" << f.field.toStr();

    // The special column of an archive list: credit notes negated.
    auto col = xb::macroEval("ZemTbSpecialCol():new()");
    ASSERT_TRUE(col.isObject());
    for (const char* m : {"activate", "FELD", "color"})
        EXPECT_TRUE(xb::readMember(col, m).isNil()) << m;
    const Value text("if(WhRech->Typ='G', -1*WhRech->Summe, WhRech->Summe)");
    for (auto [row, want] : {std::pair{1u, 80.0}, std::pair{2u, -30.0}}) {
        go("WHRECH", row);
        EXPECT_EQ(xb::macroEval(text.asStr()).toNum(), want);
    }
    // The sales figures from a stored text: a new object, an adder, the member in any case.
    go("WHRECH", 2);
    EXPECT_EQ(xb::macroEval("ZemTbSelUmsatz():new():UmsRhAssign('WhRech'):UMSATZ").toNum(), -30.0);
    EXPECT_EQ(xb::macroEval("ZemTbSelParameter():new():CompareUmsatzobj:menge_vorjahr").toNum(), 0.0);
    EXPECT_TRUE(xb::macroEval("ZemCompDat(STOD('20240315'), STOD('20240101'), STOD(''))").asBool());
}

}  // namespace
