// Upper-casing for name comparisons. File names are bytes in the system
// encoding; only ASCII letters are folded, which gives the same result as the
// code page 932 conversion for every name the search compares.
#include "platform/Files.h"

namespace platform {

std::string AnsiUpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

}  // namespace platform
