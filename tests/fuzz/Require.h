// The fuzz targets' check: a broken property ends the run as a crash, so
// that libFuzzer keeps the input that broke it.
#pragma once

#include <cstdio>

namespace fuzz {

inline void Require(bool condition, const char* property) {
  if (condition) return;
  std::fprintf(stderr, "property broken: %s\n", property);
  __builtin_trap();
}

}  // namespace fuzz
