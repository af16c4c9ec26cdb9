#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <nlohmann/json.hpp>

#include "core/utils/result.h"

namespace tarnek {

// The POST operation of the REST client as the repositories see it: the body goes out as JSON
// and the answer is the envelope's `data` payload. Failures carry the service's error code
// (for example PUBLIC_KEY_EXISTS) or the client's own mapping (NETWORK_ERROR, TIMEOUT, ...).
class ApiPoster {
 public:
  virtual ~ApiPoster() = default;
  virtual QCoro::Task<Result<nlohmann::ordered_json>> post(QString path, nlohmann::ordered_json body) = 0;
};

}  // namespace tarnek
