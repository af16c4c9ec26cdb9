/*
 * Holds the wording of the delete-account page as compile-time pairs, English first and Spanish
 * second. The view model picks one side with in() each time a text is read, so a language change
 * needs no copy refreshed here. Sentences with a number or a date in them are stored in pieces
 * that the view model joins.
 */
#pragma once

#include "core/l10n/connection_texts.h"

namespace tarnek {

// Texts of the delete-account page.
namespace delete_account_texts {
inline constexpr TextPair title{"Delete my account", "Eliminar mi cuenta"};
inline constexpr TextPair back{"Back", "Atrás"};
inline constexpr TextPair intro{"You can ask us to erase your account and your personal data. Here is what happens:",
                                "Puedes pedir que borremos tu cuenta y tus datos personales. Esto es lo que ocurre:"};
// The day count goes between this and graceSuffix, so the spaces at the inner edges are part of
// the texts: "…deleted after " + "30" + " days. …".
inline constexpr TextPair gracePrefix{"Your account is permanently deleted after ",
                                      "Tu cuenta se elimina de forma permanente pasados "};
inline constexpr TextPair graceSuffix{" days. We confirm it by email.", " días. Te lo confirmamos por correo."};
inline constexpr TextPair nothingChanges{"Nothing changes during that period, and you can cancel it from here.",
                                         "Durante ese plazo no cambia nada y puedes cancelarlo desde aquí."};
inline constexpr TextPair erased{
    "We erase your email, your name, your password, your devices and any payment proofs you uploaded.",
    "Se borran tu correo, tu nombre, tu contraseña, tus dispositivos y los comprobantes de pago que hayas subido."};
// The view model gives this point the error colour, unlike the other points.
inline constexpr TextPair balanceLost{"Any remaining GB are lost. There is no refund for unused balance.",
                                      "Los gigas que te queden se pierden. No hay devolución por saldo sin usar."};
inline constexpr TextPair confirmPrompt{"To confirm, type your account email",
                                        "Para confirmar, escribe el correo de tu cuenta"};
inline constexpr TextPair emailHint{"name@example.com", "nombre@ejemplo.com"};
// Same words as the title, but kept apart so that the button can be reworded alone.
inline constexpr TextPair submit{"Delete my account", "Eliminar mi cuenta"};
// A day/month/year date follows directly, hence the trailing space.
inline constexpr TextPair scheduledPrefix{"Your account will be deleted on ", "Tu cuenta se eliminará el "};
inline constexpr TextPair scheduledText{
    "Nothing changes until then: your account and anything you already paid for keep working.",
    "Hasta esa fecha no cambia nada: tu cuenta y los datos que ya pagaste siguen funcionando igual."};
inline constexpr TextPair cancel{"Cancel the deletion", "Cancelar la eliminación"};
// Shown in the snack bar once the service has accepted the cancellation, before the status is
// loaded again.
inline constexpr TextPair cancelled{"Your account deletion has been cancelled.",
                                    "Se ha cancelado la eliminación de tu cuenta."};
}  // namespace delete_account_texts

}  // namespace tarnek
