// The report layer end to end: projects built through the C++ API, printed to PDF and read back with
// poppler's pdftotext/pdfinfo/pdffonts.
#include "platform/report/job.h"
#include "platform/report/placeholder.h"
#include "platform/report/tests/pdftext.h"
#include "platform/report/textlayout.h"
#include "platform/testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace xb::report {
namespace {

namespace fs = std::filesystem;

class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "report_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QGuiApplication(argc, argv);
    }
};
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

using test::pdfPages;
using test::run;

struct Word {
    std::string text;
    int page;
    double x, y;  // mm from the page's top left
};

std::vector<Word> pdfWords(const std::string& pdf)
{
    std::string html = run("pdftotext -bbox '" + pdf + "' - 2>&1");
    std::vector<Word> words;
    int page = 0;
    std::regex tag(R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)"[^>]*>([^<]*)</word>)re");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), tag); it != std::sregex_iterator(); ++it) {
        if ((*it)[0].str().rfind("<page", 0) == 0) {
            ++page;
            continue;
        }
        constexpr double ptToMm = 25.4 / 72;
        words.push_back({(*it)[3], page, std::stod((*it)[1]) * ptToMm, std::stod((*it)[2]) * ptToMm});
    }
    return words;
}

const Word* findWord(const std::vector<Word>& words, const std::string& text, int nth = 1)
{
    for (const auto& w : words)
        if (w.text == text && --nth == 0)
            return &w;
    return nullptr;
}

size_t count(const std::string& hay, const std::string& needle)
{
    size_t n = 0;
    for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1))
        ++n;
    return n;
}

class ReportTest : public ::testing::Test {
protected:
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

    std::string save(const Project& p, const std::string& name)
    {
        std::string err;
        EXPECT_TRUE(saveProject(p, path(name), err)) << err;
        return path(name);
    }

    // Starts p as a PDF print into out.pdf.
    void start(const Project& p, const std::string& file = "form")
    {
        std::string ext = p.kind == ProjectKind::List ? ".lst" : p.kind == ProjectKind::Label ? ".lbl" : ".crd";
        ASSERT_EQ(printStart(job, int(p.kind), save(p, file + ext)), kOk) << exprError(job);
        printSetOptionString(job, kOptMedium, "PDF");
        setExportParameter(job, "Export.Path", dir.string());
        setExportParameter(job, "Export.File", "out.pdf");
    }
    std::string finish()
    {
        EXPECT_EQ(printEnd(job), kOk) << exprError(job);
        return path("out.pdf");
    }

    void row(const std::string& nr, const std::string& text, const std::string& amount = "0")
    {
        defineField(job, "Nr", nr, kTypeText);
        defineField(job, "Text", text, kTypeText);
        defineField(job, "Betrag", amount, kTypeNumber);
    }
    // One row through the protocol: repeated on the next page while it does not fit.
    void printRow()
    {
        int r;
        int guard = 0;
        while ((r = printFields(job)) == kPageFull && ++guard < 100)
            ASSERT_EQ(print(job), kOk);
        ASSERT_EQ(r, kOk);
    }
    void endTable()
    {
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
    Project p;
    p.kind = ProjectKind::List;
    p.table.font = FontSpec{"DejaVu Sans", 10, false, false};
    p.table.headingFont = FontSpec{"DejaVu Sans", 10, true, false};
    p.table.columns = {{"Nr.", "{Nr}", 20, Align::Left},
                       {"Text", "{Text}", 80, Align::Left},
                       {"Betrag", "{Betrag:999,999.99}", 30, Align::Right}};
    if (rows > 0) {
        double rowH = lineHeightMm(p.table.font) + 2 * kCellPadY;
        double headH = lineHeightMm(p.table.headingFont) + 2 * kCellPadY;
        p.table.top = 30;
        p.table.bottom = 30 + headH + rows * rowH;
    }
    return p;
}

TEST_F(ReportTest, ProjectRoundTripAndDamagedFiles)
{
    Project p = listProject(10);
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
    EXPECT_EQ(back, p);

    struct Case {
        const char* name;
        std::string json;
        const char* reason;
    } cases[] = {
        {"not json", "{\"format\": ", "kein gültiges JSON"},
        {"other format", R"({"format":"x","version":1})", "Format fehlt"},
        {"no version", R"({"format":"oxa-report"})", "Versionsnummer fehlt"},
        {"newer version", R"({"format":"oxa-report","version":2,"kind":"card"})", "Version 2"},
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
        Project untouched = p;
        EXPECT_FALSE(loadProject(f, untouched, err)) << c.name;
        EXPECT_NE(err.find(c.reason), std::string::npos) << c.name << ": " << err;
        EXPECT_EQ(untouched, p) << c.name;
        // A print of it fails at its start with the reason and draws nothing.
        EXPECT_EQ(printStart(job, 2, f), kErrProject) << c.name;
        EXPECT_NE(exprError(job).find("beschädigt"), std::string::npos) << exprError(job);
        EXPECT_EQ(print(job), kErrNotPrinting);
        EXPECT_TRUE(finishedPages(job).empty());
    }
    EXPECT_EQ(printStart(job, 2, path("missing.lst")), kErrProject);
    EXPECT_NE(exprError(job).find("missing.lst"), std::string::npos);
    // A list file started as labels is refused.
    EXPECT_EQ(printStart(job, 1, path("a.lst")), kErrKind);
    // Saving where it cannot write keeps the old file.
    EXPECT_FALSE(saveProject(p, path("no/such/dir/a.lst"), err));
    EXPECT_NE(err.find("kann nicht geschrieben werden"), std::string::npos);
}

TEST_F(ReportTest, DefinitionsAreTypedByTheirCode)
{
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
        EXPECT_EQ(v.typeLetter(), c.expect.typeLetter()) << c.contents;
        EXPECT_EQ(formatValue(v, ""), formatValue(c.expect, "")) << c.contents;
    }
    defineField(job, "Adr.Name", "Meier", kTypeText);
    EXPECT_EQ(fieldValue(job, "ADR.NAME").toStr(), "Meier");
    defineFieldStart(job);
    EXPECT_TRUE(fieldValue(job, "Adr.Name").isNil());

    // The one formula: a date's day number.
    int e = exprParse(job, "DateToJulian(DATE(\"01.01.2000\"))");
    ASSERT_GT(e, 0);
    std::string out;
    EXPECT_EQ(exprEvaluate(job, e, out), kOk);
    EXPECT_EQ(out, "2451545");
    exprFree(job, e);
    EXPECT_EQ(exprEvaluate(job, e, out), kErrExpression);
    EXPECT_EQ(exprParse(job, "DateToJulian(DATE(\"31.02.2024\"))"), 0);
    EXPECT_EQ(exprParse(job, "Upper(\"x\")"), 0);
    EXPECT_NE(exprError(job).find("Upper"), std::string::npos);
}

TEST_F(ReportTest, PlaceholdersFollowTheirPicture)
{
    std::map<std::string, Value> vals{{"BETRAG", Value(1234.5)},   {"DATUM", Value(Date::fromYmd(2024, 2, 29))},
                                      {"LEER", Value(Date())},       {"NAME", Value("Müller")},
                                      {"ADR.ORT", Value("Köln")},    {"NULL", Value(0)},
                                      {"MENGE", Value(3)}};
    Lookup lk = [&](const std::string& n) -> std::optional<Value> {
        auto it = vals.find(n);
        return it == vals.end() ? std::nullopt : std::optional<Value>(it->second);
    };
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
}

TEST_F(ReportTest, ListRowsOverflowAsTheProtocolSays)
{
    // Exactly three rows fit: the fourth answers -998 and comes whole on page 2.
    start(listProject(3));
    ASSERT_EQ(print(job), kOk);
    for (int i = 1; i <= 3; ++i) {
        row(std::to_string(i), "Zeile" + std::to_string(i));
        EXPECT_EQ(printFields(job), kOk) << i;
    }
    row("4", "Zeile4");
    EXPECT_EQ(printFields(job), kPageFull);
    EXPECT_EQ(currentPage(job), 1);
    EXPECT_EQ(print(job), kOk);
    EXPECT_EQ(currentPage(job), 2);
    EXPECT_EQ(printFields(job), kOk);
    // A row of five lines where only two are left goes whole to the next page.
    row("5", "Zeile5");
    EXPECT_EQ(printFields(job), kOk);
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
    std::string all;
    for (auto& p : pages)
        all += p;
    for (const char* l : {"A1", "A2", "A3", "A4", "A5"})
        EXPECT_EQ(count(all, l), 1u) << l;
}

TEST_F(ReportTest, FooterThatDoesNotFitGoesToTheNextPage)
{
    Project p = listProject(4);
    p.table.footer = {{{"", "Gesamt", "{Summe.Betrag:999,999.99}"}, true},
                      {{"", "Zweite Fußzeile"}, false}};
    start(p);
    print(job);
    for (int i = 1; i <= 3; ++i) {
        row(std::to_string(i), "Posten", "10.05");
        printRow();
    }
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
    int n = 0;
    for (const auto& r : rows) {
        defineVariable(job, "Kunde", "falsch", kTypeText);  // fields come before variables
        defineField(job, "Kunde", r.kunde, kTypeText);
        row(std::to_string(++n), "Pos", r.betrag);
        printRow();
    }
    endTable();
    auto text = pdfPages(finish()).at(0);
    auto at = [&](const std::string& s) { return text.find(s); };
    EXPECT_LT(at("Kunde: Abel"), at("Summe Abel"));
    EXPECT_LT(at("Summe Abel"), at("Kunde: Bauer"));
    EXPECT_LT(at("Summe Bauer"), at("Kunde: Cäsar"));
    EXPECT_LT(at("Summe Cäsar"), at("Gesamtsumme"));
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
    p.objects = {
        {ObjectType::Text, 15, 10, 100, 6, "Liste {Titel}", {}, Align::Left, Band::PageStart, "", 0.3, "", "", ""},
        {ObjectType::Text, 15, 280, 60, 6, "Seite {Seite}", {}, Align::Left, Band::PageEnd, "", 0.3, "", "", ""},
        {ObjectType::Text, 100, 280, 60, 6, "Übertrag folgt", {}, Align::Left, Band::PageEnd, "!Druckende", 0.3, "", "", ""},
        {ObjectType::Text, 100, 286, 60, 6, "Ende der Liste", {}, Align::Left, Band::PageEnd, "Druckende", 0.3, "", "", ""},
        {ObjectType::Text, 15, 2, 100, 6, "Unterschrift {Titel}", {}, Align::Left, Band::AfterTable, "", 0.3, "", "", ""},
        {ObjectType::Line, 15, 1, 100, 0, "", {}, Align::Left, Band::AfterTable, "", 0.3, "", "", ""},
    };
    defineVariable(job, "Titel", "Lager", kTypeText);
    defineVariable(job, "Druckende", "F", kTypeBoolean);
    start(p);
    print(job);
    for (int i = 1; i <= 4; ++i) {
        row("Nr" + std::to_string(i), "Artikel");
        printRow();
    }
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
    p.label = {60, 30, 3, 2, 10, 20, 5, 4};
    p.objects = {{ObjectType::Text, 2, 2, 55, 6, "{Name}", {}, Align::Left, Band::PageStart, "", 0.3, "", "", ""},
                 {ObjectType::Text, 2, 10, 55, 6, "{Ort}", {}, Align::Left, Band::PageStart, "", 0.3, "", "", ""}};
    start(p);
    EXPECT_EQ(itemsPerPage(job), 6);
    printSetOption(job, kOptLabelOffset, 4);  // two labels left on the first sheet
    for (int i = 1; i <= 5; ++i) {
        defineVariable(job, "Name", "Kunde" + std::to_string(i), kTypeText);
        defineVariable(job, "Ort", "Ort" + std::to_string(i), kTypeText);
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
        EXPECT_NEAR(w->x, 10 + e.col * 65 + 2, 1.0) << e.word;
        EXPECT_NEAR(w->y, 20 + e.row * 34 + 2, 1.5) << e.word;
    }
    EXPECT_TRUE(std::regex_search(run("pdfinfo '" + pdf + "'"), std::regex("Pages:\\s+2\n")));
}

TEST_F(ReportTest, CardsAndResetBetweenDocuments)
{
    Project card;
    card.kind = ProjectKind::Card;
    card.objects = {{ObjectType::Text, 20, 20, 150, 10, "Karte für {Name}", {}, Align::Left, Band::PageStart, "", 0.3, "", "", ""},
                    {ObjectType::Text, 20, 280, 50, 6, "Seite {Seite}", {}, Align::Left, Band::PageEnd, "", 0.3, "", "", ""}};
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
    start(p, "letter");
    for (int doc = 0; doc < 2; ++doc) {
        print(job);
        for (int i = 0; i < 3; ++i) {
            row("x", "Brief" + std::to_string(doc), doc == 0 ? "1.00" : "2.50");
            printRow();
        }
        endTable();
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

TEST_F(ReportTest, ImagesMissingOrPresent)
{
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(QString::fromStdString(path("logo.png"))));
    Project p;
    p.kind = ProjectKind::Card;
    p.objects = {{ObjectType::Image, 10, 10, 40, 20, "", {}, Align::Left, Band::PageStart, "", 0.3, "", "", "Bild"},
                 {ObjectType::Image, 60, 10, 40, 20, "", {}, Align::Left, Band::PageStart, "", 0.3, "", path("fehlt.png"), ""},
                 {ObjectType::Text, 10, 40, 80, 6, "Text bleibt", {}, Align::Left, Band::PageStart, "", 0.3, "", "", ""}};
    defineVariable(job, "Bild", path("logo.png"), kTypeDrawing);
    start(p);
    EXPECT_EQ(print(job), kOk);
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
    EXPECT_NE(info.find("842 x 595"), std::string::npos) << info;
    std::string fonts = run("pdffonts '" + pdf + "'");
    EXPECT_NE(fonts.find("DejaVu"), std::string::npos) << fonts;
    // Every font embedded: the "emb" column says yes on each font line.
    std::regex fontLine(R"re(Identity-H\s+(yes|no)\s)re");
    int embedded = 0;
    for (auto it = std::sregex_iterator(fonts.begin(), fonts.end(), fontLine); it != std::sregex_iterator(); ++it) {
        EXPECT_EQ((*it)[1], "yes") << fonts;
        ++embedded;
    }
    EXPECT_GT(embedded, 0) << fonts;
    // No output file: the start is fine, the end says why.
    int other = jobOpen();
    ASSERT_EQ(printStart(other, 2, path("form.lst")), kOk);
    ASSERT_EQ(print(other), kOk);
    printSetOptionString(other, kOptMedium, "PDF");
    EXPECT_EQ(printEnd(other), kErrOutput);
    EXPECT_FALSE(exprError(other).empty());
    jobClose(other);
}

TEST_F(ReportTest, JobsBelongToTheirThread)
{
    // Another thread cannot use this thread's job.
    int result = 0;
    std::thread([&] { result = defineVariable(job, "X", "1", kTypeText); }).join();
    EXPECT_EQ(result, kErrBadJob);
    EXPECT_EQ(print(9999), kErrBadJob);

    // Two threads print at once, each into its own file.
    std::string form = save(listProject(10), "form.lst");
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
    EXPECT_EQ(count(a, "Alpha"), 40u);
    EXPECT_EQ(count(b, "Beta"), 40u);
    EXPECT_EQ(count(a, "Beta"), 0u);
}

TEST_F(ReportTest, GalleryPages)
{
    Project p = listProject();
    p.table.top = 32;
    p.table.bottom = 275;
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
    for (int i = 0; i < 5; ++i) {
        defineField(job, "Gruppe", i < 2 ? "Roman" : "Klassiker", kTypeText);
        row("978-3-" + std::to_string(100 + i), titles[i], std::to_string(9.95 + i * 3.5));
        printRow();
    }
    endTable();
    auto pages = finishedPages(job);
    ASSERT_FALSE(pages.empty());
    EXPECT_TRUE(writePng(pages[0], std::string(REPORT_GALLERY_DIR) + "/report_list.png", 60));
    finish();
}

}  // namespace
}  // namespace xb::report
