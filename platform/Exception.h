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

// Throws Exception(shown), the class library's text, after writing logged and
// the system's text of error (errno, or GetLastError on Windows) as one line
// on standard error, where a terminal or a log keeps the reason.
[[noreturn]] void ThrowWithReason(const std::string& shown, const std::string& logged, int error);

// Replaces the first "%s" of pattern with arg (the message templates carry
// exactly one).
std::string Format(std::string_view pattern, std::string_view arg);

}  // namespace platform
