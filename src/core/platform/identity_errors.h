#pragma once

#include <QCoro/QCoroTask>
#include <exception>
#include <type_traits>

#include "core/utils/result.h"

namespace tarnek {

// Runs an identity operation and turns anything it throws into a Failure: an AppError as
// itself, any other exception as UNEXPECTED. Callers of the identity code only see Results.
// `fn` is called with no arguments and returns a QCoro::Task of a Result.
template <class Fn>
std::invoke_result_t<Fn> catchingIdentityErrors(Fn fn) {
  try {
    co_return co_await fn();
  } catch (const AppError& e) {
    co_return Failure{e};
  } catch (const std::exception& e) {
    co_return fail(QStringLiteral("UNEXPECTED"), QString::fromUtf8(e.what()));
  } catch (...) {
    co_return fail(QStringLiteral("UNEXPECTED"), QStringLiteral("Algo salió mal. Inténtalo de nuevo."));
  }
}

}  // namespace tarnek
