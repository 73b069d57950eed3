// Text conversion at the edge of the wide (UTF-16) Windows API: the layer's
// strings are UTF-8, every system call takes and gives UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace platform::win32 {

std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);

}  // namespace platform::win32
