/*
 * Supplies the fixed channel "directa" and wraps it in a one-entry map for the registration
 * request.
 */
#include "core/telemetry/atribucion.h"

namespace tarnek {

QCoro::Task<QString> Atribucion::canal() { co_return QStringLiteral("directa"); }

QCoro::Task<QMap<QString, QString>> Atribucion::paraElAlta() {
  QMap<QString, QString> alta;
  alta.insert(QStringLiteral("channel"), co_await canal());
  co_return alta;
}

}  // namespace tarnek
