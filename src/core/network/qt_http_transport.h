#pragma once

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <memory>
#include <optional>
#include <vector>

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
// ConnectionError, one that drops afterwards ConnectionLost. POST and PATCH go out once each on
// connections of our own (HTTP/1.1), never sent again below us, whatever becomes of the
// connection; they follow no redirect. Such a connection is used again only by a request that
// comes within a second of the answer that left it open.
class QtHttpTransport final : public HttpTransport {
 public:
  class IdleConnections;
  class PhaseTimer;
  // Requests resumed from their reply's own `finished`, still running; a manager whose
  // transport ended meanwhile waits here until the last of them has returned.
  struct Resumes {
    int underWay = 0;
    std::unique_ptr<QNetworkAccessManager> parked;
  };

  QtHttpTransport(PinnedRoots roots, TransportLimits limits = {}, Scheduler& scheduler = Scheduler::system());
  ~QtHttpTransport() override;

  QCoro::Task<TransportResult> send(TransportRequest request) override;
  void closeIdleConnections() override;

  QNetworkAccessManager& manager() { return *manager_; }

 private:
  struct TlsConfigs {
    QSslConfiguration pinned;         // pinned roots only, the peer verified
    QSslConfiguration ownConnection;  // the same, offering HTTP/1.1 alone
    QNetworkRequest request;          // what every request through the manager starts from
  };
  // Built once from the pinned roots.
  Result<const TlsConfigs*> tlsConfigs();
  // A reply done with, deleted when the next request starts outside any reply's `finished`.
  void retire(QNetworkReply* reply);
  static constexpr std::size_t kMaxRetired = 8;

  PinnedRoots roots_;
  TransportLimits limits_;
  std::unique_ptr<QNetworkAccessManager> manager_;
  std::unique_ptr<QObject> sockets_;  // parent of our own connections
  std::shared_ptr<IdleConnections> idle_;
  std::shared_ptr<PhaseTimer> phaseTimer_;
  std::optional<TlsConfigs> tls_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::vector<QPointer<QNetworkReply>> retired_;
  std::shared_ptr<Resumes> resumes_ = std::make_shared<Resumes>();
};

}  // namespace tarnek::http
