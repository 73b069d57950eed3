/*
 * Keeps the AVX2 answer in a local static; concurrent first callers wait for one initialisation.
 */
#include "tools/qzpack/x86/Processor.h"

namespace qzpack::x86 {

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

}  // namespace qzpack::x86
