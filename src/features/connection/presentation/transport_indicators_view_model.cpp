/*
 * Feeds the transport chain list and the transport badge from one set of sources. attach()
 * installs the sources and subscribes to health samples; each sample replaces latest_ and emits
 * changed, upon which QML reads the rows and badge values again. The getters compute their results
 * on demand from the sources and that last sample.
 */
#include "features/connection/presentation/transport_indicators_view_model.h"

#include <algorithm>

#include "core/utils/rounding.h"
#include "features/connection/presentation/transport_display.h"

namespace tarnek {
namespace {

// A function-local static is built on first use, so the factory can be set or read at any point of
// start-up.
std::function<TransportIndicatorSources()>& dependencySource() {
  static std::function<TransportIndicatorSources()> make;
  return make;
}

}  // namespace

TransportIndicatorsViewModel::TransportIndicatorsViewModel(QObject* parent) : QObject(parent) {
  // The factory is called once for each view model, so setDependencies() affects only those
  // constructed after it.
  if (dependencySource()) attach(dependencySource()());
}

TransportIndicatorsViewModel::~TransportIndicatorsViewModel() = default;

void TransportIndicatorsViewModel::setDependencies(std::function<TransportIndicatorSources()> make) {
  dependencySource() = std::move(make);
}

void TransportIndicatorsViewModel::attach(TransportIndicatorSources sources) {
  // State tied to the previous sources goes first: the old subscription, its last sample and the
  // cached monitoring answer. Otherwise the new sources would be shown with old health data.
  healthWatch_.reset();
  latest_.reset();
  monitoring_.reset();
  sources_ = std::move(sources);
  if (sources_.health != nullptr) {
    healthWatch_ = sources_.health->subscribe([this](const TransportHealthStatus& sample) {
      latest_ = sample;
      emit changed();
    });
  }
  emit changed();
}

// Upper bounds are exclusive: 49 is green, 50 to 149 amber, 150 and above red.
QString TransportIndicatorsViewModel::latencyColor(std::int64_t ms) {
  if (ms < 50) return QStringLiteral("#43A047");
  if (ms < 150) return QStringLiteral("#FFB300");
  return QStringLiteral("#E53935");
}

// A profile is matched by protocol, transport and priority together; its endpoint plays no part.
// With no active transport nothing matches.
bool TransportIndicatorsViewModel::isActive(const ConnectionProfile& p) const {
  const auto& a = sources_.activeTransport;
  return a && a->protocol == p.protocol && a->transport == p.transport && a->priority == p.priority;
}

QString TransportIndicatorsViewModel::chainSubtitle() const {
  if (!sources_.activeTransport) return {};
  return QStringLiteral("Active: ") + TransportDisplay::fullNameFor(*sources_.activeTransport);
}

QVariantList TransportIndicatorsViewModel::rows() const {
  auto sorted = sources_.availableProfiles;
  // Lowest priority number first. The stable sort keeps profiles of equal priority in their given
  // order, and it works on a copy, so the sources stay as they were.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const ConnectionProfile& a, const ConnectionProfile& b) { return a.priority < b.priority; });
  QVariantList out;
  for (const auto& p : sorted) {
    const auto display = TransportDisplay::resolve(p);
    const bool active = isActive(p);
    // The latest sample describes the active transport only, yet its texts are filled in for every
    // row; the visible flags limit them to the active one. A negative latency hides the latency,
    // and a loss of zero hides the loss.
    QVariantMap row{
        {QStringLiteral("priorityText"), QStringLiteral("#%1").arg(p.priority)},
        {QStringLiteral("fullName"), display.fullName},
        {QStringLiteral("detail"), p.transport.toUpper() + QStringLiteral(" / ") + p.endpoint},
        {QStringLiteral("color"), display.color},
        {QStringLiteral("active"), active},
        {QStringLiteral("health"), active ? (latest_ ? QStringLiteral("sample") : QStringLiteral("waiting")) : QString()},
        {QStringLiteral("latencyVisible"), active && latest_ && latest_->latencyMs >= 0},
        {QStringLiteral("latencyText"), latest_ ? QStringLiteral("%1ms").arg(latest_->latencyMs) : QString()},
        {QStringLiteral("latencyColor"), latest_ ? latencyColor(latest_->latencyMs) : QString()},
        {QStringLiteral("lossVisible"), active && latest_ && latest_->packetLossPercent > 0},
        {QStringLiteral("lossText"),
         latest_ ? formatFixedHalfUp(latest_->packetLossPercent, 0) + QLatin1Char('%') : QString()},
    };
    out.append(row);
  }
  return out;
}

QString TransportIndicatorsViewModel::badgeShortName() const {
  return sources_.activeTransport ? TransportDisplay::resolve(*sources_.activeTransport).shortName : QString();
}

QString TransportIndicatorsViewModel::badgeFullName() const {
  return sources_.activeTransport ? TransportDisplay::fullNameFor(*sources_.activeTransport) : QString();
}

QString TransportIndicatorsViewModel::badgeColor() const {
  return sources_.activeTransport ? TransportDisplay::colorFor(*sources_.activeTransport) : QString();
}

bool TransportIndicatorsViewModel::healthDotVisible() const {
  if (!badgeVisible()) return false;
  // Asked only once a badge is on show, then cached until the next attach(), so a later change in
  // the callback's answer is not picked up. A missing callback counts as not monitoring.
  if (!monitoring_) monitoring_ = sources_.isMonitoring ? sources_.isMonitoring() : false;
  return *monitoring_;
}

QString TransportIndicatorsViewModel::healthDotColor() const {
  // Until the first sample arrives the transport counts as healthy, so the dot starts in the
  // badge's own colour.
  const bool healthy = !latest_ || latest_->isHealthy;
  return healthy ? badgeColor() : QStringLiteral("#E53935");
}

}  // namespace tarnek
