// Stands in for the folder chain and the open folders of a walk on Windows,
// where folders are opened by their text: FindFirstFileExW with
// FindExInfoBasic (no short names) and FIND_FIRST_EX_LARGE_FETCH, over the
// pattern "<folder>\*.*". A folder's stamp is its attributes and its times
// of creation and last write, as GetFileAttributesExW gives them. Folders are
// held in the form the system takes at any length (see LongPath.h).
#include <windows.h>

#include <string>

#include "platform/Files.h"
#include "platform/win32/sys/FindEntry.h"
#include "platform/win32/sys/LongPath.h"
#include "platform/win32/sys/Wide.h"

namespace platform {

namespace {

bool StampOfFolder(const std::wstring& folder, FolderStamp& stamp) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(folder.c_str(), GetFileExInfoStandard, &data)) return false;
  if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  stamp.identity[0] = Ticks(data.ftCreationTime);
  stamp.identity[1] = data.dwFileAttributes;
  stamp.changed[0] = Ticks(data.ftLastWriteTime);
  stamp.changed[1] = 0;
  return true;
}

bool IsDotOrDotDot(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

bool ReadFolder(const std::wstring& folder, FolderListing& listing) {
  if (!StampOfFolder(folder, listing.stamp)) return false;
  WIN32_FIND_DATAW entry;
  HANDLE handle = FindFirstFileExW(win32::SystemPath(folder + L"\\*.*").c_str(), FindExInfoBasic, &entry,
                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (handle == INVALID_HANDLE_VALUE) return false;
  do {
    if (!IsDotOrDotDot(entry.cFileName))
      listing.Add(win32::Narrow(entry.cFileName), FindEntryAttributes(entry));
  } while (FindNextFileW(handle, &entry));
  ::FindClose(handle);
  return true;
}

}  // namespace

// The folder's text; a folder in it is its text and the name.
struct OpenFolderData {
  std::wstring folder;
};

OpenFolder::OpenFolder() = default;
OpenFolder::~OpenFolder() = default;
OpenFolder::OpenFolder(OpenFolder&&) noexcept = default;
OpenFolder& OpenFolder::operator=(OpenFolder&&) noexcept = default;

OpenFolder OpenFolder::Child(std::string_view name) const {
  OpenFolder child;
  child.data_.reset(new OpenFolderData{win32::SystemPath(data_->folder + L"\\" + win32::Widen(name))});
  return child;
}

bool OpenFolder::Read(FolderListing& listing) const {
  return ReadFolder(data_->folder, listing);
}

// The text of the innermost folder.
struct FolderChainData {
  std::wstring folder;
};

FolderChain::FolderChain() : data_(std::make_unique<FolderChainData>()) {}
// The listing reports each link with its own attributes: none is looked
// through.
FolderChain::FolderChain(LinkNames) : FolderChain() {}
FolderChain::~FolderChain() = default;

bool FolderChain::Open(std::string_view folder, std::string_view) {
  data_->folder = win32::SystemPath(folder);
  return true;
}

void FolderChain::Leave(std::string_view outer) {
  data_->folder = win32::SystemPath(outer);
}

bool FolderChain::Stamp(FolderStamp& stamp) const {
  return StampOfFolder(data_->folder, stamp);
}

bool FolderChain::Read(FolderListing& listing) {
  return ReadFolder(data_->folder, listing);
}

OpenFolder FolderChain::Innermost() const {
  OpenFolder folder;
  folder.data_.reset(new OpenFolderData{data_->folder});
  return folder;
}

}  // namespace platform
