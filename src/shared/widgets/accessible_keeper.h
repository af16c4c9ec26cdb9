#pragma once

#include <QAccessible>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace tarnek {

// Sets the accessible name of an item QML has no handle on (a popup's own item, which is what
// assistive technology sees as the dialog), or with `ignored` takes a style's inner part out
// of the tree (a combo box's text field), on `item` (its parent item when unset). It writes
// again after the item completes and when accessibility comes on, when controls set their
// accessible properties themselves.
class AccessibleKeeper : public QObject, public QQmlParserStatus, public QAccessible::ActivationObserver {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(QQuickItem* item READ item WRITE setItem NOTIFY changed)
  Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
  Q_PROPERTY(bool ignored READ ignored WRITE setIgnored NOTIFY changed)

 public:
  explicit AccessibleKeeper(QObject* parent = nullptr);
  ~AccessibleKeeper() override;

  QQuickItem* item() const;
  void setItem(QQuickItem* item);
  QString name() const { return name_; }
  void setName(const QString& name);
  bool ignored() const { return ignored_; }
  void setIgnored(bool ignored);

  void classBegin() override {}
  void componentComplete() override;
  void accessibilityActiveChanged(bool active) override;

 signals:
  void changed();

 private:
  // Applies on a later loop turn: after the control's own completion or activation handler.
  void applyLater();
  void apply();

  QPointer<QQuickItem> item_;
  QString name_;
  bool hasName_ = false;
  bool ignored_ = false;
  bool complete_ = false;
  bool queued_ = false;
};

}  // namespace tarnek
