#include <QCoreApplication>
#include <gtest/gtest.h>

#include <ctime>

// GoogleTest on a Qt event loop: tests drive it through ManualScheduler or QCoro::waitFor.
int main(int argc, char** argv) {
  // The fixed environment of every test, also when a test program is started by hand. (Test
  // discovery hands CTest only the first entry of a list-valued ENVIRONMENT.)
  const std::pair<const char*, const char*> defaults[] = {
      {"TZ", "America/Bogota"}, {"LC_ALL", "C.UTF-8"}, {"QT_QPA_PLATFORM", "offscreen"}};
  for (const auto& [name, value] : defaults)
    if (!qEnvironmentVariableIsSet(name)) qputenv(name, value);
  tzset();
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
