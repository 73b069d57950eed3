// The fixture containers linked into the payload tests as resources, made by
// payload_make_fixtures at build time, and the bytes they decode to.
#pragma once

#include <cstddef>

#include "tests/support/TestContainers.h"

namespace payload::testing {

// "EXE": a program-like file of a few blocks.
inline constexpr std::size_t kFixtureProgramSize = 70000;
inline Bytes FixtureProgram() {
  return ProgramLikeData(kFixtureProgramSize, 20240611);
}

// "EMPTY" declares 0 bytes, "BADSIG" is "EXE" with a wrong signature,
// "TRUNCATED" is the first half of "EXE".

}  // namespace payload::testing
