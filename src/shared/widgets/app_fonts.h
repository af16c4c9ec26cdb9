#pragma once

#include <QFont>
#include <QString>
#include <future>
#include <optional>
#include <thread>

namespace tarnek {

// The weight (100 to 900) and slant a font file's OS/2 table states.
struct FontFaceClass {
  int weight = 0;
  bool italic = false;
  bool operator==(const FontFaceClass&) const = default;
};

// Absent when `font` is no font file with an OS/2 table.
std::optional<FontFaceClass> fontFaceClass(const QByteArray& font);

// The class a font file's name states in the usual "Family-Style.ext" form: "Inter-SemiBold.otf"
// is 600 upright, "Inter-BoldItalic.otf" 700 italic, "Inter-Italic.otf" 400 italic. Absent for a
// name without one of the usual style names.
std::optional<FontFaceClass> fontFaceClassFromName(const QString& fileName);

// Registers the bundled Inter faces and makes Inter the application font. Returns the number
// of faces available: registered, or left to the system where it lists the same face.
int loadAppFonts();

// Builds on the calling thread what its first text laid out in `font` would: the font engine and
// the shaper's tables for it. Font engines are kept per thread: this helps the calling one only.
void prepareTextStyle(const QFont& font);

// The same work with the registration on a thread of its own, so that it overlaps the rest of
// start-up (the font database is thread-safe). finish() waits for the registration and makes
// Inter the application font on the calling (GUI) thread; it runs once. The thread then warms
// the font database for the first lookups; dropping the loader waits for it.
class AppFontLoading {
 public:
  AppFontLoading();
  ~AppFontLoading();
  AppFontLoading(const AppFontLoading&) = delete;
  AppFontLoading& operator=(const AppFontLoading&) = delete;

  // The number of faces available, as loadAppFonts answers it.
  int finish();

 private:
  std::promise<int> registered_;
  int loaded_ = 0;
  bool finished_ = false;
  std::thread thread_;  // last: starts once the fields it uses exist
};

}  // namespace tarnek
