// Stands in for the directory listing (FindFirst, FindNext, FindClose) and
// FileExists: FindFirstFileW and GetFileAttributesW. An entry is skipped when
// it carries a hidden, system, volume or directory attribute that the mask
// leaves out. A folder reached through a link (a name-surrogate reparse
// point: symbolic link or junction) is reported with faLinkOrMount as well,
// so the walk does not enter it. Paths of any length reach the system in the
// form it takes (see LongPath.h).
#include "platform/Files.h"

#include <windows.h>

#include "platform/win32/sys/FindEntry.h"
#include "platform/win32/sys/LongPath.h"
#include "platform/win32/sys/Wide.h"

namespace platform {

struct FindData {
  HANDLE handle = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW entry{};
  DWORD excluded = 0;
  ~FindData() {
    if (handle != INVALID_HANDLE_VALUE) ::FindClose(handle);
  }
};

int FindEntryAttributes(const WIN32_FIND_DATAW& entry) {
  int attributes = static_cast<int>(entry.dwFileAttributes & faAnyFile);
  bool linkedFolder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                      (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                      IsReparseTagNameSurrogate(entry.dwReserved0);
  if (linkedFolder) attributes |= faLinkOrMount;
  return attributes;
}

namespace {

// Moves past entries the mask excludes; 0 with rec filled in, or the error.
int DeliverMatching(TSearchRec& rec) {
  FindData& data = *rec.Handle;
  while (data.entry.dwFileAttributes & data.excluded)
    if (!FindNextFileW(data.handle, &data.entry)) return static_cast<int>(GetLastError());
  rec.Name = win32::Narrow(data.entry.cFileName);
  rec.Attr = FindEntryAttributes(data.entry);
  return 0;
}

}  // namespace

int FindFirst(const std::string& pattern, int attributes, TSearchRec& rec) {
  auto data = std::make_shared<FindData>();
  data->excluded = static_cast<DWORD>(~attributes & (faHidden | faSysFile | faVolumeID | faDirectory));
  data->handle = FindFirstFileW(win32::SystemPath(pattern).c_str(), &data->entry);
  if (data->handle == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
  rec.Handle = std::move(data);
  int result = DeliverMatching(rec);
  if (result != 0) FindClose(rec);
  return result;
}

int FindNext(TSearchRec& rec) {
  if (!FindNextFileW(rec.Handle->handle, &rec.Handle->entry)) return static_cast<int>(GetLastError());
  return DeliverMatching(rec);
}

void FindClose(TSearchRec& rec) {
  rec.Handle.reset();
}

bool FileExists(const std::string& fileName) {
  DWORD attributes = GetFileAttributesW(win32::SystemPath(fileName).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace platform
