// The \\?\ form of long paths (see LongPath.h). That form turns off the
// system's own parsing, so the path is qualified first: it is then absolute,
// with single backslashes and no "." or ".." left in it.
#include "platform/win32/sys/LongPath.h"

#include <windows.h>

#include "platform/win32/sys/Wide.h"

namespace platform::win32 {

namespace {

// The shortest path the plain form refuses somewhere: a new folder's limit.
constexpr std::size_t kLongFrom = MAX_PATH - 12;

bool StartsWith(const std::wstring& text, std::wstring_view start) {
  return text.compare(0, start.size(), start) == 0;
}

}  // namespace

std::wstring FullPath(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return path;
    if (length < full.size()) return full.substr(0, length);
    full.resize(length);
  }
}

bool NeedsLongForm(const std::wstring& fullPath) {
  return fullPath.size() >= kLongFrom;
}

std::wstring SystemPath(const std::wstring& path) {
  if (StartsWith(path, L"\\\\?\\") || StartsWith(path, L"\\\\.\\")) return path;
  const std::wstring full = FullPath(path);
  if (!NeedsLongForm(full)) return path;
  if (StartsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  if (full.size() > 2 && full[1] == L':' && full[2] == L'\\') return L"\\\\?\\" + full;
  return path;
}

std::wstring SystemPath(std::string_view path) {
  return SystemPath(Widen(path));
}

}  // namespace platform::win32
