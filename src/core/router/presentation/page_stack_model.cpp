/*
 * Changes a stack's rows with the fewest signals its bottom-first order allows: rows equal from
 * the bottom up stay untouched, the old rest is removed, then the new rest is appended.
 */
#include "core/router/presentation/page_stack_model.h"

namespace tarnek {

void PageStackModel::setPages(const QVector<QVariantMap>& pages) {
  qsizetype kept = 0;
  while (kept < pages_.size() && kept < pages.size() && pages_[kept] == pages[kept]) ++kept;
  const int before = count();
  // From A, B, C to A, D, kept is 1: rows 1 to 2 are removed, then row 1 is inserted.
  if (kept < pages_.size()) {
    beginRemoveRows({}, static_cast<int>(kept), before - 1);
    pages_.resize(kept);
    endRemoveRows();
  }
  if (kept < pages.size()) {
    beginInsertRows({}, static_cast<int>(kept), static_cast<int>(pages.size()) - 1);
    pages_ += pages.mid(kept);
    endInsertRows();
  }
  if (count() != before) emit countChanged();
}

QVariant PageStackModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= count() || role != PageRole) return {};
  return pages_[index.row()];
}

}  // namespace tarnek
