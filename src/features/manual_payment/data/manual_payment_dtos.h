#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "core/json/json.h"

namespace tarnek {

// How to pay a manual payment request.
struct PaymentInstructions {
  std::optional<QString> bankName;
  std::optional<QString> accountNumber;
  std::optional<QString> routingNumber;
  std::optional<QString> reference;
  double amount = 0;
  QString currency;

  // nullopt when `amount` or `currency` is missing or of the wrong kind.
  static std::optional<PaymentInstructions> fromJson(const json::Json& json);
  json::Json toJson() const;
  QString toString() const;
  bool operator==(const PaymentInstructions&) const = default;
};

// The reply of POST /manual-payments/request.
struct PaymentRequestResponse {
  QString requestId;
  QString status;
  QString referenceCode;
  PaymentInstructions paymentInstructions;
  QString expiresAt;  // ISO-8601 date-time

  static std::optional<PaymentRequestResponse> fromJson(const json::Json& json);
  json::Json toJson() const;
  QString toString() const;
  bool operator==(const PaymentRequestResponse&) const = default;
};

// One step in a request's history.
struct PaymentTimelineEvent {
  QString event;
  QString at;  // ISO-8601 date-time

  static std::optional<PaymentTimelineEvent> fromJson(const json::Json& json);
  json::Json toJson() const;
  QString toString() const;
  bool operator==(const PaymentTimelineEvent&) const = default;
};

// The reply of GET /manual-payments/status: the user's latest request.
struct PaymentStatusResponse {
  QString requestId;
  QString status;
  std::optional<QString> planName;
  std::optional<double> amount;
  std::optional<QString> submittedAt;
  std::vector<PaymentTimelineEvent> timeline;  // empty when absent

  static std::optional<PaymentStatusResponse> fromJson(const json::Json& json);
  json::Json toJson() const;
  QString toString() const;
  bool operator==(const PaymentStatusResponse&) const = default;
};

// The reply of POST /manual-payments/submit-proof.
struct SubmitProofResponse {
  QString requestId;
  QString status;
  bool proofUploaded = false;
  QString message;

  static std::optional<SubmitProofResponse> fromJson(const json::Json& json);
  json::Json toJson() const;
  QString toString() const;
  bool operator==(const SubmitProofResponse&) const = default;
};

}  // namespace tarnek
