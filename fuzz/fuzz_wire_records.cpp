// The service's JSON answers, as the readers of each feature take them: the first byte chooses the
// reader, the rest is the JSON text. A reader answers a record or "unreadable"; it never crashes,
// and a record the client writes back (the stored user) reads again as the same record.

#include "core/l10n/app_error_l10n.h"
#include "core/network/api_client.h"
#include "features/auth/data/auth_dtos.h"
#include "features/bandwidth/data/bandwidth_dtos.h"
#include "features/connection/data/connection_records.h"
#include "features/devices/data/device_dtos.h"
#include "features/management/data/management_repository_impl.h"
#include "features/servers/data/server_dtos.h"
#include "features/subscription/data/subscription_dtos.h"
#include "features/voucher/data/voucher_dtos.h"
#include "features/wallet/data/wallet_dtos.h"
#include "fuzz_support.h"

using namespace tarnek;
using json::Json;

namespace {

// A reader answering std::optional: on success its text forms must not throw either.
template <class Dto>
void readOptional(const Json& j) {
  const std::optional<Dto> dto = Dto::fromJson(j);
  if (!dto) return;
  (void)dto->toString();
  if constexpr (requires { dto->toJson(); }) (void)json::dump(dto->toJson());
}

template <class Record>
void readResult(const Json& j) {
  const Result<Record> r = Record::fromJson(j);
  if (r.isFailure()) {
    FUZZ_CHECK(r.error().code() == QStringLiteral("FORMAT_ERROR"));
    return;
  }
  if constexpr (requires { r.value().toJson(); }) (void)json::dump(r.value().toJson());
}

void readManagement(const Json& j) {
  (void)ManagementRepositoryImpl::clienteDesdeCodigo(j).toString();
  std::vector<Json> rows;
  if (const Json* list = json::array(j, "rows")) rows.assign(list->begin(), list->end());
  (void)ManagementRepositoryImpl::overviewFrom(j, rows).toString();
  (void)ManagementRepositoryImpl::createdFrom(j, QStringLiteral("name")).toString();
  if (j.is_object()) {
    for (const auto& [key, value] : j.items()) {
      (void)ManagementRepositoryImpl::decimal(&value);
      (void)ManagementRepositoryImpl::entero(&value);
      (void)ManagementRepositoryImpl::texto(&value);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::initQt();
  fuzz::Input in(data, size);
  const std::uint8_t selector = in.byte();
  const std::string_view text = in.restView();

  // The error body of a failed request: read even when it is no JSON at all.
  if (selector % 20 == 19) {
    http::ClientError error;
    error.kind = http::ErrorKind::BadResponse;
    error.response = http::HttpResponse{400 + selector % 100, {}, QByteArray(text.data(), qsizetype(text.size()))};
    const AppError mapped = ApiClient::handleHttpError(error);
    FUZZ_CHECK(!mapped.code().isEmpty());
    return 0;
  }

  const std::optional<Json> parsed = json::parse(text);
  if (!parsed) return 0;
  const Json& j = *parsed;
  switch (selector % 20) {
    case 0: {
      // The stored user reads back as itself.
      const auto user = UserDto::fromJson(j);
      if (!user) break;
      (void)user->toString();
      const auto again = UserDto::fromJson(json::parse(json::dump(user->toJson())).value());
      FUZZ_CHECK(again.has_value());
      FUZZ_CHECK(json::dump(again->toJson()) == json::dump(user->toJson()));
      break;
    }
    case 1: readOptional<AuthResponse>(j); break;
    case 2: readOptional<LoginResponse>(j); break;
    case 3: readOptional<RegisterResponse>(j); break;
    case 4: readOptional<ForgotPasswordResponse>(j); break;
    case 5: readOptional<ServerDto>(j); break;
    case 6: readOptional<BandwidthUsageDto>(j); break;
    case 7: readOptional<DeviceDto>(j); break;
    case 8: readOptional<DeviceConnectionDto>(j); break;
    case 9: readOptional<PlanDto>(j); break;
    case 10: readOptional<SubscriptionDto>(j); break;
    case 11: readOptional<CheckoutResponse>(j); break;
    case 12: readOptional<SwitchToFreeResult>(j); break;
    case 13: readOptional<RedeemResponse>(j); break;
    case 14: readOptional<WalletDto>(j); break;
    case 15: readResult<MultiProfileConnectResponse>(j); break;
    case 16: readResult<ConnectionStatus>(j); break;
    case 17: readResult<DisconnectResult>(j); break;
    case 18: readManagement(j); break;
  }
  return 0;
}
