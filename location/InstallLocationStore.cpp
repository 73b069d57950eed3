/*
 * Keeps the install folder as one stored string; ReadGameDir returns it with the separator
 * WriteGameDir appended, so a file name can follow directly.
 */
#include "location/InstallLocationStore.h"

#include "platform/Files.h"
#include "platform/Registry.h"

namespace location {

std::string ReadGameDir() {
  platform::TRegIniFile store(kStoreKey);
  return store.ReadString(kStoreSection, kGameDirValue, "");
}

void WriteGameDir(const std::string& folder) {
  platform::TRegIniFile store(kStoreKey);
  store.WriteString(kStoreSection, kGameDirValue, folder + platform::PathDelim);
}

}  // namespace location
