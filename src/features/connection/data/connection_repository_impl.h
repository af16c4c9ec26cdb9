/*
 * Declares the ConnectionRepository that works through ApiClient. It holds references only, so the
 * client and the key storage must outlive it and its running tasks.
 */
#pragma once

#include "core/network/api_client.h"
#include "core/platform/secure_storage.h"
#include "features/connection/domain/connection_repository.h"

namespace tarnek {

class ConnectionRepositoryImpl final : public ConnectionRepository {
 public:
  ConnectionRepositoryImpl(ApiClient& api, SecureKeyStorage& keyStorage) : api_(api), keyStorage_(keyStorage) {}

  QCoro::Task<Result<ConnectionConfig>> connect(SessionRequest request) override;
  QCoro::Task<Result<MultiProfileConnectResponse>> connectMultiProfile(SessionRequest request) override;
  QCoro::Task<Result<DisconnectResult>> disconnect(QString connectionId, QString deviceId) override;
  QCoro::Task<Result<ConnectionStatus>> getStatus(std::optional<QString> deviceId) override;

 private:
  ApiClient& api_;
  // Used by connect() alone, to read the tunnel's private key.
  SecureKeyStorage& keyStorage_;
};

}  // namespace tarnek
