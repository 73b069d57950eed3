// Joining a folder's text and a name in it, as the updater's target and the
// folder picker's entries are built.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// A separator of the system's path text: '/' on Linux; '\' or '/' on Windows.
bool IsPathSeparator(char c);

// folder and name with one separator between them: none is added after a
// folder that is empty or already ends in one.
std::string JoinPath(std::string_view folder, std::string_view name);

}  // namespace platform
