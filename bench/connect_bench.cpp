/*
 * Measures what the connection manager costs on top of the network: timed connects through an
 * AppContainer are set against the same count of bare POST pairs. The secure store, tunnel
 * engines, health probe and connectivity source are replaced by in-memory ones that answer at
 * once, which leaves the manager's own work and its HTTPS calls. One Rig, built on first use,
 * starts the service, signs in and obtains the device identity, and both sides reuse its ids.
 * Blocking helpers pump events until a step is complete before the next begins.
 */
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench_summary.h"
#include "side_by_side.h"
#include "app/di/app_container.h"
#include "core/network/qt_http_transport.h"
#include "dev_service/dev_service.h"

// One connect through the container's connection manager (zero-delay engine) against the two
// bare HTTPS round trips it needs (POST /connect, POST /connect/multi-profile) through a plain
// QNetworkAccessManager, both to the stand-in on loopback, in one run.
namespace {

using namespace tarnek;

// Also the divisor that turns a round's total into a per-connect figure; keep it a multiple of the
// block size in BM_ManagerOverhead.
constexpr int kConnects = 50;

// Keeps what the container writes in memory for the life of the object, so values saved during
// set-up can be read back later without a system keyring.
class MapStore final : public SecureStore {
 public:
  QCoro::Task<Result<std::optional<QString>>> read(QString key) override {
    // An absent key is a success holding nullopt, not a failure. The contains() test is needed
    // because value() returns an empty string for a missing key, which would look like a stored
    // empty value.
    co_return Success{entries_.contains(key) ? std::optional<QString>(entries_.value(key)) : std::nullopt};
  }
  QCoro::Task<Result<void>> write(QString key, QString value) override {
    entries_.insert(key, value);
    co_return Success{};
  }
  QCoro::Task<Result<void>> remove(QString key) override {
    entries_.remove(key);
    co_return Success{};
  }
  QCoro::Task<Result<void>> removeAll() override {
    entries_.clear();
    co_return Success{};
  }

 private:
  QMap<QString, QString> entries_;
};

// Comes up and goes down at once.
class InstantEngine final : public TunnelEngine {
 public:
  Broadcast<TunnelStatus>& statusStream() override { return status_; }
  Broadcast<ByteStats>& statsStream() override { return stats_; }
  TunnelStatus currentStatus() const override { return current_; }
  QCoro::Task<Result<void>> connect(TunnelConfig) override {
    set(TunnelStatus::connected);
    co_return Success{};
  }
  QCoro::Task<void> disconnect() override {
    set(TunnelStatus::disconnected);
    co_return;
  }
  QCoro::Task<Result<void>> setProtocol(VpnProtocol) override { co_return Success{}; }
  QCoro::Task<void> ensurePermission() override { co_return; }
  void dispose() override {}

 private:
  // Stores before publishing, so a subscriber that asks currentStatus() on the news gets the same
  // status it was sent.
  void set(TunnelStatus s) {
    current_ = s;
    status_.publish(s);
  }
  Broadcast<TunnelStatus> status_;
  Broadcast<ByteStats> stats_;
  TunnelStatus current_ = TunnelStatus::disconnected;
};

// Never changes.
class SteadyConnectivity final : public ConnectivitySource {
 public:
  Broadcast<QList<ConnectivityKind>>& changes() override { return changes_; }

 private:
  Broadcast<QList<ConnectivityKind>> changes_;
};

template <class T>
T runLoop(QCoro::Task<T> task) {
  std::optional<T> out;
  bool done = false;
  // QCoro starts the wrapper at once, so a task that finishes without suspending has set done
  // before the loop is reached; otherwise it resumes while events are processed. Its inputs are
  // parameters, not captures, because the lambda object does not outlive this statement.
  [](QCoro::Task<T> t, std::optional<T>* o, bool* d) -> QCoro::Task<void> {
    o->emplace(co_await std::move(t));
    *d = true;
  }(std::move(task), &out, &done);
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  return std::move(*out);
}

// Needed beside the template because std::optional<void> is not allowed; with no value to carry,
// the flag alone tells the loop that the task is finished.
void runLoop(QCoro::Task<void> task) {
  bool done = false;
  [](QCoro::Task<void> t, bool* d) -> QCoro::Task<void> {
    co_await std::move(t);
    *d = true;
  }(std::move(task), &done);
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

// The container's options hold the address of store and a lambda over this, so a Rig must stay
// where it was built; rig() keeps it on the heap.
struct Rig {
  QTemporaryDir dir;
  KeyValueStore store;
  dev::DevService service;
  std::unique_ptr<AppContainer> container;
  QString deviceId, devicePublicKey;
  QNetworkAccessManager bare;
  QSslConfiguration tls;
  QByteArray bearer;

  Rig() {
    store.setRoot(dir.path());
    if (initializeDependencies(store).isFailure() || !service.start()) std::fprintf(stderr, "rig did not start\n");
    const QString ca = dev::DevService::defaultCertificateDir() + "/ca.pem";
    AppContainer::Options o;
    o.store = &store;
    o.paths = PlatformPaths::under(dir.path());
    o.makeSecureStore = [] { return std::make_unique<MapStore>(); };
    o.apiOptions = [this] {
      ApiClientOptions api = service.clientOptions();
      api.connectivity = [] { return std::optional<QStringList>(QStringList{"ethernet"}); };
      return api;
    };
    o.makeBaseEngine = [] { return std::make_shared<InstantEngine>(); };
    o.makeEngine = [](VpnProtocol) { return std::make_shared<InstantEngine>(); };
    o.healthProbe = [](QString, int, Millis) -> QCoro::Task<ProbeOutcome> { co_return ProbeOutcome::connected; };
    o.makeConnectivity = [] { return std::make_unique<SteadyConnectivity>(); };
    container = std::make_unique<AppContainer>(std::move(o));
    auto signedIn = runLoop(container->authRepository().login("demo@tarnek.test", "demo-password", true));
    if (signedIn.isFailure()) std::fprintf(stderr, "sign-in failed\n");
    auto identity = runLoop(container->deviceIdentityManager().ensureIdentity());
    if (identity.isFailure()) std::fprintf(stderr, "device registration failed\n");
    deviceId = identity.value().deviceId;
    devicePublicKey = identity.value().publicKey;
    tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslCertificate::fromPath(ca));
    bearer = "Bearer " + service.state().mintAccessToken("usr_demo", 24 * 3600).toUtf8();
  }

  void post(const QString& path, const QByteArray& body) {
    QNetworkRequest request(QUrl(service.baseUrl().toString() + path));
    request.setSslConfiguration(tls);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    request.setRawHeader("Authorization", bearer);
    QNetworkReply* reply = bare.post(request, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // A request that never got a response has no status attribute, and toInt() turns that into 0,
    // so transport failures are reported here as well.
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
      std::fprintf(stderr, "bare POST %s failed\n", qPrintable(path));
    }
    reply->deleteLater();
  }
};

Rig& rig() {
  static Rig* r = new Rig;  // kept until exit: its sockets must not outlive the application object
  return *r;
}

// Seconds for kConnects connects; each disconnect runs outside the clock.
double managerConnects(int count = kConnects) {
  Rig& r = rig();
  auto& manager = r.container->connectionManager();
  double total = 0;
  for (int i = 0; i < count; ++i) {
    // A connect comes long after the last call: none of its connections is open yet.
    r.container->apiClient().closeIdleConnections();
    // Started after the idle connections are closed: the closing is not counted, but opening new
    // ones within connect() is.
    const auto start = std::chrono::steady_clock::now();
    auto result = runLoop(manager.connect(r.deviceId, r.devicePublicKey));
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!result.isSuccess()) std::fprintf(stderr, "connect failed: %s\n", qPrintable(result.error().toString()));
    runLoop(manager.disconnect());
    r.service.clearRequests();
  }
  return total;
}

// Seconds for kConnects pairs of the two session calls.
double bareRoundTrips(int count = kConnects) {
  Rig& r = rig();
  // Built before the clock starts and sent with both calls. The ids are pasted in unescaped, so
  // they must contain no quotes or backslashes.
  const QByteArray body = R"({"device_id":")" + r.deviceId.toUtf8() + R"(","public_key":")" + r.devicePublicKey.toUtf8() +
                          R"(","connection_profile":"auto"})";
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    r.post("/connect", body);
    r.post("/connect/multi-profile", body);
  }
  r.service.clearRequests();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ManagerConnect(benchmark::State& state) {
  // Passes seconds per connect as the iteration's time, which UseManualTime() makes the library
  // report: 50 connects taking 0.6 s give 0.012, shown as 12 ms.
  for (auto _ : state) state.SetIterationTime(managerConnects() / kConnects);
}
BENCHMARK(BM_ManagerConnect)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BareSessionRoundTripsBaseline(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(bareRoundTrips() / kConnects);
}
BENCHMARK(BM_BareSessionRoundTripsBaseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Each round takes kConnects of each side, interleaved in blocks; the figure is the median over
// the rounds.
void BM_ManagerOverhead(benchmark::State& state) {
  constexpr int kBlock = 5;
  std::vector<double> added;
  for (auto _ : state) {
    // The bare side is passed first, matching the order of the names; swapping only one of the two
    // would flip the sign of the added time.
    const auto [bare, manager] = bench::interleaved(
        kConnects / kBlock, [] { return bareRoundTrips(kBlock); }, [] { return managerConnects(kBlock); });
    // Spreads the round's surplus over its connects, in milliseconds: 0.80 s against 0.65 s leaves
    // 0.15 s, which divided by 50 and multiplied by 1000 gives 3 ms.
    added.push_back((manager - bare) / kConnects * 1000.0);
  }
  const double median = bench::median(added);
  state.counters["added_ms"] = median;
  std::printf("one connect adds %.3f ms beyond its two round trips, median of %zu rounds (target: under 5 ms): %s\n",
              median, added.size(), median < 5.0 ? "met" : "missed");
  bench::reportTarget("connect: time added beyond two round trips", bench::formatted("%.3f ms", median), "< 5 ms",
                      !added.empty() && median < 5.0);
}
// No manual time here, so the time the library prints covers whole rounds, disconnects included;
// the result to read is the added_ms counter.
BENCHMARK(BM_ManagerOverhead)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
