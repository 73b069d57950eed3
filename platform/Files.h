// Folder listing and file tests with the semantics the search relies on:
// a folder's entries, each with its attribute bits, read whole through a
// chain of open folders.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

#ifdef _WIN32
inline constexpr char PathDelim = '\\';
#else
inline constexpr char PathDelim = '/';
#endif

inline constexpr int faReadOnly = 0x01;
inline constexpr int faHidden = 0x02;
inline constexpr int faSysFile = 0x04;
inline constexpr int faVolumeID = 0x08;
inline constexpr int faDirectory = 0x10;
inline constexpr int faArchive = 0x20;
inline constexpr int faAnyFile = 0x3F;
// Set together with faDirectory on an entry that leads to a folder the walk
// must not enter: a link to a folder, or another mounted file system (known
// from the mount table, so the mount itself is never looked at).
inline constexpr int faLinkOrMount = 0x400;

// What tells whether a folder changed since it was listed: which folder it
// is and when its entries or its access last changed.
struct FolderStamp {
  std::uint64_t identity[2] = {};
  std::uint64_t changed[2] = {};
  bool operator==(const FolderStamp&) const = default;
};

// A folder's entries read whole, in the order the file system gives them,
// without "." and "..", and the folder's stamp from before the reading.
struct FolderListing {
  struct Entry {
    std::uint32_t offset;
    std::uint32_t length;
    int attr;
  };
  std::string names;  // every name, back to back
  std::vector<Entry> entries;
  FolderStamp stamp;

  std::string_view Name(const Entry& entry) const { return {names.data() + entry.offset, entry.length}; }
  void Add(std::string_view name, int attr) {
    entries.push_back(
        {static_cast<std::uint32_t>(names.size()), static_cast<std::uint32_t>(name.size()), attr});
    names.append(name);
  }
};

// Which links a listing looks through, by their names: only for those is
// the target looked at, so that a link to a folder is listed as faDirectory |
// faLinkOrMount; any other link is listed as a file. Looking at a target
// reaches whatever it lies on, a mount that never answers included, so a
// walk looks through only the links whose kind its rule needs. (Where the
// system lists a link with its own kind, nothing is looked through.)
using LinkNames = bool (*)(std::string_view name);

struct OpenFolderData;  // backend state

// A folder held open for listing it and for opening the folders in it, as
// the read-ahead's workers use it: each folder is opened from the one that
// holds it, never through a link and never into another mounted file
// system, so no whole path is resolved again and a mount that never answers
// is never touched. Usable on any thread; one object on one at a time.
class OpenFolder {
 public:
  OpenFolder();
  ~OpenFolder();
  OpenFolder(OpenFolder&&) noexcept;
  OpenFolder& operator=(OpenFolder&&) noexcept;

  bool IsOpen() const { return data_ != nullptr; }
  // The folder name in this one; not open when it cannot be opened so.
  OpenFolder Child(std::string_view name) const;
  // Lists the folder whole; false when it cannot be listed.
  bool Read(FolderListing& listing) const;

 private:
  friend class FolderChain;
  std::unique_ptr<OpenFolderData> data_;
};

struct FolderChainData;  // backend state

// The folders a depth-first walk is in, from its root down to the innermost
// one. Where the system allows, each folder is opened from the one around it,
// so reaching a folder costs the same however deep it lies, by the rules of
// OpenFolder::Child.
class FolderChain {
 public:
  // Looks through every link.
  FolderChain();
  // Looks through the links that lookThrough names, in its listings and in
  // those of the folders opened from it.
  explicit FolderChain(LinkNames lookThrough);
  ~FolderChain();
  FolderChain(const FolderChain&) = delete;
  FolderChain& operator=(const FolderChain&) = delete;

  // Opens the walk's next folder, whose whole text is folder: the root when
  // the chain is empty, otherwise the entry name of the innermost folder. A
  // link is not followed. False, with the chain unchanged, when it cannot be
  // opened.
  bool Open(std::string_view folder, std::string_view name);
  // Leaves the innermost folder for the one around it, whose text is outer.
  void Leave(std::string_view outer);
  // The innermost folder's stamp as it is now; false when it cannot be read.
  bool Stamp(FolderStamp& stamp) const;
  // Lists the innermost folder whole; false when it cannot be listed.
  bool Read(FolderListing& listing);
  // The innermost folder opened once more, for use beside the chain; not
  // open when it cannot be.
  OpenFolder Innermost() const;

 private:
  std::unique_ptr<FolderChainData> data_;
};

// True when fileName names an existing file (not a folder). The last
// component's letter case is ignored, as on the platform the game ships for.
bool FileExists(const std::string& fileName);

}  // namespace platform
