#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

#include "core/async/broadcast.h"
#include "features/connection/data/connection_records.h"

namespace tarnek {

// What the transport chain card and the transport chip read.
struct TransportIndicatorSources {
  // The active transport and the offered chain; nothing writes them in this client, so both
  // views stay empty.
  std::optional<ConnectionProfile> activeTransport;
  QVector<ConnectionProfile> availableProfiles;
  Broadcast<TransportHealthStatus>* health = nullptr;
  // Read once, when first needed.
  std::function<bool()> isMonitoring;
};

// The transport fallback indicator (the chain card) and the transport status badge (the chip).
class TransportIndicatorsViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool chainVisible READ chainVisible NOTIFY changed)
  Q_PROPERTY(QString chainTitle READ chainTitle CONSTANT)
  Q_PROPERTY(QString chainSubtitle READ chainSubtitle NOTIFY changed)
  // [{priorityText, fullName, detail, color, active, health ("waiting", "sample" or ""),
  //   latencyVisible, latencyText, latencyColor, lossVisible, lossText}]
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
  Q_PROPERTY(bool badgeVisible READ badgeVisible NOTIFY changed)
  Q_PROPERTY(QString badgeShortName READ badgeShortName NOTIFY changed)
  Q_PROPERTY(QString badgeFullName READ badgeFullName NOTIFY changed)
  Q_PROPERTY(QString badgeColor READ badgeColor NOTIFY changed)
  Q_PROPERTY(bool healthDotVisible READ healthDotVisible NOTIFY changed)
  Q_PROPERTY(QString healthDotColor READ healthDotColor NOTIFY changed)

 public:
  explicit TransportIndicatorsViewModel(QObject* parent = nullptr);
  ~TransportIndicatorsViewModel() override;

  static void setDependencies(std::function<TransportIndicatorSources()> make);
  void attach(TransportIndicatorSources sources);

  static QString latencyColor(std::int64_t ms);

  bool chainVisible() const { return !sources_.availableProfiles.isEmpty(); }
  QString chainTitle() const { return QStringLiteral("Transport Chain"); }
  QString chainSubtitle() const;
  QVariantList rows() const;
  bool badgeVisible() const { return sources_.activeTransport.has_value(); }
  QString badgeShortName() const;
  QString badgeFullName() const;
  QString badgeColor() const;
  bool healthDotVisible() const;
  QString healthDotColor() const;

 signals:
  void changed();

 private:
  bool isActive(const ConnectionProfile& p) const;

  TransportIndicatorSources sources_;
  std::optional<TransportHealthStatus> latest_;
  mutable std::optional<bool> monitoring_;
  Subscription healthWatch_;
};

}  // namespace tarnek
