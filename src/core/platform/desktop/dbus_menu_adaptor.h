#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusContext>
#include <QDBusVariant>
#include <QList>
#include <QStringList>
#include <QVector>
#include <functional>

#include "core/platform/desktop/dbus_menu_model.h"
#include "core/platform/desktop/dbus_menu_types.h"
#include "core/platform/desktop/tray_model.h"

namespace tarnek::desktop {

// The object a menu is exported on. QtDBus hands the context of a call (needed for an error
// reply) to the exported object, not to its adaptors.
class DbusMenuObject final : public QObject, public QDBusContext {
  Q_OBJECT

 public:
  using QObject::QObject;
};

// com.canonical.dbusmenu over a DbusMenuModel, on the object it is created for. The host reads
// the layout and sends the user's clicks; the menu is never shown by us.
class DbusMenuAdaptor final : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
  Q_PROPERTY(uint Version READ version)
  Q_PROPERTY(QString TextDirection READ textDirection)
  Q_PROPERTY(QString Status READ status)
  Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

 public:
  // Told of a click on a clickable entry, inside the D-Bus call: it defers its own work.
  using ClickHandler = std::function<void(const TrayMenuEntry&)>;

  DbusMenuAdaptor(DbusMenuObject* object, ClickHandler onClick);

  // Replaces the entries, counts a new revision and tells the host.
  void setEntries(QVector<TrayMenuEntry> entries);
  const DbusMenuModel& model() const { return model_; }

  uint version() const { return dbusmenu::kVersion; }
  QString textDirection() const { return QStringLiteral("ltr"); }
  QString status() const { return QStringLiteral("normal"); }
  QStringList iconThemePath() const { return {}; }

 public Q_SLOTS:
  uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                 tarnek::desktop::DbusMenuLayoutItem& layout);
  QList<tarnek::desktop::DbusMenuItemProperties> GetGroupProperties(const QList<int>& ids,
                                                                    const QStringList& propertyNames);
  QDBusVariant GetProperty(int id, const QString& name);
  void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp);
  QList<int> EventGroup(const QList<tarnek::desktop::DbusMenuEvent>& events);
  bool AboutToShow(int id);
  QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

 Q_SIGNALS:
  void LayoutUpdated(uint revision, int parent);

 private:
  // Whether `id` names an item; handles a click on a clickable entry.
  bool handleEvent(int id, const QString& eventId);

  DbusMenuObject* object_;
  DbusMenuModel model_;
  ClickHandler onClick_;
};

}  // namespace tarnek::desktop
