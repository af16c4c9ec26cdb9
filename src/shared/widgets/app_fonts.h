#pragma once

#include <QString>

namespace tarnek {

// Registers the bundled Inter faces and makes Inter the application font. Returns the number
// of faces loaded.
int loadAppFonts();

}  // namespace tarnek
