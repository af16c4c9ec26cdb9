/*
 * Presents the data usage: snapshots from a provider become a state name, and the last figures
 * become the dial, the rows and the texts. attach() subscribes and keeps the newest value; the
 * getters work out their answers from it on each read, so one changed(), from new data or a
 * language switch, brings the whole view up to date. The free functions hold the display rules and
 * take the language as an argument, apart from any model.
 */
#include "features/bandwidth/presentation/bandwidth_view_model.h"

#include <algorithm>

#include "core/l10n/active_locale.h"
#include "core/l10n/connection_texts.h"
#include "core/utils/format.h"
#include "core/utils/rounding.h"
#include "features/connection/presentation/providers/connection_ui.h"

namespace tarnek {
namespace {

// Empty until setDependencies() fills it. It is read in the constructor only, so a change affects
// models created afterwards.
std::function<BandwidthUsageProvider*()>& dependencySource() {
  static std::function<BandwidthUsageProvider*()> make;
  return make;
}

const AppLocalizations& l10n() { return ActiveLocale::instance().localizations(); }

QVariantMap row(const QString& label, const QString& value) {
  return {{QStringLiteral("label"), label}, {QStringLiteral("value"), value}};
}

QString pick(const char* en, const char* es) { return l10n().pick(QString::fromUtf8(en), QString::fromUtf8(es)); }

}  // namespace

DialLook dialLook(std::optional<double> percentageUsed, const AppLocalizations& l) {
  // No percentage means a plan without a limit: an empty dial with the infinity sign, not 0%.
  if (!percentageUsed) {
    return {0, QStringLiteral("∞"), l.pick(QStringLiteral("no limit"), QStringLiteral("sin límite")),
            QStringLiteral("#9E9E9E"), false};
  }
  // Both the dial and its label use the clamped value, so 130 shows a full dial and "100%".
  const double v = std::clamp(*percentageUsed, 0.0, 100.0);
  QString colour = QStringLiteral("#4CAF50");
  // Tested from the highest step down, on the value before rounding: 89.6 is below 90 and so gets
  // the colour of the 75 step.
  if (v >= 90) {
    colour = QStringLiteral("#E53935");
  } else if (v >= 75) {
    colour = QStringLiteral("#FF5722");
  } else if (v >= 50) {
    colour = QStringLiteral("#FFC107");
  }
  // The dial takes a fraction and the label a percentage: 40 gives 0.4 and "40%".
  return {v / 100.0, QString::number(roundHalfAwayFromZero(v)) + QLatin1Char('%'),
          l.pick(QStringLiteral("used"), QStringLiteral("usado")), colour, true};
}

QVariantList usageDetailRows(const BandwidthUsageDto& u, const AppLocalizations& l) {
  // Takes Spanish first, while pick() above and AppLocalizations::pick take English first; swapped
  // arguments would still compile.
  const auto t = [&l](const char* es, const char* en) { return l.pick(QString::fromUtf8(en), QString::fromUtf8(es)); };
  QVariantList rows;
  rows << row(t("Período", "Period"), u.period);
  rows << row(t("Datos usados", "Data used"), formatDataBytes(u.bytesUsed));
  if (u.dataCapGb || u.dataCapMb) {
    // formatCap() may yield nothing even with a cap field set; the row then stays, with a dash as
    // its value.
    rows << row(t("Límite de datos", "Data limit"), formatCap(u.dataCapGb, u.dataCapMb).value_or(QStringLiteral("—")));
  }
  rows << row(t("Velocidad actual", "Current speed"),
              u.currentBandwidthMbps ? AppFormat::bandwidth(*u.currentBandwidthMbps) : t("Ilimitada", "Unlimited"));
  rows << row(t("Días restantes", "Days remaining"), QString::number(u.daysRemaining));
  if (u.projectedUsageGb) {
    rows << row(t("Uso proyectado", "Projected usage"), formatFixedHalfUp(*u.projectedUsageGb, 1) + QStringLiteral(" GB"));
  }
  return rows;
}

QString meterLine(const BandwidthUsageDto& u, const AppLocalizations& l) {
  const QString used = formatDataBytes(u.bytesUsed);
  // The wording follows what formatCap() returns, not the cap fields: without a text from it, the
  // line tells only what was used.
  if (auto cap = formatCap(u.dataCapGb, u.dataCapMb)) return used + l.pick(QStringLiteral(" of "), QStringLiteral(" de ")) + *cap;
  return used + l.pick(QStringLiteral(" used"), QStringLiteral(" usados"));
}

QString throttleText(std::optional<std::int64_t> mbps, const AppLocalizations& l) {
  // Without a figure the sentence leaves the speed out; with 5 it says "reduced to 5 Mbps".
  if (!mbps) return l.pick(QStringLiteral("Your speed was reduced. Upgrade your plan."),
                           QStringLiteral("Tu velocidad fue reducida. Mejora tu plan."));
  const QString n = QString::number(*mbps);
  return l.pick(QStringLiteral("Your speed was reduced to ") + n + QStringLiteral(" Mbps. Upgrade your plan for unlimited browsing."),
                QStringLiteral("Tu velocidad se redujo a ") + n + QStringLiteral(" Mbps. Mejora tu plan para navegación sin límites."));
}

BandwidthViewModel::BandwidthViewModel(QObject* parent) : QObject(parent) {
  connect(&ActiveLocale::instance(), &ActiveLocale::changed, this, &BandwidthViewModel::changed);
  // A source set through setDependencies() wins over the installed ConnectionUi. With neither,
  // nothing is attached and the model keeps its initial state.
  if (dependencySource()) {
    attach(dependencySource()());
  } else if (const ConnectionUi* ui = ConnectionUi::installed()) {
    attach(ui->bandwidthUsage);
  }
}

BandwidthViewModel::~BandwidthViewModel() = default;

void BandwidthViewModel::setDependencies(std::function<BandwidthUsageProvider*()> make) {
  dependencySource() = std::move(make);
}

void BandwidthViewModel::attach(BandwidthUsageProvider* usage) {
  // Ends the old provider's callbacks before the new one is attached. If this was its last
  // watcher, that provider also cancels its refresh timer.
  watch_.reset();
  provider_ = usage;
  const auto take = [this](const BandwidthUsageProvider::Value::Snapshot& snap) {
    // A snapshot without a value leaves the earlier figures in place, so the getters can still
    // answer after a failure.
    if (snap.value) usage_ = snap.value;
    // A refetch keeps what is on show (the figures, or the error view during a retry).
    if (!snap.loading && snap.error) {
      // A fetch that has ended in failure shows the error even if the snapshot still carries a
      // value.
      state_ = QStringLiteral("error");
    } else if (snap.value) {
      state_ = QStringLiteral("data");
    } else if (snap.error) {
      // An error gets this far only while a fetch is running, so a retry after a failed first load
      // does not fall back to the loading view.
      state_ = QStringLiteral("error");
    } else {
      state_ = QStringLiteral("loading");
    }
    emit changed();
  };
  // The callback holds this, so the subscription is kept in a member and is released with the
  // model.
  if (provider_ != nullptr) watch_ = provider_->watch(take);
  // Applying the present snapshot by hand gives the view a state at once, without waiting for the
  // next change.
  if (provider_ != nullptr) take(provider_->snapshot());
}

QString BandwidthViewModel::title() const { return pick("Data usage", "Uso de datos"); }

QString BandwidthViewModel::state() const { return state_; }

// The provider's own error is not passed on: whatever went wrong, the view gets this one code and
// message.
QVariantMap BandwidthViewModel::error() const {
  return {{QStringLiteral("code"), QStringLiteral("LOAD_FAILED")},
          {QStringLiteral("message"), pick("Error loading data", "Error al cargar datos")}};
}

QString BandwidthViewModel::throttleTitle() const { return pick("Speed reduced", "Velocidad reducida"); }

QString BandwidthViewModel::throttleBannerText() const {
  // Depends only on there being figures; isThrottled is not consulted here.
  return usage_ ? throttleText(usage_->currentBandwidthMbps, l10n()) : QString();
}

QString BandwidthViewModel::upgradeLabel() const { return pick("Upgrade", "Mejorar"); }

QString BandwidthViewModel::noUsageText() const {
  return pick("You haven't used any data yet. Once you connect to the VPN, your usage will show up here.",
              "Todavía no has usado datos. Cuando te conectes a la VPN, tu consumo aparecerá aquí.");
}

DialLook BandwidthViewModel::dial() const {
  // Before any figures arrive the dial looks like that of a plan without a limit; state() tells
  // the two apart.
  return dialLook(usage_ ? usage_->percentageUsed : std::nullopt, l10n());
}

QString BandwidthViewModel::meterText() const { return usage_ ? meterLine(*usage_, l10n()) : QString(); }

QString BandwidthViewModel::projectionText() const {
  return pick("Projected: you'll go over the limit this month", "Proyección: superarás el límite este mes");
}

QVariantList BandwidthViewModel::rows() const { return usage_ ? usageDetailRows(*usage_, l10n()) : QVariantList(); }

void BandwidthViewModel::refresh() {
  // Does nothing without a provider; otherwise the new figures come back through the watch set up
  // in attach().
  if (provider_ != nullptr) provider_->refresh();
}

void BandwidthViewModel::upgrade() { emit pushRequested(QStringLiteral("/redeem")); }

}  // namespace tarnek
