#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include "core/async/scheduler.h"

namespace tarnek {

// True when a TCP listener on `port` belongs to process `pid`. On Linux: one of the listening
// sockets in /proc/net/tcp{,6} (under `procRoot`) is among /proc/<pid>/fd; on Windows: the
// owning process of the listener in the TCP table. Any error answers false.
bool listenerOwnedBy(qint64 pid, quint16 port, const QString& procRoot = QStringLiteral("/proc"));

// 127.0.0.1:port accepts a TCP connection within `limit` (closed at once) and its listener
// belongs to `pid`: another program on that port never counts as the sidecar.
QCoro::Task<bool> sidecarListens(quint16 port, qint64 pid, Millis limit);

}  // namespace tarnek
