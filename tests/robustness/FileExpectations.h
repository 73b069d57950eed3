// A file's contents checked against what it must hold, with a short
// description on failure instead of megabytes of bytes, and the program an
// update writes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/robustness/Support.h"

namespace robustness {

// The program the test container holds, as an update writes it.
inline std::string NewProgram() {
  return ContentsOrMissing(ROBUST_PAYLOAD_FILE);
}

inline testing::AssertionResult HoldsBytes(const std::string& path, const std::string& expected) {
  const std::string actual = ContentsOrMissing(path);
  if (actual == expected) return testing::AssertionSuccess();
  const auto differ = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  return testing::AssertionFailure() << path << " holds " << actual.size() << " bytes, not the expected "
                                     << expected.size() << "; they differ from byte "
                                     << (differ.first - actual.begin());
}

}  // namespace robustness
