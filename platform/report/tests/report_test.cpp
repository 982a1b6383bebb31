// The report layer end to end: projects built through the C++ API, printed to PDF and read back with
// poppler's pdftotext/pdfinfo/pdffonts.
#include "platform/report/expr.h"
#include "platform/report/job.h"
#include "platform/report/page.h"
#include "platform/report/placeholder.h"
#include "platform/report/tests/pdftext.h"
#include "platform/report/textlayout.h"
#include "platform/testsupport/tempdir.h"
#include "platform/value/text.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QFile>
#include <QImage>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

namespace xb::report {
namespace {

namespace fs = std::filesystem;

// Creates Qt's application object before the first test runs, because Qt's font and text classes
// need a QGuiApplication. It is one object for the whole process; the tests themselves create
// none.
class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // QGuiApplication keeps a reference to argc and the argv pointer for as long as it lives,
        // so both must outlive SetUp and are static. The name is a writable array because argv
        // holds char*, not const char*.
        static int argc = 1;
        static char name[] = "report_tests";
        static char* argv[] = {name, nullptr};
        // Qt allows one application object per process, so an existing one is kept. The new one is
        // not deleted; it lives until the process ends.
        if (!QCoreApplication::instance())
            new QGuiApplication(argc, argv);
    }
};
// Registered during static initialisation, before any test runs. The constant exists to make the
// call happen; googletest takes ownership of the environment and deletes it, so nothing here may.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

using test::pdfPages;
using test::run;

// One word of a PDF with the corner of its box where x and y are smallest. Positions let the tests
// check the layout, which plain text cannot show.
struct Word {
    std::string text;
    int page;
    double x, y;  // mm from the page's top left
};

// Reads the word boxes that pdftotext -bbox writes as XML. The matches come in document order, so
// each word belongs to the page tag seen last. Words keep the text as it stands in the XML: an
// ampersand stays an entity.
std::vector<Word> pdfWords(const std::string& pdf)
{
    // The path goes into the command between single quotes, so blanks in it do no harm, but it
    // must hold no single quote itself. Error output is merged in; the pattern below passes over
    // whatever is neither a page nor a word tag.
    std::string html = run("pdftotext -bbox '" + pdf + "' - 2>&1");
    std::vector<Word> words;
    int page = 0;
    // One pattern for both tags keeps pages and words in their common order. For a page tag the
    // three groups stay empty, so they may be read after the page test below and not before it.
    std::regex tag(R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)"[^>]*>([^<]*)</word>)re");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), tag); it != std::sregex_iterator(); ++it) {
        // rfind with start position 0 can match at the very beginning only, which makes it a
        // starts-with test. The counter begins at 0, so the words of the first page get page 1.
        if ((*it)[0].str().rfind("<page", 0) == 0) {
            ++page;
            continue;
        }
        // PDF lengths are points, 72 to the inch of 25.4 mm: 595 points are about 210 mm, the
        // width of A4.
        constexpr double ptToMm = 25.4 / 72;
        words.push_back({(*it)[3], page, std::stod((*it)[1]) * ptToMm, std::stod((*it)[2]) * ptToMm});
    }
    return words;
}

// The nth word, counted from 1, whose whole text equals the one asked for; "Zeile1" does not find
// "Zeile12". The pointer leads into the caller's vector, so that vector must be a named one that
// outlives the pointer and is not changed meanwhile. A count below 1 finds nothing.
const Word* findWord(const std::vector<Word>& words, const std::string& text, int nth = 1)
{
    // The count goes down on a matching word alone, because the right side of && is skipped for
    // the others. With nth = 2 the first match brings it to 1 and the second to 0, which returns.
    for (const auto& w : words)
        if (w.text == text && --nth == 0)
            return &w;
    return nullptr;
}

// Counts overlapping places too, since the next search starts one character after the last find:
// "aa" is found twice in "aaa". The needle should not be empty, as an empty one matches at every
// position including the end.
size_t count(const std::string& hay, const std::string& needle)
{
    size_t n = 0;
    for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1))
        ++n;
    return n;
}

// Two PDFs rendered by poppler (pdftoppm, grey) page by page: the dark pixels of b and the pixels where the
// two differ by more than a glyph edge's grey. A page count or size apart is a failure of its own.
std::string pdfProducer(const std::string& pdf)
{
    // Answers the first word after "Producer:" in pdfinfo's output, so a producer of several words
    // is cut at its first blank. A PDF without that line, or one that pdfinfo cannot read, gives
    // an empty string.
    std::smatch m;
    const std::string info = run("pdfinfo '" + pdf + "'");
    return std::regex_search(info, m, std::regex("Producer:\\s+(\\S+)")) ? m[1].str() : std::string();
}

// The pixel counts of one compared page. Callers set them in relation: apart * 100 against ink
// asks whether the differing pixels stay within one percent of the dark ones, so 20000 dark pixels
// allow about 200 that differ.
struct PageApart {
    int page = 0;
    long ink = 0, apart = 0;
};
// Has both PDFs rendered to files beside the stem, then reads them back in step until a page is
// missing. If no page could be rendered at all, the result is empty without a failure of its own,
// so callers must compare its size with the number of pages they expect.
std::vector<PageApart> pagesApart(const std::string& a, const std::string& b, const std::string& stem, int dpi)
{
    const std::string as = stem + "-a", bs = stem + "-b";
    run("pdftoppm -r " + std::to_string(dpi) + " -gray '" + a + "' '" + as + "'");
    run("pdftoppm -r " + std::to_string(dpi) + " -gray '" + b + "' '" + bs + "'");
    std::vector<PageApart> out;
    // pdftoppm pads the page number to the width of the last one
    auto image = [](const std::string& prefix, int n) {
        // Page 1 is "-1" in a document of up to 9 pages, "-01" up to 99 and "-001" up to 999; the
        // three paddings cover these lengths.
        for (const char* pad : {"", "0", "00"}) {
            const QString file = QString::fromStdString(prefix + "-" + pad + std::to_string(n) + ".pgm");
            if (QFile::exists(file)) {
                // The constructor reads the whole picture, so the file can go at once. Left in
                // place, it could be taken for a page of the next comparison made with the same
                // stem.
                QImage img(file);
                QFile::remove(file);
                return img;
            }
        }
        return QImage();
    };
    for (int n = 1;; ++n) {
        const QImage x = image(as, n), y = image(bs, n);
        // Both images missing is the regular end of two documents of equal length. One missing
        // means that one document is longer, which is reported before the loop ends.
        EXPECT_EQ(x.isNull(), y.isNull()) << a << " and " << b << " differ in their number of pages";
        if (x.isNull() || y.isNull())
            break;
        EXPECT_EQ(x.size(), y.size()) << a << " page " << n;
        // Pages of different size cannot be compared pixel by pixel: the loop runs over the size
        // of x and would read outside a smaller y. The page is left out of the result, so the
        // number of results falls short as well.
        if (x.size() != y.size())
            continue;
        PageApart page{n};
        for (int r = 0; r < x.height(); ++r)
            for (int c = 0; c < x.width(); ++c) {
                const int p = qGray(x.pixel(c, r)), q = qGray(y.pixel(c, r));
                // Each comparison adds 0 or 1. The grey values run from 0 for black to 255 for
                // white. An edge pixel of 255 against 180 differs by 75 and is let pass; 255
                // against 100 differs by 155 and counts.
                page.ink += q < 128;
                page.apart += std::abs(p - q) > 96;
            }
        out.push_back(page);
    }
    return out;
}

// Gives each test a temporary folder and an open job. The usual path is start, print for the first
// page, then row and printRow for each record, endTable, and finish, whose path goes to pdfPages
// or pdfWords. The job is opened on the test's own thread and may be used there only.
class ReportTest : public ::testing::Test {
protected:
    // Must stand before dir, which is initialised from it: members are initialised in the order of
    // their declaration.
    oxa::test::TempDir tmp{"oxa-report"};
    const fs::path& dir = tmp.path();
    int job = 0;

    void SetUp() override
    {
        job = jobOpen(0);
    }
    void TearDown() override
    {
        jobClose(job);
    }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    // Answers the path even if saving failed, so the load or print that follows fails too and
    // names its own reason. The check is an EXPECT because googletest's ASSERT macros work in
    // functions returning void only.
    std::string save(const Project& p, const std::string& name)
    {
        std::string err;
        EXPECT_TRUE(saveProject(p, path(name), err)) << err;
        return path(name);
    }

    // Starts p as a PDF print into out.pdf.
    void start(const Project& p, const std::string& file = "form")
    {
        // Kinds other than list and label get the card extension.
        std::string ext = p.kind == ProjectKind::List ? ".lst" : p.kind == ProjectKind::Label ? ".lbl" : ".crd";
        // A failed ASSERT leaves this helper, not the test that called it; the caller goes on with
        // a job that has not started. The tests that call printStart themselves pass 1 for labels,
        // 2 for lists and 3 for cards.
        ASSERT_EQ(printStart(job, int(p.kind), save(p, file + ext)), kOk) << exprError(job);
        printSetOptionString(job, kOptMedium, "PDF");
        setExportParameter(job, "Export.Path", dir.string());
        setExportParameter(job, "Export.File", "out.pdf");
    }
    // Ends the print and gives the path of the PDF. The name is the same for each print of a test,
    // so a second start and finish replaces the first file; read the first before starting again.
    // The laid out pages can still be asked of the job afterwards.
    std::string finish()
    {
        EXPECT_EQ(printEnd(job), kOk) << exprError(job);
        return path("out.pdf");
    }

    // Defines the three fields that the columns of listProject read, and prints nothing. The
    // amount is written with a decimal point, as in "10.05"; the column's picture turns it into
    // "10,05". Definitions stay until they are replaced or emptied.
    void row(const std::string& nr, const std::string& text, const std::string& amount = "0")
    {
        defineField(job, "Nr", nr, kTypeText);
        defineField(job, "Text", text, kTypeText);
        defineField(job, "Betrag", amount, kTypeNumber);
    }
    // One row through the protocol: repeated on the next page while it does not fit.
    void printRow()
    {
        // The answer kPageFull leaves the page as it is, so print must turn it before the same row
        // is offered again; the fields are still defined and need no second row(). The guard ends
        // a row that fits nowhere after 100 tries, and the last check then fails on the answer.
        int r;
        int guard = 0;
        while ((r = printFields(job)) == kPageFull && ++guard < 100)
            ASSERT_EQ(print(job), kOk);
        ASSERT_EQ(r, kOk);
    }
    void endTable()
    {
        // Unlike printRow this loop calls no print: when printFieldsEnd answers kPageFull it has
        // turned the page itself, and the next call prints the footer there. A print in between
        // would turn one page too many.
        int r;
        int guard = 0;
        while ((r = printFieldsEnd(job)) == kPageFull && ++guard < 100) {
        }
        ASSERT_EQ(r, kOk);
    }
};

// A list with a table area of exactly `rows` one-line rows below its heading.
Project listProject(double rows = 0)
{
    // With rows = 0 the table keeps the area a new Project has. The fonts are named because the
    // row height, and with it the number of rows on a page, comes from their line height.
    Project p;
    p.kind = ProjectKind::List;
    p.table.font = FontSpec{"DejaVu Sans", 10, false, false};
    p.table.headingFont = FontSpec{"DejaVu Sans", 10, true, false};
    // Widths are in millimetres, 130 in all. The texts name the fields that row() defines, so a
    // column added here without a field there would find no value.
    p.table.columns = {{"Nr.", "{Nr}", 20, Align::Left},
                       {"Text", "{Text}", 80, Align::Left},
                       {"Betrag", "{Betrag:999,999.99}", 30, Align::Right}};
    if (rows > 0) {
        // A one-line row is as high as its font's line plus the padding above and below it; the
        // heading is measured likewise with its own font. With a heading of 5 mm and rows of 5 mm,
        // three rows would end the area at 30 + 5 + 15 = 50. A font or padding changed in one
        // place only would shift every page break the tests count on.
        double rowH = lineHeightMm(p.table.font) + 2 * kCellPadY;
        double headH = lineHeightMm(p.table.headingFont) + 2 * kCellPadY;
        p.table.top = 30;
        p.table.bottom = 30 + headH + rows * rowH;
    }
    return p;
}

// Checks three things in turn: a project survives saving and loading unchanged, a damaged file is
// refused by the loader and by the start of a print, and a refused call leaves the project and the
// job as they were.
TEST_F(ReportTest, ProjectRoundTripAndDamagedFiles)
{
    Project p = listProject(10);
    // The values of an object go by position: type, x, y, width, height, text, font, alignment,
    // band, condition, line width, fill colour, image file and the name of the variable that holds
    // an image path. Three objects with different bands and extras let the comparison below reach
    // most of these members.
    p.objects.push_back({ObjectType::Text, 15, 10, 100, 8, "Rechnung {Nr}", {"DejaVu Sans", 14, true, false},
                         Align::Center, Band::PageStart, "!Druckende", 0.3, "", "", ""});
    p.objects.push_back({ObjectType::Box, 10, 5, 190, 20, "", {}, Align::Left, Band::PageEnd, "", 0.5, "#eeeeee", "", ""});
    p.objects.push_back({ObjectType::Image, 150, 5, 40, 20, "", {}, Align::Left, Band::PageStart, "", 0.3, "", "", "LOGO"});
    p.table.groupKey = "{Kunde}";
    p.table.groupHeader = {{{"", "Kunde {Kunde}"}, true}};
    p.table.footer = {{{"", "Summe", "{Summe.Betrag:999,999.99}"}, true}};
    Project back;
    std::string err;
    ASSERT_TRUE(loadProject(save(p, "a.lst"), back, err)) << err;
    // Compares the whole project, so a member that is written but not read, or the other way
    // round, shows up here as long as the test gives it a value other than its default.
    EXPECT_EQ(back, p);

    // Each case names a piece of the message it expects, so a file refused for another reason than
    // the intended one fails the test. The texts hold one mistake each and are complete otherwise.
    struct Case {
        const char* name;
        std::string json;
        const char* reason;
    } cases[] = {
        {"not json", "{\"format\": ", "kein gültiges JSON"},
        {"other format", R"({"format":"x","version":1})", "Format fehlt"},
        {"no version", R"({"format":"oxa-report"})", "Versionsnummer fehlt"},
        {"newer version", R"({"format":"oxa-report","version":3,"kind":"card"})", "Version 3"},
        {"unknown kind", R"({"format":"oxa-report","version":1,"kind":"poster"})", "poster"},
        {"list without columns", R"({"format":"oxa-report","version":1,"kind":"list","table":{}})", "keine Spalten"},
        {"negative size", R"({"format":"oxa-report","version":1,"kind":"card","objects":[{"type":"box","width":-3}]})",
         "negative Größe"},
        {"text as number", R"({"format":"oxa-report","version":1,"kind":"card","page":{"width":"a4"}})", "width"},
        {"table upside down",
         R"({"format":"oxa-report","version":1,"kind":"list","table":{"top":100,"bottom":50,"columns":[{}]}})",
         "bottom"},
        {"zero label columns", R"({"format":"oxa-report","version":1,"kind":"label","label":{"columns":0}})",
         "columns"},
    };
    for (const auto& c : cases) {
        std::string f = path("bad.lst");
        std::ofstream(f) << c.json;
        // Starts as a copy of a full project. It must equal that project after the failed load:
        // the loader may hand over its result only once the whole file has been accepted.
        Project untouched = p;
        EXPECT_FALSE(loadProject(f, untouched, err)) << c.name;
        EXPECT_NE(err.find(c.reason), std::string::npos) << c.name << ": " << err;
        EXPECT_EQ(untouched, p) << c.name;
        // A print of it fails at its start with the reason and draws nothing.
        EXPECT_EQ(printStart(job, 2, f), kErrProject) << c.name;
        EXPECT_NE(exprError(job).find("beschädigt"), std::string::npos) << exprError(job);
        // After a refused start the job is not printing, so print answers with an error of its own
        // and there are no pages. This lets the same job be used for the next case.
        EXPECT_EQ(print(job), kErrNotPrinting);
        EXPECT_TRUE(finishedPages(job).empty());
    }
    // A file that does not exist gets the same code as a damaged one; the message tells them apart
    // by naming the file.
    EXPECT_EQ(printStart(job, 2, path("missing.lst")), kErrProject);
    EXPECT_NE(exprError(job).find("missing.lst"), std::string::npos);
    // A list file started as labels is refused.
    EXPECT_EQ(printStart(job, 1, path("a.lst")), kErrKind);
    // Saving where it cannot write keeps the old file.
    EXPECT_FALSE(saveProject(p, path("no/such/dir/a.lst"), err));
    // The path leads through folders that do not exist, so writing fails whatever rights the user
    // running the tests has.
    EXPECT_NE(err.find("kann nicht geschrieben werden"), std::string::npos);
}

TEST_F(ReportTest, DefinitionsAreTypedByTheirCode)
{
    // Contents come in as text and the type code decides what they become. A date is written as
    // its Julian day number: 2451545 is 1 January 2000, and an empty text is the empty date, not
    // day zero.
    struct Case {
        const char* contents;
        long type;
        Value expect;
    } cases[] = {
        {"     12.50", kTypeNumber, Value(12.5)},
        {"-3", kTypeNumber, Value(-3)},
        {"2451545", kTypeDate, Value(Date::fromYmd(2000, 1, 1))},
        {"", kTypeDate, Value(Date())},
        {"T", kTypeBoolean, Value(true)},
        {"F", kTypeBoolean, Value(false)},
        {"N", kTypeBoolean, Value(false)},
        {"Müller & Söhne", kTypeText, Value("Müller & Söhne")},
        {"4006381333931", kTypeBarcodeDefault, Value("4006381333931")},
        {"data/grafik/1.jpg", kTypeDrawing, Value("data/grafik/1.jpg")},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(defineVariable(job, "Wert", c.contents, c.type), kOk);
        Value v = variableValue(job, "wert");  // names ignore case
        // Both checks are needed: the text "-3" and the number -3 may print alike, and only the
        // type letter tells them apart.
        EXPECT_EQ(v.typeLetter(), c.expect.typeLetter()) << c.contents;
        EXPECT_EQ(formatValue(v, ""), formatValue(c.expect, "")) << c.contents;
    }
    defineField(job, "Adr.Name", "Meier", kTypeText);
    EXPECT_EQ(fieldValue(job, "ADR.NAME").toStr(), "Meier");
    // Empties the fields, after which a name defined before has no value.
    defineFieldStart(job);
    EXPECT_TRUE(fieldValue(job, "Adr.Name").isNil());

    // The one formula: a date's day number.
    int e = exprParse(job, "DateToJulian(DATE(\"01.01.2000\"))");
    // A handle above 0 stands for a parsed expression and 0 for a refusal. The handle is good
    // until exprFree; evaluating it afterwards answers kErrExpression.
    ASSERT_GT(e, 0);
    std::string out;
    EXPECT_EQ(exprEvaluate(job, e, out), kOk);
    EXPECT_EQ(out, "2451545");
    exprFree(job, e);
    EXPECT_EQ(exprEvaluate(job, e, out), kErrExpression);
    // February 2024 has 29 days. The date is checked while parsing, so a formula with an
    // impossible one gets no handle at all.
    EXPECT_EQ(exprParse(job, "DateToJulian(DATE(\"31.02.2024\"))"), 0);
    EXPECT_EQ(exprParse(job, "Upper(\"x\")"), 0);
    EXPECT_NE(exprError(job).find("Upper"), std::string::npos);
    // The day number of a date without a formula: the formula's; nothing for a date it cannot name.
    EXPECT_EQ(dayNumber(Date::fromYmd(2000, 1, 2)), "2451546");
    // 31.12.9999 is the last date that can be written with a year of four digits. The day after it
    // has a day number but no such spelling, so the answer is empty, as it is for the empty date.
    EXPECT_EQ(dayNumber(Date::fromYmd(9999, 12, 31)), std::to_string(Date::fromYmd(9999, 12, 31).jd));
    EXPECT_EQ(dayNumber(Date(Date::fromYmd(9999, 12, 31).jd + 1)), "");
    EXPECT_EQ(dayNumber(Date()), "");
    // Blanks around the function names, brackets and the quoted date in any case; nothing more, nothing less.
    const std::pair<const char*, const char*> formulas[] = {
        {" datetojulian ( Date ( \" 2.1.2000 \" ) ) ", "2451546"},
        {"DateToJulian(DATE(\"1 .1.2000\"))", ""},
        {"DateToJulian(DATE(\"1. 1.2000\"))", ""},
        {"DateToJulian(DATE(\"001.01.2000\"))", ""},
        {"DateToJulian(DATE(\"01.01.00\"))", ""},
        {"DateToJulian(DATE(\"01.01.20000\"))", ""},
        {"DateToJulian(DATE(\"01.01.2000\")) x", ""},
        {"DateToJulian(DATE(\"01.01.2000\")", ""},
        {"DateToJulian(DATE('01.01.2000'))", ""},
        {"", ""},
    };
    for (const auto& [formula, day] : formulas) {
        const int h = exprParse(job, formula);
        // An empty expected day means that the formula must be refused. Accepted ones are
        // evaluated in addition: " 2.1.2000 " is one day after 2451545 and gives 2451546.
        EXPECT_EQ(h > 0, *day != 0) << formula;
        if (h > 0) {
            EXPECT_EQ(exprEvaluate(job, h, out), kOk);
            EXPECT_EQ(out, day) << formula;
        }
    }
}

// Runs the same definitions through two jobs, one taking each run as a whole and the other name by
// name, and compares everything both have defined after each run. The job fed one by one is the
// measure.
TEST_F(ReportTest, DefinitionsMadeTogetherAreThoseMadeOneByOne)
{
    // Runs of definitions as print runs make them: the same names row after row, then other orders, names
    // in other case, a name twice, and the kind emptied between runs.
    using Run = std::vector<NamedContents>;
    // The steps build on each other, as the definitions of one run are still there when the next
    // begins unless clearFirst empties them. Changing their order therefore changes what is
    // tested. The third run also puts blanks around a name, and the fourth defines Nr twice in
    // different case.
    const struct Step {
        bool clearFirst;
        Run run;
    } steps[] = {
        {false, {{"Nr", "1", kTypeText}, {"Betrag", " 12.50", kTypeNumber}, {"Datum", "2451545", kTypeDate}}},
        {false, {{"Nr", "2", kTypeText}, {"Betrag", " 13.00", kTypeNumber}, {"Datum", "", kTypeDate}}},
        {false, {{"Datum", "2451546", kTypeDate}, {"NR", "3", kTypeText}, {" Betrag ", "1", kTypeNumber}}},
        {false, {{"Nr", "4", kTypeText}, {"Neu", "x", kTypeText}, {"nr", "5", kTypeText}}},
        {true, {{"Nr", "6", kTypeText}, {"Betrag", "2", kTypeNumber}}},
        {false, {{"Nr", "7", kTypeText}, {"Betrag", "3", kTypeNumber}, {"Datum", "2451547", kTypeDate}}},
    };
    const int one = jobOpen();
    // Writes every definition as a line of kind, name, contents, type and order number. The order
    // number is part of it so that a run which keeps the values but mixes up their sequence is
    // noticed.
    auto shown = [](int j) {
        std::string out;
        for (const DefinedName& n : definedNames(j))
            out += std::to_string(n.kind) + " " + n.name + "=" + n.defined + "/" + std::to_string(n.type) + " #" +
                   std::to_string(n.order) + "\n";
        return out;
    };
    for (const bool asFields : {true, false}) {
        SCOPED_TRACE(asFields ? "fields" : "variables");
        // Both kinds of both jobs are emptied for each pass, because the dump lists fields and
        // variables together and the second pass would otherwise start with the first one's
        // definitions.
        defineFieldStart(job);
        defineVariableStart(job);
        defineFieldStart(one);
        defineVariableStart(one);
        for (const Step& s : steps) {
            // The conditional picks the function to call, and both jobs must be emptied alike, or
            // the dumps differ for a reason that has nothing to do with defineAll.
            if (s.clearFirst) {
                (asFields ? defineFieldStart : defineVariableStart)(job);
                (asFields ? defineFieldStart : defineVariableStart)(one);
            }
            ASSERT_EQ(defineAll(job, asFields, s.run), kOk);
            for (const NamedContents& d : s.run)
                (asFields ? defineField : defineVariable)(one, d.name, d.contents, d.type);
            EXPECT_EQ(shown(job), shown(one)) << "after the run beginning with " << s.run.front().contents;
        }
    }
    // 0 is no job, so the call is refused. The second job is closed by hand, since the fixture
    // closes its own only.
    EXPECT_EQ(defineAll(0, true, {{"Nr", "1", kTypeText}}), kErrBadJob);
    jobClose(one);
}

TEST_F(ReportTest, PlaceholdersFollowTheirPicture)
{
    // The keys are in upper case and the lookup below compares exactly, yet "{name}" and
    // "{Adr.Ort}" are found: expandText asks for names in upper case.
    std::map<std::string, Value> vals{{"BETRAG", Value(1234.5)},   {"DATUM", Value(Date::fromYmd(2024, 2, 29))},
                                      {"LEER", Value(Date())},       {"NAME", Value("Müller")},
                                      {"ADR.ORT", Value("Köln")},    {"NULL", Value(0)},
                                      {"MENGE", Value(3)}};
    // No value and an empty value are different answers. For an unknown name the placeholder stays
    // in the text as written; a known name with an empty date prints nothing, so "[{Leer}]"
    // becomes "[]".
    Lookup lk = [&](const std::string& n) -> std::optional<Value> {
        auto it = vals.find(n);
        return it == vals.end() ? std::nullopt : std::optional<Value>(it->second);
    };
    // The picture 999,999.99 has ten places and "1.234,50" fills eight, hence the two blanks in
    // front. A zero under @Z gives as many blanks as the picture has places, six for 999.99.
    // Doubled braces print as single ones, and a brace that is not closed stays as it is.
    struct Case {
        const char* text;
        const char* expect;
    } cases[] = {
        {"{Betrag:999,999.99} EUR", "  1.234,50 EUR"},
        {"{Betrag}", "1234,50"},
        {"{Menge} Stück", "3 Stück"},
        {"{Null:@Z 999.99}", "      "},
        {"am {Datum}", "am 29.02.2024"},
        {"[{Leer}]", "[]"},
        {"{name}, {Adr.Ort}", "Müller, Köln"},
        {"{Name:@!}", "MÜLLER"},
        {"{Unbekannt} bleibt", "{Unbekannt} bleibt"},
        {"{{Name}} und }}", "{Name} und }"},
        {"offen {Name", "offen {Name"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(expandText(c.text, lk), c.expect) << c.text;

    // An address block (marked as such): a line of fields only that comes out blank leaves no gap; a written
    // empty line, a line with text of its own and an unknown name stay.
    vals["ZUSATZ"] = Value("");
    // Gets the text between "{=" and "}". The one formula the cases use gives an empty text; any
    // other comes back as written, which would be visible in the result.
    const Evaluator eval = [&](const std::string& e) -> std::optional<Value> {
        return e == "TRIM(Zusatz)" ? std::optional<Value>(Value("")) : std::optional<Value>(Value(e));
    };
    // These cases pass true as the last argument, which marks an address block. A line dropped
    // takes its line break with it: "{Name}\n{Zusatz} {Leer}" comes out as blanks in its second
    // line and ends as "Müller" without a trailing break. If all lines are dropped, the text is
    // empty.
    Case lines[] = {
        {"{Name}\n{Zusatz}\n{Adr.Ort}", "Müller\nKöln"},
        {"{Zusatz}\n{Name}", "Müller"},
        {"{Name}\n{Zusatz} {Leer}", "Müller"},
        {"{Name}\n{=TRIM(Zusatz)}\r\n{Adr.Ort}", "Müller\nKöln"},
        {"{Name}\n\n{Adr.Ort}", "Müller\n\nKöln"},
        {"{Name}\nz. Hd. {Zusatz}\n{Adr.Ort}", "Müller\nz. Hd. \nKöln"},
        {"{Name}\n{Unbekannt}", "Müller\n{Unbekannt}"},
        {"{Zusatz}\n{Leer}", ""},
    };
    for (const auto& c : lines)
        EXPECT_EQ(expandText(c.text, lk, eval, true), c.expect) << c.text;
    // Unmarked texts keep every line: a column of values beside its labels, a payment code's fixed lines.
    EXPECT_EQ(expandText("{Name}\n{Zusatz}\n{Adr.Ort}", lk, eval), "Müller\n\nKöln");
    EXPECT_EQ(expandText("BCD\n{Zusatz}\n{Name}", lk, eval), "BCD\n\nMüller");
}

TEST_F(ReportTest, ListRowsOverflowAsTheProtocolSays)
{
    // Exactly three rows fit: the fourth answers -998 and comes whole on page 2.
    start(listProject(3));
    // The first print opens page 1; rows can be offered only after it.
    ASSERT_EQ(print(job), kOk);
    for (int i = 1; i <= 3; ++i) {
        row(std::to_string(i), "Zeile" + std::to_string(i));
        EXPECT_EQ(printFields(job), kOk) << i;
    }
    row("4", "Zeile4");
    // The refused row is not drawn and the page does not turn by itself, as the page number still
    // being 1 shows. After print the same printFields succeeds without the row being defined
    // again.
    EXPECT_EQ(printFields(job), kPageFull);
    EXPECT_EQ(currentPage(job), 1);
    EXPECT_EQ(print(job), kOk);
    EXPECT_EQ(currentPage(job), 2);
    EXPECT_EQ(printFields(job), kOk);
    // A row of five lines where only two are left goes whole to the next page.
    row("5", "Zeile5");
    EXPECT_EQ(printFields(job), kOk);
    // Page 2 holds rows 4 and 5 and has room for one line, so nothing of this row is drawn there.
    // On page 3 the lines A1 to A3 fill the area and kPageFull means that a rest is waiting; page
    // 4 takes A4 and A5. That makes four pages.
    row("6", "A1\nA2\nA3\nA4\nA5");
    EXPECT_EQ(printFields(job), kPageFull);
    EXPECT_EQ(print(job), kOk);
    EXPECT_EQ(printFields(job), kPageFull);  // taller than a whole table area: split
    EXPECT_EQ(print(job), kOk);
    EXPECT_EQ(printFields(job), kOk);
    auto pages = pdfPages(finish());
    ASSERT_EQ(pages.size(), 4u);
    EXPECT_EQ(count(pages[0], "Zeile"), 3u);
    EXPECT_NE(pages[1].find("Zeile4"), std::string::npos);
    EXPECT_NE(pages[1].find("Zeile5"), std::string::npos);
    EXPECT_EQ(pages[1].find("A1"), std::string::npos);
    // The split row: every line once, in order, three to a page.
    EXPECT_NE(pages[2].find("A1"), std::string::npos);
    EXPECT_NE(pages[2].find("A3"), std::string::npos);
    EXPECT_NE(pages[3].find("A4"), std::string::npos);
    EXPECT_NE(pages[3].find("Betrag"), std::string::npos);  // headings on every page
    // The pages are joined to count each line of the split row over the whole document: a count of
    // 0 would be a line lost at the break, 2 a line printed on both sides of it.
    std::string all;
    for (auto& p : pages)
        all += p;
    for (const char* l : {"A1", "A2", "A3", "A4", "A5"})
        EXPECT_EQ(count(all, l), 1u) << l;
}

// The PDF's text is the text as typed: no ligature takes the place of "ff", "fi" or "fl", so that a search
// for "offen" finds it, in the table and in a text object, plain and bold.
TEST_F(ReportTest, ThePdfTextHoldsNoLigatures)
{
    Project p = listProject(10);
    p.objects.push_back({ObjectType::Text, 15, 20, 150, 8, "Kopf: offen, Briefe, Auflage", {"DejaVu Sans", 12, true, false},
                         Align::Left, Band::PageStart, "", 0.3, "", "", ""});
    start(p);
    ASSERT_EQ(print(job), kOk);
    row("1", "Rechnung offen");
    EXPECT_EQ(printFields(job), kOk);
    // "Pfiffig" holds fi and ffi, "Schiffahrt" ff and "flach" fl, so these words cover the letter
    // pairs that fonts like to join.
    row("2", "Pfiffig, Schiffahrt, flach");
    EXPECT_EQ(printFields(job), kOk);
    const auto pages = pdfPages(finish());
    ASSERT_FALSE(pages.empty());
    for (const char* typed : {"Rechnung offen", "Kopf: offen, Briefe, Auflage", "Pfiffig, Schiffahrt, flach"})
        EXPECT_NE(pages[0].find(typed), std::string::npos) << typed << " is not found in:\n" << pages[0];
    for (const char* ligature : {"\uFB00", "\uFB01", "\uFB02", "\uFB03", "\uFB04"})
        EXPECT_EQ(pages[0].find(ligature), std::string::npos) << pages[0];
}

TEST_F(ReportTest, FooterThatDoesNotFitGoesToTheNextPage)
{
    // Three rows in an area of four leave room for one line, and the footer has two. It is not
    // split: both lines go to page 2.
    Project p = listProject(4);
    p.table.footer = {{{"", "Gesamt", "{Summe.Betrag:999,999.99}"}, true},
                      {{"", "Zweite Fußzeile"}, false}};
    start(p);
    print(job);
    for (int i = 1; i <= 3; ++i) {
        row(std::to_string(i), "Posten", "10.05");
        printRow();
    }
    // The first call has already turned the page when it answers kPageFull, as the page number
    // shows; the second one prints. The sum still covers the rows of page 1: 3 times 10.05 is
    // 30,15.
    EXPECT_EQ(printFieldsEnd(job), kPageFull);
    EXPECT_EQ(currentPage(job), 2);
    EXPECT_EQ(printFieldsEnd(job), kOk);
    auto pages = pdfPages(finish());
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].find("Gesamt"), std::string::npos);
    EXPECT_NE(pages[1].find("Gesamt"), std::string::npos);
    EXPECT_NE(pages[1].find("30,15"), std::string::npos);
    EXPECT_NE(pages[1].find("Zweite Fußzeile"), std::string::npos);
}

TEST_F(ReportTest, GroupsAndSums)
{
    // The table has one group level keyed by the customer. A change of the key from one row to the
    // next ends a group, prints its footer and starts the next with its header, so the rows must
    // come sorted by customer.
    Project p = listProject();
    p.table.groupKey = "{Kunde}";
    p.table.groupHeader = {{{"", "Kunde: {Kunde}"}, true}};
    p.table.groupFooter = {{{"", "Summe {Kunde}", "{Gruppensumme.Betrag:999,999.99}"}, true}};
    p.table.footer = {{{"", "Gesamtsumme", "{Summe.Betrag:999,999.99}"}, true}};
    start(p);
    print(job);
    struct R {
        const char* kunde;
        const char* betrag;
    } rows[] = {{"Abel", "0.10"}, {"Abel", "0.20"}, {"Bauer", "1000.00"}, {"Bauer", "-0.30"}, {"Cäsar", "5"}};
    // The sums to expect are 0.10 + 0.20 = 0,30 for Abel, 1000.00 - 0.30 = 999,70 for Bauer, 5,00
    // for Cäsar and 1.005,00 in all. The group sum must start anew with each customer while the
    // total runs on.
    int n = 0;
    for (const auto& r : rows) {
        defineVariable(job, "Kunde", "falsch", kTypeText);  // fields come before variables
        defineField(job, "Kunde", r.kunde, kTypeText);
        row(std::to_string(++n), "Pos", r.betrag);
        printRow();
    }
    endTable();
    // at(0) throws if the PDF has no page, which googletest reports as a failure, where an index
    // would read outside the vector.
    auto text = pdfPages(finish()).at(0);
    auto at = [&](const std::string& s) { return text.find(s); };
    EXPECT_LT(at("Kunde: Abel"), at("Summe Abel"));
    EXPECT_LT(at("Summe Abel"), at("Kunde: Bauer"));
    EXPECT_LT(at("Summe Bauer"), at("Kunde: Cäsar"));
    EXPECT_LT(at("Summe Cäsar"), at("Gesamtsumme"));
    // Takes the text from the label to the end of its line, so an amount is found only if it
    // stands to the right of its own label and not somewhere else on the page.
    auto lineOf = [&](const std::string& s) { return text.substr(at(s), text.find('\n', at(s)) - at(s)); };
    EXPECT_NE(lineOf("Summe Abel").find("0,30"), std::string::npos) << text;
    EXPECT_NE(lineOf("Summe Bauer").find("999,70"), std::string::npos) << text;
    EXPECT_NE(lineOf("Gesamtsumme").find("1.005,00"), std::string::npos) << text;
    EXPECT_EQ(at("falsch"), std::string::npos);
    EXPECT_EQ(count(text, "Kunde: "), 3u);
}

TEST_F(ReportTest, BandsAndConditionsSeeVariablesAsTheyAreWhenThePageEnds)
{
    Project p = listProject(3);
    // The objects cover three bands. Those of the page start and end have fixed places on the
    // paper, while the y of an object after the table counts from the end of the table: 1 and 2 mm
    // there. Two objects at the foot have opposite conditions, so a page shows one of them.
    p.objects = {
        {ObjectType::Text, 15, 10, 100, 6, "Liste {Titel}", {}, Align::Left, Band::PageStart, "", 0.3, "", "", ""},
        {ObjectType::Text, 15, 280, 60, 6, "Seite {Seite}", {}, Align::Left, Band::PageEnd, "", 0.3, "", "", ""},
        {ObjectType::Text, 100, 280, 60, 6, "Übertrag folgt", {}, Align::Left, Band::PageEnd, "!Druckende", 0.3, "", "", ""},
        {ObjectType::Text, 100, 286, 60, 6, "Ende der Liste", {}, Align::Left, Band::PageEnd, "Druckende", 0.3, "", "", ""},
        {ObjectType::Text, 15, 2, 100, 6, "Unterschrift {Titel}", {}, Align::Left, Band::AfterTable, "", 0.3, "", "", ""},
        {ObjectType::Line, 15, 1, 100, 0, "", {}, Align::Left, Band::AfterTable, "", 0.3, "", "", ""},
    };
    defineVariable(job, "Titel", "Lager", kTypeText);
    // Variables defined before the start are still there during the print. Druckende is false
    // while rows are printed, so page 1, which ends when the fourth row finds no room, shows the
    // text for pages that go on.
    defineVariable(job, "Druckende", "F", kTypeBoolean);
    start(p);
    print(job);
    for (int i = 1; i <= 4; ++i) {
        row("Nr" + std::to_string(i), "Artikel");
        printRow();
    }
    // Must come after the last row and before the table ends: the foot of the last page is drawn
    // later and reads the value as it is then. Set earlier, page 1 would already claim to be the
    // end.
    defineVariable(job, "Druckende", "T", kTypeBoolean);
    endTable();
    std::string pdf = finish();
    auto pages = pdfPages(pdf);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_NE(pages[0].find("Liste Lager"), std::string::npos);
    EXPECT_NE(pages[0].find("Seite 1"), std::string::npos);
    EXPECT_NE(pages[0].find("Übertrag folgt"), std::string::npos);
    EXPECT_EQ(pages[0].find("Ende der Liste"), std::string::npos);
    EXPECT_NE(pages[1].find("Seite 2"), std::string::npos);
    EXPECT_NE(pages[1].find("Ende der Liste"), std::string::npos);
    EXPECT_EQ(pages[1].find("Übertrag"), std::string::npos);
    // The object below the table sits under the last row.
    auto words = pdfWords(pdf);
    auto* last = findWord(words, "Nr4");
    auto* sign = findWord(words, "Unterschrift");
    ASSERT_TRUE(last && sign);
    EXPECT_EQ(sign->page, 2);
    EXPECT_GT(sign->y, last->y);
    EXPECT_LT(sign->y, last->y + 15);
}

TEST_F(ReportTest, LabelsFillTheGridFromTheStartOffset)
{
    Project p;
    p.kind = ProjectKind::Label;
    // By position: width 60 and height 30 of a label, 3 columns, 2 rows, 10 mm from the left and
    // 20 from the top, then gaps of 5 and 4. One label therefore begins 65 mm right of or 34 mm
    // below the other, and a sheet takes 3 times 2 = 6.
    p.label = {60, 30, 3, 2, 10, 20, 5, 4};
    p.objects = {{ObjectType::Text, 2, 2, 55, 6, "{Name}", {}, Align::Left, Band::PageStart, "", 0.3, "", "", ""},
                 {ObjectType::Text, 2, 10, 55, 6, "{Ort}", {}, Align::Left, Band::PageStart, "", 0.3, "", "", ""}};
    start(p);
    EXPECT_EQ(itemsPerPage(job), 6);
    // Four places are passed over, so the first label goes to the fifth one: row 4 / 3 = 1 and
    // column 4 % 3 = 1, both counted from 0. After two labels the sheet is full and Kunde3 starts
    // the second in its first place.
    printSetOption(job, kOptLabelOffset, 4);  // two labels left on the first sheet
    for (int i = 1; i <= 5; ++i) {
        defineVariable(job, "Name", "Kunde" + std::to_string(i), kTypeText);
        defineVariable(job, "Ort", "Ort" + std::to_string(i), kTypeText);
        // A kPageFull here means that the label has not been printed yet; the same call is
        // repeated with the same variables until it is.
        int r, guard = 0;
        while ((r = print(job)) == kPageFull && ++guard < 10) {
        }
        EXPECT_EQ(r, kOk);
    }
    std::string pdf = finish();
    auto words = pdfWords(pdf);
    struct Expect {
        const char* word;
        int page, col, row;
    } expect[] = {{"Kunde1", 1, 1, 1}, {"Kunde2", 1, 2, 1}, {"Kunde3", 2, 0, 0}, {"Kunde4", 2, 1, 0}, {"Kunde5", 2, 2, 0}};
    for (const auto& e : expect) {
        auto* w = findWord(words, e.word);
        ASSERT_TRUE(w) << e.word;
        EXPECT_EQ(w->page, e.page) << e.word;
        // The last 2 is the text's own offset inside the label. For Kunde2 in column 2 and row 1
        // this gives x = 10 + 130 + 2 = 142 and y = 20 + 34 + 2 = 56. The tolerance is needed
        // because a word's box does not begin exactly at the frame of its text.
        EXPECT_NEAR(w->x, 10 + e.col * 65 + 2, 1.0) << e.word;
        EXPECT_NEAR(w->y, 20 + e.row * 34 + 2, 1.5) << e.word;
    }
    // The line break in the pattern makes sure that 2 is the whole number and not the beginning of
    // 20.
    EXPECT_TRUE(std::regex_search(run("pdfinfo '" + pdf + "'"), std::regex("Pages:\\s+2\n")));
}

TEST_F(ReportTest, CardsAndResetBetweenDocuments)
{
    Project card;
    card.kind = ProjectKind::Card;
    card.objects = {{ObjectType::Text, 20, 20, 150, 10, "Karte für {Name}", {}, Align::Left, Band::PageStart, "", 0.3, "", "", ""},
                    {ObjectType::Text, 20, 280, 50, 6, "Seite {Seite}", {}, Align::Left, Band::PageEnd, "", 0.3, "", "", ""}};
    // In a card project each print lays out one page from the variables of that moment, without
    // rows or a table end.
    start(card);
    for (const char* n : {"Anna", "Bernd", "Clara"}) {
        defineVariable(job, "Name", n, kTypeText);
        EXPECT_EQ(print(job), kOk);
    }
    auto cards = pdfPages(finish());
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_NE(cards[1].find("Karte für Bernd"), std::string::npos);
    EXPECT_NE(cards[2].find("Seite 3"), std::string::npos);

    // Two letters in one run: page numbers and sums start anew for the second.
    Project p = listProject(20);
    p.table.footer = {{{"", "Summe", "{Summe.Betrag:999,999.99}"}, true}};
    p.objects = {{ObjectType::Text, 15, 280, 50, 6, "Seite {Seite}", {}, Align::Left, Band::PageEnd, "", 0.3, "", "", ""}};
    // The same job starts a second print, and the first PDF has been read by then, since this one
    // replaces it.
    start(p, "letter");
    for (int doc = 0; doc < 2; ++doc) {
        print(job);
        for (int i = 0; i < 3; ++i) {
            // The first letter sums to 3 times 1.00 = 3,00 and the second to 3 times 2.50 = 7,50.
            // Without the reset between them the second would show 10,50 and page number 2.
            row("x", "Brief" + std::to_string(doc), doc == 0 ? "1.00" : "2.50");
            printRow();
        }
        endTable();
        // The reset stands between two documents: after the table of the one has ended and before
        // print opens the first page of the next.
        if (doc == 0) {
            EXPECT_EQ(resetProjectState(job), kOk);
        }
    }
    auto pages = pdfPages(finish());
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_NE(pages[0].find("3,00"), std::string::npos);
    EXPECT_NE(pages[1].find("7,50"), std::string::npos);
    EXPECT_NE(pages[0].find("Seite 1"), std::string::npos);
    EXPECT_NE(pages[1].find("Seite 1"), std::string::npos);
    EXPECT_EQ(pages[1].find("Brief0"), std::string::npos);
}

// A long run of letters to PDF is drawn while it prints: the file is the one the finished pages give at the
// end, byte for byte but the time of making; a picture in a late letter leaves the whole file to Qt's writer.
TEST_F(ReportTest, ALongRunDrawnWhileItPrintsGivesTheSamePdf)
{
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(QString::fromStdString(path("logo.png"))));
    // Prints a number of letters in one job and answers the path of the PDF. pictureIn is the
    // index of the letter that shows the logo, counted from 0; -1 matches none.
    auto letters = [&](int count, int pictureIn) {
        Project p = listProject(4);
        p.table.footer = {{{"", "Summe", "{Summe.Betrag:999,999.99}"}, true}};
        p.objects = {{ObjectType::Text, 15, 280, 80, 6, "Seite {Seite} von {Seiten}, Brief {Brief}", {}, Align::Left,
                      Band::PageEnd, "", 0.3, "", "", ""},
                     {ObjectType::Image, 150, 5, 20, 10, "", {}, Align::Left, Band::PageStart, "Bild", 0.3, "", "",
                      ""}};
        p.objects[1].file = path("logo.png");
        start(p, "letters");
        for (int doc = 0; doc < count; ++doc) {
            defineVariable(job, "Brief", std::to_string(doc + 1), kTypeText);
            // The picture object is part of each letter and its condition decides. At the start of
            // the print nothing shows yet that a picture will follow, which is the point of the
            // case with a late one.
            defineVariable(job, "Bild", doc == pictureIn ? "T" : "F", kTypeBoolean);
            print(job);
            // Letters have 1 to 7 rows in turn. The area holds four lines: a letter of three rows
            // and the sum fits on one page, one of four rows needs a second. This is why 30
            // letters give more than 30 pages.
            for (int i = 0; i <= doc % 7; ++i) {
                row(std::to_string(i), "Rechnung " + std::to_string(1000 * doc + i), std::to_string(10.5 + i));
                printRow();
            }
            endTable();
            if (doc + 1 < count) {
                EXPECT_EQ(resetProjectState(job), kOk);
            }
        }
        return finish();
    };
    // Reads the file in binary mode and takes out the creation time, which may differ between two
    // files made one after the other. Everything else must be equal to the byte.
    auto bytes = [](const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return std::regex_replace(s, std::regex(R"(/CreationDate \(D:\d+Z\))"), "");
    };
    std::string err;
    const std::string atEnd = path("atend.pdf");
    for (int pictureIn : {-1, 25}) {
        // The bytes are taken before anything else is written. The pages are then asked of the
        // ended job and written a second time in one go, which gives the file to compare with.
        const std::string streamed = bytes(letters(30, pictureIn));
        const auto pages = finishedPages(job);
        ASSERT_GT(pages.size(), 30u);
        ASSERT_TRUE(writePdf(pages, atEnd, "", err)) << err;
        EXPECT_EQ(streamed, bytes(atEnd)) << "picture in letter " << pictureIn;
        // The producer entry tells which writer made the file: the report's own without a picture,
        // Qt's as soon as one letter has one, even if 25 letters came before it.
        EXPECT_EQ(streamed.find("Producer (Oxa)") != std::string::npos, pictureIn < 0);
        const auto text = pdfPages(path("out.pdf"));
        ASSERT_EQ(text.size(), pages.size());
        EXPECT_NE(text.back().find("Brief 30"), std::string::npos) << text.back();
    }
}

TEST_F(ReportTest, ImagesMissingOrPresent)
{
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(QString::fromStdString(path("logo.png"))));
    Project p;
    p.kind = ProjectKind::Card;
    // The first picture gets its path from the variable Bild, the second has a fixed path to a
    // file that does not exist, and the text shows that the page is finished in spite of it.
    p.objects = {{ObjectType::Image, 10, 10, 40, 20, "", {}, Align::Left, Band::PageStart, "", 0.3, "", "", "Bild"},
                 {ObjectType::Image, 60, 10, 40, 20, "", {}, Align::Left, Band::PageStart, "", 0.3, "", path("fehlt.png"), ""},
                 {ObjectType::Text, 10, 40, 80, 6, "Text bleibt", {}, Align::Left, Band::PageStart, "", 0.3, "", "", ""}};
    defineVariable(job, "Bild", path("logo.png"), kTypeDrawing);
    start(p);
    EXPECT_EQ(print(job), kOk);
    // The card is laid out as soon as print returns, so pages and warnings can be checked before
    // the PDF is written. A missing picture yields no page item and one warning that names the
    // file.
    auto pages = finishedPages(job);
    ASSERT_EQ(pages.size(), 1u);
    int images = 0;
    for (const auto& it : pages[0].items)
        images += it.kind == PageItem::Image;
    EXPECT_EQ(images, 1);
    auto warnings = printWarnings(job);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("fehlt.png"), std::string::npos);
    EXPECT_NE(pdfPages(finish()).at(0).find("Text bleibt"), std::string::npos);
    EXPECT_NE(run("pdfimages -list '" + path("out.pdf") + "'").find("image"), std::string::npos);
}

TEST_F(ReportTest, PdfKeepsTextFontsAndPageSize)
{
    Project p = listProject();
    p.landscape = true;
    start(p);
    print(job);
    row("1", "Müller Straße Ärger");
    printRow();
    std::string pdf = finish();
    EXPECT_NE(pdfPages(pdf).at(0).find("Müller Straße Ärger"), std::string::npos);
    std::string info = run("pdfinfo '" + pdf + "'");
    // Landscape A4 in points: 297 / 25.4 * 72 is about 842 and 210 / 25.4 * 72 about 595.
    EXPECT_NE(info.find("842 x 595"), std::string::npos) << info;
    std::string fonts = run("pdffonts '" + pdf + "'");
    EXPECT_NE(fonts.find("DejaVu"), std::string::npos) << fonts;
    // Every font embedded: the "emb" column says yes on each font line.
    std::regex fontLine(R"re(Identity-H\s+(yes|no)\s)re");
    // Counts the font lines looked at. If the pattern matched nothing, the loop would check
    // nothing and pass; the count above 0 rules that out.
    int embedded = 0;
    for (auto it = std::sregex_iterator(fonts.begin(), fonts.end(), fontLine); it != std::sregex_iterator(); ++it) {
        EXPECT_EQ((*it)[1], "yes") << fonts;
        ++embedded;
    }
    EXPECT_GT(embedded, 0) << fonts;
    // No output file: the start is fine, the end says why.
    int other = jobOpen();
    // Uses the form that start has saved, with a job that is told to make a PDF but gets neither
    // folder nor file name. Laying out works; the error comes when the file is due, and the job
    // can be closed as usual.
    ASSERT_EQ(printStart(other, 2, path("form.lst")), kOk);
    ASSERT_EQ(print(other), kOk);
    printSetOptionString(other, kOptMedium, "PDF");
    EXPECT_EQ(printEnd(other), kErrOutput);
    EXPECT_FALSE(exprError(other).empty());
    jobClose(other);
}

// The report's own PDF writer draws a page as Qt's does: the same words at the same places, the same pixels
// but for the edges of a glyph; what it cannot draw alike (a picture, text that needs shaping or a tab) goes
// whole to Qt's writer.
TEST_F(ReportTest, TheOwnPdfWriterDrawsAsQtDoes)
{
    if (run("command -v pdftoppm").empty())
        GTEST_SKIP() << "pdftoppm (Debian poppler-utils) is not installed";
    // Makes a text item at a given place. The kind is left at its default, and the height follows
    // from the font, so it must be set from the same font the item uses.
    auto text = [](double x, double y, double w, const std::string& t, FontSpec f, Align a) {
        PageItem it;
        it.x = x;
        it.y = y;
        it.width = w;
        it.height = lineHeightMm(f);
        it.text = t;
        it.font = f;
        it.align = a;
        return it;
    };
    // Makes a box, line or picture item. A line width of 0 gives a box without a border, and an
    // empty fill one without a ground; the page below has both sorts.
    auto shape = [](PageItem::Kind k, double x, double y, double w, double h, double lw, const std::string& fill) {
        PageItem it;
        it.kind = k;
        it.x = x;
        it.y = y;
        it.width = w;
        it.height = h;
        it.lineWidth = lw;
        it.fill = fill;
        return it;
    };
    const FontSpec plain{"DejaVu Sans", 10, false, false}, bold{"DejaVu Sans", 15, true, false},
        italic{"DejaVu Sans", 9, false, true}, small{"DejaVu Sans", 7, false, false};
    Page a4;
    // One page with what the two writers could draw differently: filled and bordered boxes, a
    // line, four fonts, all three alignments, blanks at the beginning and end of a text aligned
    // right, umlauts, the euro sign, dashes and quotation marks.
    a4.items = {shape(PageItem::Box, 20, 20, 170, 30, 0.2, "#f2f4f7"),
                text(25, 25, 160, "Zahlungserinnerung Nr. 4711", bold, Align::Left),
                text(25, 35, 160, "Müller & Söhne, Straße 12, Ärger über Öl: 1.234,56 €", plain, Align::Left),
                text(25, 42, 160, "rechts mit Leerzeichen am Ende   ", italic, Align::Right),
                shape(PageItem::Line, 20, 55, 170, 0, 0.3, ""),
                text(20, 60, 50, "    455,45", plain, Align::Right),
                text(20, 66, 170, "Seite 1 von 2 – »mittig« „Anführung“ …", small, Align::Center),
                shape(PageItem::Box, 20, 75, 60, 10, 0, "#dfe5ee"),
                shape(PageItem::Box, 100, 75, 60, 10, 0.5, ""),
                text(22, 77, 56, "Summe", FontSpec{"DejaVu Sans", 9, true, false}, Align::Left)};
    Page landscape = a4;
    landscape.width = 297;
    landscape.height = 210;
    const std::vector<Page> pages = {a4, landscape};

    std::string err;
    const std::string own = path("own.pdf"), qt = path("qt.pdf");
    // The writer is named in both calls. Own is a request and not a promise, since pages it cannot
    // draw alike go to Qt's; the producer checks below prove that the comparison is between two
    // different writers.
    ASSERT_TRUE(writePdf(pages, own, "Vergleich", err, PdfWriter::Own)) << err;
    ASSERT_TRUE(writePdf(pages, qt, "Vergleich", err, PdfWriter::Qt)) << err;
    EXPECT_EQ(pdfProducer(own), "Oxa");
    EXPECT_NE(pdfProducer(qt), "Oxa");
    EXPECT_EQ(pdfPages(own), pdfPages(qt));
    EXPECT_NE(run("pdfinfo '" + own + "'").find("Vergleich"), std::string::npos);
    // With -f 2 -l 2 pdfinfo reports the size of the second page, which shows that each page keeps
    // its own format.
    EXPECT_NE(run("pdfinfo -f 2 -l 2 '" + own + "'").find("842 x 595"), std::string::npos);
    const std::string fonts = run("pdffonts '" + own + "'");
    EXPECT_NE(fonts.find("DejaVuSans-Bold"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("DejaVuSans-Oblique"), std::string::npos) << fonts;
    EXPECT_FALSE(std::regex_search(fonts, std::regex(R"re(Identity-H\s+no\s)re"))) << "every font embedded:\n" << fonts;

    const std::vector<PageApart> compared = pagesApart(own, qt, path("cmp"), 100);
    EXPECT_EQ(compared.size(), 2u);
    for (const PageApart& page : compared) {
        // Without a minimum of dark pixels two empty pages would count as equal.
        EXPECT_GT(page.ink, 1000) << page.page;
        EXPECT_LT(page.apart * 100, page.ink) << page.page << ": " << page.apart << " of " << page.ink
                                              << " dark pixels differ";
    }

    // Pages the own writer leaves to Qt's: a picture, a text that needs shaping, a tab.
    Page picture = a4;
    // The file named here does not exist. That the item is a picture is enough to send the
    // document to the other writer.
    picture.items.push_back(shape(PageItem::Image, 20, 100, 30, 30, 0, ""));
    picture.items.back().imageFile = path("none.png");
    Page arabic = a4;
    arabic.items.push_back(text(20, 100, 100, "مرحبا", plain, Align::Left));
    Page tab = a4;
    tab.items.push_back(text(20, 100, 100, "a\tb", plain, Align::Left));
    for (const Page& odd : {picture, arabic, tab}) {
        // The odd page comes second, after one that the own writer can draw. The whole document
        // must still come from one writer, and with both pages.
        ASSERT_TRUE(writePdf({a4, odd}, own, "Vergleich", err, PdfWriter::Own)) << err;
        EXPECT_NE(pdfProducer(own), "Oxa");
        EXPECT_EQ(run("pdfinfo '" + own + "'").find("Pages:           2") != std::string::npos, true);
    }
}

// Every form shipped in install/vorlagen, laid out with the same data, draws alike through the own writer and
// through Qt's: a document that needs Qt's writer (a picture, shaping, a tab in a value) looks the same as one
// that does not. The data: every name a form's texts use, a number where it has a picture, with umlauts,
// euro signs and long texts that wrap.
TEST_F(ReportTest, EveryShippedFormDrawsAlikeThroughBothPdfWriters)
{
    if (run("command -v pdftoppm").empty())
        GTEST_SKIP() << "pdftoppm (Debian poppler-utils) is not installed";
    // Group 1 is the name and group 2 the picture with its colon. A formula "{=...}" does not
    // match, because a name has to begin with a letter or an underscore.
    static const std::regex placeholder(R"re(\{([A-Za-z_][A-Za-z0-9_.]*)(:[^}]*)?\})re");
    const char* texts[] = {"Buchhandlung Müller & Söhne GmbH", "Marktstraße 12", "04109 Leipzig",
                           "Der Zauberberg. Roman in zwei Bänden – »Neuausgabe« mit Nachwort", "Österreich",
                           "Zahlbar innerhalb von 30 Tagen ohne Abzug; bei Zahlung innerhalb von 10 Tagen 2 % Skonto",
                           "978-3-16-148410-0", "Ärger über Öl: 1.234,56 €"};
    size_t forms = 0, own = 0;
    for (const auto& entry : fs::directory_iterator(REPORT_FORMS_DIR)) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".LST" && ext != ".LBL" && ext != ".CRD")
            continue;
        const std::string name = entry.path().filename().string();
        Project form;
        std::string why;
        ASSERT_TRUE(loadProject(entry.path().string(), form, why)) << name << ": " << why;
        // Collects the texts in which placeholders can stand, from the objects, the columns and
        // all line lists of the table, including those of the inner groups.
        std::vector<std::string> all;
        for (const ReportObject& o : form.objects)
            all.push_back(o.text);
        auto lines = [&](const std::vector<TableLine>& ls) {
            for (const TableLine& l : ls)
                all.insert(all.end(), l.cells.begin(), l.cells.end());
        };
        for (const TableColumn& c : form.table.columns) {
            all.push_back(c.heading);
            all.push_back(c.text);
        }
        lines(form.table.groupHeader);
        lines(form.table.groupFooter);
        lines(form.table.footer);
        lines(form.table.rows);
        for (const TableGroup& g : form.table.innerGroups) {
            lines(g.header);
            lines(g.footer);
        }
        // A new job for each form keeps the values of one form from filling the names of the next.
        const int j = jobOpen(0);
        size_t n = 0;
        for (const std::string& t : all)
            for (auto m = std::sregex_iterator(t.begin(), t.end(), placeholder); m != std::sregex_iterator(); ++m) {
                const std::string key = (*m)[1].str();
                // The picture decides about numbers, the name about dates: "atum" is found in both
                // "Datum" and "Rechnungsdatum". Anything else becomes a text.
                const bool number = (*m)[2].matched && (*m)[2].str().find('9') != std::string::npos;
                const bool date = key.find("atum") != std::string::npos;
                // The counter runs on from name to name, so neighbours get different values:
                // numbers go through 1234.5 times 0 to 6, and texts through the eight above. The
                // first name gets 1234.5 as a number or "Marktstraße 12" as a text.
                const std::string value = number ? std::to_string(1234.5 * double(++n % 7)) : date ? "2461391"
                                                                                              : texts[++n % 8];
                const long type = number ? kTypeNumber : date ? kTypeDate : kTypeText;
                // Defined both as a variable and as a field, so that a text finds its value
                // whichever of the two it reads.
                defineVariable(j, key, value, type);
                defineField(j, key, value, type);
            }
        // The job is closed before the result is checked, so that a failed check does not leave it
        // open.
        const std::vector<Page> pages = samplePages(j, form, why);
        jobClose(j);
        ASSERT_FALSE(pages.empty()) << name << ": " << why;
        std::string err;
        const std::string a = path(name + ".own.pdf"), b = path(name + ".qt.pdf");
        ASSERT_TRUE(writePdf(pages, a, name, err, PdfWriter::Own)) << name << ": " << err;
        ASSERT_TRUE(writePdf(pages, b, name, err, PdfWriter::Qt)) << name << ": " << err;
        ++forms;
        // Counted and not required: a form may need Qt's writer, and comparing two files by the
        // same writer is then no error.
        own += pdfProducer(a) == "Oxa";
        const std::vector<PageApart> compared = pagesApart(a, b, path(name), 72);
        EXPECT_EQ(compared.size(), pages.size()) << name;
        for (const PageApart& page : compared)
            EXPECT_LE(page.apart * 100, page.ink) << name << " page " << page.page << ": " << page.apart << " of "
                                                  << page.ink << " dark pixels differ";
    }
    // Both counts guard the loop itself. With an empty folder it would pass without comparing
    // anything, and with most forms handed to Qt's writer it would compare Qt with Qt. Of 50 forms
    // at least 45 must go through the own writer.
    EXPECT_GE(forms, 50u) << "the shipped forms are found";
    EXPECT_GE(own * 10, forms * 9) << "most forms go through the own writer: " << own << " of " << forms;
}

TEST_F(ReportTest, JobsBelongToTheirThread)
{
    // Another thread cannot use this thread's job.
    int result = 0;
    // The thread is joined before the result is read, so the two threads do not touch it at the
    // same time.
    std::thread([&] { result = defineVariable(job, "X", "1", kTypeText); }).join();
    EXPECT_EQ(result, kErrBadJob);
    EXPECT_EQ(print(9999), kErrBadJob);

    // Two threads print at once, each into its own file.
    std::string form = save(listProject(10), "form.lst");
    // Opens, uses and closes its job within its own thread and reads its own file back. The result
    // goes to a string that belongs to this worker alone. Forty rows at ten to a page turn the
    // page several times while the other thread does the same.
    auto worker = [&](const std::string& who, std::string* text) {
        int j = jobOpen();
        printStart(j, 2, form);
        printSetOptionString(j, kOptMedium, "PDF");
        setExportParameter(j, "Export.Path", dir.string());
        setExportParameter(j, "Export.File", who + ".pdf");
        print(j);
        for (int i = 0; i < 40; ++i) {
            defineField(j, "Nr", std::to_string(i), kTypeText);
            defineField(j, "Text", who, kTypeText);
            defineField(j, "Betrag", "1", kTypeNumber);
            while (printFields(j) == kPageFull)
                print(j);
        }
        printEnd(j);
        jobClose(j);
        for (auto& p : pdfPages(path(who + ".pdf")))
            *text += p;
    };
    std::string a, b;
    std::thread ta(worker, "Alpha", &a), tb(worker, "Beta", &b);
    ta.join();
    tb.join();
    // Forty rows of its own and none of the other's: neither thread lost a row or saw the other's
    // fields.
    EXPECT_EQ(count(a, "Alpha"), 40u);
    EXPECT_EQ(count(b, "Beta"), 40u);
    EXPECT_EQ(count(a, "Beta"), 0u);
}

// Small document forms, each printed to PDF and read back: what an invoice needs of the layer.
Project documentProject()
{
    Project p = listProject();
    p.table.top = 30;
    // Room for the heading and five rows, with half a millimetre to spare so that rounding in the
    // sum cannot push the fifth row to the next page.
    p.table.bottom = 30 + 5 * (lineHeightMm(p.table.font) + 2 * kCellPadY) + lineHeightMm(p.table.headingFont) +
                     2 * kCellPadY + 0.5;
    // The first page's area begins 50 mm lower and is made as high as the others, so it holds five
    // rows too and the tests can count with five on each page.
    p.table.firstTop = 80;
    p.table.firstBottom = p.table.firstTop + (p.table.bottom - p.table.top);
    // The pages an object shows on are set after the braces have filled the other members by
    // position.
    auto text = [](double y, const std::string& t, Band band, Pages pages) {
        ReportObject o{ObjectType::Text, 15, y, 150, 6, t, {}, Align::Left, band, "", 0.3, "", "", ""};
        o.pages = pages;
        return o;
    };
    p.objects = {text(40, "Anschrift {Name}", Band::PageStart, Pages::First),
                 text(20, "Übertrag {Summe.Betrag}", Band::PageStart, Pages::NotFirst),
                 text(280, "Seite {Seite} von {Seiten}", Band::PageEnd, Pages::All),
                 text(286, "Zahlbar ohne Abzug", Band::PageEnd, Pages::Last)};
    return p;
}

TEST_F(ReportTest, FirstAndFollowingPagesWithPageCount)
{
    defineVariable(job, "Name", "Muster GmbH", kTypeText);
    start(documentProject());
    print(job);
    // 5 + 5 + 2 rows at 1.00 each. The text at the top of a page shows the sum as it stands when
    // the page begins: 5,00 on page 2 and 10,00 on page 3.
    for (int i = 1; i <= 12; ++i) {  // five rows to a page: three pages
        row(std::to_string(i), "Zeile" + std::to_string(i), "1.00");
        printRow();
    }
    endTable();
    std::string pdf = finish();
    auto pages = pdfPages(pdf);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_NE(pages[0].find("Anschrift Muster GmbH"), std::string::npos);
    EXPECT_EQ(pages[1].find("Anschrift"), std::string::npos);
    EXPECT_EQ(pages[0].find("Übertrag"), std::string::npos);
    EXPECT_NE(pages[1].find("Übertrag 5,00"), std::string::npos) << pages[1];
    EXPECT_NE(pages[2].find("Übertrag 10,00"), std::string::npos) << pages[2];
    for (int i = 0; i < 3; ++i) {
        // The number of pages is not known when page 1 is laid out, so it must be filled in once
        // the document has ended. The same holds for the text on the last page only.
        std::string want = "Seite " + std::to_string(i + 1) + " von 3";
        EXPECT_NE(pages[size_t(i)].find(want), std::string::npos) << want;
        EXPECT_EQ(pages[size_t(i)].find("Zahlbar") != std::string::npos, i == 2) << i;
    }
    // The first page's table sits lower: below the address block.
    auto words = pdfWords(pdf);
    auto* first = findWord(words, "Zeile1");
    auto* sixth = findWord(words, "Zeile6");
    ASSERT_TRUE(first && sixth);
    // The tables begin at 80 mm on page 1 and at 30 mm on the others. Zeile6 is the first row of
    // page 2 and stands just below the heading there.
    EXPECT_GT(first->y, 80);
    EXPECT_LT(sixth->y, 45);

    // Two documents in one job: each counts its own pages, the preview's pages too.
    int other = jobOpen();
    ASSERT_EQ(printStart(other, 2, path("form.lst")), kOk);
    // Seven rows make two pages of five and two, and the second document with two rows makes one.
    // The reset after the first is what ends it, so its page count is 2 and not 3.
    for (int rows : {7, 2}) {
        print(other);
        for (int i = 0; i < rows; ++i) {
            defineField(other, "Nr", "x", kTypeText);
            defineField(other, "Text", "Posten", kTypeText);
            defineField(other, "Betrag", "1", kTypeNumber);
            while (printFields(other) == kPageFull)
                print(other);
        }
        while (printFieldsEnd(other) == kPageFull) {
        }
        if (rows == 7)
            resetProjectState(other);
    }
    printSetOptionString(other, kOptMedium, "PDF");
    setExportParameter(other, "Export.Path", dir.string());
    setExportParameter(other, "Export.File", "other.pdf");
    ASSERT_EQ(printEnd(other), kOk) << exprError(other);
    std::vector<std::string> seen;
    // Reads the texts from the laid out pages and not from the PDF: the counts must have been
    // filled in there too.
    for (const auto& pg : finishedPages(other))
        for (const auto& it : pg.items)
            if (it.text.rfind("Seite ", 0) == 0)
                seen.push_back(it.text);
    EXPECT_EQ(seen, (std::vector<std::string>{"Seite 1 von 2", "Seite 2 von 2", "Seite 1 von 1"}));
    jobClose(other);
}

TEST_F(ReportTest, LineKindsConditionsAndExpressions)
{
    Project p = listProject();
    p.table.top = 60;
    p.table.bottom = 250;
    // The three lines in p.table.rows are the possible shapes of one record. Each has a condition
    // on the field Art, and a record prints the line whose condition holds: A an article, T a
    // text, S the subtotal.
    TableLine article{{"{Nr}", "{Text}", "{Betrag:999,999.99}"}, false};
    article.condition = "Art == 'A'";
    TableLine textLine{{"{Text}"}, false};
    textLine.condition = "Art == 'T'";
    // Widths of its own replace those of the columns for this line, so its single cell can be 175
    // mm wide where the three columns have 130.
    textLine.widths = {175};
    TableLine subtotal{{"", "Zwischensumme", "{Summe.Betrag:999,999.99}"}, true};
    subtotal.condition = "Art == 'S'";
    subtotal.fill = "#dddddd";
    p.table.rows = {article, textLine, subtotal};
    TableLine vat7{{"", "MwSt 7,0 %:", "{MwSt7:999,999.99}"}, false};
    vat7.condition = "MwSt7 <> 0";
    TableLine vat19{{"", "MwSt 19,0 %:", "{MwSt19:999,999.99}"}, false};
    vat19.condition = "MwSt19 <> 0";
    p.table.footer = {vat7, vat19};
    // The condition concerns the whole column: OhneNr is true below, so the heading "Nr." and the
    // value 978 of each row must both be missing from the page.
    p.table.columns[0].condition = "!OhneNr";  // the number column stays empty
    p.objects = {
        {ObjectType::Text, 15, 20, 180, 6,
         "{=TRIM(Adresse.Name) + \", \" + Adresse.Ort} {=IIF(EMPTY(Adresse.Zusatz), \"ohne Zusatz\", Adresse.Zusatz)}",
         {}, Align::Left, Band::PageStart, "", 0.3, "", "", ""},
        {ObjectType::Text, 15, 28, 180, 6, "Datum [{Lieferdatum}] [{=DTOC(Rechnungsdatum)}] {=TRANSFORM(Summe.Betrag, \"999,999.99\")}",
         {}, Align::Left, Band::PageEnd, "", 0.3, "", "", ""},
        {ObjectType::Text, 15, 36, 180, 6, "Nur Inland", {}, Align::Left, Band::PageStart, "Adresse.Land = 'D' .AND. !Ausland", 0.3, "", "", ""},
    };
    defineVariable(job, "Adresse.Name", "Buchhandlung Kempe   ", kTypeText);
    defineVariable(job, "Adresse.Ort", "Leipzig", kTypeText);
    defineVariable(job, "Adresse.Zusatz", "", kTypeText);
    defineVariable(job, "Adresse.Land", "D", kTypeText);
    defineVariable(job, "Ausland", "F", kTypeBoolean);
    defineVariable(job, "OhneNr", "T", kTypeBoolean);
    defineVariable(job, "Lieferdatum", "", kTypeDate);
    defineVariable(job, "Rechnungsdatum", "2461024", kTypeDate);
    defineVariable(job, "MwSt7", "0", kTypeNumber);
    defineVariable(job, "MwSt19", "19.00", kTypeNumber);
    start(p);
    print(job);
    const std::string longText = "Hinweis: Lieferung erfolgt in zwei Teilen";
    struct R {
        const char* art;
        const char* text;
        const char* betrag;
    } rows[] = {{"A", "Faust", "10.00"}, {"T", longText.c_str(), "0"}, {"A", "Effi Briest", "90.00"}, {"S", "", "0"}};
    // The subtotal has an amount of 0 itself and shows the running sum of the rows before it:
    // 10.00 + 0 + 90.00 = 100,00.
    for (const auto& r : rows) {
        defineField(job, "Art", r.art, kTypeText);
        row("978", r.text, r.betrag);
        printRow();
    }
    endTable();
    int shaded = 0;
    // The pages are kept in a variable because the loop runs over a member of one of them. Looping
    // over a member of the temporary result would read it after it is gone.
    const auto drawn = finishedPages(job);
    for (const auto& it : drawn.at(0).items)
        shaded += it.kind == PageItem::Box && it.fill == "#dddddd";
    EXPECT_EQ(shaded, 1) << "the subtotal line is shaded";
    auto text = pdfPages(finish()).at(0);
    EXPECT_NE(text.find("Buchhandlung Kempe, Leipzig ohne Zusatz"), std::string::npos) << text;
    EXPECT_NE(text.find(longText), std::string::npos) << "a text line spans its own column";
    EXPECT_NE(text.find("Zwischensumme"), std::string::npos);
    EXPECT_NE(text.find("100,00"), std::string::npos);
    EXPECT_EQ(text.find("MwSt 7,0"), std::string::npos) << "a zero VAT line is hidden";
    EXPECT_NE(text.find("MwSt 19,0 %:"), std::string::npos);
    // An empty date gives nothing, both as a placeholder and in a condition of a text; the
    // brackets in the form make the empty place visible.
    EXPECT_NE(text.find("Datum [] ["), std::string::npos) << "an empty date prints empty";
    EXPECT_EQ(text.find("01.01.2000"), std::string::npos);
    EXPECT_NE(text.find("Nur Inland"), std::string::npos);
    EXPECT_EQ(text.find("Nr."), std::string::npos) << "a column whose condition fails stays empty";
    EXPECT_EQ(text.find("978"), std::string::npos);
}

TEST_F(ReportTest, GroupLevelsRepeatTheirHeaderAndKeepTheirEnd)
{
    Project p = listProject(8);
    p.table.groupKey = "{Verlag}";
    // Fortsetzung is true while a header is repeated on a new page and false when the group
    // begins, so one text serves both.
    p.table.groupHeader = {{{"", "Verlag {Verlag}{=IIF(Fortsetzung, ' (Fortsetzung)', '')}"}, true}};
    p.table.groupFooter = {{{"", "Summe Verlag {Verlag}", "{Gruppensumme.Betrag:999,999.99}"}, true}};
    p.table.repeatGroupHeader = true;
    // An inner group has a key, a header, a footer and, last, whether its header is repeated. It
    // lies within the publisher's group: a change of publisher ends both.
    p.table.innerGroups = {TableGroup{"{Reihe}",
                                      {{{"", "Reihe {Reihe}"}, true}},
                                      {{{"", "Summe Reihe {Reihe}", "{Gruppensumme.Betrag:999,999.99}"}, true}},
                                      true}};
    start(p);
    print(job);
    struct R {
        const char* verlag;
        const char* reihe;
    } rows[] = {{"Anker", "Lyrik"}, {"Anker", "Lyrik"}, {"Anker", "Prosa"}, {"Anker", "Prosa"},
                {"Anker", "Prosa"}, {"Anker", "Prosa"}, {"Birke", "Essay"}};
    int n = 0;
    // Anker has two rows of Lyrik and four of Prosa at 1.00 each, and Birke one row. This gives
    // 4,00 for Prosa, 6,00 for Anker and 1,00 for Birke; the sum of the outer group must not start
    // anew when the inner one changes.
    for (const auto& r : rows) {
        defineField(job, "Verlag", r.verlag, kTypeText);
        defineField(job, "Reihe", r.reihe, kTypeText);
        ++n;
        row(std::to_string(n), "Titel" + std::to_string(n), "1.00");
        printRow();
    }
    endTable();
    auto pages = pdfPages(finish());
    ASSERT_GE(pages.size(), 2u);
    // Page 1: Verlag, Reihe Lyrik (2 rows), its end, Reihe Prosa, 2 rows = 8 lines; page 2 goes on
    // with both headers repeated.
    EXPECT_NE(pages[0].find("Summe Reihe Lyrik"), std::string::npos) << pages[0];
    EXPECT_NE(pages[1].find("Verlag Anker (Fortsetzung)"), std::string::npos) << pages[1];
    EXPECT_NE(pages[1].find("Reihe Prosa"), std::string::npos) << pages[1];
    std::string all;
    for (auto& pg : pages)
        all += pg;
    // Searches the joined text of all pages, since a group may end on any of them. A label that is
    // missing gives an empty line, and the check then prints the whole text.
    auto lineOf = [&](const std::string& s) {
        size_t at = all.find(s);
        return at == std::string::npos ? std::string() : all.substr(at, all.find('\n', at) - at);
    };
    EXPECT_NE(lineOf("Summe Reihe Prosa").find("4,00"), std::string::npos) << all;
    EXPECT_NE(lineOf("Summe Verlag Anker").find("6,00"), std::string::npos) << all;
    EXPECT_NE(lineOf("Summe Verlag Birke").find("1,00"), std::string::npos) << all;
    EXPECT_EQ(count(all, "Fortsetzung"), 1u) << "a new group repeats nothing";

    // A group's end that fits stays on its page when the next group's start does not.
    Project q = listProject(4);
    q.table.groupKey = "{Verlag}";
    q.table.groupHeader = {{{"", "Kopf {Verlag}"}, true}};
    q.table.groupFooter = {{{"", "Ende {Verlag}"}, true}};
    start(q, "second");
    print(job);
    for (const char* v : {"Anker", "Anker", "Birke"}) {
        defineField(job, "Verlag", v, kTypeText);
        row("1", "Titel");
        printRow();
    }
    endTable();
    auto two = pdfPages(finish());
    ASSERT_EQ(two.size(), 2u);
    EXPECT_NE(two[0].find("Ende Anker"), std::string::npos) << two[0];
    EXPECT_NE(two[1].find("Kopf Birke"), std::string::npos);
    EXPECT_EQ(two[1].find("Ende Anker"), std::string::npos);
}

TEST_F(ReportTest, GrowingTextsPushTheTableAndFixedOnesEndWithEllipsis)
{
    // Three lines outgrow the 5 mm frame a little, and thirty take up most of the page. In both
    // cases the table must begin below the text and still on page 1.
    for (int lines : {3, 30}) {
        Project p = listProject();
        p.table.firstTop = 50;
        p.table.firstBottom = 280;
        // Both objects show the same text. The first may grow and the second has a fixed height of
        // 9 mm.
        ReportObject head{ObjectType::Text, 15, 40, 150, 5, "{KopfText}", {}, Align::Left, Band::PageStart, "", 0.3, "", "", ""};
        head.grow = true;
        ReportObject fixed{ObjectType::Text, 120, 10, 40, 9, "{KopfText}", {}, Align::Left, Band::PageStart, "", 0.3, "", "", ""};
        p.objects = {head, fixed};
        std::string kopf;
        for (int i = 1; i <= lines; ++i)
            kopf += (i > 1 ? "\n" : "") + std::string("Kopfzeile") + std::to_string(i);
        defineVariable(job, "KopfText", kopf, kTypeText);
        start(p, "grow" + std::to_string(lines));
        print(job);
        row("1", "Tabellenanfang");
        printRow();
        endTable();
        std::string pdf = finish();
        auto words = pdfWords(pdf);
        // The last line stands in the growing text alone, as the fixed frame has no room for it,
        // so the first word found is the right one.
        auto* last = findWord(words, "Kopfzeile" + std::to_string(lines));
        auto* table = findWord(words, "Tabellenanfang");
        ASSERT_TRUE(last && table) << lines;
        EXPECT_EQ(table->page, 1);
        // The table's heading lies between the text and the first row. It explains why the
        // distance must be more than 4 mm, and the upper limit shows that the table has not been
        // pushed further than needed.
        EXPECT_GT(table->y, last->y + 4) << lines << " lines: the table starts below the head text";
        EXPECT_LT(table->y, last->y + 20) << lines;
        // The fixed frame holds two lines; the second says that more follows.
        std::string text = pdfPages(pdf).at(0);
        EXPECT_NE(text.find("…"), std::string::npos) << text;
    }
}

// A value column beside a column of labels keeps every line in its place; only a text marked as an address
// block closes up the lines whose placeholders came out blank.
TEST_F(ReportTest, OnlyAddressBlocksCloseUpTheirBlankLines)
{
    Project p = listProject();
    const auto text = [](double x, double y, const char* t) {
        return ReportObject{ObjectType::Text, x, y, 60, 20, t, {}, Align::Left, Band::PageStart, "", 0.3, "", "", ""};
    };
    ReportObject address = text(15, 20, "{AdrName}\n{AdrZusatz}\n{AdrOrt}");
    address.skipBlankLines = true;
    // The labels and their values are two separate texts that match line by line. LiefDatum is
    // empty, and if its line were closed up, the VAT number would move beside "Lieferdatum:".
    p.objects = {address, text(100, 20, "Lieferdatum:\nUSt-IdNr.:"), text(140, 20, "{LiefDatum}\n{UStIdNr}")};
    for (const auto& [name, value] : {std::pair{"AdrName", "Müller"}, {"AdrZusatz", ""}, {"AdrOrt", "Köln"},
                                      {"LiefDatum", ""}, {"UStIdNr", "DE123456789"}})
        defineVariable(job, name, value, kTypeText);
    start(p, "blanklines");
    print(job);
    row("1", "Tabellenanfang");
    printRow();
    endTable();
    const auto words = pdfWords(finish());
    const auto *label = findWord(words, "USt-IdNr.:"), *value = findWord(words, "DE123456789");
    const auto *name = findWord(words, "Müller"), *city = findWord(words, "Köln");
    ASSERT_TRUE(label && value && name && city);
    EXPECT_NEAR(value->y, label->y, 0.5) << "the VAT number stays beside its label";
    const auto* delivery = findWord(words, "Lieferdatum:");
    ASSERT_TRUE(delivery);
    // The distance between the two label lines is one line of text. Name and city must be as far
    // apart, although a line stands between them in the form.
    EXPECT_NEAR(city->y - name->y, label->y - delivery->y, 0.5) << "the address has no gap for its empty line";
}

TEST_F(ReportTest, HeadingsNeverBreakInsideAWord)
{
    Project p = listProject();
    // The first column is narrower than its bold heading, which is a single word and offers no
    // place to wrap. The second heading has several words and may wrap between them.
    p.table.columns = {{"Menge", "{Nr}", 9, Align::Right}, {"Bezeichnung des Titels", "{Text}", 30, Align::Left}};
    start(p);
    print(job);
    row("12", "Faust");
    printRow();
    auto text = pdfPages(finish()).at(0);
    EXPECT_NE(text.find("Menge"), std::string::npos) << text;
    EXPECT_EQ(text.find("Meng\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Bezeichnung"), std::string::npos) << text;
}

TEST_F(ReportTest, BarcodesAreVectorsAndReadBack)
{
    if (run("command -v zbarimg").empty())
        GTEST_SKIP() << "zbarimg (Debian zbar-tools) is not installed: bar codes are not read back";
    Project p;
    p.kind = ProjectKind::Card;
    auto code = [](double y, const char* sym, const char* text) {
        ReportObject o{ObjectType::Barcode, 20, y, 60, 25, text, {}, Align::Left, Band::PageStart, "", 0.3, "", "", ""};
        o.symbology = sym;
        return o;
    };
    // The EAN drops the hyphens of the number, as the symbol holds digits only; the QR code keeps
    // its text as it is.
    p.objects = {code(20, "ean13", "{Isbn}"), code(60, "code128", "RE-{Nr}"), code(100, "qr", "{Nr}|{Isbn}")};
    // The last digit checks the others: weighted 1 and 3 in turn, the first twelve add up to 100,
    // a multiple of ten, so 0 is right. The same number ending in 1 is wrong and is used further
    // down.
    defineVariable(job, "Isbn", "978-3-16-148410-0", kTypeText);
    defineVariable(job, "Nr", "2026-0042", kTypeText);
    start(p);
    ASSERT_EQ(print(job), kOk);
    EXPECT_TRUE(printWarnings(job).empty());
    auto pages = finishedPages(job);
    ASSERT_EQ(pages.size(), 1u);
    std::string png = path("codes.png");
    // The symbols are read from a picture of the page at 300 dpi, fine enough for the narrow bars
    // and modules.
    ASSERT_TRUE(writePng(pages[0], png, 300));
    std::string read = run("zbarimg --quiet '" + png + "' 2>&1");
    EXPECT_NE(read.find("EAN-13:9783161484100"), std::string::npos) << read;
    EXPECT_NE(read.find("CODE-128:RE-2026-0042"), std::string::npos) << read;
    EXPECT_NE(read.find("QR-Code:2026-0042|978-3-16-148410-0"), std::string::npos) << read;
    std::string pdf = finish();
    EXPECT_EQ(run("pdfimages -list '" + pdf + "'").find("image"), std::string::npos) << "drawn as vectors";
    std::string digits = pdfPages(pdf).at(0);
    // The digits below the symbol are printed as real text in the usual groups of one, six and
    // six.
    EXPECT_TRUE(std::regex_search(digits, std::regex("9\\s+783161\\s+484100"))) << digits;

    // A wrong check digit is refused with a clear warning in the symbol's place; the print goes on.
    defineVariable(job, "Isbn", "978-3-16-148410-1", kTypeText);
    start(p, "wrong");
    // A symbol that cannot be drawn is no reason to stop: print answers kOk, and the reason is
    // found among the warnings and on the page.
    ASSERT_EQ(print(job), kOk);
    auto warnings = printWarnings(job);
    ASSERT_FALSE(warnings.empty());
    EXPECT_NE(warnings[0].find("EAN-13"), std::string::npos) << warnings[0];
    EXPECT_NE(pdfPages(finish()).at(0).find("EAN-13"), std::string::npos);
}

TEST_F(ReportTest, HostileFormsAreRefusedAndChangeNothing)
{
    // This file and the listing at the end show that no form has changed, removed or added
    // anything in the folder.
    std::string victim = path("victim.txt");
    std::ofstream(victim) << "bleibt";
    const std::string big(10 * 1024 * 1024, 'x');
    // The brackets are balanced, so the depth of 1900 is the only thing wrong with the expression.
    std::string deep;
    for (int i = 0; i < 1900; ++i)
        deep += "(";
    deep += "1";
    for (int i = 0; i < 1900; ++i)
        deep += ")";
    // An expression can stand in a text or in a condition, and each case uses one of the two. The
    // reason must appear in the message.
    struct Case {
        const char* name;
        std::string text, condition;
        const char* reason;
    } cases[] = {
        {"erase a file", "{=FErase('" + victim + "')}", "", "FERASE"},
        {"open a table", "", "NeUse('KUNDEN') == 0", "NEUSE"},
        {"run a program", "{=RUN('rm')}", "", "RUN"},
        {"a command", "", "RUN rm -rf", "fehlerhaft"},
        {"a macro", "{=&cBefehl}", "", "Makros"},
        {"an assignment", "", "(x := 1) == 1", "Zuweisungen"},
        {"a work area", "{=KUNDEN->NAME}", "", "Arbeitsbereiche"},
        {"a table read", "{=FIELDGET(1)}", "", "FIELDGET"},
        {"a method", "{=oObj:Delete()}", "", "Methodenaufrufe"},
        {"nested without end", "{=" + deep + "}", "", "fehlerhaft"},
        {"a 10 MB text", "{=\"" + big + "\"}", "", "zu lang"},
    };
    for (const auto& c : cases) {
        Project p;
        p.kind = ProjectKind::Card;
        p.objects = {{ObjectType::Text, 10, 10, 100, 6, c.text, {}, Align::Left, Band::PageStart, c.condition, 0.3, "", "", ""}};
        std::string err;
        std::string file = save(p, "hostile.crd");
        // Such a form can be saved; it is refused when the print starts. Expressions are checked
        // there before anything is drawn, and print then finds no running print.
        EXPECT_EQ(printStart(job, 3, file), kErrProject) << c.name;
        std::string why = exprError(job);
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why.substr(0, 300);
        // The message must stay short even if the expression has ten million characters.
        EXPECT_LT(why.size(), 1000u) << c.name;
        EXPECT_EQ(print(job), kErrNotPrinting) << c.name;
    }
    // A result too long to print is refused while printing: the call says why.
    Project p;
    p.kind = ProjectKind::Card;
    p.objects = {{ObjectType::Text, 10, 10, 100, 6, "{=REPLICATE('x', 10000000)}", {}, Align::Left, Band::PageStart, "", 0.3, "", "", ""}};
    // The expression itself is short and its function is allowed, so the start succeeds. The
    // length shows only when it is evaluated, and then print fails.
    ASSERT_EQ(printStart(job, 3, save(p, "long.crd")), kOk);
    EXPECT_EQ(print(job), kErrExpression);
    EXPECT_NE(exprError(job).find("zu lang"), std::string::npos) << exprError(job);
    std::ifstream in(victim);
    std::string left;
    std::getline(in, left);
    EXPECT_EQ(left, "bleibt");
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(dir))
        files.push_back(e.path().filename().string());
    // A directory listing comes in no fixed order. The cases share one file name, so a form of
    // theirs, the long one and the text file are all there is.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"hostile.crd", "long.crd", "victim.txt"}));
}

// Every shipped form lies on its page: a landscape form written with the landscape sizes came out upright
// with its right-hand columns cut off.
TEST_F(ReportTest, ShippedFormsFitTheirPage)
{
    namespace fs = std::filesystem;
    int forms = 0;
    for (const auto& e : fs::directory_iterator(REPORT_FORMS_DIR)) {
        const std::string ext = e.path().extension().string();
        if (ext != ".LST" && ext != ".LBL")
            continue;
        ++forms;
        const std::string f = e.path().filename().string();
        Project p;
        std::string why;
        ASSERT_TRUE(loadProject(e.path().string(), p, why)) << f << ": " << why;
        // A hundredth of a millimetre for the rounding of sums of fractions, far less than any
        // visible overhang.
        constexpr double slack = 0.01;
        for (const ReportObject& o : p.objects) {
            // A width that is not positive counts as none, so the object's left edge alone must
            // then lie on the page.
            EXPECT_LE(o.x + std::max(0.0, o.width), p.width() + slack) << f << ": " << o.text;
            EXPECT_LE(o.y + std::max(0.0, o.height), p.height() + slack) << f << ": " << o.text;
        }
        double columns = 0;
        for (const TableColumn& c : p.table.columns)
            columns += c.width;
        // The columns stand side by side from the left margin and must end before the right one.
        EXPECT_LE(p.marginLeft + columns, p.width() - p.marginRight + slack) << f << ": the table's columns";
    }
    EXPECT_GT(forms, 10);
}

// Every shipped form printed once with long values: the names its texts use get, by how the form uses
// them, a date (15.12.2026), an amount of as many digits as its picture holds (nine at most: 987.654.321,12;
// a quantity six whole digits), a logical or a text of 40 characters. Read back line by line, no printed line ends in a piece of a date
// or an amount whose rest went to the next line, and the PDF holds every date and amount shown whole.
namespace longvalues {

// The helpers work in a row: usesOf goes through a form's texts and decides the kind of each name,
// define gives each name a long value of that kind, and shownValues tells how the form will show
// these values.
enum class Kind { Text, Number, Date, Logical };
struct Use {
    Kind kind = Kind::Text;
    bool sure = false;  // the form's own use decided the kind (not the name)
    int digits = 9;     // a number: the integer digits of its narrowest picture
    bool whole = false;  // a number without decimals
};
using Uses = std::map<std::string, Use>;  // by upper-case name

bool matches(const std::string& upperName, const char* pattern)
{
    return std::regex_search(upperName, std::regex(pattern));
}

// The first use that decides the kind wins, and a later one of another kind is ignored. Digits can
// only go down: with the pictures 999,999.99 and 999.99 on the same name the value gets three, so
// it fits both.
void note(Uses& uses, const std::string& name, Kind kind, int digits = 9)
{
    Use& u = uses[upperAscii(name)];
    if (u.sure && u.kind != kind)
        return;
    u.kind = kind;
    u.sure = true;
    u.digits = std::min(u.digits, digits);
}

// The integer digits a numeric picture shows; 0 for any other picture.
int pictureDigits(const std::string& picture)
{
    // Counts the nines before the decimal point: 999,999.99 gives 6 and "@Z 999.99" gives 3.
    // Without a nine, as in "@!", the answer is 0, which callers take as no number.
    if (picture.find('9') == std::string::npos)
        return 0;
    const std::string whole = picture.substr(0, picture.find('.'));
    return int(std::count(whole.begin(), whole.end(), '9'));
}

// The names an expression reads, each with its kind where the expression shows it: inside TRANSFORM or
// STR a number, inside DTOC a date, inside a text function a text, compared with a number a number.
void scanExpression(const std::string& e, Uses& uses, bool condition)
{
    // A condition such as "!Druckende" is just a name with a negation. Blanks and exclamation
    // marks in front are removed, and the name is noted as a logical.
    if (condition && isSimpleCondition(e)) {
        std::string n = e;
        n.erase(0, n.find_first_not_of(" !"));
        note(uses, trimBlanks(n), Kind::Logical);
        return;
    }
    // The rest is one pass over the characters. The stack remembers which function the position
    // lies in; its top is the innermost call, and that decides the kind of a name found there.
    std::vector<std::string> calls;  // the function of each open parenthesis ("" for a plain one)
    for (size_t i = 0; i < e.size();) {
        const char c = e[i];
        // Texts in quotation marks are skipped, so words in them are not taken for names. One
        // without an end runs to the end of the expression.
        if (c == '"' || c == '\'') {
            const size_t close = e.find(c, i + 1);
            i = close == std::string::npos ? e.size() : close + 1;
            continue;
        }
        if (c == ')') {
            if (!calls.empty())
                calls.pop_back();
            ++i;
            continue;
        }
        if (c == '(') {
            calls.push_back("");
            ++i;
            continue;
        }
        const bool start = std::isalpha((unsigned char)c) || c == '_';
        const bool number = std::isdigit((unsigned char)c);
        if (!start && !number) {
            ++i;
            continue;
        }
        size_t end = i;
        auto word = [&] {
            while (end < e.size() && (std::isalnum((unsigned char)e[end]) || e[end] == '_'))
                ++end;
        };
        word();
        // Numbers and the dotted words (.AND., .T.) are no names; a dotted name (Summe.Offen) is one.
        if (number || (i > 0 && e[i - 1] == '.')) {
            i = end;
            continue;
        }
        // A dot joins two words into one name, unless it begins a logical operator or a constant
        // with a single letter such as .T. In "Summe.Offen.AND. Art" the name grows over ".Offen"
        // and stops before ".AND.".
        while (end + 1 < e.size() && e[end] == '.' && (std::isalpha((unsigned char)e[end + 1]) || e[end + 1] == '_') &&
               !(end + 2 < e.size() && e[end + 2] == '.') &&
               !std::regex_search(e.substr(end), std::regex(R"(^\.(AND|OR|NOT)\.)", std::regex::icase))) {
            ++end;
            word();
        }
        const std::string name = e.substr(i, end - i);
        size_t next = e.find_first_not_of(' ', end);
        i = end;
        // A word followed by an opening bracket is a function. It goes on the stack in place of a
        // name, and its bracket is consumed with it, so that it is not pushed a second time as a
        // plain one.
        if (next != std::string::npos && e[next] == '(') {
            calls.push_back(upperAscii(name));
            i = next + 1;
            continue;
        }
        const std::string up = upperAscii(name);
        if (up == "NIL" || up == "AND" || up == "OR" || up == "NOT")
            continue;
        // TRANSFORM and STR show a number, but their picture or length is not read here, so the
        // cautious value of three digits is noted. A name that no rule decides is still entered,
        // without a kind, so that it gets a value later.
        const std::string call = calls.empty() ? "" : calls.back();
        const std::string after = next == std::string::npos ? "" : e.substr(next, 3);
        if (call == "TRANSFORM" || call == "STR")
            note(uses, name, Kind::Number, 3);
        else if (call == "DTOC" || call == "DTOS")
            note(uses, name, Kind::Date);
        else if (call == "TRIM" || call == "LTRIM" || call == "RTRIM" || call == "ALLTRIM" || call == "UPPER" ||
                 call == "LEFT")
            note(uses, name, Kind::Text);
        else if (std::regex_search(after, std::regex(R"(^(<=|>=|<>|<|>|==|=)\s*\d)")))
            note(uses, name, Kind::Number, 3);
        else
            uses[up];
    }
}

// Every text of the project that may hold placeholders or expressions, with whether it is a condition.
template <typename F>
void eachText(const Project& p, F f)
{
    // Calls f for empty texts too. The flag tells conditions from texts, because a condition is an
    // expression as a whole, while a text holds its expressions in braces.
    for (const ReportObject& o : p.objects) {
        f(o.text, false);
        f(o.condition, true);
        f(o.file, false);
    }
    for (const TableColumn& c : p.table.columns) {
        f(c.text, false);
        f(c.condition, true);
    }
    auto lines = [&](const std::vector<TableLine>& ls) {
        for (const TableLine& l : ls) {
            for (const std::string& cell : l.cells)
                f(cell, false);
            f(l.condition, true);
        }
    };
    lines(p.table.groupHeader), lines(p.table.groupFooter), lines(p.table.footer), lines(p.table.rows);
    for (const TableGroup& g : p.table.innerGroups)
        lines(g.header), lines(g.footer);
    f(p.table.groupKey, false);
}

// The placeholders of a text (not its expressions): name and picture.
std::vector<std::pair<std::string, std::string>> placeholders(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> out;
    // Splits "{Betrag:999,999.99}" into the name and the picture; "{Name}" gets an empty picture.
    // A brace followed by an equals sign is a formula and is left to scanExpression.
    static const std::regex ph(R"(\{([^{}=:][^{}:]*)(?::([^{}]*))?\})");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), ph); it != std::sregex_iterator(); ++it)
        out.emplace_back(trimBlanks((*it)[1].str()), (*it)[2].str());
    return out;
}

Uses usesOf(const Project& p)
{
    Uses uses;
    eachText(p, [&](const std::string& text, bool condition) {
        if (text.empty())
            return;
        if (condition) {
            scanExpression(text, uses, true);
            return;
        }
        for (const std::string& e : textExpressions(text))
            scanExpression(e, uses, false);
        // A picture with nines makes the name a number with that many digits, nine at most, as the
        // longest value has no more. Any other placeholder enters its name undecided.
        for (const auto& [name, picture] : placeholders(text))
            if (const int d = pictureDigits(picture))
                note(uses, name, Kind::Number, std::min(d, 9));
            else
                uses[upperAscii(name)];
    });
    // Sums are the job's own: their fields are numbers.
    Uses sums;
    // Takes out the names that the job fills itself, as defining them would get in the way. What
    // follows the prefix is remembered: SUMME.BETRAG goes and says that BETRAG is a number. erase
    // gives the next position, so the loop advances in one of the two branches.
    for (auto it = uses.begin(); it != uses.end();) {
        for (const char* prefix : {"SUMME.", "GRUPPENSUMME."})
            if (it->first.rfind(prefix, 0) == 0)
                sums[it->first.substr(std::string(prefix).size())] = it->second;
        if (it->first.rfind("SUMME.", 0) == 0 || it->first.rfind("GRUPPENSUMME.", 0) == 0 || it->first == "SEITE" ||
            it->first == "SEITEN" || it->first == "FORTSETZUNG")
            it = uses.erase(it);
        else
            ++it;
    }
    // A field takes over the digits of its sum's picture. With a single row printed, sum and value
    // are equal, so a value that fits the sum's picture is shown whole in both places.
    for (const auto& [name, u] : sums)
        note(uses, name, Kind::Number, u.sure && u.kind == Kind::Number ? u.digits : 9);
    // What the form does not show, the name tells.
    for (auto& [name, u] : uses) {
        if (u.sure)
            continue;
        // The tests run from top to bottom and the first match decides. A name holding both GESAMT
        // and MENGE is therefore an amount and not a quantity, and a date wins over all others.
        if (matches(name, "DATUM|DATE|FAELLIG|ZAHLUNGSZIEL|_VON$|_BIS$|_PER$|_VOM$|^LIEFDATUM$"))
            u.kind = Kind::Date;
        else if (matches(name, "BETRAG|SUMME|PREIS|^VK$|_VK|^EK$|GESAMT|NETTO|BRUTTO|SALDO|SOLL$|HABEN$|OFFEN$|"
                               "BEZAHLT|^SKONTO$|FRACHT|HONORAR|EUR$"))
            u.kind = Kind::Number;
        else if (matches(name, "MENGE|BESTAND|AUFLAGE|ANZAHL|STUECK")) {
            u.kind = Kind::Number;  // a quantity: whole pieces, six digits
            u.digits = 6;
            u.whole = true;
        } else if (matches(name, "RABATT|PROZ|PCT")) {
            u.kind = Kind::Number;  // a percentage
            u.digits = 3;
        }
    }
    return uses;
}

const char* const kDate = "2461390";  // 15.12.2026
const std::string kText = "Buchhandlung Müller-Lüdenscheidt & Söhne";  // 40 characters

// Takes the first digits of 987654321 and adds ".12" unless whole pieces are asked for: six digits
// give 987654.12. The limits of 1 and 9 keep the length within the source text. As its digits
// differ, a piece of it is easy to recognise.
std::string amount(int digits, bool whole)
{
    return std::string("987654321").substr(0, size_t(std::clamp(digits, 1, 9))) + (whole ? "" : ".12");
}

void define(int job, const Uses& uses)
{
    // Defines each name as a variable and as a field with the same contents, since the form's
    // texts do not say which of the two they read. Dates go in as day numbers.
    for (const auto& [name, u] : uses) {
        const auto [contents, type] = u.kind == Kind::Date      ? std::pair<std::string, long>{kDate, kTypeDate}
                                      : u.kind == Kind::Number  ? std::pair<std::string, long>{amount(u.digits, u.whole), kTypeNumber}
                                      : u.kind == Kind::Logical ? std::pair<std::string, long>{"T", kTypeBoolean}
                                                                : std::pair<std::string, long>{kText, kTypeText};
        defineVariable(job, name, contents, type);
        defineField(job, name, contents, type);
    }
}

// The dates and amounts the form's placeholders show, as it shows them.
std::set<std::string> shownValues(int job, const Project& p, const Uses& uses)
{
    // Formats the defined values with the form's own pictures, so define must have run on this job
    // before. The set keeps one of each.
    std::set<std::string> out;
    eachText(p, [&](const std::string& text, bool condition) {
        if (condition)
            return;
        for (const auto& [name, picture] : placeholders(text)) {
            auto it = uses.find(upperAscii(name));
            if (it == uses.end() || (it->second.kind != Kind::Date && it->second.kind != Kind::Number))
                continue;
            const std::string shown = trimBlanks(formatValue(fieldValue(job, name), picture));
            // Texts of one or two characters would be found by chance in many lines, and the
            // search for broken pieces starts at three.
            if (shown.size() >= 3)
                out.insert(shown);
        }
    });
    return out;
}

}  // namespace longvalues

TEST_F(ReportTest, ShippedFormsPrintLongDatesAndAmountsUnbroken)
{
    using namespace longvalues;
    int forms = 0;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(REPORT_FORMS_DIR))
        if (const std::string ext = e.path().extension().string(); ext == ".LST" || ext == ".LBL" || ext == ".CRD")
            files.push_back(e.path());
    // Sorted so that failures come in the same order on each run; a directory listing has none of
    // its own.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        const std::string f = file.filename().string();
        SCOPED_TRACE(f);
        Project p;
        std::string why;
        ASSERT_TRUE(loadProject(file.string(), p, why)) << why;
        ++forms;
        const Uses uses = usesOf(p);
        start(p, "long");
        // The values are defined between the start and the first page. One row is enough for a
        // list, as it shows each column once together with its footer and sums.
        define(job, uses);
        if (p.kind == ProjectKind::List) {
            print(job);
            printRow();
            endTable();
        } else {
            int r, guard = 0;
            while ((r = print(job)) == kPageFull && ++guard < 10) {
            }
            EXPECT_EQ(r, kOk);
        }
        // Asked while the job still holds the definitions and before the print ends.
        const std::set<std::string> values = shownValues(job, p, uses);
        const std::string pdf = finish();
        std::string all;
        for (const std::string& page : pdfPages(pdf))
            all += page;
        for (const Page& page : finishedPages(job))
            for (const PageItem& item : page.items) {
                if (item.kind != PageItem::Text)
                    continue;
                const std::string line = trimBlanks(item.text);
                // A line that ends in a whole value (987 of a three-digit picture) broke none.
                const bool endsWhole = std::any_of(values.begin(), values.end(), [&](const std::string& v) {
                    return line.size() >= v.size() && line.compare(line.size() - v.size(), v.size(), v) == 0;
                });
                // For "15.12.2026" the pieces "15." up to "15.12.202" are compared with the end of
                // the line. A line ending in "15.12." without the whole date in it has broken it.
                // The first piece found is reported and the value is done for this line.
                for (const std::string& v : values) {
                    // A line that ends in the beginning of the value without holding it whole broke it.
                    for (size_t k = 3; !endsWhole && k < v.size(); ++k)
                        if (line.size() >= k && line.compare(line.size() - k, k, v, 0, k) == 0 &&
                            line.find(v) == std::string::npos) {
                            ADD_FAILURE() << f << ": \"" << line << "\" breaks " << v << " (a column too narrow)";
                            break;
                        }
                    if (line.find(v) != std::string::npos) {
                        // The line was read from the laid out pages. The same value must be found
                        // unbroken in the text of the PDF as well.
                        EXPECT_NE(all.find(v), std::string::npos) << v << " not in the PDF";
                    }
                }
            }
    }
    EXPECT_GT(forms, 50);
}

// The sales archive's heading names the range its rows cover: both bounds, one open bound, or none.
TEST_F(ReportTest, TheSalesArchiveHeadingStatesTheRangePrinted)
{
    struct Case {
        const char* from;
        const char* to;
        const char* heading;
    };
    const Case cases[] = {{"01.03.2026", "31.03.2026", "Rechnungen vom 01.03.2026 bis 31.03.2026"},
                          {"01.03.2026", "", "Rechnungen ab 01.03.2026"},
                          {"", "31.03.2026", "Rechnungen bis 31.03.2026"},
                          {"", "", "alle Rechnungen"}};
    for (const char* form : {"UMSATZARCHIV.LST", "UMSATZKUMULIERT.LST"})
        for (const Case& c : cases) {
            // The forms and the cases are run in two nested loops, so the trace says which pair a
            // failure belongs to.
            SCOPED_TRACE(std::string(form) + " " + c.heading);
            Project p;
            std::string why;
            ASSERT_TRUE(loadProject(std::string(REPORT_FORMS_DIR) + "/" + form, p, why)) << why;
            start(p, "archive");
            for (const char* n : {"KUNR", "NAME", "ORT"})
                defineVariable(job, n, "x", kTypeText);
            // The bounds are given as ready written texts, not as dates; an empty one means that
            // the range is open on that side.
            defineVariable(job, "Umsatz_von", c.from, kTypeText);
            defineVariable(job, "Umsatz_bis", c.to, kTypeText);
            print(job);
            // No row is printed, as the heading alone is of interest; the table may end without
            // any.
            endTable();
            const std::string text = pdfPages(finish()).at(0);
            EXPECT_NE(text.find(std::string("x, x – ") + c.heading), std::string::npos) << text;
            // One occurrence shows that the variants of the heading exclude each other.
            EXPECT_EQ(count(text, "Rechnungen"), 1u) << text;
        }
}

// The forms shipped in install/vorlagen read, and a sample invoice (a fixture of the layer's own names)
// and the dunning letter print as the gallery's pictures (pdftoppm): build/platform/report/tests/
// form_invoice-N.png and form_dunning-N.png.
TEST_F(ReportTest, SampleFormsPrint)
{
    for (const char* f : {"RECHNUNG.LST", "GUTSCHRIFT.LST", "LIEFERSCHEIN.LST", "SPEDITION.LST", "ETIKETT.LBL",
                          "MAHNUNG.LST", "KONTOAUSZUG.LST"}) {
        Project p;
        std::string why;
        EXPECT_TRUE(loadProject(std::string(REPORT_FORMS_DIR) + "/" + f, p, why)) << f << ": " << why;
    }
    const std::pair<const char*, const char*> firm[] = {
        {"Pr_Mandant", "Verlag am Fluss"}, {"Firma.Strasse", "Uferweg 3"}, {"Firma.Ort", "04109 Leipzig"},
        {"Firma.Bank", "Sparkasse Leipzig"}, {"Firma.IBAN", "DE02 1203 0000 0000 2020 51"},
        {"Firma.BIC", "BYLADEM1001"}, {"Firma.UStId", "DE123456789"}, {"Firma.Register", "HRB 4711 Leipzig"},
        {"Anschrift1", "Buchhandlung Kempe"}, {"Anschrift2", "z. Hd. Frau Kempe"}, {"Anschrift3", "Marktstraße 12"},
        {"Anschrift4", "01067 Dresden"}, {"Anschrift5", ""}, {"Anschrift6", ""}, {"Kunde.Nummer", "20417"},
        {"Anrede", "Sehr geehrte Frau Kempe,"}};
    // Writes a picture of each page into the gallery folder as name-N.png. Without pdftoppm it
    // does nothing, and the checks of the test go on.
    auto gallery = [&](const std::string& pdf, const std::string& name) {
        if (run("command -v pdftoppm").empty())
            return;
        run("pdftoppm -r 60 -png '" + pdf + "' '" + std::string(REPORT_GALLERY_DIR) + "/" + name + "'");
    };
    // The invoice: three pages of lines with text lines and a subtotal.
    for (const auto& [n, v] : firm)
        defineVariable(job, n, v, kTypeText);
    const std::pair<const char*, const char*> doc[] = {
        {"Beleg.Art", "R"}, {"Beleg.Nummer", "2026-0042"}, {"Beleg.Bestellung", "Herbst 2026"},
        {"KopfText", "Wir danken für Ihren Auftrag und liefern Ihnen wie folgt. Die Lieferung erfolgt in zwei "
                     "Sendungen; Titel, die noch nicht erschienen sind, folgen zum Erscheinungstermin."},
        {"FussText", "Zahlbar innerhalb von 30 Tagen ohne Abzug. Bei Zahlung innerhalb von 10 Tagen gewähren "
                     "wir 2 % Skonto. Die Ware bleibt bis zur vollständigen Bezahlung unser Eigentum."}};
    for (const auto& [n, v] : doc)
        defineVariable(job, n, v, kTypeText);
    defineVariable(job, "Beleg.Datum", "2461024", kTypeDate);
    defineVariable(job, "Beleg.Lieferdatum", "", kTypeDate);
    // Stands at zero while the lines are printed, as the tax is known only after the last one. The
    // true value is defined below, before the table ends.
    defineVariable(job, "Beleg.MwSt7", "0", kTypeNumber);
    defineVariable(job, "Druckende", "F", kTypeBoolean);
    const char* titles[] = {"Die Blechtrommel", "Der Zauberberg. Roman in zwei Bänden", "Effi Briest",
                            "Faust. Eine Tragödie", "Buddenbrooks – Verfall einer Familie"};
    Project invoice;
    std::string why;
    ASSERT_TRUE(loadProject(std::string(REPORT_FIXTURES_DIR) + "/MUSTERRECHNUNG.LST", invoice, why)) << why;
    start(invoice, "invoice");
    print(job);
    double net = 0;
    for (int i = 1; i <= 90; ++i) {
        // Of the 90 lines, 3 are subtotals (25, 50, 75), 7 are texts (every twelfth) and 80 are
        // articles. The sequence is fixed, so the document is the same on each run.
        const char* art = i % 25 == 0 ? "S" : i % 12 == 0 ? "T" : "A";
        defineField(job, "Art", art, kTypeText);
        defineField(job, "Pos", std::to_string(i), kTypeNumber);
        defineField(job, "ArtNr", "978-3-16-1484" + std::to_string(10 + i), kTypeText);
        defineField(job, "Text", *art == 'T' ? "Die folgenden Titel erscheinen im Frühjahr und werden nachgeliefert."
                                             : titles[i % 5], kTypeText);
        defineField(job, "Menge", *art == 'A' ? std::to_string(i % 4 + 1) : "0", kTypeNumber);
        defineField(job, "Preis", *art == 'A' ? "14.90" : "0", kTypeNumber);
        defineField(job, "Rabatt", i % 3 == 0 && *art == 'A' ? "10" : "0", kTypeNumber);
        double total = *art == 'A' ? (i % 4 + 1) * 14.90 * (i % 3 == 0 ? 0.9 : 1.0) : 0;
        net += total;
        defineField(job, "Gesamt", std::to_string(total), kTypeNumber);
        printRow();
    }
    // The totals must be defined after the last row and before endTable, which prints the footer
    // from them. The tax of 19 percent stays 0, so its line must not appear.
    defineVariable(job, "Beleg.Netto", std::to_string(net), kTypeNumber);
    defineVariable(job, "Beleg.MwSt19", "0", kTypeNumber);
    defineVariable(job, "Beleg.MwSt7", std::to_string(net * 0.07), kTypeNumber);
    defineVariable(job, "Beleg.Brutto", std::to_string(net * 1.07), kTypeNumber);
    defineVariable(job, "Druckende", "T", kTypeBoolean);
    endTable();
    std::string pdf = finish();
    auto pages = pdfPages(pdf);
    ASSERT_GE(pages.size(), 2u);
    // The page count to expect is taken from the PDF itself, so the form's layout may change
    // without breaking the test.
    const std::string total = "Seite 1 von " + std::to_string(pages.size());
    EXPECT_NE(pages[0].find(total), std::string::npos) << pages[0];
    EXPECT_NE(pages[0].find("Rechnung Nr. 2026-0042"), std::string::npos);
    EXPECT_NE(pages[0].find("Buchhandlung Kempe"), std::string::npos);
    EXPECT_EQ(pages[1].find("Buchhandlung Kempe"), std::string::npos);
    EXPECT_NE(pages[1].find("Übertrag:"), std::string::npos);
    EXPECT_NE(pages.back().find("zuzüglich 7,0 % MwSt"), std::string::npos);
    EXPECT_EQ(pages.back().find("19,0 %"), std::string::npos);
    // The first and the last occurrence are the same place, so the last page has the carry at its
    // top and none at its foot.
    EXPECT_EQ(pages.back().find("Übertrag:"), pages.back().rfind("Übertrag:")) << "no carry at the end";
    gallery(pdf, "form_invoice");

    // The dunning letter: one page, its letter text pushing the table.
    defineVariable(job, "Mahnstufe", "2", kTypeNumber);
    defineVariable(job, "Mahngebuehr", "5", kTypeNumber);
    defineVariable(job, "Druckdatum", "2461024", kTypeDate);
    // Fourteen days after the print date above.
    defineVariable(job, "Zahlungsziel", "2461038", kTypeDate);
    defineVariable(job, "MahnText", "trotz unserer Zahlungserinnerung konnten wir für die folgenden Rechnungen noch "
                                    "keinen Zahlungseingang feststellen. Sicher handelt es sich um ein Versehen.",
                   kTypeText);
    Project dunning;
    ASSERT_TRUE(loadProject(std::string(REPORT_FORMS_DIR) + "/MAHNUNG.LST", dunning, why)) << why;
    start(dunning, "dunning");
    print(job);
    // One row each: number, date, due date 30 days later, amount and the part already paid.
    const char* items[][5] = {{"2026-0017", "2461001", "2461031", "238.40", "0"},
                              {"2026-0023", "2461005", "2461035", "89.40", "40"}};
    for (const auto& it : items) {
        defineField(job, "Rechnung", it[0], kTypeText);
        defineField(job, "Datum", it[1], kTypeDate);
        defineField(job, "Faellig", it[2], kTypeDate);
        defineField(job, "Stufe", "2", kTypeNumber);
        defineField(job, "Betrag", it[3], kTypeNumber);
        defineField(job, "Bezahlt", it[4], kTypeNumber);
        // The open amounts are 238.40 and 89.40 - 40 = 49.40, together the 287,80 checked below.
        defineField(job, "Offen", std::to_string(std::stod(it[3]) - std::stod(it[4])), kTypeNumber);
        printRow();
    }
    endTable();
    pdf = finish();
    auto letter = pdfPages(pdf);
    ASSERT_EQ(letter.size(), 1u);
    EXPECT_NE(letter[0].find("2. Mahnung"), std::string::npos) << letter[0];
    EXPECT_NE(letter[0].find("Seite 1 von 1"), std::string::npos);
    EXPECT_NE(letter[0].find("287,80"), std::string::npos) << letter[0];
    EXPECT_NE(letter[0].find("5,00 EUR Mahngebühr"), std::string::npos) << letter[0];
    gallery(pdf, "form_dunning");
}

TEST_F(ReportTest, GalleryPages)
{
    Project p = listProject();
    p.table.top = 32;
    p.table.bottom = 275;
    // The first two columns are widened for long article numbers and titles, which makes the table
    // 170 mm wide.
    p.table.columns[0].width = 30;
    p.table.columns[1].width = 110;
    p.objects = {
        {ObjectType::Box, 15, 12, 180, 14, "", {}, Align::Left, Band::PageStart, "", 0.4, "#e8eef7", "", ""},
        {ObjectType::Text, 18, 15, 120, 8, "Lagerliste {Lager}", {"DejaVu Sans", 14, true, false}, Align::Left,
         Band::PageStart, "", 0.3, "", "", ""},
        {ObjectType::Text, 140, 282, 55, 6, "Seite {Seite}", {}, Align::Right, Band::PageEnd, "", 0.3, "", "", ""},
    };
    p.table.groupKey = "{Gruppe}";
    p.table.groupHeader = {{{"", "Warengruppe {Gruppe}"}, true}};
    p.table.groupFooter = {{{"", "Summe", "{Gruppensumme.Betrag:999,999.99}"}, true}};
    p.table.footer = {{{"", "Gesamt", "{Summe.Betrag:999,999.99}"}, true}};
    defineVariable(job, "Lager", "Hauptlager", kTypeText);
    start(p);
    print(job);
    const char* titles[] = {"Die Blechtrommel", "Der Zauberberg", "Effi Briest", "Faust. Eine Tragödie",
                            "Buddenbrooks – Verfall einer Familie (Taschenbuchausgabe mit Anhang)"};
    // The first two rows form one group and the other three the next. The amounts rise by 3.50
    // from 9.95 to 23.95, so the group sums are 23,40 and 61,35 and the total is 84,75.
    for (int i = 0; i < 5; ++i) {
        defineField(job, "Gruppe", i < 2 ? "Roman" : "Klassiker", kTypeText);
        row("978-3-" + std::to_string(100 + i), titles[i], std::to_string(9.95 + i * 3.5));
        printRow();
    }
    endTable();
    auto pages = finishedPages(job);
    ASSERT_FALSE(pages.empty());
    // Drawn straight from the laid out page and not from the PDF, so it needs none of poppler's
    // tools. The print is ended afterwards to bring the job to its regular close.
    EXPECT_TRUE(writePng(pages[0], std::string(REPORT_GALLERY_DIR) + "/report_list.png", 60));
    finish();
}

}  // namespace
}  // namespace xb::report
