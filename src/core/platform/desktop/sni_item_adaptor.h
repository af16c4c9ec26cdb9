#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QList>
#include <QString>
#include <functional>

#include "core/platform/desktop/sni_types.h"

namespace tarnek::desktop {

// org.kde.StatusNotifierItem on the object it is created for: the item's fixed identity, its
// icon, its tool tip and the path of its menu. The host shows them and reports presses.
class SniItemAdaptor final : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
  Q_PROPERTY(QString Category READ category)
  Q_PROPERTY(QString Id READ id)
  Q_PROPERTY(QString Title READ title)
  Q_PROPERTY(QString Status READ status)
  Q_PROPERTY(int WindowId READ windowId)
  Q_PROPERTY(QString IconName READ noName)
  Q_PROPERTY(QList<tarnek::desktop::SniPixmap> IconPixmap READ iconPixmap)
  Q_PROPERTY(QString OverlayIconName READ noName)
  Q_PROPERTY(QList<tarnek::desktop::SniPixmap> OverlayIconPixmap READ noPixmaps)
  Q_PROPERTY(QString AttentionIconName READ noName)
  Q_PROPERTY(QList<tarnek::desktop::SniPixmap> AttentionIconPixmap READ noPixmaps)
  Q_PROPERTY(QString AttentionMovieName READ noName)
  Q_PROPERTY(tarnek::desktop::SniToolTip ToolTip READ toolTip)
  Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
  Q_PROPERTY(QDBusObjectPath Menu READ menu)

 public:
  // Told of presses inside the D-Bus call: they defer their own work.
  struct Handlers {
    std::function<void()> activate;     // a primary (left) press
    std::function<void()> contextMenu;  // a secondary (right) press
  };

  SniItemAdaptor(QObject* object, QDBusObjectPath menuPath, Handlers handlers);

  // Each tells the host (NewIcon, NewToolTip) only when the value changes.
  void setIconPixmap(QList<SniPixmap> pixmaps);
  void setToolTipTitle(const QString& title);

  QString category() const { return QStringLiteral("ApplicationStatus"); }
  QString id() const { return QStringLiteral("tarnekvpn"); }
  QString title() const;
  QString status() const { return QStringLiteral("Active"); }
  int windowId() const { return 0; }
  QString noName() const { return {}; }
  QList<SniPixmap> iconPixmap() const { return pixmaps_; }
  QList<SniPixmap> noPixmaps() const { return {}; }
  SniToolTip toolTip() const { return {{}, {}, toolTipTitle_, {}}; }
  bool itemIsMenu() const { return false; }
  QDBusObjectPath menu() const { return menuPath_; }

 public Q_SLOTS:
  void Activate(int x, int y);
  void ContextMenu(int x, int y);
  void SecondaryActivate(int x, int y);
  void Scroll(int delta, const QString& orientation);

 Q_SIGNALS:
  void NewTitle();
  void NewIcon();
  void NewToolTip();
  void NewStatus(const QString& status);

 private:
  QDBusObjectPath menuPath_;
  Handlers handlers_;
  QList<SniPixmap> pixmaps_;
  QString toolTipTitle_;
};

}  // namespace tarnek::desktop
