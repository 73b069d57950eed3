// The failure of a system call in a test helper, as an exception naming what
// was being done and the system's reason.
#pragma once

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace test_support {

[[noreturn]] inline void ThrowSystemError(const std::string& what) {
  const int error = errno;
  throw std::runtime_error(what + ": " + std::strerror(error));
}

}  // namespace test_support
