#include "shared/widgets/app_fonts.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <gtest/gtest.h>

namespace tarnek {
namespace {

// Puts the application font back: the other tests of this program draw with the default one.
class AppFontLoadingTest : public ::testing::Test {
 protected:
  void TearDown() override { QGuiApplication::setFont(before_); }

  static int bundledFaces() {
    return int(QDir(QStringLiteral(":/TarnekVpn/resources/fonts"))
                   .entryList({QStringLiteral("*.otf"), QStringLiteral("*.ttf")}, QDir::Files)
                   .size());
  }

 private:
  QFont before_ = QGuiApplication::font();
};

TEST_F(AppFontLoadingTest, FinishRegistersEveryBundledFaceAndMakesInterTheApplicationFont) {
  ASSERT_GT(bundledFaces(), 0);
  AppFontLoading loading;
  EXPECT_EQ(loading.finish(), bundledFaces());
  EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("Inter")));
  EXPECT_EQ(QGuiApplication::font().family(), QStringLiteral("Inter"));
  EXPECT_EQ(QGuiApplication::font().pixelSize(), 14);

  // Once: a second call answers the same count and changes nothing.
  QGuiApplication::setFont(QFont(QStringLiteral("Sans")));
  EXPECT_EQ(loading.finish(), bundledFaces());
  EXPECT_EQ(QGuiApplication::font().family(), QStringLiteral("Sans"));
}

// Dropped at once, while its thread still registers or warms: it waits, and sets nothing.
TEST_F(AppFontLoadingTest, DroppedUnfinishedItWaitsForItsThreadAndLeavesTheApplicationFont) {
  const QString family = QGuiApplication::font().family();
  { AppFontLoading loading; }
  EXPECT_EQ(QGuiApplication::font().family(), family);
}

}  // namespace
}  // namespace tarnek
