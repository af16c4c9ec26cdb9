#include "shared/widgets/app_fonts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QRawFont>
#include <optional>
#include <set>
#include <utility>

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
    // What the file's name states is what its table says: the name alone decides whether the
    // system already has the face.
    EXPECT_EQ(fontFaceClassFromName(QLatin1String(name)), expected) << name;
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

TEST(FontFaceClass, FromTheUsualStyleNamesOfAFileName) {
  const std::pair<const char*, std::optional<FontFaceClass>> cases[] = {
      {"Inter-Thin.otf", FontFaceClass{100, false}},
      {"Inter-ExtraLightItalic.otf", FontFaceClass{200, true}},
      {"Inter-Light.ttf", FontFaceClass{300, false}},
      {"Inter-Italic.otf", FontFaceClass{400, true}},
      {"Inter-MediumItalic.otf", FontFaceClass{500, true}},
      {"Some-Family-ExtraBold.otf", FontFaceClass{800, false}},  // the last dash starts the style
      {"Inter-Black.otf", FontFaceClass{900, false}},
      {"Inter-Book.otf", std::nullopt},  // not one of the usual names
      {"Inter-bold.otf", std::nullopt},  // nor in another letter case
      {"Inter-.otf", std::nullopt},      // no style
      {"Inter-Bold", std::nullopt},      // no extension
      {"InterBold.otf", std::nullopt},   // no dash
      {"Inter-BoldItalicX.otf", std::nullopt},
      {"Inter.v2-Bold", std::nullopt},  // the dot before the dash is no extension
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(fontFaceClassFromName(QLatin1String(name)), expected) << name;
}

// The bundled faces are a subset of Inter's. Every face must still draw the names people and
// the service write in the scripts it keeps, and every character the client's own sources use
// that the full face has.
QRawFont bundledFace(const QString& name) {
  QFile file(QStringLiteral(":/TarnekVpn/resources/fonts/") + name);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QRawFont(file.readAll(), 14);
}

QStringList bundledFaceNames() {
  return QDir(QStringLiteral(":/TarnekVpn/resources/fonts")).entryList({QStringLiteral("*.otf")}, QDir::Files);
}

TEST(BundledFaces, DrawLatinGreekAndCyrillicNames) {
  const char* const names[] = {
      "Zürich São Paulo Kraków Reykjavík İstanbul Łódź Cluj-Napoca Ærøskøbing Nuuk Sevilla Curaçao",
      "Hà Nội Đà Nẵng Thành phố Hồ Chí Minh",  // Vietnamese
      "Αθήνα Θεσσαλονίκη",                     // Greek
      "Київ Москва Београд Алматы",            // Cyrillic
      "¿Qué tal? ¡Conéctate! «Hola» “quoted” ‘single’ — – … •",
      "€ £ ¥ ₽ ₩ ₫ ™ © ® ° ± × ÷ → ← ↑ ↓ ✓",
      "Hawaiʻi ǅ ǈ Ș Ț",  // a modifier letter, Latin Extended-B
  };
  const QStringList faces = bundledFaceNames();
  ASSERT_FALSE(faces.isEmpty());
  for (const QString& name : faces) {
    const QRawFont face = bundledFace(name);
    ASSERT_TRUE(face.isValid()) << name.toStdString();
    for (const char* text : names) {
      for (const char32_t c : QString::fromUtf8(text).toUcs4()) {
        if (c == U' ') continue;
        EXPECT_TRUE(face.supportsCharacter(c)) << name.toStdString() << " lacks U+" << std::hex << unsigned(c);
      }
    }
  }
}

TEST(BundledFaces, KeepEveryCharacterOfTheSourcesThatTheFullFaceHas) {
  const QString full = QStringLiteral("/usr/share/fonts/opentype/inter/Inter-Regular.otf");
  if (!QFile::exists(full)) GTEST_SKIP() << "Inter's full faces are not installed";
  const QRawFont fullFace(full, 14);
  ASSERT_TRUE(fullFace.isValid());
  const QString sources = QStringLiteral(TARNEK_SOURCE_DIR "/src");
  std::set<char32_t> used;
  QDirIterator files(sources, {QStringLiteral("*.qml"), QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                     QDirIterator::Subdirectories);
  while (files.hasNext()) {
    QFile file(files.next());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    for (const char32_t c : QString::fromUtf8(file.readAll()).toUcs4()) {
      if (c >= 0x80) used.insert(c);
    }
  }
  ASSERT_FALSE(used.empty()) << "no source text under " << sources.toStdString();
  for (const QString& name : bundledFaceNames()) {
    const QRawFont face = bundledFace(name);
    for (const char32_t c : used) {
      if (!fullFace.supportsCharacter(c)) continue;
      EXPECT_TRUE(face.supportsCharacter(c)) << name.toStdString() << " lacks U+" << std::hex << unsigned(c);
    }
  }
}

}  // namespace
}  // namespace tarnek
