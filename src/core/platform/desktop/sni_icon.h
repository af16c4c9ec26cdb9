#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include "core/platform/desktop/sni_types.h"

namespace tarnek::desktop {

// The image format the file's first bytes name ("png", "jpeg", "gif", "bmp", "ico", "webp"),
// else its suffix in lower case; empty when neither names one.
QByteArray iconFormatOf(const QByteArray& head, const QString& path);

// The image in the regular file at `path` (a resource path too), decoded by the one reader its
// format names: Qt never tries its image plug-ins in turn. A null image when there is no such
// file or it cannot be decoded.
QImage readIconFile(const QString& path);

// The sizes an item offers its host, in pixels.
inline constexpr int kSniIconSizes[] = {16, 22, 32, 48};

// `image` scaled to each of kSniIconSizes (aspect kept) as ARGB32 in network byte order; empty
// for a null image.
QList<SniPixmap> sniPixmapsFor(const QImage& image);

}  // namespace tarnek::desktop
