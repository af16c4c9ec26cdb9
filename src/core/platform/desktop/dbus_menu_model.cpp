/*
 * Translates tray entries into dbusmenu items with numeric ids and property maps. Id 0 is the root
 * and id n is entries_[n - 1], a mapping that every lookup here relies on. layout() builds on
 * properties(), which collects all of an item's properties and then filters them by name.
 */
#include "core/platform/desktop/dbus_menu_model.h"

namespace tarnek::desktop {

namespace {

QVariantMap allPropertiesOf(const TrayMenuEntry& entry) {
  // A separator carries its type alone, so asking it for a label or state finds nothing.
  if (entry.kind == TrayMenuKind::separator) return {{QStringLiteral("type"), QStringLiteral("separator")}};
  QVariantMap properties{{QStringLiteral("label"), dbusMenuLabel(entry.label)},
                         {QStringLiteral("enabled"), entry.enabled},
                         {QStringLiteral("visible"), true}};
  if (entry.kind == TrayMenuKind::checkbox) {
    properties.insert(QStringLiteral("toggle-type"), QStringLiteral("checkmark"));
    properties.insert(QStringLiteral("toggle-state"), entry.checked ? 1 : 0);
  }
  return properties;
}

QVariantMap rootProperties() { return {{QStringLiteral("children-display"), QStringLiteral("submenu")}}; }

// Works on its own copy of the map. Names the item does not have are ignored, so the result may be
// empty.
QVariantMap only(QVariantMap properties, const QStringList& names) {
  if (names.isEmpty()) return properties;
  for (auto it = properties.begin(); it != properties.end();) {
    if (names.contains(it.key()))
      ++it;
    else
      it = properties.erase(it);
  }
  return properties;
}

}  // namespace

QString dbusMenuLabel(const QString& label) {
  QString text = label;
  // "a_b" becomes "a__b", which the host shows as "a_b".
  return text.replace(u'_', QStringLiteral("__"));
}

void DbusMenuModel::setEntries(QVector<TrayMenuEntry> entries) {
  entries_ = std::move(entries);
  // Counts even when the new entries equal the old; the first call gives revision 1.
  ++revision_;
}

// The upper bound is inclusive because ids of entries start at 1: with three entries, 0 to 3 are
// known.
bool DbusMenuModel::contains(int id) const { return id >= 0 && id <= entries_.size(); }

std::optional<TrayMenuEntry> DbusMenuModel::clickable(int id) const {
  if (id < 1 || id > entries_.size()) return std::nullopt;
  const TrayMenuEntry& entry = entries_[id - 1];
  if (entry.kind == TrayMenuKind::separator || !entry.enabled) return std::nullopt;
  return entry;
}

std::optional<QVariantMap> DbusMenuModel::properties(int id, const QStringList& names) const {
  if (!contains(id)) return std::nullopt;
  return only(id == 0 ? rootProperties() : allPropertiesOf(entries_[id - 1]), names);
}

std::optional<DbusMenuLayoutItem> DbusMenuModel::layout(int id, int depth, const QStringList& names) const {
  std::optional<QVariantMap> props = properties(id, names);
  if (!props) return std::nullopt;
  DbusMenuLayoutItem item{id, std::move(*props), {}};
  // Only the root has items below it.
  if (id == 0 && depth != 0) {
    item.children.reserve(entries_.size());
    // Each child id is within range, so properties() has a value to dereference.
    for (int child = 1; child <= entries_.size(); ++child)
      item.children.push_back({child, *properties(child, names), {}});
  }
  return item;
}

}  // namespace tarnek::desktop
