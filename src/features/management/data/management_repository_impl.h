#pragma once

#include <optional>

#include "core/json/json.h"
#include "core/network/api_client.h"
#include "features/management/domain/management_repository.h"

namespace tarnek {

class ManagementRepositoryImpl final : public ManagementRepository {
 public:
  static constexpr int kPageSize = 500;

  explicit ManagementRepositoryImpl(ApiClient& api) : api_(api) {}

  QCoro::Task<Result<ManagementOverviewDto>> getOverview() override;
  QCoro::Task<Result<ManagedClientDto>> getClient(QString id) override;
  QCoro::Task<Result<CreateVoucherResultDto>> createClient(QString name, std::int64_t gb) override;
  QCoro::Task<Result<void>> revokeClient(QString id) override;
  QCoro::Task<Result<ManagedClientDto>> setDataLimit(QString id, std::int64_t gb) override;
  QCoro::Task<Result<ManagedClientDto>> renameClient(QString id, QString label) override;

  // One raw code row as a client.
  static ManagedClientDto clienteDesdeCodigo(const json::Json& row);
  // The summary object and the code rows as the overview.
  static ManagementOverviewDto overviewFrom(const json::Json& summary, const std::vector<json::Json>& rows);
  // The creation reply; `sentName` is the trimmed name that was sent.
  static CreateVoucherResultDto createdFrom(const json::Json& reply, const QString& sentName);

  // A raw value's text form: a string as is, a number as JSON writes it, compact JSON for
  // the rest; absent for a missing value or null.
  static std::optional<QString> textForm(const json::Json* value);
  // The text form trimmed; absent when missing, null or blank.
  static std::optional<QString> texto(const json::Json* value);
  // A number, or a string holding a decimal number; 0 for anything else and for non-finite values.
  static double decimal(const json::Json* value);
  // A number truncated toward zero (clamped to 64 bits), or a string holding an integer; else 0.
  static std::int64_t entero(const json::Json* value);

 private:
  QCoro::Task<Result<std::vector<json::Json>>> listCodes();
  // PATCH of one member of a code, then the fresh client.
  QCoro::Task<Result<ManagedClientDto>> patchThenGet(QString id, QString what, json::Json body);

  ApiClient& api_;
};

}  // namespace tarnek
