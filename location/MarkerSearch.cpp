#include "location/MarkerSearch.h"

#include <utility>

#include "platform/Drives.h"
#include "platform/Files.h"

namespace location {

namespace {

constexpr char kListEveryEntry[] = "*.*";

bool IsDotOrDotDot(const std::string& name) { return name == "." || name == ".."; }

// A folder reached through a link or lying in another mounted file system.
bool LeadsElsewhere(int attr) { return (attr & platform::faSymLink) != 0; }

bool IsMarker(const std::string& name) {
  // Upper-casing keeps the length, so other lengths can never match.
  return name.size() == sizeof(kMarkerFileName) - 1 && platform::AnsiUpperCase(name) == kMarkerFileName;
}

}  // namespace

MarkerSearch::MarkerSearch(SearchHooks hooks) : hooks_(std::move(hooks)) {}

void MarkerSearch::SearchDir(const std::string& folder) {
  if (StopSearch) return;
  if (folder.empty()) return;
  hooks_.ShowStatus(kSearchStatusPrefix + folder);
  hooks_.ProcessMessages();

  platform::TSearchRec rec;
  if (platform::FindFirst(folder + platform::PathDelim + kListEveryEntry, platform::faAnyFile, rec) != 0) return;
  do {
    if (IsDotOrDotDot(rec.Name)) continue;
    if (rec.Attr & platform::faDirectory) {
      // Subfolders are entered even after a stop: the call returns at once,
      // while this listing runs on and still compares its files.
      if (!LeadsElsewhere(rec.Attr)) SearchDir(folder + platform::PathDelim + rec.Name);
    } else if (IsMarker(rec.Name)) {
      StopSearch = true;
      FoundDir = folder;
      break;
    }
  } while (platform::FindNext(rec) == 0);
  platform::FindClose(rec);
}

void MarkerSearch::ScanDrives(const std::vector<std::string>& roots) {
  for (const std::string& root : roots) {
    SearchDir(root);
    if (!FoundDir.empty()) return;
  }
}

void MarkerSearch::ScanDrives() { ScanDrives(platform::FixedDiskRoots()); }

}  // namespace location
