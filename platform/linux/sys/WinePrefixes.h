// The Wine prefixes of a user, where a Windows program's installation run
// under Wine, Steam's Proton or Bottles leaves its registry, in the order
// they are looked in: $WINEPREFIX, ~/.wine, Proton's prefixes
// (<library>/steamapps/compatdata/<id>/pfx in each Steam library: the Steam
// folders ~/.local/share/Steam and ~/.steam/steam and the libraries their
// steamapps/libraryfolders.vdf lists), then Bottles' bottles
// (~/.local/share/bottles/bottles/<name>).
#pragma once

#include <string>
#include <vector>

namespace platform::linux_wine {

// The prefixes for home and the value of $WINEPREFIX (null when unset; one
// that is empty or relative is passed over). A library is listed once
// however many ways it is named; ids and bottles come in ascending order.
// What is listed may still be no prefix: the reader checks each.
std::vector<std::string> CandidatePrefixes(const std::string& home, const char* winePrefix);

}  // namespace platform::linux_wine
