#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QWindow;

namespace tarnek {

// Whether the window of `item` is on screen: shown, not minimised and exposed. Animations that
// run on their own bind their `running` to `exposed`, so nothing ticks while nobody can see it.
class WindowExposure : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickItem* item READ item WRITE setItem NOTIFY itemChanged)
  Q_PROPERTY(bool exposed READ exposed NOTIFY exposedChanged)

 public:
  explicit WindowExposure(QObject* parent = nullptr);

  QQuickItem* item() const { return item_; }
  void setItem(QQuickItem* item);
  bool exposed() const { return exposed_; }

  // Shown, not minimised and exposed; false without a window.
  static bool isOnScreen(const QWindow* window);

 signals:
  void itemChanged();
  void exposedChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void watch(QWindow* window);
  void evaluate();

  QPointer<QQuickItem> item_;
  QPointer<QWindow> window_;
  QMetaObject::Connection visibility_;
  bool exposed_ = false;
};

}  // namespace tarnek
