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

int WaitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid");
  }
  return status;
}

// A program started under ptrace, to stop at each of its system calls, with
// its standard output and error into a pipe.
struct TracedProgram {
  pid_t pid = -1;
  int outputFd = -1;
};

// A program traced to its end cannot be stopped by LeakSanitizer, which
// traces the program itself at its exit; withoutLeakCheck turns that off.
TracedProgram StartTraced(const std::string& program, const std::vector<std::string>& args,
                          bool withoutFileAccessOverride, bool withoutLeakCheck) {
  int output[2];
  if (pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    dup2(output[1], STDOUT_FILENO);
    dup2(output[1], STDERR_FILENO);
    if (withoutFileAccessOverride) DropFileAccessOverride();
    if (withoutLeakCheck) {
      const char* options = std::getenv("ASAN_OPTIONS");
      setenv("ASAN_OPTIONS", (std::string(options ? options : "") + ":detect_leaks=0").c_str(), 1);
    }
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    raise(SIGSTOP);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(output[1]);
  WaitFor(pid);  // the SIGSTOP before exec
  ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACEEXEC);
  ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr);
  return {pid, output[0]};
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
// program's last wait status.
int TraceToTheEnd(pid_t pid, const std::function<bool()>& onStop) {
  for (;;) {
    const int status = WaitFor(pid);
    if (WIFEXITED(status) || WIFSIGNALED(status)) return status;
    if (IsSystemCallStop(status) && !onStop()) {
      ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
      return WaitFor(pid);
    }
    ContinueTraced(pid, status);
  }
}

// Records how the program ended and what it wrote.
void FinishTraced(const TracedProgram& traced, int status, SeamRun& run) {
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  char buffer[4096];
  ssize_t got;
  while ((got = read(traced.outputFd, buffer, sizeof buffer)) > 0)
    run.output.append(buffer, static_cast<std::size_t>(got));
  close(traced.outputFd);
}

// Runs the traced program, showing each system call's entry to atSeam, until
// atSeam returns true (it made its fault); the program then goes on untraced.
SeamRun RunToSeam(const std::string& program, const std::vector<std::string>& args,
                  bool withoutFileAccessOverride,
                  const std::function<bool(pid_t, const __ptrace_syscall_info&, SeamRun&)>& atSeam) {
  const TracedProgram traced = StartTraced(program, args, withoutFileAccessOverride, false);
  const pid_t pid = traced.pid;
  SeamRun run;
  const int status = TraceToTheEnd(pid, [&] {
    __ptrace_syscall_info info{};
    ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info);
    return info.op != PTRACE_SYSCALL_INFO_ENTRY || !atSeam(pid, info, run);
  });
  FinishTraced(traced, status, run);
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
  const TracedProgram traced = StartTraced(program, args, withoutFileAccessOverride, true);
  const pid_t pid = traced.pid;
  SeamRun run;
  bool refusing = false;  // between the entry and the exit of a refused call
  const int status = TraceToTheEnd(pid, [&] {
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
  FinishTraced(traced, status, run);
  return run;
}

}  // namespace robustness
