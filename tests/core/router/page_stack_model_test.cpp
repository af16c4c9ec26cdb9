/*
 * Checks how the page model turns a whole new stack into row changes. A test fills the model,
 * attaches a recorder, sets the next stack and compares the recorded removals and insertions.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QStringList>

#include "core/router/presentation/page_stack_model.h"

namespace tarnek {
namespace {

QVector<QVariantMap> pages(const QStringList& locations) {
  QVector<QVariantMap> out;
  for (const auto& l : locations) out.append({{QStringLiteral("location"), l}});
  return out;
}

// Row changes in order: "-1..2" removed rows 1 to 2, "+0..0" inserted row 0.
struct RowLog {
  // The connections capture this object, so it must not be copied or destroyed while the model can
  // still change.
  explicit RowLog(PageStackModel& model) {
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                     [this](const QModelIndex&, int first, int last) { log << QStringLiteral("-%1..%2").arg(first).arg(last); });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                     [this](const QModelIndex&, int first, int last) { log << QStringLiteral("+%1..%2").arg(first).arg(last); });
  }
  QStringList log;
};

// Rows are kept from the bottom up to the first difference, and all above it are removed and
// inserted again. From /a /b to /c /b the first row differs, so /b is replaced too although it is
// equal.
TEST(PageStackModelTest, KeepsTheSharedBottomAndReplacesTheRest) {
  struct Case {
    const char* name;
    QStringList from;
    QStringList to;
    QStringList changes;
  } cases[] = {
      {"push", {"/a"}, {"/a", "/b"}, {"+1..1"}},
      {"pop", {"/a", "/b"}, {"/a"}, {"-1..1"}},
      {"the same stack", {"/a", "/b"}, {"/a", "/b"}, {}},
      {"another top", {"/a", "/b"}, {"/a", "/c"}, {"-1..1", "+1..1"}},
      {"another bottom", {"/a", "/b"}, {"/c", "/b"}, {"-0..1", "+0..1"}},
      {"everything new", {"/a", "/b"}, {"/c"}, {"-0..1", "+0..0"}},
      {"a page twice", {"/a", "/a"}, {"/a"}, {"-1..1"}},
      {"from nothing", {}, {"/a", "/b"}, {"+0..1"}},
      {"to nothing", {"/a"}, {}, {"-0..0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PageStackModel model;
    model.setPages(pages(c.from));
    // Attached after the first fill, so those insertions are not in the log.
    RowLog rows(model);
    QSignalSpy counted(&model, &PageStackModel::countChanged);
    model.setPages(pages(c.to));
    EXPECT_EQ(rows.log, c.changes);
    EXPECT_EQ(model.pages(), pages(c.to));
    // Replacing two pages by two changes rows but not the count, so no signal is due.
    EXPECT_EQ(counted.size(), c.from.size() == c.to.size() ? 0 : 1);
  }
}

TEST(PageStackModelTest, APageWithOtherParametersIsAnotherPage) {
  PageStackModel model;
  const QVariantMap plain{{"name", "login"}, {"location", "/auth/login"}, {"params", QVariantMap{}}};
  QVariantMap withCode = plain;
  withCode["params"] = QVariantMap{{"redeem", "AB"}};
  model.setPages({plain});
  RowLog rows(model);
  model.setPages({plain});
  // Name and location are equal here; the params alone make it another page and force the row to
  // be replaced.
  model.setPages({withCode});
  EXPECT_EQ(rows.log, (QStringList{"-0..0", "+0..0"}));
  EXPECT_EQ(model.data(model.index(0), PageStackModel::PageRole).toMap(), withCode);
  EXPECT_EQ(model.roleNames().value(PageStackModel::PageRole), "page");
}

}  // namespace
}  // namespace tarnek
