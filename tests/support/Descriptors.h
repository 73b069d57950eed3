// Whole reads and writes on descriptors (pipes, files), taken up again where
// a signal interrupts them.
#pragma once

#include <string>
#include <string_view>

namespace test_support {

// Writes all of bytes, or up to the first error; allocates nothing, so that a
// forked child may use it.
void WriteAll(int fd, std::string_view bytes);
// Reads from fd until its end (or an error).
std::string ReadToEnd(int fd);

}  // namespace test_support
