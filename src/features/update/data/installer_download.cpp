/*
 * Streams one installer into an open file while hashing it, with limits on size, silence and
 * redirects. Signal handlers on the reply check and write the data and share a Watch record with
 * the coroutine, which waits for the reply to finish. A handler that finds a problem records it
 * through fail(), which posts an abort, and the abort ends the wait. The coroutine then removes
 * the handlers, makes its own last checks and fills the outcome.
 */
#include "features/update/data/installer_download.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSslConfiguration>
#include <QCoro/QCoroNetworkReply>

#include "core/app_environment/app_environment.h"
#include "core/async/event_loop.h"
#include "core/config/app_config.h"
#include "core/network/no_cookie_jar.h"
#include "core/network/pinned_roots.h"
#include "core/platform/url_launcher.h"

namespace tarnek {

namespace {

bool isSuccess(int status) { return status >= 200 && status < 300; }

}  // namespace

QtInstallerDownloader::QtInstallerDownloader(QList<QSslCertificate> extraRoots, InstallerDownloadLimits limits,
                                             Scheduler& scheduler)
    : extraRoots_(std::move(extraRoots)),
      limits_(limits),
      scheduler_(scheduler),
      manager_(std::make_unique<QNetworkAccessManager>()) {
  manager_->setCookieJar(new http::NoCookieJar(manager_.get()));
  manager_->setCache(nullptr);
  // download() frees the reply itself, since it still reads the error and status after the reply
  // has finished.
  manager_->setAutoDeleteReplies(false);
}

QtInstallerDownloader::~QtInstallerDownloader() = default;

QList<QSslCertificate> QtInstallerDownloader::buildConfigExtraRoots() {
  QList<QSslCertificate> roots;
  const QString file = config::pinnedRootsPemFile();
  if (AppEnvironment::esProduccion() || file.isEmpty()) return roots;
  for (const auto& root : http::pinnedRootsFromFile(file)) roots += QSslCertificate::fromData(root.pem, QSsl::Pem);
  return roots;
}

QCoro::Task<InstallerDownloadOutcome> QtInstallerDownloader::download(QUrl url, QFile& target, Progress progress) {
  InstallerDownloadOutcome outcome;
  QNetworkRequest request(url);
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  QList<QSslCertificate> roots = QSslConfiguration::systemCaCertificates();
  roots += extraRoots_;
  tls.setCaCertificates(roots);
  tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
  request.setSslConfiguration(tls);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  // Under this policy Qt holds each redirect until redirectAllowed is emitted, which the handler
  // below does only for an accepted address.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
  request.setMaximumRedirectsAllowed(limits_.maxRedirects);

  struct Watch {
    QCryptographicHash hash{QCryptographicHash::Sha256};
    qint64 written = 0;
    qint64 declared = -1;
    bool failed = false;
    QString problem;
    TimerHandle idle;
  };
  auto watch = std::make_shared<Watch>();
  QNetworkReply* raw = manager_->get(request);
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(raw, [](QNetworkReply* r) { r->deleteLater(); });
  QPointer<QNetworkReply> guard(raw);
  // The first problem wins: later calls return early, so the error caused by the abort cannot hide
  // the real reason.
  auto fail = [watch, guard](QString problem) {
    if (watch->failed) return;
    watch->failed = true;
    watch->problem = std::move(problem);
    // Not from inside the reply's own signal: nothing more is written meanwhile (failed is set).
    postToLoop([guard] {
      if (guard && !guard->isFinished()) guard->abort();
    });
  };
  // The limit counts from the latest headers or chunk, not from the start of the download. This
  // relies on assigning to idle dropping the earlier timer.
  auto arm = [this, watch, fail] {
    watch->idle = scheduler_.singleShot(limits_.receive, [fail] { fail(QStringLiteral("no data within the receive limit")); });
  };
  auto status = [guard] { return guard ? guard->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0; };
  const qint64 maxBytes = limits_.maxBytes;

  QObject::connect(raw, &QNetworkReply::redirected, raw, [guard, fail](const QUrl& next) {
    // Only to an absolute https address with a host: never down to http.
    if (!UrlLauncher::safeExternalUrl(next.toString(QUrl::FullyEncoded))) {
      fail(QStringLiteral("redirect refused: not an absolute https address"));
      return;
    }
    if (guard) emit guard->redirectAllowed();
  });
  QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [watch, guard, fail, arm, status, maxBytes] {
    arm();
    const int code = status();
    if (code >= 300 && code < 400) return;  // a redirect on its way
    if (!isSuccess(code)) {
      fail(QStringLiteral("HTTP status %1").arg(code));
      return;
    }
    const QVariant length = guard->header(QNetworkRequest::ContentLengthHeader);
    // -1 stands for no declared length. Then no progress is reported and only the running count in
    // readyRead enforces the size limit.
    watch->declared = length.isValid() ? length.toLongLong() : -1;
    if (watch->declared > maxBytes) fail(QStringLiteral("declared length over the limit"));
  });
  // The file is captured by reference, so the caller must keep it open until the task ends.
  QObject::connect(raw, &QNetworkReply::readyRead, raw, [watch, guard, fail, arm, status, maxBytes, &target, progress] {
    if (!guard || watch->failed) return;
    arm();
    const QByteArray chunk = guard->readAll();
    if (!isSuccess(status())) return;  // a redirect's body is dropped; any other is refused above
    // Tested before writing, so the file never passes the limit. With the default of 536870912
    // bytes, 536870000 written and a chunk of 1000 make 536871000, and that chunk is refused.
    if (watch->written + chunk.size() > maxBytes) {
      fail(QStringLiteral("body over the size limit"));
      return;
    }
    if (target.write(chunk) != chunk.size()) {
      fail(QStringLiteral("cannot write the installer file"));
      return;
    }
    watch->hash.addData(chunk);
    watch->written += chunk.size();
    if (progress && watch->declared > 0 && !chunk.isEmpty()) {
      // 50 of 200 declared bytes give 0.25; the cap covers a body longer than declared.
      progress(std::min(1.0, static_cast<double>(watch->written) / static_cast<double>(watch->declared)));
    }
  });
  // Armed before any answer arrives, so a server that stays silent from the start also runs into
  // the limit.
  arm();
  // -1 sets no overall time limit; a slow download may go on as long as data keeps arriving.
  co_await qCoro(raw).waitForFinished(std::chrono::milliseconds(-1));
  watch->idle.cancel();
  QObject::disconnect(raw, nullptr, nullptr, nullptr);
  if (!watch->failed && reply->error() != QNetworkReply::NoError) {
    watch->failed = true;
    watch->problem = QStringLiteral("network error %1").arg(static_cast<int>(reply->error()));
  }
  // A reply without any HTTP status reads as 0 and fails here too.
  if (!watch->failed && !isSuccess(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt())) {
    watch->failed = true;
    watch->problem = QStringLiteral("no successful answer");
  }
  // QFile buffers its writes, so a full disk may show up only at the flush.
  if (!watch->failed && !target.flush()) {
    watch->failed = true;
    watch->problem = QStringLiteral("cannot write the installer file");
  }
  outcome.ok = !watch->failed;
  outcome.bytes = watch->written;
  // Filled in after a failure as well, when it covers just the part that was written.
  outcome.sha256Hex = QString::fromLatin1(watch->hash.result().toHex());
  outcome.problem = watch->problem;
  co_return outcome;
}

}  // namespace tarnek
