#pragma once

#include <QString>
#include <QVector>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/json/json.h"

namespace tarnek {

// The data use of one access code. Built by the repository from a code row; no reader.
struct ClientUsageDto {
  std::int64_t bytesUsed = 0;
  double gbUsed = 0;
  std::optional<std::int64_t> dataCapGb;  // absent: no limit
  double percentageUsed = 0;              // 0..100; 0 without a cap
  bool isThrottled = false;

  json::Json toJson() const;
  QString toString() const;
  bool operator==(const ClientUsageDto&) const = default;
};

// One access code seen as a client.
struct ManagedClientDto {
  QString id;
  QString displayName;
  QString status;  // "active", "pending", "revoked" or "expired"
  bool isOnline = false;
  std::optional<QString> lastActiveAt;
  std::optional<std::int64_t> peakDevices;
  std::optional<QString> peakDevicesAt;
  ClientUsageDto usage;
  std::optional<QString> planName;
  std::optional<QString> activeUntil;  // ISO-8601 text as the service sends it
  std::optional<QString> code;
  std::optional<std::int64_t> durationDays;

  json::Json toJson() const;
  QString toString() const;
  bool operator==(const ManagedClientDto&) const = default;
};

// Totals over the seller's codes.
struct ManagementSummaryDto {
  std::int64_t totalClients = 0;
  std::int64_t activeClients = 0;
  std::int64_t onlineNow = 0;
  double totalGbUsed = 0;
  double balanceGb = 0;

  json::Json toJson() const;
  QString toString() const;
  bool operator==(const ManagementSummaryDto&) const = default;
};

// What the management screen shows.
class ManagementOverviewDto {
 public:
  ManagementOverviewDto() = default;
  ManagementOverviewDto(QString scopeLabel, ManagementSummaryDto summary, QVector<ManagedClientDto> clients)
      : scopeLabel_(std::move(scopeLabel)), summary_(summary), clients_(std::move(clients)) {}

  const QString& scopeLabel() const { return scopeLabel_; }
  const ManagementSummaryDto& summary() const { return summary_; }
  // In the service's order; read-only.
  const QVector<ManagedClientDto>& clients() const { return clients_; }

  json::Json toJson() const;
  QString toString() const;
  bool operator==(const ManagementOverviewDto&) const = default;

 private:
  QString scopeLabel_;
  ManagementSummaryDto summary_;
  QVector<ManagedClientDto> clients_;
};

// The reply of creating an access code.
struct CreateVoucherResultDto {
  QString clientId;
  QString displayName;
  QString code;
  std::optional<QString> planName;
  std::int64_t durationDays = 30;

  json::Json toJson() const;
  QString toString() const;
  bool operator==(const CreateVoucherResultDto&) const = default;
};

std::size_t qHash(const ClientUsageDto& u, std::size_t seed = 0);
std::size_t qHash(const ManagedClientDto& c, std::size_t seed = 0);
std::size_t qHash(const ManagementSummaryDto& s, std::size_t seed = 0);
std::size_t qHash(const ManagementOverviewDto& o, std::size_t seed = 0);
std::size_t qHash(const CreateVoucherResultDto& r, std::size_t seed = 0);

}  // namespace tarnek
