#pragma once

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

#include "core/l10n/generated/app_localizations.h"
#include "features/bandwidth/presentation/bandwidth_usage_provider.h"

namespace tarnek {

// The dial of the data-usage page.
struct DialLook {
  double fraction = 0;  // 0..1 of the ring filled
  QString centre;       // "42%" or "∞"
  QString caption;      // "used" or "no limit"
  QString colour;       // "#RRGGBB"
  bool limited = false;
};
DialLook dialLook(std::optional<double> percentageUsed, const AppLocalizations& l10n);

// The details card's rows: [{label, value}].
QVariantList usageDetailRows(const BandwidthUsageDto& usage, const AppLocalizations& l10n);

// The line under the dial.
QString meterLine(const BandwidthUsageDto& usage, const AppLocalizations& l10n);

// The throttle banner's text for the current speed.
QString throttleText(std::optional<std::int64_t> mbps, const AppLocalizations& l10n);

// The data-usage page: banners, the dial, the details; the reserve card has its own model.
class BandwidthViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString state READ state NOTIFY changed)  // loading, error, data
  Q_PROPERTY(QVariantMap error READ error NOTIFY changed)
  Q_PROPERTY(bool throttled READ throttled NOTIFY changed)
  Q_PROPERTY(QString throttleTitle READ throttleTitle NOTIFY changed)
  Q_PROPERTY(QString throttleText READ throttleBannerText NOTIFY changed)
  Q_PROPERTY(QString upgradeLabel READ upgradeLabel NOTIFY changed)
  Q_PROPERTY(bool noUsage READ noUsage NOTIFY changed)
  Q_PROPERTY(QString noUsageText READ noUsageText NOTIFY changed)
  Q_PROPERTY(double dialFraction READ dialFraction NOTIFY changed)
  Q_PROPERTY(QString dialText READ dialText NOTIFY changed)
  Q_PROPERTY(QString dialCaption READ dialCaption NOTIFY changed)
  Q_PROPERTY(QString dialColor READ dialColor NOTIFY changed)
  Q_PROPERTY(bool dialLimited READ dialLimited NOTIFY changed)
  Q_PROPERTY(QString meterText READ meterText NOTIFY changed)
  Q_PROPERTY(bool willHitCap READ willHitCap NOTIFY changed)
  Q_PROPERTY(QString projectionText READ projectionText NOTIFY changed)
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

 public:
  explicit BandwidthViewModel(QObject* parent = nullptr);
  ~BandwidthViewModel() override;

  // None: the installed connection UI's provider.
  static void setDependencies(std::function<BandwidthUsageProvider*()> make);
  void attach(BandwidthUsageProvider* usage);

  QString title() const;
  QString state() const;
  QVariantMap error() const;
  bool throttled() const { return usage_ && usage_->isThrottled; }
  QString throttleTitle() const;
  QString throttleBannerText() const;
  QString upgradeLabel() const;
  bool noUsage() const { return usage_ && usage_->bytesUsed == 0; }
  QString noUsageText() const;
  double dialFraction() const { return dial().fraction; }
  QString dialText() const { return dial().centre; }
  QString dialCaption() const { return dial().caption; }
  QString dialColor() const { return dial().colour; }
  bool dialLimited() const { return dial().limited; }
  QString meterText() const;
  bool willHitCap() const { return usage_ && usage_->willHitCap; }
  QString projectionText() const;
  QVariantList rows() const;

  // The error view's retry.
  Q_INVOKABLE void refresh();
  // The throttle banner's "Upgrade": the redeem page.
  Q_INVOKABLE void upgrade();

 signals:
  void changed();
  void pushRequested(const QString& location);

 private:
  DialLook dial() const;

  BandwidthUsageProvider* provider_ = nullptr;
  std::optional<BandwidthUsageDto> usage_;
  QString state_ = QStringLiteral("loading");
  Subscription watch_;
};

}  // namespace tarnek
