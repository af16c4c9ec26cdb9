#include <QApplication>
#include <gtest/gtest.h>

// GoogleTest on a QApplication: for tests of widgets (the file dialog).
int main(int argc, char** argv) {
  // Listing the tests (gtest discovery) runs without the tests' environment: no display either.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
