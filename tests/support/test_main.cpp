#include <QCoreApplication>
#include <gtest/gtest.h>

// GoogleTest on a Qt event loop: tests drive it through ManualScheduler or QCoro::waitFor.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
