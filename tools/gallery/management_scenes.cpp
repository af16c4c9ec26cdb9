/*
 * Feeds the management page with a fixed set of clients and lets the name of a scene choose the
 * role and the outcome. installManagementScenes registers a factory whose pointers lead into one
 * static Scenes object; prepareManagementScene later changes flags on that same object and
 * invalidates the overview, since a result fetched under the old flags would no longer fit. The
 * rows go through ManagementRepositoryImpl's own conversions instead of being built as DTOs by
 * hand.
 */
#include "management_scenes.h"

#include <cstring>

#include "core/platform/clipboard.h"
#include "features/management/data/management_repository_impl.h"
#include "features/management/presentation/management_deps.h"

namespace gallery {
namespace {

using namespace tarnek;

// The rows the stand-in seeds for seller@, read the way the service's replies are.
const char* kRows = R"([
  {"id":"c-active","code":"SELL-ACTIVE-01","label":"María López","status":"active","redeemed":true,
   "data_used_gb":8,"data_quota_gb":10,"duration_days":30,"plan":"Premium","expires_at":"2025-07-30T00:00:00Z"},
  {"id":"c-pending","code":"SELL-PENDING-01","label":"Pedro Ruiz","status":"ACTIVE","redeemed":false,
   "data_used_gb":7.99,"data_quota_gb":10,"plan":"Premium"},
  {"id":"c-redeemed","code":"SELL-REDEEMED-01","client_email":"lucia@cliente.test","status":"redeemed",
   "data_used_gb":12.5,"data_quota_gb":10,"plan":"Premium"},
  {"id":"c-revoked","code":"SELL-REVOKED-01","redeemed_by_email":"jorge@cliente.test","status":"revoked",
   "data_used_gb":"0.5","data_quota_gb":"7.5"},
  {"id":"c-expired","code":"SELL-EXPIRED-01","status":"expired","data_used_gb":3.25,"data_quota_gb":0},
  {"id":"c-long","code":"SELL-LONG-01","label":"Alejandra Fernández de Villanueva y Castellanos","status":"active",
   "redeemed":true,"data_used_gb":1.2,"data_quota_gb":50}
])";

class SampleManagement final : public ManagementRepository {
 public:
  QCoro::Task<Result<ManagementOverviewDto>> getOverview() override {
    // Tested before `empty`, so a scene name holding both "error" and "empty" gives the failure.
    if (failing) co_return Failure{AppError(QStringLiteral("NETWORK_ERROR"), QString())};
    std::vector<json::Json> rows;
    // Only the rows are left out for an empty scene; the totals passed below stay the same.
    if (!empty) {
      for (const auto& r : json::Json::parse(kRows)) rows.push_back(r);
    }
    co_return Success{ManagementRepositoryImpl::overviewFrom(
        json::Json::parse(R"({"total_codes":"6","active_codes":"3","redeemed_codes":"1","balance_gb":512.5})"), rows)};
  }
  QCoro::Task<Result<ManagedClientDto>> getClient(QString) override {
    // The id is ignored: the answer is the first row, c-active. setDataLimit and renameClient end
    // here too, so an edit succeeds without changing what is shown.
    co_return Success{ManagementRepositoryImpl::clienteDesdeCodigo(json::Json::parse(kRows)[0])};
  }
  QCoro::Task<Result<CreateVoucherResultDto>> createClient(QString, std::int64_t) override {
    co_return Success{CreateVoucherResultDto{}};
  }
  QCoro::Task<Result<void>> revokeClient(QString) override { co_return Success{}; }
  QCoro::Task<Result<ManagedClientDto>> setDataLimit(QString id, std::int64_t) override { co_return co_await getClient(id); }
  QCoro::Task<Result<ManagedClientDto>> renameClient(QString id, QString) override { co_return co_await getClient(id); }

  bool failing = false;
  bool empty = false;
};

class NoShare final : public ShareService {
 public:
  Outcome share(const QString&) override { return Outcome::copied; }
};

struct Scenes {
  // Must stay above `providers`, which is built from a reference to it; members are initialised in
  // the order of declaration.
  SampleManagement repository;
  ManagementProviders providers{repository};
  NoShare share;
  UserRole role = UserRole::seller;
};

Scenes& scenes() {
  static Scenes instance;
  return instance;
}

}  // namespace

void installManagementScenes() {
  ManagementDeps::install([] {
    ManagementDeps deps;
    deps.providers = &scenes().providers;
    // Read at each call, so a scene can change the role after installation; a copied value would
    // stay at seller.
    deps.role = [] { return scenes().role; };
    deps.share = &scenes().share;
    return deps;
  });
}

void prepareManagementScene(const char* scene) {
  auto& s = scenes();
  // The words match anywhere in the name: "clients_admin_empty" gives an admin with no rows. Each
  // flag is assigned on each call, so nothing carries over from the scene before. `scene` must not
  // be null.
  s.role = std::strstr(scene, "admin") ? UserRole::admin : UserRole::seller;
  s.repository.failing = std::strstr(scene, "error") != nullptr;
  s.repository.empty = std::strstr(scene, "empty") != nullptr;
  s.providers.search().set(QString());
  s.providers.invalidateOverview();
}

}  // namespace gallery
