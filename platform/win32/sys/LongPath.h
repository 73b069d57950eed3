// Paths as the wide API takes them at any length: the system's plain form
// stops at MAX_PATH (260 characters, 248 for a new folder), its \\?\ form of
// a fully qualified path reaches 32767. The layer keeps the plain text the
// user sees and hands the long form to the system calls only.
#pragma once

#include <string>
#include <string_view>

namespace platform::win32 {

// The fully qualified form of path (relative parts, '/' and doubled
// separators resolved against the current folder); path itself when the
// system cannot qualify it.
std::wstring FullPath(const std::wstring& path);

// Whether a path of this fully qualified form passes the plain form's limit.
bool NeedsLongForm(const std::wstring& fullPath);

// The path as a system call takes it: its \\?\ form ("\\?\C:\...",
// "\\?\UNC\server\share\...") where the fully qualified path passes the plain
// form's limit, the path as it is otherwise.
std::wstring SystemPath(const std::wstring& path);
std::wstring SystemPath(std::string_view path);

}  // namespace platform::win32
