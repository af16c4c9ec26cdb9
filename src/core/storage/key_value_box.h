#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

#include "core/utils/result.h"

namespace tarnek {

enum class BoxValueType { Text, Bool };

// One named box of the key-value store. Values are readable at once after a put. A box that is
// not open answers isOpen() == false; its reads throw AppError("BOX_NOT_OPEN") and its writes
// fail with that code, so callers that have a default test isOpen() first.
class KeyValueBox {
 public:
  virtual ~KeyValueBox() = default;

  virtual QString name() const = 0;
  virtual BoxValueType valueType() const = 0;
  virtual bool isOpen() const = 0;

  virtual std::optional<QString> getText(const QString& key) const = 0;
  virtual std::optional<bool> getBool(const QString& key) const = 0;
  virtual bool containsKey(const QString& key) const = 0;
  virtual QStringList keys() const = 0;

  virtual Result<void> putText(const QString& key, const QString& value) = 0;
  virtual Result<void> putBool(const QString& key, bool value) = 0;
  // Several puts written as one append.
  virtual Result<void> putAllText(const std::vector<std::pair<QString, QString>>& entries) = 0;
  // Deleting an absent key writes nothing.
  virtual Result<void> remove(const QString& key) = 0;
  virtual Result<void> clear() = 0;
};

inline AppError boxNotOpenError(const QString& name) {
  return AppError(QStringLiteral("BOX_NOT_OPEN"), QStringLiteral("La caja %1 no está abierta.").arg(name));
}

// Box names.
namespace boxes {
inline const QString kConfigCache = QStringLiteral("config_cache");
inline const QString kServersCache = QStringLiteral("servers_cache");
inline const QString kConnectionProfileCache = QStringLiteral("connection_profile_cache");
inline const QString kSettings = QStringLiteral("settings");
inline const QString kSettingsFlags = QStringLiteral("settings_flags");
}  // namespace boxes

}  // namespace tarnek
