#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tarnek {

// The running application's version and build number for the version label. `ready` stays
// false when either cannot be read.
class AppInfo : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(bool ready READ ready CONSTANT)
  Q_PROPERTY(QString version READ version CONSTANT)
  Q_PROPERTY(QString buildNumber READ buildNumber CONSTANT)

 public:
  explicit AppInfo(QObject* parent = nullptr);

  bool ready() const { return !version_.isEmpty() && !buildNumber_.isEmpty(); }
  QString version() const { return version_; }
  QString buildNumber() const { return buildNumber_; }

  // "<prefix><version> (<build>)", or "" when the version is not known.
  Q_INVOKABLE static QString label(const QString& prefix, const QString& version, const QString& buildNumber);

 private:
  QString version_;
  QString buildNumber_;
};

}  // namespace tarnek
