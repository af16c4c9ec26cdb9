/*
 * Maps reading, requesting and cancelling an account deletion onto GET, POST and DELETE of one
 * path, and returns the client's Result unchanged.
 */
#include "features/account_deletion/data/account_deletion_repository.h"

namespace tarnek {
namespace {
const QString kPath = QStringLiteral("/users/me/deletion");
}  // namespace

// The client receives the parser along with the path and hands back a finished status.
QCoro::Task<Result<AccountDeletionStatus>> AccountDeletionRepository::getStatus() {
  co_return co_await api_.get(kPath, &AccountDeletionStatus::fromJson);
}

QCoro::Task<Result<AccountDeletionStatus>> AccountDeletionRepository::requestDeletion(QString email) {
  json::Json body = json::Json::object();
  body["confirm_email"] = json::str(email);
  co_return co_await api_.post(kPath, &AccountDeletionStatus::fromJson, std::move(body));
}

// No parser is passed, as success carries no value.
QCoro::Task<Result<void>> AccountDeletionRepository::cancelDeletion() { co_return co_await api_.del(kPath); }

}  // namespace tarnek
