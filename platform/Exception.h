// The base of every error the program reports. Its text is exactly what the
// user is shown; the application's exception display adds the final ".".
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Replaces the first "%s" of pattern with arg (the message templates carry
// exactly one).
std::string Format(std::string_view pattern, std::string_view arg);

}  // namespace platform
