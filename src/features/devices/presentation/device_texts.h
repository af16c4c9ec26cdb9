/*
 * Holds the device page's wording as compile-time English and Spanish pairs; the view model picks
 * one side with in() each time a text is read.
 */
#pragma once

#include "core/l10n/connection_texts.h"

namespace tarnek {

// Texts of the device page.
namespace device_texts {
inline constexpr TextPair title{"Devices", "Dispositivos"};
inline constexpr TextPair emptyTitle{"No registered devices", "No hay dispositivos registrados"};
inline constexpr TextPair emptyText{"Connect from this or another device and it will show up here.",
                                    "Conéctate desde este u otro dispositivo y aparecerá aquí."};
// Ends in a space because the server name is appended directly.
inline constexpr TextPair connectedTo{"Connected to ", "Conectado a "};
inline constexpr TextPair connected{"Connected", "Conectado"};
inline constexpr TextPair disconnected{"Disconnected", "Desconectado"};
inline constexpr TextPair deleteDevice{"Delete device", "Eliminar dispositivo"};
// Prefix and suffix enclose the quoted device name: Delete "Laptop"? If connected, it will be
// disconnected. The Spanish prefix therefore carries the opening question mark.
inline constexpr TextPair confirmPrefix{"Delete ", "¿Eliminar "};
inline constexpr TextPair confirmSuffix{"? If connected, it will be disconnected.", "? Si está conectado, se desconectará."};
inline constexpr TextPair cancel{"Cancel", "Cancelar"};
inline constexpr TextPair remove{"Delete", "Eliminar"};
inline constexpr TextPair removed{"Device removed", "Dispositivo eliminado"};
inline constexpr TextPair back{"Back", "Atrás"};
}  // namespace device_texts

}  // namespace tarnek
