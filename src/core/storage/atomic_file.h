#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <optional>

#include "core/utils/result.h"

namespace tarnek {

enum class FileAccess { Default, OwnerOnly };

// Pushes a written file's data to the disk (fsync). False when the system refuses.
bool syncToDisk(QFile& file);

// Renames `from` over `to` in one step (an existing `to` is replaced), then makes the rename
// durable by syncing the folder where the system allows it.
Result<void> replaceFile(const QString& from, const QString& to);

// Writes `data` as the whole content of `path`: a new file next to it (created owner-only from
// the start when asked), flushed to disk, then renamed over `path`. A crash leaves either the old
// or the new content. Never writes through a symbolic link at `path`.
Result<void> writeFileAtomically(const QString& path, const QByteArray& data, FileAccess access);

// The whole content of `path` (at most `maxBytes` of it when that is not negative), or absent
// when it cannot be read (missing, a symbolic link, an I/O error).
std::optional<QByteArray> readWholeFile(const QString& path, qint64 maxBytes = -1);

// Creates `folder` (with parents) owner-only (0700) if missing. An existing folder must be a real
// folder owned by this user; wider permissions are narrowed. False when that cannot be had.
bool ensurePrivateFolder(const QString& folder);

}  // namespace tarnek
