#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "core/utils/result.h"

namespace tarnek {

// A payment proof read from disk, checked before a byte of it leaves the machine.
struct ProofFile {
  static constexpr std::int64_t kMaxBytes = 20 * 1024 * 1024;
  // Failure codes of read().
  static constexpr const char* kTooLarge = "PROOF_TOO_LARGE";
  static constexpr const char* kWrongType = "PROOF_WRONG_TYPE";
  static constexpr const char* kUnreadable = "PROOF_UNREADABLE";

  QString fileName;       // the base name only
  QByteArray contentType; // from the extension
  QByteArray bytes;

  // The accepted extensions, lower case, without the dot.
  static const QStringList& extensions();
  // The content type of an accepted extension (any letter case), or empty.
  static QByteArray contentTypeFor(const QString& extension);

  // Reads `path` when it is a regular file after links, has one of the accepted extensions,
  // is readable and holds at most kMaxBytes. The read never blocks on a pipe or device.
  static Result<ProofFile> read(const QString& path);
};

}  // namespace tarnek
