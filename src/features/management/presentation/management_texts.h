/*
 * Holds the English and Spanish texts of the management screens and sheets, grouped by where they
 * appear. Each entry is a pair with English first and Spanish second, and callers pick the
 * language with in(), passing the active localizations. Some entries are fragments that are joined
 * to a name or number, so their spaces and punctuation are part of the result. The constants are
 * inline, so several source files can include them without duplicate definitions.
 */
#pragma once

#include "core/l10n/connection_texts.h"

namespace tarnek::management_texts {

// Screens.
inline constexpr TextPair titleAdmin{"Management", "Gestión"};
inline constexpr TextPair titleSeller{"My clients", "Mis clientes"};
inline constexpr TextPair refresh{"Refresh", "Actualizar"};
inline constexpr TextPair create{"Create", "Crear"};
inline constexpr TextPair tileClients{"Clients", "Clientes"};
inline constexpr TextPair tileBalance{"Balance", "Saldo"};
inline constexpr TextPair tileUsage{"Usage", "Consumo"};
inline constexpr TextPair searchHint{"Search client…", "Buscar cliente…"};
// Ends in a space so that other text can follow directly.
inline constexpr TextPair noResults{"No results for ", "Sin resultados para "};
inline constexpr TextPair noClients{"You don't have any clients yet.", "Aún no tienes clientes."};
inline constexpr TextPair share{"Share", "Compartir"};
inline constexpr TextPair more{"More", "Más"};
// The short label leaves out the 30-day period that peakDevices spells out.
inline constexpr TextPair peakDevicesShort{"Peak devices", "Dispositivos pico"};
inline constexpr TextPair lastActivityShort{"Last activity", "Última actividad"};
inline constexpr TextPair clientTitle{"Client", "Cliente"};
inline constexpr TextPair moreOptions{"More options", "Más opciones"};
inline constexpr TextPair plan{"Plan", "Plan"};
inline constexpr TextPair activeUntil{"Active until", "Activo hasta"};
inline constexpr TextPair lastActivity{"Last activity", "Última actividad"};
inline constexpr TextPair peakDevices{"Peak devices (30 days)", "Dispositivos pico (30 días)"};
// Serves both as an entry of the actions sheet and as the title of the share sheet, so a new
// wording shows in both.
inline constexpr TextPair shareAccess{"Share access", "Compartir acceso"};
inline constexpr TextPair manage{"Manage", "Gestionar"};

// Status chip.
inline constexpr TextPair statusActive{"Active", "Activo"};
inline constexpr TextPair statusExpired{"Expired", "Expirado"};
inline constexpr TextPair statusSuspended{"Suspended", "Suspendido"};
inline constexpr TextPair statusPending{"Not redeemed", "Sin canjear"};
inline constexpr TextPair statusRevoked{"Revoked", "Revocado"};

// Usage bar.
inline constexpr TextPair noLimit{"No limit", "Sin límite"};
// The threshold is written into both languages, so a different percentage means editing both
// texts.
inline constexpr TextPair overEighty{"(>80% used)", "(>80% usado)"};

// Create sheet.
inline constexpr TextPair newClient{"New client", "Nuevo cliente"};
inline constexpr TextPair newClientSubtitle{"Generate an access code to share.", "Genera un código de acceso para compartir."};
// Labels the field in the create sheet and in the rename prompt.
inline constexpr TextPair name{"Name", "Nombre"};
inline constexpr TextPair nameHint{"E.g. Laura Gómez", "Ej. Laura Gómez"};
inline constexpr TextPair codeData{"Code data (GB)", "Gigas del código"};
inline constexpr TextPair createAndShare{"Create and share", "Crear y compartir"};
// Replaces createAndShare on the button while the request runs.
inline constexpr TextPair creating{"Creating…", "Creando…"};
inline constexpr TextPair enterName{"Enter a name for the client.", "Introduce un nombre para el cliente."};

// Actions sheet.
inline constexpr TextPair rename{"Rename", "Renombrar"};
inline constexpr TextPair setLimit{"Set data limit", "Fijar límite de datos"};
// Follows the number directly, hence the leading space: 50 becomes "50 GB / month".
inline constexpr TextPair perMonth{" GB / month", " GB / mes"};
// Both the menu entry and the title of the confirmation; the shorter revoke below labels its
// button.
inline constexpr TextPair revokeAccess{"Revoke access", "Revocar acceso"};
inline constexpr TextPair renameClient{"Rename client", "Renombrar cliente"};
inline constexpr TextPair dataLimit{"Data limit", "Límite de datos"};
inline constexpr TextPair codeGb{"Code GB", "GB del código"};
inline constexpr TextPair cancel{"Cancel", "Cancelar"};
inline constexpr TextPair save{"Save", "Guardar"};
inline constexpr TextPair renamed{"Client renamed", "Cliente renombrado"};
inline constexpr TextPair limitUpdated{"Limit updated", "Límite actualizado"};
// Shown when the limit typed by the user can't be parsed.
inline constexpr TextPair invalidGb{"Enter a valid number of GB.", "Introduce un número válido de GB."};
// The question is split around the client's name: "Revoke access for " + "Ana" + "? They won't…".
// Spanish opens its question mark here and closes it in the suffix, so the two parts have to be
// edited together.
inline constexpr TextPair revokeQuestionPrefix{"Revoke access for ", "¿Revocar el acceso de "};
inline constexpr TextPair revokeQuestionSuffix{"? They won't be able to connect until they receive a new code.",
                                               "? No podrá conectarse hasta recibir un nuevo código."};
inline constexpr TextPair revoke{"Revoke", "Revocar"};
inline constexpr TextPair revoked{"Access revoked", "Acceso revocado"};

// Share sheet.
inline constexpr TextPair shareSubtitle{"Copy this invitation and send it through a trusted channel (WhatsApp).",
                                        "Copia esta invitación y envíala por un medio de confianza (WhatsApp)."};
// Also begins the name of the code chip, which appends a colon and the code.
inline constexpr TextPair copy{"Copy", "Copiar"};
// Used after Copy, and after Share when the text ended up in the clipboard.
inline constexpr TextPair invitationCopied{"Invitation copied to clipboard", "Invitación copiada al portapapeles"};
inline constexpr TextPair codeCopied{"Code copied", "Código copiado"};

}  // namespace tarnek::management_texts
