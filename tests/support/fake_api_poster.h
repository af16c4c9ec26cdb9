#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "core/async/scheduler.h"
#include "core/json/json.h"
#include "core/network/api_poster.h"

namespace tarnek::testing {

// Records every POST and answers through `responder` (default: success with an empty object).
// With a scheduler and a delay, each answer arrives only after that much (virtual) time.
class FakeApiPoster final : public ApiPoster {
 public:
  struct Call {
    QString path;
    nlohmann::ordered_json body;
  };
  using Responder = std::function<Result<nlohmann::ordered_json>(const QString& path, const nlohmann::ordered_json& body)>;

  QCoro::Task<Result<nlohmann::ordered_json>> post(QString path, nlohmann::ordered_json body) override {
    calls.push_back({path, body});
    if (scheduler && delay.count() > 0) co_await scheduler->sleep(delay);
    if (!responder) co_return Success{nlohmann::ordered_json::object()};
    co_return responder(path, body);
  }

  // Answers the given failure code to every call.
  void failWith(const QString& code) {
    responder = [code](const QString&, const nlohmann::ordered_json&) -> Result<nlohmann::ordered_json> {
      return fail(code, QStringLiteral("fake failure"));
    };
  }
  QStringList dumpedBodies() const {
    QStringList out;
    for (const Call& c : calls) out << QString::fromStdString(json::dump(c.body));
    return out;
  }

  std::vector<Call> calls;
  Responder responder;
  Scheduler* scheduler = nullptr;
  Millis delay{0};
};

}  // namespace tarnek::testing
