#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QSslCertificate>
#include <QUrl>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

#include "core/async/scheduler.h"

class QNetworkAccessManager;

namespace tarnek {

// What one installer download came to.
struct InstallerDownloadOutcome {
  bool ok = false;      // a 2xx answer received in full
  qint64 bytes = 0;     // written to the file
  QString sha256Hex;    // of the bytes written, as they arrived
  QString problem;      // for the log; never holds the address
};

// Streams one https download into an open file.
class InstallerDownloader {
 public:
  using Progress = std::function<void(double)>;
  virtual ~InstallerDownloader() = default;
  // `progress` gets received ÷ Content-Length while data arrives, only when the answer declares
  // a length above 0.
  virtual QCoro::Task<InstallerDownloadOutcome> download(QUrl url, QFile& target, Progress progress) = 0;
};

struct InstallerDownloadLimits {
  Millis receive{600000};                  // without a byte arriving
  qint64 maxBytes = 512LL * 1024 * 1024;  // a longer body fails the download
  int maxRedirects = 5;
};

// A plain HTTP client of its own: none of the REST client's interceptors, the system roots plus
// `extraRoots` (the stand-in's CA in development builds), no cookies, no cache. Redirects are
// followed to absolute https addresses only, at most `maxRedirects`; an answer outside 2xx fails
// and its body is never written.
class QtInstallerDownloader final : public InstallerDownloader {
 public:
  QtInstallerDownloader(QList<QSslCertificate> extraRoots, InstallerDownloadLimits limits = {},
                        Scheduler& scheduler = Scheduler::system());
  ~QtInstallerDownloader() override;

  // The compiled-in roots: the system's, plus the development roots file outside production.
  static QList<QSslCertificate> buildConfigExtraRoots();

  QCoro::Task<InstallerDownloadOutcome> download(QUrl url, QFile& target, Progress progress) override;

 private:
  QList<QSslCertificate> extraRoots_;
  InstallerDownloadLimits limits_;
  Scheduler& scheduler_;
  std::unique_ptr<QNetworkAccessManager> manager_;
};

}  // namespace tarnek
