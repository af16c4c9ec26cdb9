/*
 * Declares the look of the status line and the QML model that serves it. QML writes status and
 * proxyOnly, and reads back label, colour and icon, which come from a stored look, not from a
 * computation in each getter.
 */
#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "core/l10n/generated/app_localizations.h"
#include "core/tunnel/tunnel_types.h"

namespace tarnek {

// The status line above the connect button: label, colour and icon.
struct StatusIndicatorLook {
  QString label;
  QColor color;
  QString icon;
};

StatusIndicatorLook statusIndicatorLook(TunnelStatus status, TunnelCoverage coverage, const AppLocalizations& l10n);

class StatusIndicatorModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY changed)
  Q_PROPERTY(bool proxyOnly READ proxyOnly WRITE setProxyOnly NOTIFY changed)
  Q_PROPERTY(QString label READ label NOTIFY changed)
  Q_PROPERTY(QColor color READ color NOTIFY changed)
  Q_PROPERTY(QString icon READ icon NOTIFY changed)

 public:
  explicit StatusIndicatorModel(QObject* parent = nullptr);
  QString status() const;
  void setStatus(const QString& status);
  bool proxyOnly() const { return coverage_ == TunnelCoverage::systemProxyOnly; }
  void setProxyOnly(bool proxyOnly);
  QString label() const { return look_.label; }
  QColor color() const { return look_.color; }
  QString icon() const { return look_.icon; }

 signals:
  void changed();

 private:
  // Must run after every write to status_ or coverage_, since the getters read look_ and would
  // otherwise show the previous state.
  void update();
  TunnelStatus status_ = TunnelStatus::disconnected;
  // Starts as full, so a connected status reads as fully connected until setProxyOnly(true) is
  // called.
  TunnelCoverage coverage_ = TunnelCoverage::full;
  StatusIndicatorLook look_;
};

}  // namespace tarnek
