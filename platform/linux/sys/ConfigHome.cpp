/*
 * Resolves the home and configuration folders: ConfigHome builds on UserHome, and both end at the
 * password entry of the effective user. A variable that is unset, empty or relative counts as
 * missing, so the result is an absolute path or "".
 */
#include "platform/linux/sys/ConfigHome.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace platform::linux_fs {
namespace {

const char* AbsoluteVariable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? value : nullptr;
}

std::string AccountHome() {
  std::vector<char> buffer(16384);
  passwd entry;
  passwd* found = nullptr;
  // A user without an entry may give 0 with found still null, so both are tested.
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir[0] != '/')
    return {};
  return found->pw_dir;
}

}  // namespace

std::string UserHome(HomeSource source) {
  if (source == HomeSource::kEnvironment) {
    if (const char* home = AbsoluteVariable("HOME")) return home;
  }
  return AccountHome();
}

std::string ConfigHome(HomeSource source) {
  if (source == HomeSource::kEnvironment) {
    if (const char* config = AbsoluteVariable("XDG_CONFIG_HOME")) return config;
  }
  const std::string home = UserHome(source);
  return home.empty() ? std::string() : home + "/.config";
}

}  // namespace platform::linux_fs
