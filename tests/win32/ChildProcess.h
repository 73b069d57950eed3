// A second real process for the tests that need one: the test program runs
// itself again in a child role, which does its part (take the mutex, hold a
// file open), reports that it is ready and waits until it is released.
#pragma once

#include <windows.h>

#include <string>

namespace wintest {

class ChildProcess {
 public:
  // Starts "<this program> --child <role> <argument>" and waits until the
  // child reports ready (or has ended).
  ChildProcess(const std::wstring& role, const std::wstring& argument);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Lets the child end and returns its exit code.
  DWORD Finish();

 private:
  HANDLE ready_ = nullptr;
  HANDLE release_ = nullptr;
  PROCESS_INFORMATION process_{};
  bool finished_ = false;
  DWORD exitCode_ = 0;
};

// Runs a child role when the command line asks for one; returns true then,
// with the role's exit code.
bool RunChildRole(int argc, wchar_t** argv, int& exitCode);

// Runs a program to its end and returns its exit code.
DWORD RunProgram(const std::wstring& commandLine, DWORD timeoutMs);

}  // namespace wintest
