/*
 * Holds the settings screen's wording as compile-time constants, mostly pairs with English first
 * and Spanish second, from which in() picks one for the current localizations. The settings view
 * model copies many of the pairs into a map for the page and takes others directly for snack bars,
 * while the biometric switch reads its own few. A pair added here does not reach the page's map
 * until it is listed in the view model too.
 */
#pragma once

#include "core/l10n/connection_texts.h"

namespace tarnek {

// Texts of the settings screen.
namespace settings_texts {
inline constexpr TextPair title{"Settings", "Ajustes"};
inline constexpr TextPair general{"General", "General"};
inline constexpr TextPair vpn{"VPN", "VPN"};
inline constexpr TextPair transport{"Transport", "Transporte"};
inline constexpr TextPair information{"Information", "Información"};
inline constexpr TextPair invite{"Invite", "Invitar"};
inline constexpr TextPair account{"Account", "Cuenta"};

inline constexpr TextPair language{"Language", "Idioma"};
inline constexpr TextPair appearance{"Appearance", "Apariencia"};
// Also the name shown when there is no theme dependency, since the theme then counts as system.
inline constexpr TextPair system{"System", "Sistema"};
inline constexpr TextPair light{"Light", "Claro"};
inline constexpr TextPair dark{"Dark", "Oscuro"};

inline constexpr TextPair autoConnect{"Auto-connect", "Auto-conectar"};
inline constexpr TextPair autoConnectHint{"Auto-connect on untrusted WiFi networks",
                                          "Conecta automáticamente en redes WiFi no confiables"};
// This pair and the biometric ones go to the biometric switch's view model, not into the settings
// map.
inline constexpr TextPair security{"Security", "Seguridad"};
inline constexpr TextPair biometric{"Biometric unlock", "Desbloqueo biométrico"};
inline constexpr TextPair biometricHint{"Ask for your fingerprint or face when opening the app",
                                        "Pide tu huella o rostro al abrir la app"};
// Spanish in both languages.
inline constexpr const char* biometricReason = "Confirma tu identidad para activar el desbloqueo biométrico";
// A plain string rather than a pair, so it goes to the snack bar without in(); the caller decodes
// it with fromUtf8 because of the accented letters.
inline constexpr const char* biometricRefused = "No se pudo verificar tu biometría. Intenta de nuevo.";

inline constexpr TextPair autoUpgrade{"Auto-upgrade transport", "Mejorar transporte automáticamente"};
inline constexpr TextPair autoUpgradeHint{"Automatically try a faster transport when available",
                                          "Prueba un transporte más rápido cuando esté disponible"};
inline constexpr TextPair showDetails{"Show transport details", "Mostrar detalles del transporte"};
inline constexpr TextPair showDetailsHint{"Display the active transport badge on the connect screen",
                                          "Muestra la insignia del transporte activo en la pantalla de conexión"};
// Neighbouring literals join into one string, so the space that ends the first English line keeps
// "network" and "blocks" apart; the comma after "one." starts the Spanish text.
inline constexpr TextPair transportNote{
    "TarnekVPN automatically picks the fastest, safest available connection and switches on its own if the network "
    "blocks one.",
    "TarnekVPN elige automáticamente la conexión más rápida y segura disponible, y cambia sola si la red bloquea una."};

inline constexpr TextPair version{"Version", "Versión"};
inline constexpr TextPair checkUpdates{"Check for updates", "Buscar actualizaciones"};
inline constexpr TextPair checking{"Checking for updates…", "Buscando actualizaciones…"};
// Shown when the update check comes back without a result.
inline constexpr TextPair checkFailed{"Couldn't check. Check your connection.", "No se pudo comprobar. Revisa tu conexión."};
// Ends in an open parenthesis because the caller appends the version and ").": 1.4.0 gives "You're
// on the latest version (1.4.0)."
inline constexpr TextPair latestPrefix{"You're on the latest version (", "Ya tienes la última versión ("};
inline constexpr TextPair terms{"Terms of Service", "Términos de servicio"};
inline constexpr TextPair privacy{"Privacy Policy", "Política de privacidad"};
inline constexpr TextPair privacyHint{"Verified No-Log Policy", "No-Log Policy verificada"};
inline constexpr TextPair report{"Report a problem", "Reportar un problema"};
inline constexpr TextPair reportHint{"Tell us what happened and we will look into it",
                                     "Cuéntanos qué ha pasado y lo miramos"};

inline constexpr TextPair inviteTitle{"Invite a friend, you both win", "Invita a un amigo y ganan los dos"};
// The 5 GB and 2 GB are plain text in both languages, so a changed amount has to be edited twice.
inline constexpr TextPair inviteText{
    "When someone you invite makes their first payment, you get 5 GB. They get 2 GB to start with.",
    "Cuando quien invitas hace su primer pago, se te abonan 5 GB. A esa persona le entran 2 GB de bienvenida."};
inline constexpr TextPair yourCode{"Your code", "Tu código"};
inline constexpr TextPair shareWhatsApp{"Share on WhatsApp", "Compartir por WhatsApp"};
inline constexpr TextPair copyLink{"Copy link", "Copiar enlace"};
// Used for the snack bar after a copy, so it is absent from the page's map.
inline constexpr TextPair linkCopied{"Link copied", "Enlace copiado"};

inline constexpr TextPair logOut{"Log out", "Cerrar sesión"};
inline constexpr TextPair deleteAccount{"Delete my account", "Eliminar mi cuenta"};
inline constexpr TextPair deleteAccountHint{"Erase your account and personal data", "Borra tu cuenta y tus datos personales"};
}  // namespace settings_texts

}  // namespace tarnek
