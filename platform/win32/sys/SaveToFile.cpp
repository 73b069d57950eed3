// Stands in for TMemoryStream::SaveToFile: the target is first opened for
// reading and writing without sharing, as the class library's file creation
// does, so a file in use, read-only or denied fails before anything is
// written. The contents then go to a new file beside it, written through to
// the disk, which replaces the target in one step (ReplaceFileW keeps the old
// file's attributes and security; MoveFileExW when there was none).
// Streams.h comes before windows.h, whose RT_RCDATA macro would rewrite it.
#include "platform/Streams.h"

#include <windows.h>

#include "platform/ErrorTexts.h"
#include "platform/Exception.h"
#include "platform/win32/sys/Wide.h"

namespace platform {
namespace {

class File {
 public:
  explicit File(HANDLE handle) : handle_(handle) {}
  ~File() { Close(); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return handle_; }
  void Close() {
    if (Valid()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

// False when an existing target cannot be opened for writing.
bool TargetWritable(const std::wstring& target, bool& exists) {
  File probe(CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
  exists = probe.Valid();
  if (exists) return true;
  DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND;
}

bool WriteAll(HANDLE file, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(file, data, chunk, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return FlushFileBuffers(file) != 0;
}

}  // namespace

void TMemoryStream::SaveToFile(const std::string& fileName) const {
  std::wstring target = win32::Widen(fileName);
  bool exists = false;
  if (!TargetWritable(target, exists)) throw Exception(Format(SFCreateError, fileName));

  std::wstring fresh = target + L".new";
  File file(CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr));
  if (!file.Valid()) throw Exception(Format(SFCreateError, fileName));
  bool written = WriteAll(file.Get(), data_, size_);
  file.Close();
  if (!written) {
    DeleteFileW(fresh.c_str());
    throw Exception(SWriteError);
  }

  const DWORD keepGoing = REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS;
  bool replaced = exists && ReplaceFileW(target.c_str(), fresh.c_str(), nullptr, keepGoing, nullptr, nullptr);
  // Without a backup name ReplaceFileW may have removed the old file and
  // failed only to rename the new one; the move then finishes the job.
  if (!replaced && (!exists || GetLastError() == ERROR_UNABLE_TO_MOVE_REPLACEMENT))
    replaced = MoveFileExW(fresh.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!replaced) {
    DeleteFileW(fresh.c_str());
    throw Exception(Format(SFCreateError, fileName));
  }
}

}  // namespace platform
