/*
 * Forks a child to run a test's body and brings the text of its exception back through a pipe; an
 * exit status other than zero becomes an exception in the parent.
 */
#include "tests/payload/ChildProcess.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <stdexcept>

namespace payload::testing {

void DropRootPrivileges() {
  if (geteuid() != 0) return;
  constexpr uid_t kNobody = 65534;
  // The user ID goes last, since changing the groups needs the root rights it gives up.
  if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) std::_Exit(3);
}

std::string MessageFromChild(const std::function<void()>& setup, const std::function<void()>& body) {
  int channel[2];
  if (pipe(channel) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    close(channel[0]);
    setup();
    std::string message = kNoException;
    try {
      body();
    } catch (const std::exception& error) {
      message = error.what();
    }
    const bool sent =
        write(channel[1], message.data(), message.size()) == static_cast<ssize_t>(message.size());
    std::_Exit(sent ? 0 : 4);
  }
  // While the parent holds a write end, the read loop would never see the end. It reads before
  // waitpid so that a long message cannot block the child.
  close(channel[1]);
  std::string message;
  char buffer[256];
  for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;)
    message.append(buffer, std::size_t(got));
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("test child failed with status " + std::to_string(status));
  return message;
}

}  // namespace payload::testing
