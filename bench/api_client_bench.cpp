/*
 * Compares latency one GET at a time: a round pumps the event loop until the current reply is in,
 * then sends the next, so requests do not overlap. Both sides share the Rig that rig() builds on
 * first use, holding the DevService, an ApiClient and a plain QNetworkAccessManager. Two
 * benchmarks time the sides separately; a third alternates short blocks of both and reports their
 * ratio against the target.
 */
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <chrono>
#include <cstdio>
#include <utility>
#include <vector>

#include "bench_summary.h"
#include "side_by_side.h"
#include "core/network/api_client.h"
#include "core/network/qt_http_transport.h"
#include "dev_service/dev_service.h"

// 1,000 sequential GETs through ApiClient (interceptors, pinning, envelope) against the same
// 1,000 through a bare QNetworkAccessManager, both to the stand-in on loopback.
namespace {

using namespace tarnek;

// Requests per full round. interleavedRound() divides this by its block size, so it has to stay a
// multiple of 50 or the integer division drops the rest.
constexpr int kRequests = 1000;

// Reads succeed with no value instead of failing, and writes are accepted and dropped, so the
// client finds an empty store however often it asks.
class NoStore final : public SecureStore {
 public:
  QCoro::Task<Result<std::optional<QString>>> read(QString) override { co_return Success{std::optional<QString>()}; }
  QCoro::Task<Result<void>> write(QString, QString) override { co_return Success{}; }
  QCoro::Task<Result<void>> remove(QString) override { co_return Success{}; }
  QCoro::Task<Result<void>> removeAll() override { co_return Success{}; }
};

struct Rig {
  dev::DevService service;
  NoStore store;
  std::unique_ptr<ApiClient> client;
  QNetworkAccessManager bare;
  QSslConfiguration tls;

  Rig() {
    service.start();
    service.script("GET", "/ping", dev::DevResponse::data({{"ok", true}}), -1);
    const QString ca = dev::DevService::defaultCertificateDir() + "/ca.pem";
    ApiClientOptions options = service.clientOptions();
    options.connectivity = [] { return std::optional<QStringList>(QStringList{"ethernet"}); };
    client = std::make_unique<ApiClient>(store, nullptr, std::move(options));
    tls = QSslConfiguration::defaultConfiguration();
    // Replaces the default CA list instead of adding to it, so bare requests accept only chains
    // that lead to certificates in ca.pem.
    tls.setCaCertificates(QSslCertificate::fromPath(ca));
  }
  void clearRecord() { service.clearRequests(); }
};

// Lives until exit without being destroyed: its sockets must not outlive the application object.
Rig& rig() {
  static Rig* r = new Rig;
  return *r;
}

template <class T>
T runLoop(QCoro::Task<T> task) {
  std::optional<T> out;
  bool done = false;
  // Captures nothing: the lambda object is gone after this statement while the coroutine may still
  // be suspended, so what it needs travels in parameters kept in its frame. The two pointers stay
  // valid because the loop below does not leave until done is set.
  [](QCoro::Task<T> t, std::optional<T>* o, bool* d) -> QCoro::Task<void> {
    o->emplace(co_await std::move(t));
    *d = true;
  }(std::move(task), &out, &done);
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  return std::move(*out);
}

double apiClientRound(int count = kRequests) {
  Rig& r = rig();
  // Read after rig(), so building the rig on the first call is not timed.
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    auto result = runLoop(r.client->get(QStringLiteral("/ping"), [](const json::Json& j) { return j.size(); }));
    if (!result.isSuccess()) std::fprintf(stderr, "ApiClient GET failed: %s\n", qPrintable(result.error().toString()));
  }
  r.clearRecord();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double bareRound(int count = kRequests) {
  Rig& r = rig();
  QUrl url = r.service.baseUrl();
  url.setPath(url.path() + "/ping");
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    QNetworkRequest req(url);
    req.setSslConfiguration(r.tls);
    req.setRawHeader("Accept", "application/json");
    QNetworkReply* reply = r.bare.get(req);
    while (!reply->isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    // Parsing belongs to the timed work, since the ApiClient side hands its callback parsed JSON
    // too; DoNotOptimize keeps the result from being discarded as unused.
    auto body = json::parse(reply->readAll());
    benchmark::DoNotOptimize(body);
    // Not deleteLater(): outside any event loop a deferred delete is never carried out, and
    // every processEvents() would walk the growing pile of them.
    delete reply;
  }
  r.clearRecord();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// kRequests GETs each way, interleaved in blocks. Seconds: {ApiClient, bare}.
std::pair<double, double> interleavedRound() {
  constexpr int kBlock = 50;
  return bench::interleaved(kRequests / kBlock, [] { return apiClientRound(kBlock); }, [] { return bareRound(kBlock); });
}

void BM_ApiClient1000Gets(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(apiClientRound());
}
// With 1,000 GETs per iteration, the milliseconds shown read as microseconds per GET: 400 ms means
// 0.4 ms, or 400 µs, each.
BENCHMARK(BM_ApiClient1000Gets)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BareQnam1000GetsBaseline(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(bareRound());
}
BENCHMARK(BM_BareQnam1000GetsBaseline)->Unit(benchmark::kMillisecond)->Iterations(3);

// Both interleaved in one run; the figure is the median over the rounds of ApiClient time over
// bare time (target <= 1.10).
void BM_ApiClientOverBareRatio(benchmark::State& state) {
  std::vector<double> ratios;
  double api = 0, bare = 0;
  for (auto _ : state) {
    const auto [a, b] = interleavedRound();
    api += a;
    bare += b;
    // A zero bare time cannot be divided by, so such a round is left out; 0.54 s over 0.50 s is
    // kept as 1.08.
    if (b > 0) ratios.push_back(a / b);
  }
  const double ratio = bench::median(ratios);
  state.counters["api_s"] = api;
  state.counters["bare_s"] = bare;
  state.counters["ratio"] = ratio;
  std::printf("ApiClient / bare QNAM over %d GETs, median of %zu rounds: %.3f\n", kRequests, ratios.size(), ratio);
  bench::reportTarget("REST client: ApiClient / bare QNAM", bench::formatted("%.3fx", ratio), "<= 1.10x",
                      !ratios.empty() && ratio <= 1.10);
}
BENCHMARK(BM_ApiClientOverBareRatio)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace
