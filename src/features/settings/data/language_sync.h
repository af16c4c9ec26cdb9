#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

#include "core/network/api_client.h"

namespace tarnek {

// Tells the service which language the user chose, for its e-mails: PUT /users/me/language with
// {"language": code}. The reply is not read and the outcome is dropped: the task always ends
// normally.
using SyncEmailLanguage = std::function<QCoro::Task<void>(QString languageCode)>;

// The sync over the client `api` answers when it runs.
SyncEmailLanguage syncEmailLanguageProvider(std::function<ApiClient&()> api);

}  // namespace tarnek
