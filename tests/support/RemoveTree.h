// Removal of a test's tree, whatever the test did to it.
#pragma once

#include <string>

namespace test_support {

// Removes path and everything below it; a missing path is no error. Links
// are removed, never followed. Folders get their write and search bits back
// and files and folders lose the immutable flag on the way, trees deeper
// than PATH_MAX are removed whole, and no more than two descriptors are held
// at once, whatever the depth. Throws std::runtime_error when something
// cannot be removed.
void RemoveTree(const std::string& path);

}  // namespace test_support
