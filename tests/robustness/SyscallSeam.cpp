#include "tests/robustness/SyscallSeam.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "tests/robustness/Support.h"
#include "tests/support/StartedProgram.h"

namespace robustness {
namespace {

// Which argument of a path-taking call holds the path; -1 for other calls.
int PathArgument(unsigned long long call) {
  switch (call) {
    case SYS_open:
    case SYS_creat:
    case SYS_stat:
    case SYS_lstat:
    case SYS_access:
    case SYS_readlink:
    case SYS_mkdir:
    case SYS_rename:
    case SYS_unlink:
      return 0;
    case SYS_openat:
    case SYS_openat2:
    case SYS_newfstatat:
    case SYS_statx:
    case SYS_faccessat:
    case SYS_faccessat2:
    case SYS_readlinkat:
    case SYS_mkdirat:
    case SYS_renameat:
    case SYS_renameat2:
    case SYS_unlinkat:
      return 1;
    default:
      return -1;
  }
}

std::string ReadTraceeString(pid_t pid, unsigned long long address) {
  const int mem = open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
  if (mem < 0) return {};
  std::string text;
  char chunk[256];
  for (;;) {
    const ssize_t got = pread(mem, chunk, sizeof chunk, static_cast<off_t>(address + text.size()));
    if (got <= 0) break;
    const std::string piece(chunk, static_cast<std::size_t>(got));
    const auto end = piece.find('\0');
    text += piece.substr(0, end);
    if (end != std::string::npos || text.size() > 65536) break;
  }
  close(mem);
  return text;
}

// A path a call names relative to a folder descriptor (or the working
// folder), joined to where that folder is, so that a walk that opens one
// component at a time is stopped at the same folder as one that names it
// whole.
std::string WholePath(pid_t pid, long long folderFd, const std::string& path) {
  if (path.starts_with('/')) return path;
  const std::string proc = "/proc/" + std::to_string(pid);
  const std::string link = folderFd == AT_FDCWD ? proc + "/cwd" : proc + "/fd/" + std::to_string(folderFd);
  char folder[4096];
  const ssize_t length = readlink(link.c_str(), folder, sizeof folder);
  if (length <= 0 || static_cast<std::size_t>(length) == sizeof folder) return path;
  const std::string base(folder, static_cast<std::size_t>(length));
  return base == "/" ? "/" + path : base + "/" + path;
}

bool Inside(const std::string& path, const std::string& folder) {
  return path == folder || path.compare(0, folder.size() + 1, folder + "/") == 0;
}

// A program traced to its end cannot be stopped by LeakSanitizer, which
// traces the program itself at its exit; withoutLeakCheck turns that off.
// The program's standard output and error are kept together, in the order
// written. It stops before its exec, for the tracer to set its options.
test_support::StartedProgram StartTraced(const std::string& path, const std::vector<std::string>& args,
                                         bool withoutFileAccessOverride, bool withoutLeakCheck) {
  test_support::Program program(path, args);
  program.output = test_support::Output::kMerged;
  if (withoutLeakCheck) {
    const char* options = std::getenv("ASAN_OPTIONS");
    program.environment = test_support::EnvironmentWith(
        {std::string("ASAN_OPTIONS=") + (options ? options : "") + ":detect_leaks=0"});
  }
  program.beforeExec = [withoutFileAccessOverride] {
    if (withoutFileAccessOverride) DropFileAccessOverride();
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    raise(SIGSTOP);
  };
  test_support::StartedProgram traced(program);
  traced.NextStatus();  // the SIGSTOP before exec
  const pid_t pid = traced.Pid();
  ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACEEXEC);
  ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr);
  return traced;
}

bool IsSystemCallStop(int status) {
  return WIFSTOPPED(status) && WSTOPSIG(status) == (SIGTRAP | 0x80);
}

// Lets a stopped program go on to its next system call, with the signal
// that stopped it unless that was the tracer's own.
void ContinueTraced(pid_t pid, int status) {
  const bool tracerStop = IsSystemCallStop(status) || status >> 8 == (SIGTRAP | PTRACE_EVENT_EXEC << 8);
  const long deliver = tracerStop ? 0 : WSTOPSIG(status);
  ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(deliver));
}

// Runs the traced program to its end, showing each of its system-call stops
// to onStop; once onStop returns false the program goes on untraced. The
// program's end and what it wrote.
test_support::ProgramOutcome TraceToTheEnd(test_support::StartedProgram& traced,
                                           const std::function<bool()>& onStop) {
  const pid_t pid = traced.Pid();
  for (;;) {
    const int status = traced.NextStatus();
    if (WIFEXITED(status) || WIFSIGNALED(status)) return traced.Wait();
    if (IsSystemCallStop(status) && !onStop()) {
      ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
      return traced.Wait();
    }
    ContinueTraced(pid, status);
  }
}

// Records how the program ended and what it wrote.
void Finish(const test_support::ProgramOutcome& outcome, SeamRun& run) {
  run.exitCode = outcome.exitCode;
  run.signal = outcome.signal;
  run.output = outcome.out;
}

// Runs the traced program, showing each system call's entry to atSeam, until
// atSeam returns true (it made its fault); the program then goes on untraced.
SeamRun RunToSeam(const std::string& program, const std::vector<std::string>& args,
                  bool withoutFileAccessOverride,
                  const std::function<bool(pid_t, const __ptrace_syscall_info&, SeamRun&)>& atSeam) {
  test_support::StartedProgram traced = StartTraced(program, args, withoutFileAccessOverride, false);
  const pid_t pid = traced.Pid();
  SeamRun run;
  Finish(TraceToTheEnd(traced,
                       [&] {
                         __ptrace_syscall_info info{};
                         ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info);
                         return info.op != PTRACE_SYSCALL_INFO_ENTRY || !atSeam(pid, info, run);
                       }),
         run);
  return run;
}

}  // namespace

SeamRun RunWithPathSeam(const std::string& program, const std::vector<std::string>& args,
                        const std::string& folder, const std::function<void()>& fault,
                        bool withoutFileAccessOverride) {
  return RunWithPathSeam(
      program, args, [&](const std::string& path) { return Inside(path, folder); },
      [&](const std::string&) { fault(); }, withoutFileAccessOverride);
}

SeamRun RunWithPathSeam(const std::string& program, const std::vector<std::string>& args,
                        const std::function<bool(const std::string&)>& matches,
                        const std::function<void(const std::string&)>& fault,
                        bool withoutFileAccessOverride) {
  return RunToSeam(program, args, withoutFileAccessOverride,
                   [&](pid_t pid, const __ptrace_syscall_info& info, SeamRun& run) {
                     const int argument = PathArgument(info.entry.nr);
                     if (argument < 0) return false;
                     const std::string named = ReadTraceeString(pid, info.entry.args[argument]);
                     const std::string path =
                         argument == 1
                             ? WholePath(pid, static_cast<long long>(static_cast<int>(info.entry.args[0])),
                                         named)
                             : named;
                     if (!matches(path)) return false;
                     run.seamReached = true;
                     run.pathAtSeam = path;
                     fault(path);
                     return true;
                   });
}

SeamRun RunCorruptingWrite(const std::string& program, const std::vector<std::string>& args,
                           std::size_t minimum) {
  return RunToSeam(program, args, false, [&](pid_t pid, const __ptrace_syscall_info& info, SeamRun& run) {
    if (info.entry.nr != SYS_write || info.entry.args[2] < minimum) return false;
    const int mem = open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDWR | O_CLOEXEC);
    const off_t at = static_cast<off_t>(info.entry.args[1] + info.entry.args[2] / 2);
    unsigned char byte = 0;
    run.seamReached =
        mem >= 0 && pread(mem, &byte, 1, at) == 1 && (byte ^= 0x10, pwrite(mem, &byte, 1, at) == 1);
    if (mem >= 0) close(mem);
    return true;
  });
}

SeamRun RunRefusingCall(const std::string& program, const std::vector<std::string>& args, long call,
                        int error, bool withoutFileAccessOverride) {
  test_support::StartedProgram traced = StartTraced(program, args, withoutFileAccessOverride, true);
  const pid_t pid = traced.Pid();
  SeamRun run;
  bool refusing = false;  // between the entry and the exit of a refused call
  const test_support::ProgramOutcome outcome = TraceToTheEnd(traced, [&] {
    user_regs_struct registers{};
    ptrace(PTRACE_GETREGS, pid, nullptr, &registers);
    if (!refusing && static_cast<long>(registers.orig_rax) == call) {
      // No such call: the kernel skips it, and its result is set on exit.
      registers.orig_rax = static_cast<unsigned long long>(-1);
      ptrace(PTRACE_SETREGS, pid, nullptr, &registers);
      refusing = run.seamReached = true;
    } else if (refusing) {
      registers.rax = static_cast<unsigned long long>(-static_cast<long long>(error));
      ptrace(PTRACE_SETREGS, pid, nullptr, &registers);
      refusing = false;
    }
    return true;
  });
  Finish(outcome, run);
  return run;
}

}  // namespace robustness
