// The read stream over a file: a handle opened for sequential reading.
#include "platform/ErrorTexts.h"
#include "platform/Exception.h"
#include "platform/Streams.h"
#include "platform/win32/sys/Wide.h"

// After the layer's headers: windows.h defines RT_RCDATA as a macro.
#include <windows.h>

namespace platform {

namespace {

HANDLE Handle(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

// FILE_SHARE_READ lets others read the file meanwhile, but an open for writing fails while this
// stream lives.
TFileStream::TFileStream(const std::string& fileName)
    : fileName_(fileName),
      handle_(reinterpret_cast<std::intptr_t>(CreateFileW(win32::Widen(fileName).c_str(), GENERIC_READ,
                                                          FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                                          FILE_FLAG_SEQUENTIAL_SCAN, nullptr))) {
  if (Handle(handle_) == INVALID_HANDLE_VALUE) {
    const std::string shown = Format(SFOpenError, fileName);
    ThrowWithReason(shown, shown, static_cast<int>(GetLastError()));
  }
}

// A constructor that throws never gets here, so the handle closed is one that CreateFileW really
// opened.
TFileStream::~TFileStream() {
  CloseHandle(Handle(handle_));
}

// May return fewer bytes than asked for, and 0 at the end of the file; only a failed ReadFile
// throws.
std::size_t TFileStream::Read(void* buffer, std::size_t count) {
  // ReadFile counts in 32 bits: uncapped, a count of 0x100000001 would be cut to 1.
  const DWORD wanted = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
  DWORD got = 0;
  if (!ReadFile(Handle(handle_), buffer, wanted, &got, nullptr))
    ThrowWithReason(SReadError, std::string(SReadError) + ": " + fileName_, static_cast<int>(GetLastError()));
  return got;
}

// The handle is opened with GENERIC_READ alone, so every write throws, even one of zero bytes.
void TFileStream::WriteBuffer(const void*, std::size_t) {
  throw Exception(SWriteError);
}

}  // namespace platform
