// A seam at the operating-system edge: runs a program under ptrace and
// stops it at the first system call that names a path inside a given
// folder, runs a fault there (remove the folder, take its write bit away),
// then lets the call and the rest of the program go on untraced. The program
// needs no hook of its own, and the fault lands exactly between what it did
// before it touched the folder (the whole decode) and its first access.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace robustness {

struct SeamRun {
  bool seamReached = false;
  std::string pathAtSeam;  // what the interrupted call named
  int exitCode = -1;
  int signal = 0;
  std::string output;  // the program's standard output and error
};

// Starts program with args; with withoutFileAccessOverride the program runs
// without root's licence to ignore permission bits.
SeamRun RunWithPathSeam(const std::string& program, const std::vector<std::string>& args,
                        const std::string& folder, const std::function<void()>& fault,
                        bool withoutFileAccessOverride);

}  // namespace robustness
