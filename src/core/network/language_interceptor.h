#pragma once

#include "core/network/interceptor.h"
#include "core/storage/key_value_box.h"

namespace tarnek::http {

// Sets X-Tarnek-Lang from the `settings` box's "locale": "en" when it starts with "en", else
// "es"; a missing or closed box gives "es".
class LanguageInterceptor final : public Interceptor {
 public:
  explicit LanguageInterceptor(const KeyValueBox* settings) : settings_(settings) {}
  QCoro::Task<std::optional<ClientError>> onRequest(RequestOptions& options) override;
  QString currentLanguage() const;

 private:
  const KeyValueBox* settings_;
};

}  // namespace tarnek::http
