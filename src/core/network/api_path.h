#pragma once

#include <QString>
#include <optional>

#include "core/utils/result.h"

namespace tarnek::http {

// Request paths are built by our code: "/" followed by segments of URL path characters, ids
// from outside inserted through segment().
namespace api_path {

// An id as one percent-encoded path segment; "", ".", ".." and control characters are refused.
Result<QString> segment(const QString& id);

// Why a path cannot be sent (a scheme, '?', '#', a "." or ".." segment, an empty segment,
// characters outside a URL path), or nullopt when it can.
std::optional<AppError> check(const QString& path);

AppError invalidPathError();

}  // namespace api_path
}  // namespace tarnek::http
