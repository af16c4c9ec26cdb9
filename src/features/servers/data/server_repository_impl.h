/*
 * Fetches the server list over the REST client, parsing entries with ServerDto::fromJson and
 * passing a failure on unchanged.
 */
#pragma once

#include "core/network/api_client.h"
#include "features/servers/domain/server_repository.h"

namespace tarnek {

class ServerRepositoryImpl final : public ServerRepository {
 public:
  explicit ServerRepositoryImpl(ApiClient& api) : api_(api) {}
  QCoro::Task<Result<QVector<ServerDto>>> getServers(QString sort) override {
    http::QueryParameters query;
    query.push_back({QString::fromLatin1("sort"), sort});
    auto list = co_await api_.getList(QString::fromLatin1("/servers"), &ServerDto::fromJson, query);
    if (list.isFailure()) co_return Failure{list.error()};
    // Copied in the order received; neither sorting nor filtering happens here.
    co_return Success{QVector<ServerDto>(list.value().begin(), list.value().end())};
  }

 private:
  // Not owned: the client must outlive this repository and its pending requests.
  ApiClient& api_;
};

}  // namespace tarnek
