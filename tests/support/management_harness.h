#pragma once

#include <QStringList>
#include <deque>
#include <functional>

#include "core/platform/clipboard.h"
#include "core/platform/share_service.h"
#include "features/management/domain/management_repository.h"
#include "features/management/presentation/management_deps.h"
#include "features/management/presentation/providers/management_providers.h"

namespace tarnek::testing {

// The clipboard as a text in memory, with every text set.
class RecordingClipboard final : public Clipboard {
 public:
  void setText(const QString& text) override {
    text_ = text;
    sets.append(text);
  }
  QString text() const override { return text_; }
  QStringList sets;

 private:
  QString text_;
};

// A share service that records what it was handed; `outcome` says whether a panel took it.
class RecordingShareService final : public ShareService {
 public:
  Outcome share(const QString& text) override {
    shared.append(text);
    return outcome;
  }
  Outcome outcome = Outcome::shared;
  QStringList shared;
};

// Scripted repository: each operation answers its next scripted result (or a default), and
// every call is recorded as "op id arg".
class FakeManagementRepository final : public ManagementRepository {
 public:
  QCoro::Task<Result<ManagementOverviewDto>> getOverview() override {
    calls.append(QStringLiteral("overview"));
    co_return overview;
  }
  QCoro::Task<Result<ManagedClientDto>> getClient(QString id) override {
    calls.append(QStringLiteral("get ") + id);
    co_return client;
  }
  QCoro::Task<Result<CreateVoucherResultDto>> createClient(QString name, std::int64_t gb) override {
    calls.append(QStringLiteral("create %1 %2").arg(name).arg(gb));
    co_return created;
  }
  QCoro::Task<Result<void>> revokeClient(QString id) override {
    calls.append(QStringLiteral("revoke ") + id);
    co_return revoked;
  }
  QCoro::Task<Result<ManagedClientDto>> setDataLimit(QString id, std::int64_t gb) override {
    calls.append(QStringLiteral("limit %1 %2").arg(id).arg(gb));
    co_return client;
  }
  QCoro::Task<Result<ManagedClientDto>> renameClient(QString id, QString label) override {
    calls.append(QStringLiteral("rename %1 %2").arg(id, label));
    co_return client;
  }

  Result<ManagementOverviewDto> overview = Success{ManagementOverviewDto()};
  Result<ManagedClientDto> client = Success{ManagedClientDto()};
  Result<CreateVoucherResultDto> created = Success{CreateVoucherResultDto()};
  Result<void> revoked = Success{};
  QStringList calls;
};

// A management area in memory: fake repository, providers, recording clipboard, share and
// snack bars; `deps()` fills the view models.
struct ManagementHarness {
  FakeManagementRepository repository;
  ManagementProviders providers{repository};
  RecordingClipboard clipboard;
  RecordingShareService share;
  UserRole role = UserRole::seller;
  QStringList snacks;  // "kind: text"

  ManagementDeps deps() {
    ManagementDeps d;
    d.providers = &providers;
    d.role = [this] { return role; };
    d.clipboard = &clipboard;
    d.share = &share;
    d.showSnackBar = [this](const QString& text, SnackBarController::Kind kind) {
      const char* names[] = {"normal", "error", "success"};
      snacks.append(QString::fromLatin1(names[static_cast<int>(kind)]) + QStringLiteral(": ") + text);
    };
    return d;
  }
};

}  // namespace tarnek::testing
