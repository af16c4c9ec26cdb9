#pragma once

#include <gtest/gtest.h>

#include "core/network/api_client.h"
#include "core/network/qt_http_transport.h"
#include "dev_service/dev_service.h"
#include "support/memory_kv_box.h"
#include "support/memory_secure_store.h"
#include "support/scaled_scheduler.h"
#include "support/task_probe.h"
#include "support/time_scale.h"

namespace tarnek::testing {

// A client's REST stack pinned to the in-process stand-in over real TLS on 127.0.0.1, with its
// own in-memory secure store and boxes.
class StandInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QString error;
    ASSERT_TRUE(service.start(&error)) << error.toStdString();
    // The client's own request limits, stretched in an instrumented build (a 20 MiB upload
    // through the in-process stand-in can outlast a 15 s phase there).
    useLimits(http::TransportLimits{});
  }

  // A new client whose requests have `limits` (each stretched in an instrumented build).
  void useLimits(http::TransportLimits limits) {
    for (Millis* limit : {&limits.connect, &limits.send, &limits.receive, &limits.total}) *limit = scaled(*limit);
    ApiClientOptions options = service.clientOptions(limits);
    options.scheduler = &fast;
    options.connectivity = [] { return std::optional<QStringList>(QStringList{QStringLiteral("ethernet")}); };
    options.settings = &settings;
    api = std::make_unique<ApiClient>(store, &expiry, std::move(options));
  }

  // Stores a session of `userId` minted by the stand-in, as a completed sign-in would.
  void signInAs(const QString& userId) {
    store.entries[QStringLiteral("access_token")] = service.state().mintAccessToken(userId);
    store.entries[QStringLiteral("refresh_token")] = service.state().mintRefreshToken(userId);
  }

  // The raw body of the only request to method+path.
  QByteArray onlyBody(const QByteArray& method, const QString& path) const {
    const auto sent = service.requestsTo(method, path);
    EXPECT_EQ(sent.size(), 1u) << method.constData() << " " << path.toStdString();
    return sent.empty() ? QByteArray() : sent.back().body;
  }

  ScaledScheduler fast{100};
  dev::DevService service;
  MemorySecureStore store;
  MemoryKeyValueBox settings{QStringLiteral("settings")};
  MemoryKeyValueBox flags{QStringLiteral("settings_flags"), BoxValueType::Bool};
  SessionExpiryNotifier expiry;
  std::unique_ptr<ApiClient> api;
};

}  // namespace tarnek::testing
