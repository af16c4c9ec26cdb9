#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace tarnek {

// A key press seen by TvKeyHandler; a handler sets `accepted` to use the key.
class TvKeyEvent : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("handed out by TvKeyHandler")
  Q_PROPERTY(int key READ key CONSTANT)
  Q_PROPERTY(bool isAutoRepeat READ isAutoRepeat CONSTANT)
  Q_PROPERTY(bool accepted READ accepted WRITE setAccepted)

 public:
  TvKeyEvent(int key, bool autoRepeat) : key_(key), autoRepeat_(autoRepeat) {}
  int key() const { return key_; }
  bool isAutoRepeat() const { return autoRepeat_; }
  bool accepted() const { return accepted_; }
  void setAccepted(bool on) { accepted_ = on; }

 private:
  int key_;
  bool autoRepeat_;
  bool accepted_ = false;
};

// Watches the key presses meant for the focused item while that item lies inside `scope`,
// before the item itself sees them, and never takes the focus. Releases pass untouched.
class TvKeyHandler : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickItem* scope READ scope WRITE setScope NOTIFY scopeChanged)
  Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)

 public:
  using QObject::QObject;
  ~TvKeyHandler() override;

  QQuickItem* scope() const { return scope_; }
  void setScope(QQuickItem* scope);
  bool enabled() const { return enabled_; }
  void setEnabled(bool on);

 signals:
  void scopeChanged();
  void enabledChanged();
  // Emitted for each press; the key is used when a handler accepts the event.
  void pressed(tarnek::TvKeyEvent* event);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void attach();

  QPointer<QQuickItem> scope_;
  QPointer<QQuickWindow> window_;
  QMetaObject::Connection windowConnection_;
  bool enabled_ = true;
};

}  // namespace tarnek
