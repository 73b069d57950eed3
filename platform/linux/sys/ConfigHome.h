// The user's configuration home on Linux, by one rule for every part of the
// layer that keeps something there.
#pragma once

#include <string>

namespace platform::linux_fs {

enum class HomeSource {
  kEnvironment,  // as the user's environment names it
  kAccount,      // from the account alone: the environment may be another user's (sudo -E)
};

// $HOME when it is an absolute path, else the account's home folder; with
// kAccount only the latter. "" when none is known.
std::string UserHome(HomeSource source);

// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config when
// $HOME is an absolute path, else the account's home folder + "/.config";
// with kAccount only the last. "" when none is known.
std::string ConfigHome(HomeSource source);

}  // namespace platform::linux_fs
