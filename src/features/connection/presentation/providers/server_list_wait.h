#pragma once

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVector>
#include <memory>

#include "core/async/async_value.h"
#include "features/servers/data/server_dtos.h"

namespace tarnek {

using ServerListValue = AsyncValue<QVector<ServerDto>>;

class SnapshotSettledSignal : public QObject {
  Q_OBJECT
 signals:
  void settled();
};

// The list's current value, else the outcome of its pending fetch (started when nobody watches
// it); an empty list when that fails.
inline QCoro::Task<QVector<ServerDto>> currentOrPendingServers(ServerListValue& list) {
  if (list.snapshot().value) co_return *list.snapshot().value;
  if (list.isWatched() && !list.snapshot().loading) co_return QVector<ServerDto>{};
  auto signal = std::make_unique<SnapshotSettledSignal>();
  QPointer<SnapshotSettledSignal> target(signal.get());
  Subscription watch = list.watch([target](const ServerListValue::Snapshot& s) {
    if (!s.loading && target) target->settled();
  });
  if (list.snapshot().loading) co_await qCoro(signal.get(), &SnapshotSettledSignal::settled);
  QVector<ServerDto> servers = list.snapshot().value.value_or(QVector<ServerDto>{});
  co_return servers;
}

// The list's current value, empty when it has none; nothing is fetched.
inline QVector<ServerDto> currentServers(const ServerListValue& list) {
  return list.snapshot().value.value_or(QVector<ServerDto>{});
}

}  // namespace tarnek
