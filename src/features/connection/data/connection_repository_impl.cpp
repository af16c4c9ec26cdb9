/*
 * Sends the session requests through ApiClient and turns the replies into records. The POST calls
 * take the raw JSON and parse it here: a request error is passed on unchanged, while a parse error
 * becomes one general error. getStatus instead hands its parser to ApiClient.
 */
#include "features/connection/data/connection_repository_impl.h"

#include "core/platform/session_key_ring.h"

namespace tarnek {

namespace {
json::Json identity(const json::Json& j) { return j; }

// Any reading failure of a session reply is the server's fault as far as the user is concerned.
template <class T>
Result<T> orInternalError(Result<T> read) {
  // The FORMAT_ERROR detail is dropped here.
  if (read.isFailure()) return Failure{ApiClient::unreadableReplyError()};
  return read;
}
}  // namespace

// The request is taken by value so that it lives in the coroutine across each co_await.
QCoro::Task<Result<ConnectionConfig>> ConnectionRepositoryImpl::connect(SessionRequest request) {
  auto reply = co_await api_.post(QStringLiteral("/connect"), identity, request.toJson());
  if (reply.isFailure()) co_return Failure{reply.error()};
  // Read only after the server has accepted the request; a failed key read is reported like an
  // unreadable reply.
  auto key = co_await readTunnelPrivateKey(keyStorage_);
  if (key.isFailure()) co_return Failure{ApiClient::unreadableReplyError()};
  co_return orInternalError(ConnectionConfig::fromJson(reply.value(), key.value()));
}

QCoro::Task<Result<MultiProfileConnectResponse>> ConnectionRepositoryImpl::connectMultiProfile(SessionRequest request) {
  auto reply = co_await api_.post(QStringLiteral("/connect/multi-profile"), identity, request.toJson());
  if (reply.isFailure()) co_return Failure{reply.error()};
  co_return orInternalError(MultiProfileConnectResponse::fromJson(reply.value()));
}

QCoro::Task<Result<DisconnectResult>> ConnectionRepositoryImpl::disconnect(QString connectionId, QString deviceId) {
  json::Json body = json::Json::object();
  body["device_id"] = json::str(deviceId);
  body["connection_id"] = json::str(connectionId);
  auto reply = co_await api_.post(QStringLiteral("/disconnect"), identity, body);
  if (reply.isFailure()) co_return Failure{reply.error()};
  co_return orInternalError(DisconnectResult::fromJson(reply.value()));
}

QCoro::Task<Result<ConnectionStatus>> ConnectionRepositoryImpl::getStatus(std::optional<QString> deviceId) {
  http::QueryParameters query;
  // Without a device id the parameter is left out, not sent empty.
  if (deviceId) query.push_back({QStringLiteral("device_id"), *deviceId});
  auto reader = [](const json::Json& j) -> std::optional<ConnectionStatus> {
    auto read = ConnectionStatus::fromJson(j);
    return read ? std::optional(read.value()) : std::nullopt;
  };
  co_return co_await api_.get(QStringLiteral("/connection/status"), reader, query);
}

}  // namespace tarnek
