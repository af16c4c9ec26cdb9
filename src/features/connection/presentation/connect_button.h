#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "core/l10n/generated/app_localizations.h"
#include "core/tunnel/tunnel_types.h"

namespace tarnek {

// What the round connect button shows for a status.
struct ConnectButtonLook {
  QString label;
  QString icon;
  QColor first;   // gradient, top left
  QColor second;  // gradient, bottom right
  bool enabled = true;
  bool pulsing = false;   // connected
  bool spinning = false;  // connecting, negotiating, reconnecting
  // What a press does, for assistive technology, where the label does not say it (a connected
  // button's label is its status); empty otherwise.
  QString hint;
};

ConnectButtonLook connectButtonLook(TunnelStatus status, const AppLocalizations& l10n);

// QML face of the look; `status` is a TunnelStatus name ("connected", …).
class ConnectButtonModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY changed)
  Q_PROPERTY(QString label READ label NOTIFY changed)
  Q_PROPERTY(QString icon READ icon NOTIFY changed)
  Q_PROPERTY(QColor firstColor READ firstColor NOTIFY changed)
  Q_PROPERTY(QColor secondColor READ secondColor NOTIFY changed)
  Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
  Q_PROPERTY(bool pulsing READ pulsing NOTIFY changed)
  Q_PROPERTY(bool spinning READ spinning NOTIFY changed)
  Q_PROPERTY(QString hint READ hint NOTIFY changed)

 public:
  explicit ConnectButtonModel(QObject* parent = nullptr);
  QString status() const;
  void setStatus(const QString& status);
  QString label() const { return look_.label; }
  QString icon() const { return look_.icon; }
  QColor firstColor() const { return look_.first; }
  QColor secondColor() const { return look_.second; }
  bool enabled() const { return look_.enabled; }
  bool pulsing() const { return look_.pulsing; }
  bool spinning() const { return look_.spinning; }
  QString hint() const { return look_.hint; }

 signals:
  void changed();

 private:
  void update();
  TunnelStatus status_ = TunnelStatus::disconnected;
  ConnectButtonLook look_;
};

// A TunnelStatus from its name; disconnected for an unknown name.
TunnelStatus tunnelStatusFromName(const QString& name);

}  // namespace tarnek
