// Directory listing and file tests with the semantics the search and the
// dialog rely on: a pattern "<folder><PathDelim>*.*" lists every entry of the
// folder, each with its attribute bits.
#pragma once

#include <memory>
#include <string>
#include <string_view>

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
// must not enter: a link to a folder, or (on Linux) another mounted file
// system.
inline constexpr int faSymLink = 0x400;

struct FindData;  // backend listing state

struct TSearchRec {
  std::string Name;  // the entry's long name
  int Attr = 0;
  std::shared_ptr<FindData> Handle;
};

// 0 when an entry was delivered, the operating system's error code otherwise.
// A FindFirst that fails leaves nothing open.
int FindFirst(const std::string& pattern, int attributes, TSearchRec& rec);
int FindNext(TSearchRec& rec);
void FindClose(TSearchRec& rec);

// True when fileName names an existing file (not a folder). The last
// component's letter case is ignored, as on the platform the game ships for.
bool FileExists(const std::string& fileName);

// Upper-cases a name for comparison (ASCII letters; every other byte as is).
std::string AnsiUpperCase(std::string_view text);

}  // namespace platform
