/*
 * Holds the page's wording as compile-time pairs, English first and Spanish second. The view model
 * picks a side with in() each time a text is read, so a change of language needs no stored string
 * to be replaced. Some pairs serve two places, so rewording one changes both.
 */
#pragma once

#include "core/l10n/connection_texts.h"

namespace tarnek {

// Texts of the manual payment page and its status dialog.
namespace manual_payment_texts {
inline constexpr TextPair title{"Manual payment", "Pago manual"};
inline constexpr TextPair back{"Back", "Atrás"};
inline constexpr TextPair processing{"Processing...", "Procesando..."};
inline constexpr TextPair heading{"Select your payment method", "Selecciona tu método de pago"};
inline constexpr TextPair subheading{"An administrator will manually verify your payment.",
                                     "Un administrador verificará tu pago manualmente."};
inline constexpr TextPair plansFailed{"We couldn't load your subscription. Check your connection and try again.",
                                      "No pudimos cargar tu suscripción. Revisa tu conexión e inténtalo de nuevo."};
// Labels the plan chooser and also the plan line of the status dialog.
inline constexpr TextPair plan{"Plan", "Plan"};
inline constexpr TextPair choosePlan{"Choose a plan", "Elige un plan"};
// The four method labels are tied to their keys in the view model's kMethods table, which also
// sets their order.
inline constexpr TextPair methodTransfer{"Transfer (Zelle / Wise / bank)", "Transferencia (Zelle / Wise / banco)"};
inline constexpr TextPair methodCrypto{"Cryptocurrency", "Criptomonedas"};
inline constexpr TextPair methodCash{"Cash", "Efectivo"};
inline constexpr TextPair methodOther{"Other method", "Otro método"};
inline constexpr TextPair request{"Request payment instructions", "Solicitar instrucciones de pago"};
inline constexpr TextPair instructions{"Payment instructions", "Instrucciones de pago"};
inline constexpr TextPair bank{"Bank", "Banco"};
inline constexpr TextPair account{"Account", "Cuenta"};
// Used for the instruction row and for the status dialog's line.
inline constexpr TextPair amount{"Amount", "Monto"};
inline constexpr TextPair reference{"Reference", "Referencia"};
inline constexpr TextPair expires{"Expires", "Expira"};
inline constexpr TextPair includeReference{"Include the reference in your payment so we can identify it.",
                                           "Incluye la referencia en tu pago para que podamos identificarlo."};
inline constexpr TextPair upload{"Upload proof", "Subir comprobante"};
inline constexpr TextPair pickTitle{"Choose the payment proof", "Elige el comprobante de pago"};
// pickerFilters appends the patterns in parentheses, so this text carries none of its own.
inline constexpr TextPair pickFilter{"Images and PDF", "Imágenes y PDF"};
inline constexpr TextPair copy{"Copy", "Copiar"};
inline constexpr TextPair copied{"Copied", "Copiado"};
inline constexpr TextPair statusTitle{"Payment status", "Estado de tu pago"};
inline constexpr TextPair status{"Status", "Estado"};
inline constexpr TextPair ok{"OK", "OK"};
// These four name a request's status; "pending" and "inReview" also serve as timeline events.
inline constexpr TextPair pending{"Pending", "Pendiente"};
inline constexpr TextPair inReview{"In review", "En revisión"};
inline constexpr TextPair verified{"Verified", "Verificado"};
inline constexpr TextPair rejected{"Rejected", "Rechazado"};
inline constexpr TextPair eventRequested{"Payment requested", "Pago solicitado"};
// Shown for both the "proofsubmitted" and the "proofuploaded" event.
inline constexpr TextPair eventProofSubmitted{"Proof submitted", "Comprobante enviado"};
inline constexpr TextPair eventVerified{"Payment verified", "Pago verificado"};
inline constexpr TextPair eventRejected{"Payment rejected", "Pago rechazado"};
// The figure repeats ProofFile::kMaxBytes, 20 * 1024 * 1024 = 20,971,520 bytes; change both
// together.
inline constexpr TextPair proofTooLarge{"The file is larger than 20 MB. Choose a smaller one.",
                                        "El archivo supera los 20 MB. Elige uno más pequeño."};
// Mirrors ProofFile::extensions(), with "jpg" and "jpeg" both covered by JPG; a new extension has
// to be added here by hand.
inline constexpr TextPair proofWrongType{"Choose a JPG, PNG, WEBP, HEIC or PDF file.",
                                         "Elige un archivo JPG, PNG, WEBP, HEIC o PDF."};
inline constexpr TextPair proofUnreadable{"The file couldn't be read. Choose another one.",
                                          "No se pudo leer el archivo. Elige otro."};
}  // namespace manual_payment_texts

}  // namespace tarnek
