/*
 * Keeps fixed screen texts as compile-time pairs of UTF-8 literals and builds a QString only when
 * one is asked for. A caller names a constant and passes an AppLocalizations to `in`, which lets
 * `pick` choose the side. Nothing is cached or observed here, so a text already fetched stays in
 * its old language until `in` is called again. Constants ending in Prefix or Suffix are pieces of
 * a sentence, and their blanks and punctuation are part of the wording.
 */
#pragma once

#include <QString>

#include "core/l10n/generated/app_localizations.h"

namespace tarnek {

// One screen text in both languages.
struct TextPair {
  // Both pointers refer to string literals in the constants below, so a pair owns no memory and
  // can be constexpr.
  const char* english;
  const char* spanish;
  QString in(const AppLocalizations& l10n) const {
    // Both sides are decoded on each call because `pick` takes two QStrings, and the unchosen one
    // is dropped. Decoding as UTF-8 keeps accents such as the one in "En línea" intact.
    return l10n.pick(QString::fromUtf8(english), QString::fromUtf8(spanish));
  }
};

// Texts of the server list and its cards.
namespace server_texts {
inline constexpr TextPair title{"Servers", "Servidores"};
inline constexpr TextPair refresh{"Refresh", "Actualizar"};
inline constexpr TextPair emptyTitle{"No servers available", "No hay servidores disponibles"};
inline constexpr TextPair emptyMessage{"Pull down or tap refresh to reload the list.",
                                       "Desliza hacia abajo o toca actualizar para volver a cargar la lista."};
inline constexpr TextPair unexpected{"Something went wrong. Try again.", "Algo salió mal. Inténtalo de nuevo."};
// The blank at the end belongs to the text, so a region name can follow directly: "Showing " +
// "Europe" + " only" reads "Showing Europe only".
inline constexpr TextPair showingPrefix{"Showing ", "Mostrando solo "};
inline constexpr TextPair showingSuffix{" only", ""};
inline constexpr TextPair showAll{"Show all", "Ver todas"};
inline constexpr TextPair unitedStates{"United States", "Estados Unidos"};
inline constexpr TextPair europe{"Europe", "Europa"};
inline constexpr TextPair online{"Online", "En línea"};
inline constexpr TextPair offline{"Offline", "Desconectado"};
inline constexpr TextPair serverPrefix{"Server: ", "Servidor: "};
}  // namespace server_texts

// Texts of the protocol badge and sheet.
namespace protocol_texts {
inline constexpr TextPair title{"Connection protocol", "Protocolo de conexión"};
inline constexpr TextPair subtitle{
    "WireGuard is the fastest. The app switches protocol automatically if one gets blocked.",
    "WireGuard es el más rápido. La app cambia de protocolo automáticamente si uno se bloquea."};
inline constexpr TextPair wireguardDescription{"The fastest (recommended)", "El más rápido (recomendado)"};
inline constexpr TextPair amneziaDescription{"Obfuscated (evades DPI)", "Ofuscado (evade DPI)"};
inline constexpr TextPair websocketDescription{"Maximum evasion, slower", "Máxima evasión, más lento"};
// Ends in a blank while its suffix starts with a full stop, so a name placed between them needs no
// spacing: "This server does not offer WireGuard. Another location may."
inline constexpr TextPair notOfferedPrefix{"This server does not offer ", "Este servidor no ofrece "};
inline constexpr TextPair notOfferedSuffix{". Another location may.", ". Puede que otro país sí."};
inline constexpr TextPair pin{"Pin this protocol", "Fijar este protocolo"};
inline constexpr TextPair pinSubtitle{"Don't switch automatically", "No cambiar automáticamente"};
inline constexpr TextPair noMultiProfile{"Manual protocol switching is not available.",
                                         "El cambio manual de protocolo no está disponible."};
inline constexpr TextPair notAvailable{"The selected protocol is not available.",
                                       "El protocolo seleccionado no está disponible."};
inline constexpr TextPair connectedVia{"Connected via ", "Conectado vía "};
inline constexpr TextPair rememberWireguard{"Remember: WireGuard is the fastest.", "Recuerda: WireGuard es el más rápido."};
inline constexpr TextPair pinned{"Protocol pinned.", "Protocolo fijado."};
}  // namespace protocol_texts

}  // namespace tarnek
