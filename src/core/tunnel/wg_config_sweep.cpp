/*
 * Finds leftover WireGuard configuration files and deletes them, sparing one path the caller may
 * still be using. The environment gives the candidate folders, duplicates are dropped, each folder
 * is listed without descending, and the names that match are removed. The static steps take their
 * input as arguments, so they can run on given folders or paths without the object. Errors end in
 * a shorter or empty result, not in an exception to the caller.
 */
#include "core/tunnel/wg_config_sweep.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace tarnek {

namespace {

const QRegularExpression& configPattern() {
  // The left side is not anchored: "old_wg_home.conf" matches as well as "wg_home.conf", while
  // "wg0.conf" does not, for lack of the underscore.
  static const QRegularExpression pattern(QStringLiteral("wg_.*\\.conf$"), QRegularExpression::CaseInsensitiveOption);
  return pattern;
}

QString fileName(const QString& path) {
  // Either slash may end the folder part. With neither present both searches give -1, so mid(0)
  // returns the whole text.
  const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
  return path.mid(cut + 1);
}

}  // namespace

WgConfigSweep::WgConfigSweep(PlatformPaths paths, QChar separator) : paths_(std::move(paths)), separator_(separator) {}

QString WgConfigSweep::normalizarRuta(const QString& path) { return path.trimmed().replace(u'\\', u'/').toLower(); }

QStringList WgConfigSweep::wgConfigSweepDirs(const std::optional<QString>& programData, const QString& temporary,
                                             QChar separator) {
  QStringList candidates;
  if (programData && !programData->trimmed().isEmpty()) {
    candidates << programData->trimmed() + separator + QStringLiteral("TarnekVPN");
  }
  if (!temporary.trimmed().isEmpty()) candidates << temporary.trimmed();
  QStringList dirs;
  QStringList seen;
  for (const QString& dir : candidates) {
    const QString key = normalizarRuta(dir);
    // The first spelling wins and is the one used on disk; the key only serves comparison.
    // "C:\Temp" and "c:/temp" share the key "c:/temp".
    if (seen.contains(key)) continue;
    seen << key;
    dirs << dir;
  }
  return dirs;
}

QStringList WgConfigSweep::wgTempConfigsToSweep(const QStringList& paths, const std::optional<QString>& keep) {
  // The spared file is recognised by its path text, not by file identity, so `keep` must name it
  // through the same folder as the listing does.
  const std::optional<QString> kept = keep ? std::optional<QString>(normalizarRuta(*keep)) : std::nullopt;
  QStringList chosen;
  for (const QString& path : paths) {
    if (!configPattern().match(fileName(path)).hasMatch()) continue;
    if (kept && normalizarRuta(path) == *kept) continue;
    chosen << path;
  }
  return chosen;
}

QStringList WgConfigSweep::sweepFolders(const QStringList& folders, const std::optional<QString>& keep) {
  QStringList deleted;
  for (const QString& folder : folders) {
    // The try sits inside the loop so that a failure in one folder neither stops the others nor
    // loses the deletions already recorded.
    try {
      const QFileInfo info(folder);
      if (!info.isDir() || info.isSymLink() || info.isJunction()) continue;
      QStringList files;
      // Without the Hidden and System flags such files would be missing from the listing and stay
      // on disk. Sorting by name gives a steady order.
      const QFileInfoList entries =
          QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
      for (const QFileInfo& entry : entries) {
        // A link or junction is never followed, whatever it points at.
        if (entry.isSymLink() || entry.isJunction() || entry.isShortcut() || !entry.isFile()) continue;
        files << entry.filePath();
      }
      for (const QString& path : wgTempConfigsToSweep(files, keep)) {
        // A file that cannot be removed is left out of the answer and not tried again in this
        // sweep.
        if (QFile::remove(path)) deleted << path;
      }
    } catch (...) {
    }
  }
  return deleted;
}

QStringList WgConfigSweep::dondeBuscarConfigs() const {
  std::optional<QString> programData;
  std::optional<QString> temporary;
  if (paths_.environment) {
    programData = paths_.environment(QStringLiteral("ProgramData"));
    temporary = paths_.environment(QStringLiteral("TEMP"));
    if (!temporary) temporary = paths_.environment(QStringLiteral("TMP"));
  }
  if (!temporary && paths_.temporary) temporary = paths_.temporary();
  return wgConfigSweepDirs(programData, temporary.value_or(QString()), separator_);
}

QStringList WgConfigSweep::cleanLeftoverConfigs(const std::optional<QString>& keep) const {
  try {
    return sweepFolders(dondeBuscarConfigs(), keep);
  } catch (...) {
    return {};
  }
}

}  // namespace tarnek
