#pragma once

#include <QString>
#include <functional>

#include "core/utils/result.h"

namespace tarnek {

// Asked by a negotiator between its tries: true once the caller no longer wants the outcome.
using CancelToken = std::function<bool()>;

inline bool isCancelled(const CancelToken& token) { return token && token(); }

// The code of an operation that a later connect, disconnect or switch made obsolete. The
// connect screen ignores it.
inline const QString kSupersededCode = QStringLiteral("CONNECT_SUPERSEDED");

inline Failure supersededFailure() {
  return fail(kSupersededCode, QStringLiteral("La operación fue reemplazada por otra más reciente."));
}

}  // namespace tarnek
