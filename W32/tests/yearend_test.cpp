// The maintenance runs of the article list's "Bearbeiten": the year-end closing (the figures rolled per
// article, the copies from before and after readable with their memos, a second run, a record locked
// elsewhere and a no leaving everything as it was) and the ISBN-13 conversion (a table of shapes, the run
// over the articles twice, the table in use elsewhere).
#include "W32/articles/yearend.h"
#include "W32/tests/articlesfixture.h"
#include "W32/tests/boxbykeys.h"
#include "W32/tests/boxtext.h"
#include "W32/tests/menukeys.h"
#include "WFUNX/testsupport/heldelsewhere.h"
#include "platform/tools/dates.h"
#include "platform/value/date.h"
#include "platform/value/testclock.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

namespace {

using xb::Value;
namespace dbe = xb::dbe;
namespace fsys = std::filesystem;
using w32::articles::isbn13Of;
using w32::articles::kIsbnError;

// ISBN-10 shapes and their ISBN-13.
TEST(Isbn13, Shapes)
{
    const struct {
        const char* isbn;
        const char* expected;
    } cases[] = {
        {"3-927451-01-0", "978-3-927451-01-8"},
        {"3-927451-01-X", "978-3-927451-01-8"},   // the old check character plays no part
        {"  3-927451-01-0  ", "978-3-927451-01-8"},
        {"3-927451-07-4", "978-3-927451-07-0"},   // the weighted sum a multiple of 10
        {"3-92745A-01-0", "978-3-92745A-01-1"},   // a letter counts 0 and is copied
        {"3-927451-01-", "978-3-927451-01-8"},    // no check character: still three hyphens
        {"3927451010", kIsbnError},              // no hyphens
        {"", kIsbnError},
        {"   ", kIsbnError},
        {"978-3-927451-01-8", kIsbnError},        // already ISBN-13: four hyphens
        {"3-927451-01", kIsbnError},              // two hyphens
        {"3-92745-01-0", kIsbnError},             // eight characters in the groups
        {"3-9274511-01-0", kIsbnError},           // ten
        {"3-927451--0", kIsbnError},              // an empty title group: eight
    };
    for (const auto& c : cases)
        EXPECT_EQ(isbn13Of(c.isbn), c.expected) << "'" << c.isbn << "'";
}

class ArticleRuns : public w32test::MenuKeys<w32test::ArticleSession> {
protected:
    void SetUp() override
    {
        ArticleSession::SetUp();
        if (HasFatalFailure())
            return;
        zem::ZemDef().set(zem::ZD::NetDelay, Value(0.5));
        // In the middle of its year the calendar-year client closes the year before.
        xb::setTodayForTests(xb::Date::fromYmd(2026, 7, 15));
        year = 2025;
    }
    void TearDown() override
    {
        xb::setTodayForTests({});
        MenuKeys::TearDown();
    }
    // A field of an article by number, read from the table as stored now.
    static Value of(const char* artnr, const char* name, const std::string& path = {})
    {
        const std::string file = path.empty() ? zem::GenFname("Wartikel", Value("G"), Value("D")) : path;
        if (!dbe::DbUseArea(true, "FOXCDX", file, "PEEK", true, true))
            return Value("(not open)");
        dbe::WorkArea* wa = dbe::areaByAlias("PEEK");
        Value v("(no article)");
        for (wa->goTop(); !wa->eof(); wa->skip(1))
            if (xb::trimBlanks(wa->fieldGet(wa->fieldPos("ARTNR")).toStr()) == artnr)
                v = wa->fieldGet(wa->fieldPos(name));
        dbe::DbCloseArea();
        return v;
    }
    static void set(const char* artnr, std::initializer_list<std::pair<const char*, Value>> fields)
    {
        ASSERT_TRUE(zem::NeUse(Value("Wartikel"), Value("SETA")));
        dbe::WorkArea* wa = dbe::areaByAlias("SETA");
        for (wa->goTop(); !wa->eof() && xb::trimBlanks(wa->fieldGet(wa->fieldPos("ARTNR")).toStr()) != artnr;)
            wa->skip(1);
        ASSERT_FALSE(wa->eof()) << artnr;
        for (const auto& [name, v] : fields)
            storeField(wa, name, v);
        zem::NeUse(Value(), Value("SETA"));
    }
    static bool checked(const std::string& file)
    {
        return std::system(("'" + std::string(OXATOOL) + "' dbf check '" + file + "' >/dev/null 2>&1").c_str()) == 0;
    }
    int year = 0;
};

using Figures = std::map<std::string, double>;
const char* const kFigures[] = {"QUMSJN", "QUMSLJ", "QUMSJNVJ", "ABESTAND", "ABESTANDVJ", "VERWART", "VERWARTLJ",
                                "BUCHWERTVJ"};

// The closing from the article list's menu: the example article, one without expected sales; both copies
// checked, the one from before holding the figures and memos as they were.
TEST_F(ArticleRuns, TheYearEndClosingRollsEveryArticle)
{
    set("1001", {{"QUMSJN", Value(120)}, {"ABESTAND", Value(500)}, {"BESTAND", Value(100)}, {"BESTAND2", Value(50)},
                 {"BESTAND3", Value(0)}, {"BESTAND4", Value(25)}, {"VERWART", Value(80)}, {"EK", Value(7.5)},
                 {"QUMSLJ", Value(9)}, {"QUMSJNVJ", Value(9)}, {"BUCHWERTVJ", Value(1)}});
    set("1002", {{"QUMSJN", Value(40)}, {"ABESTAND", Value(10)}, {"VERWART", Value(0)}, {"BUCHWERTVJ", Value(99)}});
    open();
    ASSERT_TRUE(chooseMenu(list(), "Bearbeiten", "Jahresabschluss"));
    EXPECT_EQ(shown, std::vector<int>{w32::articles::kYearEndQuestion});

    const struct {
        const char* artnr;
        Figures after;
    } cases[] = {
        {"1001", {{"QUMSJN", 0}, {"QUMSLJ", 120}, {"QUMSJNVJ", 120}, {"ABESTAND", 175}, {"ABESTANDVJ", 500},
                  {"VERWART", 0}, {"VERWARTLJ", 80}, {"BUCHWERTVJ", 600}}},
        {"1002", {{"QUMSJN", 0}, {"QUMSLJ", 40}, {"QUMSJNVJ", 40}, {"ABESTAND", 3790}, {"ABESTANDVJ", 10},
                  {"VERWART", 0}, {"VERWARTLJ", 0}, {"BUCHWERTVJ", 0}}},
    };
    const std::string before = w32::articles::yearEndCopy(year, true), after = w32::articles::yearEndCopy(year, false);
    EXPECT_EQ(fsys::path(before).filename().string(), "PRE" + std::to_string(year) + ".DBF");
    EXPECT_TRUE(checked(before));
    EXPECT_TRUE(checked(after));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.artnr);
        for (const char* f : kFigures) {
            EXPECT_EQ(of(c.artnr, f).toNum(), c.after.at(f)) << f;
            EXPECT_EQ(of(c.artnr, f, after).toNum(), c.after.at(f)) << f << " in the copy from after";
        }
        EXPECT_FALSE(xb::trimBlanks(of(c.artnr, "ARTBEZM", before).toStr()).empty()) << "the memo copied";
    }
    EXPECT_EQ(of("1001", "QUMSJN", before).toNum(), 120) << "the copy from before";
    EXPECT_EQ(of("1001", "ABESTAND", before).toNum(), 500);
    EXPECT_EQ(of("1001", "ARTBEZM", before).toStr(), of("1001", "ARTBEZM").toStr());

    // A second closing in the same year is refused: the previous year stays.
    shown.clear();
    ASSERT_TRUE(chooseMenu(list(), "Bearbeiten", "Jahresabschluss"));
    EXPECT_EQ(shown, (std::vector<int>{w32::articles::kYearEndQuestion, w32::articles::kYearClosed}));
    EXPECT_EQ(of("1001", "QUMSLJ").toNum(), 120);
    EXPECT_EQ(of("1001", "ABESTANDVJ").toNum(), 500);
}

// The closing from the article list's menu by keys, its question answered by keys, on the days a clerk
// runs it: in a business year's last month it closes the year ending then (stock is counted on its last
// day), else the one that ended last, by the client's start month; named in the question ("2025",
// "2025/2026" for a July start) and in its copies by the year it begins in. A year closed refuses a second
// run (2693); the next year's closing goes through.
TEST_F(ArticleRuns, TheClosingClosesTheYearEndingInTheRunsMonthOrTheOneEndedLast)
{
    struct Run {
        xb::Date day;
        const char* named;  // in the question
        int copy;           // the year of the copies
        bool refused;       // as done already
    };
    const auto day = [](int y, int m, int d) { return xb::Date::fromYmd(y, m, d); };
    const struct {
        const char* client;
        int startMonth;  // StartGjMon
        std::vector<Run> runs;
    } clients[] = {
        {"calendar year",
         1,
         {{day(2026, 7, 15), "2025", 2025, false},
          {day(2026, 11, 30), "2025", 2025, true},
          {day(2026, 12, 31), "2026", 2026, false},
          {day(2027, 1, 4), "2026", 2026, true},
          {day(2027, 12, 1), "2027", 2027, false}}},
        {"no start month", 0, {{day(2026, 12, 31), "2026", 2026, false}, {day(2027, 1, 4), "2026", 2026, true}}},
        {"July start",
         7,
         {{day(2026, 7, 15), "2025/2026", 2025, false},
          {day(2027, 1, 4), "2025/2026", 2025, true},
          {day(2027, 6, 30), "2026/2027", 2026, false},
          {day(2027, 7, 1), "2026/2027", 2026, true},
          {day(2027, 12, 31), "2026/2027", 2026, true}}},
        {"February start",
         2,
         {{day(2026, 12, 31), "2025/2026", 2025, false},
          {day(2027, 1, 15), "2026/2027", 2026, false},
          {day(2027, 2, 1), "2026/2027", 2026, true}}},
    };
    open();
    for (const auto& c : clients) {
        SCOPED_TRACE(c.client);
        for (int y = 2024; y <= 2028; ++y)
            for (bool before : {true, false}) {
                fsys::remove(w32::articles::yearEndCopy(y, before));
                fsys::remove(fsys::path(w32::articles::yearEndCopy(y, before)).replace_extension(".FPT"));
            }
        storeField(xb::dbe::areaByAlias(zem::ZemDef().getStr(zem::ZD::ValAlias)), "STARTGJMON",
                   Value(double(c.startMonth)));
        double sold = 100;
        for (const Run& r : c.runs) {
            SCOPED_TRACE(xb::dtoc(r.day));
            xb::setTodayForTests(r.day);
            set("1001", {{"QUMSJN", Value(++sold)}, {"QUMSLJ", Value(0)}});
            std::vector<int> boxes;
            {
                w32test::BoxesByKeys keys({QKeyCombination(Qt::AltModifier, Qt::Key_J), QKeyCombination(Qt::Key_Return)},
                                          &boxes);
                menuByKeys(list(), Qt::Key_B, Qt::Key_H);  // Bearbeiten, Jahresabschluss
                ASSERT_FALSE(keys.boxes.empty());
                EXPECT_NE(w32test::oneBlank(keys.boxes[0].text).find("Jahresabschluss " + std::string(r.named) + " der Artikel"),
                          std::string::npos)
                    << keys.boxes[0].text;
            }
            if (r.refused) {
                EXPECT_EQ(boxes, (std::vector<int>{w32::articles::kYearEndQuestion, w32::articles::kYearClosed}));
                EXPECT_EQ(of("1001", "QUMSLJ").toNum(), 0) << "nothing rolled";
            } else {
                EXPECT_EQ(boxes, std::vector<int>{w32::articles::kYearEndQuestion});
                EXPECT_EQ(of("1001", "QUMSLJ").toNum(), sold) << "the year's sales rolled";
                EXPECT_TRUE(fsys::exists(w32::articles::yearEndCopy(r.copy, true)));
                EXPECT_TRUE(fsys::exists(w32::articles::yearEndCopy(r.copy, false)));
            }
        }
    }
}

// A no, an article locked at another station and a copy that cannot be written: nothing changes and no
// copy is left.
TEST_F(ArticleRuns, TheClosingRefusedChangesNothing)
{
    set("1001", {{"QUMSJN", Value(120)}, {"VERWART", Value(80)}});
    const std::string before = w32::articles::yearEndCopy(year, true);
    const struct {
        const char* name;
        int answer;
        bool locked, blocked;
        std::vector<int> messages;
    } cases[] = {
        {"answered no", 2, false, false, {w32::articles::kYearEndQuestion}},
        {"an article locked elsewhere", 1, true, false,
         {w32::articles::kYearEndQuestion, w32::articles::kArticlesInUse}},
        // A folder where the copy's memo file would go.
        {"the copy cannot be written", 1, false, true, {w32::articles::kYearEndQuestion, zem::msg::WriteFailed}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<oxa::test::HeldElsewhere> held;
        if (c.locked)
            held.emplace(zem::GenFname("Wartikel", Value("G"), Value("D")), 3);
        const fsys::path memo = fsys::path(before).replace_extension(".FPT");
        if (c.blocked)
            fsys::create_directories(memo / "x");
        shown.clear();
        answer = c.answer;
        w32::articles::WartJAbschluss();
        settle();
        EXPECT_EQ(shown, c.messages);
        EXPECT_FALSE(fsys::exists(before));
        fsys::remove_all(memo);
        EXPECT_EQ(of("1001", "QUMSJN").toNum(), 120);
        EXPECT_EQ(of("1001", "VERWART").toNum(), 80);
    }
}

// The conversion from the article list's menu (which closes the list): every article gets its ISBN-13,
// an ISBN of the wrong shape the marker; a second run gives the same. With the table in use at another
// station nothing is written (2694).
TEST_F(ArticleRuns, TheIsbnRunConvertsEveryArticle)
{
    set("1001", {{"ISBN2007", Value("")}});
    set("1002", {{"ISBN", Value("3927451029")}, {"ISBN2007", Value("alt")}});
    {
        oxa::test::HeldElsewhere held(zem::GenFname("Wartikel", Value("G"), Value("D")), 1);
        ASSERT_TRUE(held.held());
        w32::articles::Trv2007();
        settle();
        EXPECT_EQ(shown, std::vector<int>{w32::articles::kArticlesInUse});
        EXPECT_EQ(xb::trimBlanks(of("1002", "ISBN2007").toStr()), "alt");
    }
    shown.clear();
    open();
    const std::map<std::string, std::string> expected{
        {"1001", "978-3-927451-01-8"}, {"1002", kIsbnError}, {"1003", "978-3-927451-03-2"},
        {"1008", "978-3-927451-08-7"}, {"1021", "978-3-927451-21-6"}};
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        if (!list())
            open();
        ASSERT_TRUE(chooseMenu(list(), "Bearbeiten", "ISBN-13 erzeugen"));
        EXPECT_FALSE(window("560")) << "the list let the table go";
        EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
        for (const auto& [artnr, isbn] : expected)
            EXPECT_EQ(xb::trimBlanks(of(artnr.c_str(), "ISBN2007").toStr()), isbn) << artnr;
    }
}

}  // namespace
