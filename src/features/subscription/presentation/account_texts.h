/*
 * Holds the fixed texts of the account and plans pages as compile-time constants, English first
 * and Spanish second; callers pick one with in(). The two namespaces reuse names such as title and
 * perMonth, so uses need the namespace in front. Some entries are fragments joined to a number or
 * a name, and their leading or trailing spaces are part of the text.
 */
#pragma once

#include "core/l10n/connection_texts.h"

namespace tarnek {

// Texts of the account page.
namespace account_texts {
inline constexpr TextPair title{"Account", "Cuenta"};
inline constexpr TextPair retry{"Retry", "Reintentar"};
inline constexpr TextPair logout{"Log out", "Cerrar sesión"};
inline constexpr TextPair plan{"Plan", "Plan"};
inline constexpr TextPair active{"Active", "Activo"};
inline constexpr TextPair devices{"Devices", "Dispositivos"};
// Starts with a space so that it can follow a number directly, as in "5 max".
inline constexpr TextPair devicesMax{" max", " máximo"};
inline constexpr TextPair speed{"Speed", "Velocidad"};
inline constexpr TextPair unlimitedSpeed{"Unlimited", "Ilimitada"};
inline constexpr TextPair data{"Data", "Datos"};
inline constexpr TextPair perMonth{"/mo", "/mes"};
inline constexpr TextPair unlimitedData{"Unlimited data", "Datos ilimitados"};
inline constexpr TextPair expires{"Expires", "Vence"};
inline constexpr TextPair noSubscription{"No active subscription", "Sin suscripción activa"};
inline constexpr TextPair noSubscriptionText{"Activate a plan or redeem a voucher to connect.",
                                             "Activa un plan o canjea un voucher para conectarte."};
inline constexpr TextPair redeemVoucher{"Redeem voucher", "Canjear voucher"};
// Ends with a space because the place to buy is added after it.
inline constexpr TextPair buyAt{"Buy GB at ", "Comprar GB en "};
inline constexpr TextPair dataUsage{"Data usage", "Uso de datos"};
inline constexpr TextPair loadFailed{"We couldn't load your subscription. Check your connection and try again.",
                                     "No pudimos cargar tu suscripción. Revisa tu conexión e inténtalo de nuevo."};
}  // namespace account_texts

// Texts of the plans page; the validity line and two checkout messages are Spanish in both
// languages.
namespace plan_texts {
inline constexpr TextPair title{"Plans", "Planes"};
// Has no leading space; PlansViewModel::cards puts one between the price and this text.
inline constexpr TextPair perMonth{"/mo", "/mes"};
// PlanRules::featureLines uses this form for counts up to 1 and the plural from 2 on: "1 device",
// "3 devices".
inline constexpr TextPair device{" device", " dispositivo"};
inline constexpr TextPair devices{" devices", " dispositivos"};
inline constexpr TextPair unlimitedSpeed{"Unlimited speed", "Velocidad ilimitada"};
inline constexpr TextPair unlimitedData{"Unlimited data", "Datos ilimitados"};
inline constexpr TextPair select{"Select", "Seleccionar"};
inline constexpr TextPair alreadyFree{"You're already on the Free plan.", "Ya estás en el plan Free."};
// Shown when the service answers with the status "scheduled".
inline constexpr TextPair scheduled{
    "Done. You'll keep your current plan until it ends, then move to Free. You don't lose what you already paid for.",
    "Listo. Seguirás con tu plan actual hasta que termine y luego pasarás a Free. No pierdes lo que ya pagaste."};
// Also the text for any status that is neither "already_free" nor "scheduled".
inline constexpr TextPair switched{"Done, you're on the Free plan now.", "Listo, ya estás en el plan Free."};
inline constexpr TextPair unexpected{"Something went wrong. Try again.", "Algo salió mal. Inténtalo de nuevo."};
// This and the next text have one language only, so they are plain UTF-8 strings; read them with
// QString::fromUtf8 to keep the accents.
inline constexpr const char* alreadySubscribed = "Ya tienes una suscripción activa.";
inline constexpr const char* cardUnavailable =
    "El pago con tarjeta no está disponible por ahora. Usa Pago Manual (Zelle, Wise, efectivo o crypto).";
}  // namespace plan_texts

}  // namespace tarnek
