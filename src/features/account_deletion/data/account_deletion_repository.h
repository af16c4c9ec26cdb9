#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include "core/network/api_client.h"
#include "core/utils/result.h"
#include "features/account_deletion/domain/account_deletion_status.h"

namespace tarnek {

// The account's deletion at the service: /users/me/deletion. No call throws.
class AccountDeletionRepository {
 public:
  explicit AccountDeletionRepository(ApiClient& api) : api_(api) {}

  // GET: the current request, if any.
  QCoro::Task<Result<AccountDeletionStatus>> getStatus();
  // POST {"confirm_email": email}, the text sent as given; the service checks it is the
  // account's address and answers the scheduled request.
  QCoro::Task<Result<AccountDeletionStatus>> requestDeletion(QString email);
  // DELETE: withdraws the pending request.
  QCoro::Task<Result<void>> cancelDeletion();

 private:
  ApiClient& api_;
};

}  // namespace tarnek
