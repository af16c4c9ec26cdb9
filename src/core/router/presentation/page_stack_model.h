#pragma once

#include <QAbstractListModel>
#include <QVariantMap>
#include <QVector>
#include <QtQml/qqmlregistration.h>

namespace tarnek {

// The pages of one router stack, bottom first, each as {name, location, params}. A new stack
// keeps the rows it shares from the bottom with the old one and replaces the rest, so a view
// keeps the screens of pages that stay and destroys those that leave.
class PageStackModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Owned by the router")
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role { PageRole = Qt::UserRole + 1 };

  using QAbstractListModel::QAbstractListModel;

  int count() const { return static_cast<int>(pages_.size()); }
  const QVector<QVariantMap>& pages() const { return pages_; }
  void setPages(const QVector<QVariantMap>& pages);

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : count(); }
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override { return {{PageRole, "page"}}; }

 signals:
  void countChanged();

 private:
  QVector<QVariantMap> pages_;
};

}  // namespace tarnek
