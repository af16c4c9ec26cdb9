#include <QGuiApplication>
#include <gtest/gtest.h>

// GoogleTest on a QGuiApplication with a real event loop: for tests of dialogs shown in a window.
int main(int argc, char** argv) {
  // Listing the tests (gtest discovery) runs without the tests' environment: no display either.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
