#pragma once

#include <QFont>
#include <QString>
#include <future>
#include <thread>

namespace tarnek {

// Registers the bundled Inter faces and makes Inter the application font. Returns the number
// of faces loaded.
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

  // The number of faces loaded.
  int finish();

 private:
  std::promise<int> registered_;
  int loaded_ = 0;
  bool finished_ = false;
  std::thread thread_;  // last: starts once the fields it uses exist
};

}  // namespace tarnek
