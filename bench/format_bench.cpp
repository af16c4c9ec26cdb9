#include <benchmark/benchmark.h>

#include <QString>
#include <cstdio>

#include "core/utils/format.h"
#include "core/utils/rounding.h"

// AppFormat's exact half-up rounding against plain printf (which rounds halves to even):
// the baseline shows what the exactness costs per call.
static void BM_AppFormatBytes(benchmark::State& state) {
  std::int64_t n = 1536;
  for (auto _ : state) {
    benchmark::DoNotOptimize(tarnek::AppFormat::bytes(n));
    n = (n * 7 + 13) % 5'000'000'000LL;
  }
}
BENCHMARK(BM_AppFormatBytes);

static void BM_PrintfBytesBaseline(benchmark::State& state) {
  std::int64_t n = 1536;
  char buf[64];
  for (auto _ : state) {
    std::snprintf(buf, sizeof buf, "%.1f KB", static_cast<double>(n) / 1024.0);
    benchmark::DoNotOptimize(QString::fromLatin1(buf));
    n = (n * 7 + 13) % 5'000'000'000LL;
  }
}
BENCHMARK(BM_PrintfBytesBaseline);

static void BM_DateFromIso(benchmark::State& state) {
  const std::optional<QString> iso = QStringLiteral("2025-03-05T09:07:03.123456+02:00");
  for (auto _ : state) benchmark::DoNotOptimize(tarnek::AppFormat::dateTimeFromIso(iso));
}
BENCHMARK(BM_DateFromIso);
