// File helpers for tests on real folders: contents, folders, modes, and
// chains of folders deeper than PATH_MAX.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// Creates folder path and its missing parents.
void MakeFolders(const std::string& path);

// Creates (or truncates) a file holding bytes; throws when it cannot.
void WriteFile(const std::string& path, std::string_view bytes = {});
void WriteFileBytes(const std::string& path, std::span<const std::uint8_t> bytes);
// A file's whole contents; throws when it cannot be read.
std::string ReadFile(const std::string& path);
std::vector<std::uint8_t> ReadFileBytes(const std::string& path);

// The permission bits of path (links followed).
unsigned ModeOf(const std::string& path);

// Creates a chain of levels nested folders, each called name, below folder,
// with an empty file leafFile in the deepest unless it is empty; returns the
// deepest folder's path. Works past PATH_MAX.
std::string MakeChain(const std::string& folder, const std::string& name, int levels,
                      const std::string& leafFile = "");

}  // namespace test_support
