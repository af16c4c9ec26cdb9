/*
 * Checks how a tray icon file becomes pixmaps: naming its format, decoding it, then scaling it to
 * raw ARGB bytes. Format cases are a plain table, while decoding works on files written to a
 * temporary folder. The plug-in check needs a process that has loaded nothing yet, so one test
 * starts this same binary again with a filter and passes the folder in an environment variable.
 * The helper test reads that folder there, and its exit code carries the verdict back.
 */
#include "core/platform/desktop/sni_icon.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QTemporaryDir>

#include "core/platform/desktop/sni_tray_service.h"
#include "support/time_scale.h"

namespace tarnek::desktop {
namespace {

struct FormatCase {
  const char* what;
  // Heads containing zero bytes are built with an explicit length, because QByteArray otherwise
  // stops at the first zero and the "ico" head would be empty.
  QByteArray head;
  const char* path;
  const char* format;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.what; }

class IconFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(IconFormatTest, ContentFirstThenSuffix) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(iconFormatOf(c.head, QString::fromLatin1(c.path)), QByteArray(c.format));
}

// Near misses matter as much as hits: three bytes of a PNG signature are too few, and a third byte
// of 2 instead of 1 is not taken for an icon, so both fall back to the suffix. An empty format
// means that neither content nor suffix gave an answer.
INSTANTIATE_TEST_SUITE_P(Cases, IconFormatTest,
                         ::testing::Values(
                             // The first bytes decide, whatever the name says.
                             FormatCase{"png", QByteArray("\x89PNG\r\n\x1a\n\0\0", 10), "a.ico", "png"},
                             FormatCase{"jpeg", QByteArray("\xff\xd8\xff\xe0", 4), "a.png", "jpeg"},
                             FormatCase{"gif87", QByteArray("GIF87a"), "a", "gif"},
                             FormatCase{"gif89", QByteArray("GIF89a.."), "a", "gif"},
                             FormatCase{"ico", QByteArray("\0\0\1\0\1\0", 6), "tray_icon", "ico"},
                             FormatCase{"bmp", QByteArray("BM...."), "a.png", "bmp"},
                             FormatCase{"webp", QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16), "a", "webp"},
                             // A RIFF file of another kind, text, too few bytes: the suffix, lower-cased.
                             FormatCase{"riff wave", QByteArray("RIFF\x10\0\0\0WAVEfmt ", 16), "a.wav", "wav"},
                             FormatCase{"svg by suffix", QByteArray("<?xml version"), "icon.SVG", "svg"},
                             FormatCase{"short png head", QByteArray("\x89PN"), "a.xpm", "xpm"},
                             FormatCase{"cursor ico head", QByteArray("\0\0\2\0", 4), "a.cur", "cur"},
                             // Neither: nothing to read it with.
                             FormatCase{"nothing", QByteArray("hello"), "icon", ""},
                             FormatCase{"empty", QByteArray(), "", ""}));

// Both the switch and the argument of the helper test: unset or empty, the helper skips itself;
// otherwise it names the folder to read.
constexpr const char* kIconFolderVariable = "TARNEK_TRAY_ICON_FILES";

// The image plug-ins mapped into this process.
QSet<QString> loadedImagePlugins() {
  QSet<QString> plugins;
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly)) return plugins;
  for (const QByteArray& line : maps.readAll().split('\n')) {
    const qsizetype at = line.indexOf("/imageformats/");
    // Cutting at the folder name drops the address columns, so a library mapped in several
    // segments counts once in the set. A negative index means the line is no plug-in.
    if (at >= 0) plugins.insert(QString::fromUtf8(line.mid(at)));
  }
  return plugins;
}

class ReadIconFileTest : public ::testing::Test {
 protected:
  // The file is flushed and closed when `file` goes out of scope, so the returned path can be read
  // at once. EXPECT is used because ASSERT cannot appear in a function that returns a value.
  QString write(const char* name, const QByteArray& bytes) {
    const QString path = dir_.filePath(QString::fromLatin1(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }
  // The default size is not square, so swapped width and height would be noticed. `buffer` writes
  // straight into `bytes`, which must therefore outlive it.
  QByteArray encoded(const char* format, QSize size = {20, 10}) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes;
  }
  QTemporaryDir dir_;
};

TEST_F(ReadIconFileTest, ReadsByContentWhateverTheName) {
  const QByteArray png = encoded("PNG");
  // The same PNG bytes go under each name. "icon.ico" would fail if the suffix were trusted over
  // the content.
  for (const char* name : {"icon.png", "icon", "icon.ico", "ICON.PNG"}) {
    const QImage image = readIconFile(write(name, png));
    EXPECT_EQ(image.size(), QSize(20, 10)) << name;
  }
  EXPECT_EQ(readIconFile(write("icon.bmp", encoded("BMP"))).size(), QSize(20, 10));
}

// An unknown or broken file used to send Qt through every image plug-in in turn; only the one
// the format names may ever be loaded, and for PNG (built into Qt) none. Checked in a process of
// its own: another test may have loaded plug-ins into this one.
TEST_F(ReadIconFileTest, LoadsNoImagePluginForPngOrForWhatItCannotRead) {
  write("no-suffix", encoded("PNG"));
  write("named.ico", encoded("PNG"));
  // The 8-byte PNG signature plus 6 bytes of junk: recognised as PNG by its content, yet
  // impossible to decode. The files after it have no telling content, so they exercise an unknown
  // name, an unknown suffix and an empty file.
  write("broken.png", QByteArray("\x89PNG\r\n\x1a\nbroken", 14));
  write("garbage", QByteArray("garbage"));
  write("garbage.xyz", QByteArray("garbage"));
  write("empty.png", QByteArray());
  QProcess child;
  // Starts from the current environment because `setProcessEnvironment` replaces the child's whole
  // environment, not just the added variable.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(kIconFolderVariable), dir_.path());
  child.setProcessEnvironment(env);
  // Puts the child's error output into the same stream, so the failure message below shows both.
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=ChildRoleTrayIcon.ReadsWithoutLoadingImagePlugins")});
  ASSERT_TRUE(child.waitForFinished(tarnek::testing::scaledMs(20000)));
  // Checked apart from the exit code, which means nothing after a crash.
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
}

// Child role of the test above: reads every file in the folder it is given, then the bundled
// icon.
TEST(ChildRoleTrayIcon, ReadsWithoutLoadingImagePlugins) {
  const QString folder = qEnvironmentVariable(kIconFolderVariable);
  if (folder.isEmpty()) GTEST_SKIP() << "helper role only";
  // Taken before the first read, so plug-ins that were already mapped at startup are subtracted
  // and not blamed on the reader.
  const QSet<QString> before = loadedImagePlugins();
  const QDir dir(folder);
  // The results are dropped because some of these files cannot be decoded; what counts is which
  // libraries the attempts pull in.
  for (const QString& name : dir.entryList(QDir::Files)) (void)readIconFile(dir.filePath(name));
  // Also proves that reading works in this process, so an empty list of added plug-ins does not
  // merely come from every read failing.
  EXPECT_FALSE(readIconFile(QString::fromLatin1(SniTrayService::kBundledIcon)).isNull());
  const QSet<QString> added = loadedImagePlugins() - before;
  EXPECT_TRUE(added.isEmpty()) << QStringList(added.values()).join(QLatin1Char(' ')).toStdString();
}

TEST(SniPixmaps, ScaleToEachSizeKeepingTheShape) {
  EXPECT_TRUE(sniPixmapsFor(QImage()).isEmpty());
  const struct {
    QSize source;
    // Expected sizes in order, smallest first. The longer side takes the target and the other
    // follows: 100x50 at 22 gives 22x11. For 1000x1 at 16 the height would be 0.016, so it is held
    // at 1. The 8x8 source is enlarged, not skipped.
    QList<QSize> sizes;
  } cases[] = {
      {{256, 256}, {{16, 16}, {22, 22}, {32, 32}, {48, 48}}},
      {{8, 8}, {{16, 16}, {22, 22}, {32, 32}, {48, 48}}},
      {{100, 50}, {{16, 8}, {22, 11}, {32, 16}, {48, 24}}},
      // Never a zero side.
      {{1000, 1}, {{16, 1}, {22, 1}, {32, 1}, {48, 1}}},
  };
  for (const auto& c : cases) {
    QImage image(c.source, QImage::Format_RGB32);
    image.fill(Qt::white);
    QList<QSize> sizes;
    for (const SniPixmap& p : sniPixmapsFor(image)) {
      sizes.append(QSize(p.width, p.height));
      // Four bytes per pixel with no padding between rows, so 22x11 must give 968 bytes. The cast
      // makes the product 64-bit before it is compared on 64-bit builds.
      EXPECT_EQ(p.argb.size(), qsizetype(p.width) * p.height * 4);
    }
    EXPECT_EQ(sizes, c.sizes) << c.source.width() << "x" << c.source.height();
  }
}

TEST(SniPixmaps, PixelsAreArgbInNetworkOrderWithoutPremultiplying) {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(QColor(0x12, 0x34, 0x56, 0xff));
  // One half-transparent pixel among opaque ones, since premultiplying leaves opaque colours
  // unchanged and would go unnoticed.
  image.setPixelColor(0, 0, QColor(0xff, 0x00, 0x00, 0x80));
  const QList<SniPixmap> pixmaps = sniPixmapsFor(image);
  ASSERT_FALSE(pixmaps.isEmpty());
  // The source is already 16x16, so the first pixmap needs no scaling and its bytes can be
  // compared exactly.
  ASSERT_EQ(pixmaps[0].width, 16);
  // Bytes 4 to 7 are the second pixel of the top row: alpha, red, green, blue, whatever the byte
  // order of the machine.
  EXPECT_EQ(pixmaps[0].argb.mid(4, 4), QByteArray::fromHex("ff123456"));
  EXPECT_EQ(pixmaps[0].argb.left(4), QByteArray::fromHex("80ff0000"));  // premultiplied would be 80800000
  EXPECT_EQ(pixmaps[0].argb.right(4), QByteArray::fromHex("ff123456"));
}

}  // namespace
}  // namespace tarnek::desktop
