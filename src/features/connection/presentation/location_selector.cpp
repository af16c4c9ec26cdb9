/*
 * Supplies the location card and its region picker with texts and tiles, and applies the region
 * the user picks. The card follows the stored region, while the server list is watched only while
 * the picker is open. Tiles and texts are computed on each read from the stored region, the list
 * and the active language, so the changed signal is enough to refresh them. A choice goes to the
 * region controller, and its result comes back as a snack bar.
 */
#include "features/connection/presentation/location_selector.h"

#include "core/di/settings_notifiers.h"

#include <QPointer>
#include <QVariantMap>

#include "core/async/tasks.h"
#include "core/l10n/active_locale.h"
#include "core/l10n/app_error_l10n.h"

namespace tarnek {
namespace {

// Looked up on each call, so a text built after a language change uses the new language.
const AppLocalizations& l10n() { return ActiveLocale::instance().localizations(); }

}  // namespace

// No region means automatic, with an empty key. The last return serves every region other than us,
// so a new one needs its own branch before it.
RegionChoiceLook regionChoiceLook(std::optional<Region> region, const AppLocalizations& l) {
  if (!region) {
    return {QString(), QStringLiteral("🌐"), l.pick(QStringLiteral("Automatic"), QStringLiteral("Automático")),
            l.pick(QStringLiteral("Fastest (chosen by TarnekVPN)"), QStringLiteral("Más rápido (lo elige TarnekVPN)"))};
  }
  if (*region == Region::us) {
    return {regionKey(Region::us), QStringLiteral("🇺🇸"),
            l.pick(QStringLiteral("United States"), QStringLiteral("Estados Unidos")),
            l.pick(QStringLiteral("Americas · low latency"), QStringLiteral("América · baja latencia"))};
  }
  return {regionKey(Region::eu), QStringLiteral("🇪🇺"), l.pick(QStringLiteral("Europe"), QStringLiteral("Europa")),
          l.pick(QStringLiteral("EU privacy and low latency"), QStringLiteral("Privacidad y baja latencia en la UE"))};
}

// With eu stored and a list that covers only us, the result is Automatic and United States,
// neither marked. Without a list, only the automatic tile remains.
QVector<RegionTile> regionTiles(const std::optional<QVector<ServerDto>>& servers, std::optional<Region> stored,
                                const AppLocalizations& l) {
  QVector<RegionTile> tiles{{regionChoiceLook(std::nullopt, l), !stored}};
  if (!servers) return tiles;
  for (Region r : RegionClassifier::availableRegions(*servers)) tiles.push_back({regionChoiceLook(r, l), stored == r});
  return tiles;
}

// For Europe the English text is "Switching to Europe: reconnecting your VPN…" if the tunnel was
// active, otherwise "Location: Europe".
QString regionAppliedMessage(std::optional<Region> region, bool wasActive, const AppLocalizations& l) {
  const QString label = regionChoiceLook(region, l).title;
  if (wasActive) {
    return l.pick(QStringLiteral("Switching to ") + label + QStringLiteral(": reconnecting your VPN…"),
                  QStringLiteral("Cambiando a ") + label + QStringLiteral(": reconectando tu VPN…"));
  }
  return l.pick(QStringLiteral("Location: "), QStringLiteral("Ubicación: ")) + label;
}

// Looks for the installed ConnectionUi once, here. If none is valid, ui_ stays empty for the life
// of the model, and the methods that need it check for that.
LocationSelectorViewModel::LocationSelectorViewModel(QObject* parent) : QObject(parent) {
  if (const ConnectionUi* ui = ConnectionUi::installed(); ui && ui->valid()) ui_ = *ui;
  attach();
}

LocationSelectorViewModel::LocationSelectorViewModel(const ConnectionUi& ui, QObject* parent)
    : QObject(parent), ui_(ui) {
  attach();
}

void LocationSelectorViewModel::attach() {
  connect(&ActiveLocale::instance(), &ActiveLocale::changed, this, &LocationSelectorViewModel::changed);
  if (!ui_) return;
  // The value passed in is ignored, since stored() reads the state again when a binding asks.
  regionSubscription_ = ui_->selectedRegion->changes.subscribe([this](const std::optional<QString>&) { emit changed(); });
}

std::optional<Region> LocationSelectorViewModel::stored() const {
  // Nothing installed: the setting's default, United States.
  return ui_ ? regionFromKey(ui_->selectedRegion->state()) : std::optional<Region>(Region::us);
}

RegionChoiceLook LocationSelectorViewModel::current() const { return regionChoiceLook(stored(), l10n()); }

QString LocationSelectorViewModel::accessibleName() const {
  const RegionChoiceLook look = current();
  return l10n().pick(QStringLiteral("Location"), QStringLiteral("Ubicación")) + QStringLiteral(": ") + look.title +
         QStringLiteral(". ") + look.subtitle;
}

// Returns early on an unchanged value, so opening twice does not watch twice. Closing drops the
// list as well, so the next opening starts from the snapshot of that moment and not from old
// tiles.
void LocationSelectorViewModel::setPickerOpen(bool open) {
  if (open == pickerOpen_) return;
  pickerOpen_ = open;
  if (!open) {
    listSubscription_.reset();
    servers_.reset();
  } else if (ui_) {
    listSubscription_ = ui_->serverList->watch([this](const ServerListValue::Snapshot& s) {
      // Loading or failed: only the automatic tile.
      servers_ = s.loading || s.error ? std::nullopt : s.value;
      emit changed();
    });
    // Reads the present snapshot too, so the first tiles do not depend on when watch first calls
    // back.
    const auto& s = ui_->serverList->snapshot();
    servers_ = s.loading || s.error ? std::nullopt : s.value;
  }
  emit changed();
}

// The map keys are the names QML reads from each tile, so renaming one means changing the QML as
// well.
QVariantList LocationSelectorViewModel::tiles() const {
  QVariantList out;
  for (const RegionTile& t : regionTiles(servers_, stored(), l10n())) {
    out.push_back(QVariantMap{{QStringLiteral("key"), t.look.key},
                              {QStringLiteral("flag"), t.look.flag},
                              {QStringLiteral("title"), t.look.title},
                              {QStringLiteral("subtitle"), t.look.subtitle},
                              {QStringLiteral("selected"), t.selected},
                              {QStringLiteral("accessibleName"), t.look.title + QStringLiteral(". ") + t.look.subtitle}});
  }
  return out;
}

// Returns to QML without waiting for the region to be applied; the outcome arrives later through
// snackBar.
void LocationSelectorViewModel::select(const QString& key) {
  fireAndForget(onSelect(key.isEmpty() ? std::nullopt : regionFromKey(key)));
}

QCoro::Task<void> LocationSelectorViewModel::onSelect(std::optional<Region> region) {
  if (!ui_) co_return;
  RegionSelectionController* controller = ui_->regionController;
  // Read before the wait, because applying the region may itself change the tunnel status and the
  // message depends on what it was before.
  const bool wasActive = isActiveTunnelStatus(ui_->providers->currentState().status);
  QPointer<LocationSelectorViewModel> self(this);
  Result<void> outcome = co_await controller->applyRegion(region);
  // The model may be destroyed during the wait; the QPointer is then null, and no member may be
  // touched or signal emitted.
  if (!self) co_return;
  if (outcome.isFailure()) {
    emit self->snackBar(AppErrorL10n::localized(outcome.error(), l10n()), QStringLiteral("error"));
  } else {
    emit self->snackBar(regionAppliedMessage(region, wasActive, l10n()), QStringLiteral("normal"));
  }
}

}  // namespace tarnek
