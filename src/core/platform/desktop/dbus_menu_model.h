#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QVector>
#include <optional>

#include "core/platform/desktop/dbus_menu_types.h"
#include "core/platform/desktop/tray_model.h"

namespace tarnek::desktop {

// An entry's label as dbusmenu shows it: '_' marks a mnemonic there, so a literal one is doubled.
QString dbusMenuLabel(const QString& label);

// The tray menu as dbusmenu items: the root (id 0, a submenu) and the entries below it, with ids
// 1..n in order. Ids go by position, so after a rebuild an id names the entry now in that place:
// the menu changes its texts and states but keeps its shape, and a click the host sent just
// before a rebuild still lands on the entry the user meant.
class DbusMenuModel {
 public:
  // Replaces the entries and counts a new revision.
  void setEntries(QVector<TrayMenuEntry> entries);
  uint revision() const { return revision_; }

  // Whether `id` is the root or an entry.
  bool contains(int id) const;
  // The entry a click on `id` stands for: absent for the root, unknown ids, separators and
  // disabled entries.
  std::optional<TrayMenuEntry> clickable(int id) const;
  // Item `id` with the items below it down to `depth` levels (-1: all), each with the properties
  // named in `names` (none named: all); absent for an unknown id.
  std::optional<DbusMenuLayoutItem> layout(int id, int depth, const QStringList& names) const;
  // The properties of item `id` named in `names` (none named: all); absent for an unknown id.
  std::optional<QVariantMap> properties(int id, const QStringList& names) const;

 private:
  QVector<TrayMenuEntry> entries_;
  uint revision_ = 0;
};

}  // namespace tarnek::desktop
