/*
 * Bundles the identity and tunnel calls as replaceable callables, so the code that uses them
 * depends on neither manager directly.
 */
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

#include "core/platform/device_identity.h"
#include "core/platform/device_identity_manager.h"
#include "core/utils/result.h"
#include "features/connection/domain/connection_manager.h"

namespace tarnek {

// The manager and device-identity calls the connection screens make; tests script them.
struct ConnectionActions {
  std::function<QCoro::Task<Result<DeviceIdentity>>()> ensureIdentity;
  std::function<QCoro::Task<Result<void>>()> clearDeviceRegistration;
  // The strings are taken by value, so the task does not depend on the caller's copies.
  std::function<QCoro::Task<Result<void>>(QString deviceId, QString publicKey, ConnectionOptions options)> connect;
  std::function<QCoro::Task<void>(bool preserveSession)> disconnect;

  // Both objects are captured by reference and must outlive every copy of the returned set. Each
  // lambda returns the manager's task unchanged, leaving the caller to await it or let it run.
  static ConnectionActions of(ConnectionManager& manager, DeviceIdentityManager& identity) {
    return {
        .ensureIdentity = [&identity] { return identity.ensureIdentity(); },
        .clearDeviceRegistration = [&identity] { return identity.clearDeviceRegistration(); },
        .connect = [&manager](QString id, QString key,
                              ConnectionOptions o) { return manager.connect(std::move(id), std::move(key), o); },
        .disconnect = [&manager](bool preserve) { return manager.disconnect(preserve); },
    };
  }
};

}  // namespace tarnek
