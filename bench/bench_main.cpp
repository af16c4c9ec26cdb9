#include <QCoreApplication>
#include <benchmark/benchmark.h>

// Benchmarks run on a Qt event loop so that network and timer code can be measured.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::benchmark::Initialize(&argc, argv);
  if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ::benchmark::RunSpecifiedBenchmarks();
  ::benchmark::Shutdown();
  return 0;
}
