// Report layer: a list of 1,000 rows with 6 columns laid out and written as PDF; the sample invoice of
// 200 lines (about ten pages: line kinds, expressions, page count) and a grouped list of 10,000 rows.
#include "platform/report/job.h"
#include "platform/testsupport/tempdir.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <filesystem>

namespace {

using namespace xb::report;

// A list of books in six columns and the fields of its row i.
Project bookList()
{
    // Each name serves as the column's heading and, in braces, as the field it prints. The names
    // must match those that defineBook defines.
    Project p;
    p.kind = ProjectKind::List;
    p.table.font.size = 9;
    const char* names[] = {"Nr", "Titel", "Autor", "Menge", "Preis", "Betrag"};
    for (const char* n : names)
        p.table.columns.push_back({n, std::string("{") + n + "}", 30, Align::Left});
    // Positions 4 and 5 are Preis and Betrag in the list above. Reordering the names would put
    // these number pictures on other columns.
    p.table.columns[4].text = "{Preis:999,999.99}";
    p.table.columns[5].text = "{Betrag:999,999.99}";
    return p;
}

// Values go in as text, and the type constant tells how to take them. Row 20 gives Nr 100020,
// volume 6, Menge 7 and Betrag 7 × 19.95 = 139.65.
void defineBook(int job, int i)
{
    defineField(job, "Nr", std::to_string(100000 + i), kTypeText);
    defineField(job, "Titel", "Die Blechtrommel, Band " + std::to_string(i % 7), kTypeText);
    defineField(job, "Autor", "Günter Grass", kTypeText);
    defineField(job, "Menge", std::to_string(i % 13), kTypeNumber);
    defineField(job, "Preis", "19.95", kTypeNumber);
    // to_string writes six decimals, "139.650000"; the column's picture brings it down to two.
    defineField(job, "Betrag", std::to_string((i % 13) * 19.95), kTypeNumber);
}

// One row through the protocol, with the page changes it needs.
void printRow(int job)
{
    // On kPageFull the row is still to be printed: print moves on to the next page and the same
    // row is tried again. Its fields stay defined, so they need not be set anew.
    while (printFields(job) == kPageFull)
        print(job);
}

// Prints rows books of the list p to a PDF in dir per iteration; before each row, extra defines more.
void printBooks(benchmark::State& state, Project p, const std::filesystem::path& dir, int rows,
                void (*extra)(int job, int row))
{
    std::string err, file = (dir / "books.lst").string();
    // printStart takes a file, so the project is saved first. This happens once, outside the
    // measured loop.
    saveProject(p, file, err);
    for (auto _ : state) {
        int job = jobOpen();
        printStart(job, 2, file);
        printSetOptionString(job, kOptMedium, "PDF");
        setExportParameter(job, "Export.Path", dir.string());
        setExportParameter(job, "Export.File", "books.pdf");
        // Starts the first page, after the medium and the target file are set and before any row.
        print(job);
        for (int i = 0; i < rows; ++i) {
            // Runs before the row is printed, so group fields already hold this row's values. Null
            // means the list has no further fields.
            if (extra)
                extra(job, i);
            defineBook(job, i);
            printRow(job);
        }
        // Finishing the table can also fill a page, so the call is repeated until it no longer
        // reports that. Unlike printRow, nothing is called in between.
        while (printFieldsEnd(job) == kPageFull) {
        }
        // Read after the table's end and before the job is closed, so it is the number of the last
        // page.
        state.counters["pages"] = currentPage(job);
        if (printEnd(job) != kOk)
            state.SkipWithError(exprError(job).c_str());
        jobClose(job);
    }
}

void BM_ListToPdf(benchmark::State& state)
{
    oxa::test::TempDir tmp("oxa-bench-report");
    Project p = bookList();
    // Six cells, one for each column, which puts the sum under Betrag.
    p.table.footer = {{{"", "Summe", "", "", "", "{Summe.Betrag:9,999,999.99}"}, true}};
    printBooks(state, p, tmp.path(), 1000, nullptr);
}
BENCHMARK(BM_ListToPdf)->Unit(benchmark::kMillisecond);

// Prints a form from the source tree instead of a project built here. Variables hold what applies
// to the whole document and are set before printStart; fields are defined anew for each line.
void BM_InvoiceToPdf(benchmark::State& state)
{
    oxa::test::TempDir tmp("oxa-bench-invoice");
    const std::filesystem::path& dir = tmp.path();
    // OXA_SOURCE_DIR is fixed at compile time, so that source tree must still be there when the
    // program runs.
    const std::string form = std::string(OXA_SOURCE_DIR) + "/platform/report/tests/fixtures/MUSTERRECHNUNG.LST";
    for (auto _ : state) {
        int job = jobOpen();
        const std::pair<const char*, const char*> vars[] = {
            {"Pr_Mandant", "Verlag am Fluss"}, {"Firma.Strasse", "Uferweg 3"}, {"Firma.Ort", "04109 Leipzig"},
            {"Firma.IBAN", "DE02 1203 0000 0000 2020 51"}, {"Firma.BIC", "BYLADEM1001"}, {"Beleg.Art", "R"},
            {"Beleg.Nummer", "2026-0042"}, {"Anschrift1", "Buchhandlung Kempe"}, {"KopfText", "Wir liefern:"},
            {"FussText", "Zahlbar innerhalb von 30 Tagen ohne Abzug."}};
        for (const auto& [name, value] : vars)
            defineVariable(job, name, value, kTypeText);
        for (const char* n : {"Beleg.Netto", "Beleg.MwSt7", "Beleg.MwSt19", "Beleg.Brutto"})
            defineVariable(job, n, "100", kTypeNumber);
        // Stays F while the lines are printed and turns to T before printFieldsEnd, so an
        // expression in the form can tell the end of the document from its lines.
        defineVariable(job, "Druckende", "F", kTypeBoolean);
        if (printStart(job, 2, form) != kOk) {
            state.SkipWithError(exprError(job).c_str());
            break;
        }
        printSetOptionString(job, kOptMedium, "PDF");
        setExportParameter(job, "Export.Path", dir.string());
        setExportParameter(job, "Export.File", "invoice.pdf");
        print(job);
        for (int i = 1; i <= 200; ++i) {
            // Every fifth line is a text line, 40 of the 200. Its text has three lines against two
            // for an article, so row heights vary.
            const bool text = i % 5 == 0;
            defineField(job, "Art", text ? "T" : "A", kTypeText);
            defineField(job, "Pos", std::to_string(i), kTypeNumber);
            // 10 + i % 90 stays within 10 and 99, which keeps all article numbers the same length.
            defineField(job, "ArtNr", "978-3-16-1484" + std::to_string(10 + i % 90), kTypeText);
            defineField(job, "Text", text ? "Hinweis zur Lieferung: folgt in einer zweiten Sendung\nbitte gesondert prüfen\nund gesondert berechnen"
                                          : "Die Blechtrommel, Roman\nTaschenbuch, " + std::to_string(i % 7 + 1) + ". Auflage",
                        kTypeText);
            defineField(job, "Menge", std::to_string(i % 5 + 1), kTypeNumber);
            defineField(job, "Preis", "12.95", kTypeNumber);
            defineField(job, "Rabatt", i % 3 ? "0" : "10", kTypeNumber);
            defineField(job, "Gesamt", std::to_string((i % 5 + 1) * 12.95), kTypeNumber);
            printRow(job);
        }
        defineVariable(job, "Druckende", "T", kTypeBoolean);
        while (printFieldsEnd(job) == kPageFull) {
        }
        state.counters["pages"] = currentPage(job);
        if (printEnd(job) != kOk)
            state.SkipWithError(exprError(job).c_str());
        jobClose(job);
    }
}
BENCHMARK(BM_InvoiceToPdf)->Unit(benchmark::kMillisecond);

// Nests two groups: 10,000 rows make 10 of Verlag with 1,000 rows each, and 200 of Reihe with 50
// each, 20 to a Verlag.
void BM_GroupedListToPdf(benchmark::State& state)
{
    oxa::test::TempDir tmp("oxa-bench-groups");
    const std::filesystem::path& dir = tmp.path();
    Project p = bookList();
    p.table.groupKey = "{Verlag}";
    p.table.groupHeader = {{{"Verlag {Verlag}"}, true}};
    p.table.groupFooter = {{{"", "Summe {Verlag}", "", "", "", "{Gruppensumme.Betrag:9,999,999.99}"}, true}};
    p.table.repeatGroupHeader = true;
    p.table.innerGroups = {TableGroup{"{Reihe}", {{{"", "Reihe {Reihe}"}, true}},
                                      {{{"", "Summe {Reihe}", "", "", "", "{Gruppensumme.Betrag:9,999,999.99}"}, true}},
                                      false}};
    p.table.footer = {{{"", "Gesamt", "", "", "", "{Summe.Betrag:99,999,999.99}"}, true}};
    // The total number of pages is known only after the last row, so this line makes the run
    // include filling it in on every page.
    p.objects = {{ObjectType::Text, 15, 285, 180, 5, "Seite {Seite} von {Seiten}", {}, Align::Right, Band::PageEnd,
                  "", 0.3, "", "", ""}};
    // Integer division keeps equal keys together: row 1049 is in Verlag 1 and Reihe 20, row 1050
    // starts Reihe 21. As 1,000 is a multiple of 50, no Reihe runs across two Verlag groups. The
    // lambda captures nothing, which lets it pass as a plain function pointer.
    printBooks(state, p, dir, 10000, [](int job, int i) {
        defineField(job, "Verlag", "Verlag " + std::to_string(i / 1000), kTypeText);
        defineField(job, "Reihe", "Reihe " + std::to_string(i / 50), kTypeText);
    });
}
BENCHMARK(BM_GroupedListToPdf)->Unit(benchmark::kMillisecond);

}  // namespace

// Written out instead of BENCHMARK_MAIN because the application object has to exist before the
// first benchmark and outlive the last one.
int main(int argc, char** argv)
{
    // Must precede the QGuiApplication, which reads the variable when constructed. A value already
    // set is kept; otherwise offscreen lets the program run without a display.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // Comes before the library's Initialize: Qt takes its own options out of argc and argv, and
    // the library then reads the rest.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
