// Named mutexes that guard a program against a second copy under the same
// log-on.
#pragma once

#include <cstdint>

namespace platform {

using MutexHandle = std::intptr_t;

inline constexpr unsigned long ERROR_ALREADY_EXISTS = 183;

// Creates (or opens) the named mutex with the calling thread as initial
// owner. GetLastError() then tells 0, or ERROR_ALREADY_EXISTS when another
// process holds the name.
MutexHandle CreateMutexA(const char* name);
unsigned long GetLastError();
void ReleaseMutex(MutexHandle handle);

}  // namespace platform
