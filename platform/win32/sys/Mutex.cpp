// Stands in for the named mutex of the single-instance guard: the system's
// own named mutex, created through the wide API.
#include "platform/Mutex.h"

#include <windows.h>

#include "platform/win32/sys/Wide.h"

namespace platform {

MutexHandle CreateMutexA(const char* name) {
  return reinterpret_cast<MutexHandle>(::CreateMutexW(nullptr, TRUE, win32::Widen(name).c_str()));
}

unsigned long GetLastError() {
  return ::GetLastError();
}

void ReleaseMutex(MutexHandle handle) {
  ::ReleaseMutex(reinterpret_cast<HANDLE>(handle));
}

}  // namespace platform
