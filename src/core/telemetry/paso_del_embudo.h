#pragma once

#include <QString>
#include <array>
#include <optional>

namespace tarnek {

// The four once-per-install funnel milestones, in funnel order.
enum class PasoDelEmbudo { appInstalada, registroIniciado, primerConnectIntentado, primerConnectConseguido };

inline constexpr std::array<PasoDelEmbudo, 4> kPasosDelEmbudo = {
    PasoDelEmbudo::appInstalada, PasoDelEmbudo::registroIniciado, PasoDelEmbudo::primerConnectIntentado,
    PasoDelEmbudo::primerConnectConseguido};

// The wire text `step`: "app_instalada", "registro_iniciado", ...
QString textoDelPaso(PasoDelEmbudo paso);
// The step with that wire text; nullopt for any other text.
std::optional<PasoDelEmbudo> pasoDesdeTexto(const QString& texto);
// "PasoDelEmbudo.appInstalada", ...
QString toString(PasoDelEmbudo paso);

}  // namespace tarnek
