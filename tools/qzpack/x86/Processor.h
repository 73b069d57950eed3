// What the packer uses of x86-64 beyond what every such processor has:
// whether this one has AVX2, which the parse's pass over pairs of positions
// (PairedBackwardPass.cpp, beside this) needs, and the pause instruction of
// a spinning wait. Everything else of the packer is portable code.
#pragma once

namespace qzpack::x86 {

// Asked of the processor once, on the first call.
bool HasAvx2();

// Tells the processor that the thread spins on a value that another
// thread will change.
inline void SpinPause() {
  __builtin_ia32_pause();
}

}  // namespace qzpack::x86
