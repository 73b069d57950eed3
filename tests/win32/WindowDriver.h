// Drives the program's real Win32 windows from inside the test process, as a
// user would: a script of steps, each waiting for a window state and then
// acting (pressing a button, typing a name, closing a window). The steps run
// from a thread timer, so they go on inside every modal loop the program
// enters; every action is posted, never run nested in the timer.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace wintest {

// A visible top-level window of this thread with that class and (unless
// empty) that caption; nullptr when there is none.
HWND TopWindow(const wchar_t* className, const std::wstring& caption = L"");
std::wstring WindowText(HWND window);
// The child windows of a window, of one class, in their order.
std::vector<HWND> Children(HWND parent, const wchar_t* className);
HWND ChildWithText(HWND parent, const wchar_t* className, const std::wstring& text);
// Posts the click of a button to its window, when both are enabled.
void PostClick(HWND button);

inline constexpr wchar_t kFormClass[] = L"UpdaterForm";
inline constexpr wchar_t kMessageClass[] = L"UpdaterMessage";
inline constexpr wchar_t kPickerClass[] = L"UpdaterSelectDir";

class Script {
 public:
  struct Step {
    std::function<bool()> ready;
    std::function<void()> act;
  };
  explicit Script(std::vector<Step> steps);
  ~Script();
  Script(const Script&) = delete;
  Script& operator=(const Script&) = delete;
  // The steps not yet run.
  std::size_t Left() const { return steps_.size() - next_; }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR timer, DWORD);
  std::vector<Step> steps_;
  std::size_t next_ = 0;
  UINT_PTR timer_ = 0;
};

// A step that waits for a message box titled title and records what it
// shows, then presses the button captioned press.
struct SeenBox {
  std::wstring text;
  std::vector<std::wstring> buttons;
  bool hasIcon = false;
  bool anyDefault = false;
};
Script::Step AnswerBox(const std::wstring& title, const std::wstring& press, SeenBox& seen);

}  // namespace wintest
