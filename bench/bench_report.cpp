// Report layer: a list of 1,000 rows with 6 columns laid out and written as PDF.
#include "platform/report/job.h"
#include "platform/testsupport/tempdir.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <filesystem>

namespace {

using namespace xb::report;

void BM_ListToPdf(benchmark::State& state)
{
    oxa::test::TempDir tmp("oxa-bench-report");
    const std::filesystem::path& dir = tmp.path();
    Project p;
    p.kind = ProjectKind::List;
    p.table.font.size = 9;
    const char* names[] = {"Nr", "Titel", "Autor", "Menge", "Preis", "Betrag"};
    for (const char* n : names)
        p.table.columns.push_back({n, std::string("{") + n + "}", 30, Align::Left});
    p.table.columns[4].text = "{Preis:999,999.99}";
    p.table.columns[5].text = "{Betrag:999,999.99}";
    p.table.footer = {{{"", "Summe", "", "", "", "{Summe.Betrag:9,999,999.99}"}, true}};
    std::string err, file = (dir / "list.lst").string();
    saveProject(p, file, err);
    for (auto _ : state) {
        int job = jobOpen();
        printStart(job, 2, file);
        printSetOptionString(job, kOptMedium, "PDF");
        setExportParameter(job, "Export.File", (dir / "list.pdf").string());
        print(job);
        for (int i = 0; i < 1000; ++i) {
            defineField(job, "Nr", std::to_string(100000 + i), kTypeText);
            defineField(job, "Titel", "Die Blechtrommel, Band " + std::to_string(i % 7), kTypeText);
            defineField(job, "Autor", "Günter Grass", kTypeText);
            defineField(job, "Menge", std::to_string(i % 13), kTypeNumber);
            defineField(job, "Preis", "19.95", kTypeNumber);
            defineField(job, "Betrag", std::to_string((i % 13) * 19.95), kTypeNumber);
            while (printFields(job) == kPageFull)
                print(job);
        }
        while (printFieldsEnd(job) == kPageFull) {
        }
        if (printEnd(job) != kOk)
            state.SkipWithError(exprError(job).c_str());
        state.counters["pages"] = currentPage(job);
        jobClose(job);
    }
}
BENCHMARK(BM_ListToPdf)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
