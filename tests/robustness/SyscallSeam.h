// Seams at the operating-system edge: a program runs under ptrace and a
// fault is put between it and the kernel. The program needs no hook of its
// own. One seam stops it at the first system call that names a path inside
// a given folder and runs a fault there (remove the folder, take its write
// bit away), so the fault lands exactly between what the program did before
// it touched the folder (the whole decode) and its first access; the other
// makes the kernel refuse every call of one kind, as a file system may.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace robustness {

struct SeamRun {
  bool seamReached = false;  // the folder was named, or a call refused
  std::string pathAtSeam;    // what the interrupted call named
  int exitCode = -1;
  int signal = 0;
  std::string output;  // the program's standard output and error
};

// Starts program with args; with withoutFileAccessOverride the program runs
// without root's licence to ignore permission bits.
SeamRun RunWithPathSeam(const std::string& program, const std::vector<std::string>& args,
                        const std::string& folder, const std::function<void()>& fault,
                        bool withoutFileAccessOverride);
// The same at the first call whose path matches, with the path given to the
// fault (a name relative to an open folder joined to where that folder is).
SeamRun RunWithPathSeam(const std::string& program, const std::vector<std::string>& args,
                        const std::function<bool(const std::string&)>& matches,
                        const std::function<void(const std::string&)>& fault, bool withoutFileAccessOverride);

// Starts program with args and, at its first write(2) of at least minimum
// bytes, flips one bit in the middle of what the call hands the kernel, as a
// faulty disk or driver would: the file gets other bytes than the program
// wrote. The program then goes on untraced.
SeamRun RunCorruptingWrite(const std::string& program, const std::vector<std::string>& args,
                           std::size_t minimum);

// Starts program with args and fails each of its system calls numbered call
// (SYS_fchmod) with error, without the kernel running it.
SeamRun RunRefusingCall(const std::string& program, const std::vector<std::string>& args, long call,
                        int error, bool withoutFileAccessOverride = false);

}  // namespace robustness
