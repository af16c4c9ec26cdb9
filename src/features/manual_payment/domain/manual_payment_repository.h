#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include "core/utils/result.h"
#include "features/manual_payment/data/manual_payment_dtos.h"

namespace tarnek {

// Payments outside the card checkout, verified by an administrator.
class ManualPaymentRepository {
 public:
  virtual ~ManualPaymentRepository() = default;
  // POST /manual-payments/request {plan_id, billing_cycle, preferred_method}.
  virtual QCoro::Task<Result<PaymentRequestResponse>> requestPayment(QString planId, QString billingCycle,
                                                                     QString method) = 0;
  // GET /manual-payments/status: the latest request.
  virtual QCoro::Task<Result<PaymentStatusResponse>> getStatus() = 0;
  // Checks and uploads the proof file; answers its URL at the service as received.
  virtual QCoro::Task<Result<QString>> uploadProof(QString filePath) = 0;
  // POST /manual-payments/submit-proof {request_id, reference, proof_url}.
  virtual QCoro::Task<Result<SubmitProofResponse>> submitProof(QString requestId, QString reference,
                                                               QString proofUrl) = 0;
};

}  // namespace tarnek
