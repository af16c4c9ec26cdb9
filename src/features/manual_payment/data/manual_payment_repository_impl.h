#pragma once

#include "core/network/api_client.h"
#include "features/manual_payment/domain/manual_payment_repository.h"

namespace tarnek {

class ManualPaymentRepositoryImpl final : public ManualPaymentRepository {
 public:
  explicit ManualPaymentRepositoryImpl(ApiClient& api) : api_(api) {}

  // The service's names of a payment method and a billing cycle; both first lower-case the
  // input and drop every "_".
  static QString methodApiValue(const QString& method);
  static QString billingCycleApiValue(const QString& cycle);

  QCoro::Task<Result<PaymentRequestResponse>> requestPayment(QString planId, QString billingCycle,
                                                             QString method) override;
  QCoro::Task<Result<PaymentStatusResponse>> getStatus() override;
  QCoro::Task<Result<QString>> uploadProof(QString filePath) override;
  QCoro::Task<Result<SubmitProofResponse>> submitProof(QString requestId, QString reference, QString proofUrl) override;

 private:
  ApiClient& api_;
};

}  // namespace tarnek
