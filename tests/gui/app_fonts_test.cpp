#include "shared/widgets/app_fonts.h"

#include <QDir>
#include <QFile>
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

TEST(FontFaceClass, ReadsTheBundledFacesAndRefusesWhatIsNoFont) {
  const std::pair<const char*, FontFaceClass> bundled[] = {
      {"Inter-Regular.otf", {400, false}},
      {"Inter-Medium.otf", {500, false}},
      {"Inter-SemiBold.otf", {600, false}},
      {"Inter-Bold.otf", {700, false}},
  };
  for (const auto& [name, expected] : bundled) {
    QFile file(QStringLiteral(":/TarnekVpn/resources/fonts/") + QLatin1String(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    const QByteArray font = file.readAll();
    EXPECT_EQ(fontFaceClass(font), expected) << name;
    // Cut short before its table directory, it reads as no font.
    EXPECT_EQ(fontFaceClass(font.left(11)), std::nullopt) << name;
  }
  QFile regular(QStringLiteral(":/TarnekVpn/resources/fonts/Inter-Regular.otf"));
  ASSERT_TRUE(regular.open(QIODevice::ReadOnly));
  QByteArray font = regular.readAll();
  // The table directory claims more tables than the file holds.
  QByteArray manyTables = font.left(64);
  manyTables[4] = char(0xFF);
  EXPECT_EQ(fontFaceClass(manyTables), std::nullopt);
  // An OS/2 table that points past the end.
  const qsizetype os2 = font.indexOf("OS/2");
  ASSERT_GT(os2, 0);
  QByteArray pastEnd = font;
  pastEnd[os2 + 8] = char(0x7F);
  EXPECT_EQ(fontFaceClass(pastEnd), std::nullopt);
  EXPECT_EQ(fontFaceClass(QByteArray("not a font at all, just words")), std::nullopt);
}

}  // namespace
}  // namespace tarnek
