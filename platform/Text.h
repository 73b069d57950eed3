// Upper-casing for name comparisons. File names are bytes in the system
// encoding; only ASCII letters are folded, which gives the same result as the
// code page 932 conversion for every name the search compares.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Upper-cases a name for comparison (ASCII letters; every other byte as is).
std::string AnsiUpperCase(std::string_view text);

}  // namespace platform
