// The names of a folder in the order the walk's own listing gives them, for
// tests that build a tree around that order or check that a listing is
// whole. Header only, for the POSIX test programs.
#pragma once

#include <string>
#include <vector>

#include "platform/Files.h"

namespace test_support {

// Empty when the folder cannot be opened or listed.
inline std::vector<std::string> ListingOrder(const std::string& folder) {
  platform::FolderChain chain;
  platform::FolderListing listing;
  std::vector<std::string> names;
  if (chain.Open(folder, folder) && chain.Read(listing))
    for (const auto& entry : listing.entries) names.emplace_back(listing.Name(entry));
  return names;
}

}  // namespace test_support
