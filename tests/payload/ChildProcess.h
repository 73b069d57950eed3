// Runs part of a test in a forked child, for what must not touch the test
// process itself: lowered privileges, a file-size limit, being killed.
#pragma once

#include <functional>
#include <string>

namespace payload::testing {

// Runs setup, then body, in a child process and returns the text of the
// exception body threw, or kNoException.
inline constexpr char kNoException[] = "(no exception)";
std::string MessageFromChild(const std::function<void()>& setup, const std::function<void()>& body);

// For setup: as root, become the unprivileged user "nobody", so that
// permission bits apply (root passes them by); otherwise nothing.
void DropRootPrivileges();

}  // namespace payload::testing
