// Mutex.h comes before windows.h, whose ERROR_ALREADY_EXISTS macro would
// rewrite it.
#include "platform/Mutex.h"
// Then windows.h, through ChildProcess.h.
#include <stdexcept>

#include "tests/win32/ChildProcess.h"

namespace wintest {
namespace {

// Parent and child build the same name separately from the id on the command line, for example
// updater-test-ready-1234001.
std::wstring EventName(const wchar_t* what, DWORD id) {
  return L"updater-test-" + std::wstring(what) + L"-" + std::to_wstring(id);
}

std::wstring ThisProgram() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

// Takes the command line by value because CreateProcessW may write into the buffer it is given.
PROCESS_INFORMATION Start(std::wstring commandLine) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process))
    throw std::runtime_error("CreateProcessW failed");
  return process;
}

}  // namespace

ChildProcess::ChildProcess(const std::wstring& role, const std::wstring& argument) {
  static DWORD counter = 0;
  // Process 1234 gives its first child the id 1234001 and its second 1234002.
  DWORD id = GetCurrentProcessId() * 1000 + ++counter;
  // Both events exist before the child starts, since the child only opens them. They are
  // manual-reset, so a signal stays set even if the other side waits later.
  ready_ = CreateEventW(nullptr, TRUE, FALSE, EventName(L"ready", id).c_str());
  release_ = CreateEventW(nullptr, TRUE, FALSE, EventName(L"release", id).c_str());
  process_ = Start(L"\"" + ThisProgram() + L"\" --child " + role + L" " + std::to_wstring(id) + L" \"" +
                   argument + L"\"");
  // Waiting on the process as well ends the wait early when the child dies before it reports.
  HANDLE either[] = {ready_, process_.hProcess};
  WaitForMultipleObjects(2, either, FALSE, 30000);
}

// Only the first call releases the child and waits; later ones, the destructor's included, return
// the stored code.
DWORD ChildProcess::Finish() {
  if (!finished_) {
    SetEvent(release_);
    WaitForSingleObject(process_.hProcess, 30000);
    GetExitCodeProcess(process_.hProcess, &exitCode_);
    finished_ = true;
  }
  return exitCode_;
}

ChildProcess::~ChildProcess() {
  Finish();
  CloseHandle(process_.hProcess);
  CloseHandle(process_.hThread);
  CloseHandle(ready_);
  CloseHandle(release_);
}

bool RunChildRole(int argc, wchar_t** argv, int& exitCode) {
  // The five are the program, --child, the role, the id and the argument; the quotes keep an empty
  // argument counted.
  if (argc != 5 || std::wstring(argv[1]) != L"--child") return false;
  std::wstring role = argv[2];
  DWORD id = std::stoul(argv[3]);
  std::wstring argument = argv[4];
  HANDLE ready = OpenEventW(EVENT_ALL_ACCESS, FALSE, EventName(L"ready", id).c_str());
  HANDLE release = OpenEventW(SYNCHRONIZE, FALSE, EventName(L"release", id).c_str());
  HANDLE held = INVALID_HANDLE_VALUE;
  exitCode = 0;
  if (role == L"mutex") {
    // The handle is not closed here, so the name stays taken until this process ends.
    platform::CreateMutexA("QRX_SETUP");
    exitCode = static_cast<int>(platform::GetLastError());
  } else if (role == L"open-file") {
    // Share mode 0 refuses other openings of the file for as long as the handle is open.
    held = CreateFileW(argument.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    exitCode = held == INVALID_HANDLE_VALUE ? 2 : 0;
  } else {
    exitCode = 99;
  }
  // Signalled only after the role has done its part, so the parent's constructor returns with the
  // mutex or file already taken.
  SetEvent(ready);
  WaitForSingleObject(release, 30000);
  if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
  return true;
}

DWORD RunProgram(const std::wstring& commandLine, DWORD timeoutMs) {
  PROCESS_INFORMATION process = Start(commandLine);
  // Stays the result when the time runs out; the 255 given to TerminateProcess is not read back.
  DWORD exitCode = STILL_ACTIVE;
  if (WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0)
    GetExitCodeProcess(process.hProcess, &exitCode);
  else
    TerminateProcess(process.hProcess, 255);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return exitCode;
}

}  // namespace wintest
