// The whole-file replace on Windows (see platform/ReplaceFile.h). The target
// is first opened for reading and writing without sharing, as the class
// library's file creation does, so a file in use, read-only or denied fails
// before anything is written; links are followed to the file they lead to.
// The bytes go to a new file beside it, created exclusively, written through
// to the disk, and held open without sharing until it replaces the target
// in one step (ReplaceFileW keeps the old file's attributes and security;
// MoveFileExW when there was none). An open file cannot be deleted, so the
// clean-up removes only new files that no running writer holds; and as
// ReplaceFileW opens the new file without sharing, the writer closes it just
// before, so the clean-up also spares a new file written in the last minute.
// A long target goes in the \\?\ form, and so does the new file beside it.
#include "platform/ReplaceFile.h"

#include <windows.h>

#include "platform/NewFileNames.h"
#include "platform/win32/sys/FindEntry.h"
#include "platform/win32/sys/LongPath.h"
#include "platform/win32/sys/Wide.h"

namespace platform {
namespace {

using Failure = ReplaceOutcome::Failure;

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

ReplaceOutcome Failed(Failure failure) {
  return {failure, static_cast<int>(GetLastError())};
}

bool WriteAll(HANDLE file, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(file, bytes, chunk, &written, nullptr) || written == 0) return false;
    bytes += written;
    size -= written;
  }
  return true;
}

bool SetSize(HANDLE file, std::size_t size) {
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(size);
  return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && SetEndOfFile(file);
}

// The file the path leads to once links are followed: the replace renames
// over that file, never over the link.
std::wstring FinalPath(HANDLE file, const std::wstring& path) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFinalPathNameByHandleW(file, buffer.data(), static_cast<DWORD>(buffer.size()), 0);
    if (length == 0) return path;
    if (length < buffer.size()) return buffer.substr(0, length);
    buffer.resize(length + 1);
  }
}

std::wstring FolderOf(const std::wstring& path) {
  const std::size_t separator = path.find_last_of(L"\\/");
  return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
}

std::string NameOf(const std::wstring& path) {
  return win32::Narrow(path.substr(FolderOf(path).size()));
}

// A new file written this recently (in 100 ns ticks) may be one whose writer
// has closed it for ReplaceFileW and not yet renamed it.
constexpr std::uint64_t kRecentlyWritten = 60ULL * 10'000'000;

// Deletes the new files for target that killed writers left: those not
// written recently, and of those only the ones no writer holds open (the
// delete of an open file fails).
void ClearLeftoverNewFiles(const std::wstring& target) {
  const std::wstring folder = FolderOf(target);
  const std::string name = NameOf(target);
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  WIN32_FIND_DATAW entry;
  HANDLE listing =
      FindFirstFileW(win32::SystemPath(folder + L"*" + win32::Widen(kNewFileMark)).c_str(), &entry);
  if (listing == INVALID_HANDLE_VALUE) return;
  do {
    const std::uint64_t written = Ticks(entry.ftLastWriteTime);
    const bool recent = written + kRecentlyWritten > Ticks(now);
    if (!recent && IsNewFileName(win32::Narrow(entry.cFileName), name))
      DeleteFileW(win32::SystemPath(folder + entry.cFileName).c_str());
  } while (FindNextFileW(listing, &entry));
  FindClose(listing);
}

// Writes the target itself: its whole new size is reserved first, so a full
// disk fails before a byte of the old file changes.
ReplaceOutcome WriteInPlace(HANDLE file, const void* data, std::size_t size) {
  LARGE_INTEGER oldSize;
  if (!GetFileSizeEx(file, &oldSize)) return Failed(Failure::kCreate);
  if (static_cast<LONGLONG>(size) > oldSize.QuadPart && !SetSize(file, size)) {
    const ReplaceOutcome outcome = Failed(Failure::kWrite);
    SetSize(file, static_cast<std::size_t>(oldSize.QuadPart));
    return outcome;
  }
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN) || !WriteAll(file, data, size) ||
      !SetSize(file, size) || !FlushFileBuffers(file))
    return Failed(Failure::kWrite);
  return {};
}

// A new file beside target under a name no file has, held without sharing
// so that no clean-up can remove it while it is written.
HANDLE CreateNewFile(const std::wstring& target, std::wstring& fresh) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    fresh = win32::SystemPath(FolderOf(target) + win32::Widen(MakeNewFileName(NameOf(target))));
    HANDLE file = CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  return INVALID_HANDLE_VALUE;
}

}  // namespace

ReplaceOutcome ReplaceWholeFile(const std::string& path, const void* data, std::size_t size,
                                const ReplaceRules& rules) {
  std::wstring target = win32::SystemPath(path);
  File existing(CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!existing.Valid() && GetLastError() != ERROR_FILE_NOT_FOUND) return Failed(Failure::kCreate);
  if (existing.Valid()) {
    if (GetFileType(existing.Get()) != FILE_TYPE_DISK) {
      if (!rules.writeIntoOtherKinds) return {Failure::kCreate, ERROR_INVALID_FUNCTION};
      if (!WriteAll(existing.Get(), data, size)) return Failed(Failure::kWrite);
      return {};
    }
    target = FinalPath(existing.Get(), target);
  }

  ClearLeftoverNewFiles(target);
  std::wstring fresh;
  File file(CreateNewFile(target, fresh));
  if (!file.Valid()) {
    if (existing.Valid() && GetLastError() == ERROR_ACCESS_DENIED && rules.writeInPlaceWhereFolderRefuses)
      return WriteInPlace(existing.Get(), data, size);
    return Failed(Failure::kCreate);
  }
  existing.Close();  // ReplaceFileW opens the target itself

  if (!WriteAll(file.Get(), data, size) || !FlushFileBuffers(file.Get())) {
    const ReplaceOutcome outcome = Failed(Failure::kWrite);
    file.Close();
    DeleteFileW(fresh.c_str());
    return outcome;
  }
  file.Close();
  const DWORD keepGoing = REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS;
  const bool exists = GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES;
  bool replaced = exists && ReplaceFileW(target.c_str(), fresh.c_str(), nullptr, keepGoing, nullptr, nullptr);
  // Without a backup name ReplaceFileW may have removed the old file and
  // failed only to rename the new one; the move then finishes the job.
  if (!replaced && (!exists || GetLastError() == ERROR_UNABLE_TO_MOVE_REPLACEMENT))
    replaced = MoveFileExW(fresh.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!replaced) {
    const ReplaceOutcome outcome = Failed(Failure::kCreate);
    DeleteFileW(fresh.c_str());
    return outcome;
  }
  return {};
}

}  // namespace platform
