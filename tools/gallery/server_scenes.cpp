/*
 * Supplies the server list and the protocol sheet with seven fixed servers and a session that is
 * already connected. install() hands both view model classes a factory that reads from one static
 * Scenes object, and showEuropeOnly later changes the region on that same object, so the list and
 * the region switch share one notifier. Settings live in a map and are gone when the process ends.
 */
#include "server_scenes.h"

#include <QMap>
#include <QVariant>

#include "core/di/settings_notifiers.h"
#include "core/storage/key_value_box.h"
#include "features/connection/presentation/protocol_sheet_view_model.h"
#include "features/servers/presentation/server_list_view_model.h"

namespace gallery {
namespace {

using namespace tarnek;

// A settings box in memory.
class MemoryBox final : public KeyValueBox {
 public:
  QString name() const override { return QStringLiteral("settings"); }
  BoxValueType valueType() const override { return BoxValueType::Text; }
  bool isOpen() const override { return true; }
  std::optional<QString> getText(const QString& key) const override {
    // A missing key gives nullopt, which differs from a key stored with an empty text.
    return values_.contains(key) ? std::optional(values_.value(key)) : std::nullopt;
  }
  std::optional<bool> getBool(const QString&) const override { return std::nullopt; }
  bool containsKey(const QString& key) const override { return values_.contains(key); }
  QStringList keys() const override { return values_.keys(); }
  Result<void> putText(const QString& key, const QString& value) override {
    values_.insert(key, value);
    return Success{};
  }
  // Accepted but not kept, in line with getBool, which has no value for any key: this box holds
  // text only.
  Result<void> putBool(const QString&, bool) override { return Success{}; }
  Result<void> putAllText(const std::vector<std::pair<QString, QString>>& entries) override {
    // Entries are applied in order, so a key given twice keeps its last value.
    for (const auto& [k, v] : entries) values_.insert(k, v);
    return Success{};
  }
  Result<void> remove(const QString& key) override {
    values_.remove(key);
    return Success{};
  }
  Result<void> clear() override {
    values_.clear();
    return Success{};
  }

 private:
  QMap<QString, QString> values_;
};

class SampleServers final : public ServerRepository {
 public:
  // The argument is ignored and the same list comes back each time. It mixes loads from 12 to 84,
  // pro and free servers, and one in maintenance that has no latency, so the rows differ in each
  // of these respects.
  QCoro::Task<Result<QVector<ServerDto>>> getServers(QString) override {
    auto s = [](QString id, QString code, QString country, QString city, double load, QString status, bool pro,
                std::optional<std::int64_t> latency) {
      // The id fills the first two fields, so the samples carry no separate value for the second.
      return ServerDto{id, id, code, country, city, load, status, pro, {}, latency};
    };
    co_return Success{QVector<ServerDto>{
        s("de-fra", "DE", "Germany", "Frankfurt", 18, "online", false, 24),
        s("nl-ams", "NL", "Netherlands", "Amsterdam", 46, "online", true, 31),
        s("us-mia", "US", "United States", "Miami", 62, "online", false, 118),
        s("de-ber", "DE", "Germany", "Berlin", 84, "online", true, 29),
        s("es-mad", "ES", "Spain", "Madrid", 12, "maintenance", false, std::nullopt),
        s("us-nyc", "US", "United States", "New York", 35, "online", false, 96),
        s("fr-par", "FR", "France", "Paris", 51, "online", false, 27),
    }};
  }
};

struct Scenes {
  // `region` is built on this box and `servers` on `repository`, so each source must be declared
  // above its user.
  MemoryBox box;
  SelectedRegionNotifier region{box};
  SampleServers repository;
  std::unique_ptr<ServerListValue> servers = makeServerListProvider(repository);
  Broadcast<ConnectionState> states;

  void install() {
    // Clears a region that showEuropeOnly(true) may have stored, so a repeated install starts
    // unfiltered.
    region.setRegion(std::nullopt);
    // The factory keeps `this` and may run long after install() returns; that holds because
    // scenes() returns a static object.
    ServerListViewModel::setDependencies([this] {
      ServerListDeps deps;
      deps.servers = servers.get();
      deps.region = &region;
      return deps;
    });
    ProtocolSheetViewModel::setDependencies([this] {
      ProtocolSwitching deps;
      deps.currentState = [] {
        ConnectionProfile wg;
        wg.protocol = QStringLiteral("wireguard");
        ConnectionProfile awg;
        awg.protocol = QStringLiteral("amneziawg");
        // Starts from the initial state and replaces three fields: connected, over wireguard, with
        // two profiles available. The sheet therefore has amneziawg to offer beside the protocol
        // in use.
        return ConnectionState::initial().copyWith({.status = TunnelStatus::connected,
                                                    .protocol = VpnProtocol::wireguard,
                                                    .availableProfiles = QVector<ConnectionProfile>{wg, awg}});
      };
      deps.states = &states;
      // Neither the current nor the persisted pin has a value, so no protocol is shown as the
      // user's fixed choice.
      deps.pinnedProtocol = [] { return std::optional<VpnProtocol>(); };
      deps.persistedPinnedProtocol = [] { return std::optional<VpnProtocol>(); };
      deps.supportsProtocol = [](VpnProtocol) { return true; };
      return deps;
    });
  }
};

Scenes& scenes() {
  static Scenes instance;
  return instance;
}

}  // namespace

void installServerScenes() { scenes().install(); }

void showEuropeOnly(bool europe) {
  // false stores nullopt, meaning no region, and not an empty region code.
  scenes().region.setRegion(europe ? std::optional(QStringLiteral("eu")) : std::nullopt);
}

}  // namespace gallery
