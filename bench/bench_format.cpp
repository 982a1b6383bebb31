// The number and text forms index keys and column codes build on every record.
#include "platform/tools/format.h"

#include "platform/value/collation.h"

#include <benchmark/benchmark.h>

namespace {

void BM_StrInteger(benchmark::State& state)
{
    double n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(xb::xbStr(n, 5));
        // Wraps after 99999, since a sixth digit would no longer fit the width of 5 and the
        // overflow case would be timed instead.
        n = n < 99999 ? n + 1 : 0;
    }
}
BENCHMARK(BM_StrInteger);

void BM_StrDecimals(benchmark::State& state)
{
    double n = 0.005;
    for (auto _ : state) {
        benchmark::DoNotOptimize(xb::xbStr(n, 14, 2));
        n += 1.37;
    }
}
BENCHMARK(BM_StrDecimals);

void BM_Round(benchmark::State& state)
{
    // In binary, 2.675 lies slightly below its decimal value, so rounding to two places starts on
    // a borderline case; the small step then varies the digits.
    double n = 2.675;
    for (auto _ : state) {
        benchmark::DoNotOptimize(xb::xbRound(n, 2));
        n += 0.001;
    }
}
BENCHMARK(BM_Round);

void BM_TransformAmount(benchmark::State& state)
{
    xb::Value v(1234567.891);
    for (auto _ : state)
        benchmark::DoNotOptimize(xb::xbTransform(v, "@Z 99,999,999.99"));
}
BENCHMARK(BM_TransformAmount);

void BM_UpperName(benchmark::State& state)
{
    // The umlauts take two bytes each in UTF-8, so the conversion cannot get by with ASCII letters
    // alone.
    std::string name = "Müller-Lüdenscheidt Verlag";
    for (auto _ : state)
        benchmark::DoNotOptimize(xb::upperUtf8(name));
}
BENCHMARK(BM_UpperName);

}  // namespace

BENCHMARK_MAIN();
