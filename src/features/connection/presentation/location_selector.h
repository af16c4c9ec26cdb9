#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "core/l10n/generated/app_localizations.h"
#include "features/connection/presentation/providers/connection_ui.h"

namespace tarnek {

// One choice of the region picker: automatic (no region) or a region.
struct RegionChoiceLook {
  QString key;  // "" for automatic
  QString flag;
  QString title;
  QString subtitle;
};
RegionChoiceLook regionChoiceLook(std::optional<Region> region, const AppLocalizations& l10n);

// The picker's tiles: automatic, then each region the list covers; none is marked when the
// stored region has no tile.
struct RegionTile {
  RegionChoiceLook look;
  bool selected = false;
};
QVector<RegionTile> regionTiles(const std::optional<QVector<ServerDto>>& servers, std::optional<Region> stored,
                                const AppLocalizations& l10n);

// The snack bar text after a choice was applied.
QString regionAppliedMessage(std::optional<Region> region, bool wasActive, const AppLocalizations& l10n);

// The location card and its region picker.
class LocationSelectorViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString flag READ flag NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
  Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY changed)
  // Whether the picker is open: it watches the server list meanwhile.
  Q_PROPERTY(bool pickerOpen READ pickerOpen WRITE setPickerOpen NOTIFY changed)
  // [{key, flag, title, subtitle, selected, accessibleName}]
  Q_PROPERTY(QVariantList tiles READ tiles NOTIFY changed)

 public:
  explicit LocationSelectorViewModel(QObject* parent = nullptr);
  LocationSelectorViewModel(const ConnectionUi& ui, QObject* parent = nullptr);

  QString flag() const { return current().flag; }
  QString title() const { return current().title; }
  QString subtitle() const { return current().subtitle; }
  QString accessibleName() const;
  bool pickerOpen() const { return pickerOpen_; }
  void setPickerOpen(bool open);
  QVariantList tiles() const;

  // A tile's press: key "" for automatic, else a region key.
  Q_INVOKABLE void select(const QString& key);
  QCoro::Task<void> onSelect(std::optional<Region> region);

 signals:
  void changed();
  void snackBar(const QString& text, const QString& kind);

 private:
  void attach();
  std::optional<Region> stored() const;
  RegionChoiceLook current() const;

  std::optional<ConnectionUi> ui_;
  bool pickerOpen_ = false;
  std::optional<QVector<ServerDto>> servers_;
  Subscription regionSubscription_;
  Subscription listSubscription_;
};

}  // namespace tarnek
