/*
 * Holds secrets in a QMap behind coroutines that await nothing. Each operation logs itself first,
 * then checks `failing`, and then touches `entries`, so a failed call still shows in the log but
 * changes no entry.
 */
#pragma once

#include <QMap>
#include <QStringList>

#include "core/platform/secure_storage.h"

namespace tarnek::testing {

// In-memory SecureStore with a call log and a switch that makes every operation fail.
class MemorySecureStore final : public SecureStore {
 public:
  QCoro::Task<Result<std::optional<QString>>> read(QString key) override {
    log << "read:" + key;
    if (failing) co_return fail("STORAGE_ERROR", "secure store failed");
    // A missing key is a success holding nullopt, which callers must tell apart from a Failure and
    // from a stored empty string.
    if (!entries.contains(key)) co_return Success{std::optional<QString>()};
    co_return Success{std::optional<QString>(entries.value(key))};
  }
  QCoro::Task<Result<void>> write(QString key, QString value) override {
    // The value is left out of the log; tests look for it in `entries`.
    log << "write:" + key;
    if (failing) co_return fail("STORAGE_ERROR", "secure store failed");
    entries.insert(key, value);
    co_return Success{};
  }
  QCoro::Task<Result<void>> remove(QString key) override {
    log << "remove:" + key;
    if (failing) co_return fail("STORAGE_ERROR", "secure store failed");
    entries.remove(key);
    co_return Success{};
  }
  QCoro::Task<Result<void>> removeAll() override {
    log << "removeAll";
    if (failing) co_return fail("STORAGE_ERROR", "secure store failed");
    entries.clear();
    co_return Success{};
  }

  QMap<QString, QString> entries;
  QStringList log;
  bool failing = false;
};

}  // namespace tarnek::testing
