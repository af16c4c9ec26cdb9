/*
 * Converts funnel steps to text and back, with the wire texts held in textoDelPaso alone.
 * pasoDesdeTexto compares against those same texts, so a new step needs both a case there and an
 * entry in kPasosDelEmbudo.
 */
#include "core/telemetry/paso_del_embudo.h"

namespace tarnek {

QString textoDelPaso(PasoDelEmbudo paso) {
  switch (paso) {
    case PasoDelEmbudo::appInstalada: return QStringLiteral("app_instalada");
    case PasoDelEmbudo::registroIniciado: return QStringLiteral("registro_iniciado");
    case PasoDelEmbudo::primerConnectIntentado: return QStringLiteral("primer_connect_intentado");
    // The last step leaves the switch for the final return, which also catches a value without a
    // case.
    case PasoDelEmbudo::primerConnectConseguido: break;
  }
  return QStringLiteral("primer_connect_conseguido");
}

std::optional<PasoDelEmbudo> pasoDesdeTexto(const QString& texto) {
  for (PasoDelEmbudo paso : kPasosDelEmbudo) {
    // The match is exact and case-sensitive: "App_Instalada" gives nullopt.
    if (textoDelPaso(paso) == texto) return paso;
  }
  return std::nullopt;
}

QString toString(PasoDelEmbudo paso) {
  switch (paso) {
    case PasoDelEmbudo::appInstalada: return QStringLiteral("PasoDelEmbudo.appInstalada");
    case PasoDelEmbudo::registroIniciado: return QStringLiteral("PasoDelEmbudo.registroIniciado");
    case PasoDelEmbudo::primerConnectIntentado: return QStringLiteral("PasoDelEmbudo.primerConnectIntentado");
    case PasoDelEmbudo::primerConnectConseguido: break;
  }
  return QStringLiteral("PasoDelEmbudo.primerConnectConseguido");
}

}  // namespace tarnek
