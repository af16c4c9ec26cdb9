/*
 * Gives tests a fully wired client whose clock, connectivity and storage they control. The
 * constructor builds the transport and client, and a test can rebuild them later while the clock,
 * stores and counters carry on. A test passes a client task to run, which moves virtual time until
 * the task settles and returns its value or throws its error.
 */
#pragma once

#include <gtest/gtest.h>

#include "core/async/manual_scheduler.h"
#include "core/network/api_client.h"
#include "support/fake_http_transport.h"
#include "support/memory_kv_box.h"
#include "support/memory_secure_store.h"
#include "support/task_probe.h"

namespace tarnek::testing {

// An ApiClient over the scripted transport, virtual time, in-memory stores.
class ApiClientTest : public ::testing::Test {
 protected:
  ApiClientTest() { rebuild(); }

  void rebuild() {
    transport = std::make_shared<FakeHttpTransport>(scheduler);
    ApiClientOptions options;
    options.baseUrl = QUrl(QStringLiteral("https://api.test/v1"));
    options.transport = transport;
    options.scheduler = &scheduler;
    // Reads the member on each query, so a test can change connectivity without a rebuild.
    options.connectivity = [this]() -> std::optional<QStringList> {
      ++connectivityQueries;
      return connectivity;
    };
    options.settings = &settings;
    client = std::make_unique<ApiClient>(store, &expiry, std::move(options));
    expirySubscription = expiry.addListener([this] { ++expiredEvents; });
  }

  // Runs a task on virtual time until it settles (or `budget` of virtual time has passed).
  template <class T>
  T run(QCoro::Task<T> task, Millis budget = Millis(60000)) {
    auto probe = observe(std::move(task));
    scheduler.runPending();
    // Time moves in steps of 100 ms, 600 of them at most with the default budget, so the clock may
    // end slightly past the moment the task settled.
    for (Millis spent{0}; !probe->done && spent < budget; spent += Millis(100)) scheduler.advance(Millis(100));
    EXPECT_TRUE(probe->done);
    // Thrown again here so that a test can expect the exception from run itself.
    if (probe->error) std::rethrow_exception(probe->error);
    return std::move(*probe->value);
  }

  static json::Json identity(const json::Json& j) { return j; }
  static QByteArray bearer(const http::TransportRequest& r) {
    return http::headerValue(r.headers, "Authorization").value_or(QByteArray());
  }

  // The client is declared last and so destroyed first, while the scheduler, settings and expiry
  // notifier it was given pointers to still exist.
  ManualScheduler scheduler;
  MemorySecureStore store;
  MemoryKeyValueBox settings;
  SessionExpiryNotifier expiry;
  Subscription expirySubscription;
  int expiredEvents = 0;
  std::optional<QStringList> connectivity = QStringList{QStringLiteral("wifi")};
  int connectivityQueries = 0;
  std::shared_ptr<FakeHttpTransport> transport;
  std::unique_ptr<ApiClient> client;
};

}  // namespace tarnek::testing
