// windows_tests.exe: GoogleTest, plus the child roles that tests start by running this program
// again (never registered as tests).
#include <gtest/gtest.h>

#include <cstring>

#include "child_roles.h"

int main(int argc, char** argv) {
  if (argc >= 2 && std::strncmp(argv[1], "--role=", 7) == 0) return tarnek::wintest::runChildRole(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
