#include <QApplication>
#include <gtest/gtest.h>

// GoogleTest on a QApplication: for tests of widgets (the file dialog).
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
