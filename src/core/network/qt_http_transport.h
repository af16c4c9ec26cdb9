#pragma once

#include <QNetworkAccessManager>
#include <memory>

#include "core/async/scheduler.h"
#include "core/network/http_transport.h"
#include "core/network/pinned_roots.h"

namespace tarnek::http {

struct TransportLimits {
  Millis connect{15000};
  Millis send{15000};
  Millis receive{15000};
  // The whole attempt, however steadily it progresses (a server trickling bytes).
  Millis total{120000};
  // The largest answer body kept; a longer one fails the attempt.
  qint64 maxBodyBytes = 8 * 1024 * 1024;
};

// HttpTransport on QNetworkAccessManager: pinned roots only (system roots never trusted),
// redirects within the same origin only, no cookie jar, no cache, and our own connect, send
// and receive limits (each an inactivity limit of its phase) plus an overall deadline, reported
// as the time-out of the phase they hit. A connection that fails before the request went out is
// ConnectionError, one that drops afterwards ConnectionLost. POST and PATCH go out once each, on
// a connection of their own (HTTP/1.1, closed after the answer), never sent again below us;
// they follow no redirect.
class QtHttpTransport final : public HttpTransport {
 public:
  QtHttpTransport(PinnedRoots roots, TransportLimits limits = {}, Scheduler& scheduler = Scheduler::system());
  ~QtHttpTransport() override;

  QCoro::Task<TransportResult> send(TransportRequest request) override;

  QNetworkAccessManager& manager() { return *manager_; }

 private:
  PinnedRoots roots_;
  TransportLimits limits_;
  Scheduler& scheduler_;
  std::unique_ptr<QNetworkAccessManager> manager_;
  std::unique_ptr<QObject> sockets_;  // parent of the one-request connections
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tarnek::http
