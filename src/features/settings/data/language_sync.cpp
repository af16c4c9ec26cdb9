/*
 * Wraps the chosen language code in a small JSON body and sends it through the API client, which
 * is looked up again on every call.
 */
#include "features/settings/data/language_sync.h"

namespace tarnek {

SyncEmailLanguage syncEmailLanguageProvider(std::function<ApiClient&()> api) {
  return [api = std::move(api)](QString languageCode) -> QCoro::Task<void> {
    json::Json body = json::Json::object();
    body["language"] = json::str(languageCode);
    ApiClient& client = api();
    (void)co_await client.put(QStringLiteral("/users/me/language"), std::move(body), [](const json::Json&) { return true; });
  };
}

}  // namespace tarnek
