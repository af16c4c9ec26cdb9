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
};

// HttpTransport on QNetworkAccessManager: pinned roots only (system roots never trusted),
// redirects within the same origin only, no cookie jar, no cache, and our own connect, send
// and receive limits (each an inactivity limit of its phase) reported as time-outs.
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
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tarnek::http
