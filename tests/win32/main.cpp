// The Windows-only tests' entry: a child role when the command line names
// one (see ChildProcess.h), GoogleTest otherwise.
#include <gtest/gtest.h>

#include "tests/win32/ChildProcess.h"

int wmain(int argc, wchar_t** argv) {
  int exitCode = 0;
  if (wintest::RunChildRole(argc, argv, exitCode)) return exitCode;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
