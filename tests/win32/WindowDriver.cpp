#include "tests/win32/WindowDriver.h"

#include <map>

namespace wintest {

namespace {

bool OfClass(HWND window, const wchar_t* className) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return lstrcmpiW(name, className) == 0;
}

std::map<UINT_PTR, Script*>& Scripts() {
  static std::map<UINT_PTR, Script*> scripts;
  return scripts;
}

}  // namespace

std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

HWND TopWindow(const wchar_t* className, const std::wstring& caption) {
  struct Search {
    const wchar_t* className;
    const std::wstring* caption;
    HWND found;
  } search{className, &caption, nullptr};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM parameter) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(parameter);
        if (IsWindowVisible(window) && OfClass(window, s.className) &&
            (s.caption->empty() || WindowText(window) == *s.caption)) {
          s.found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::vector<HWND> Children(HWND parent, const wchar_t* className) {
  std::vector<HWND> found;
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (OfClass(child, className)) found.push_back(child);
  return found;
}

HWND ChildWithText(HWND parent, const wchar_t* className, const std::wstring& text) {
  for (HWND child : Children(parent, className))
    if (WindowText(child) == text) return child;
  return nullptr;
}

void PostClick(HWND button) {
  // What a click of an enabled button in an enabled window sends its parent.
  HWND parent = GetParent(button);
  if (!IsWindowEnabled(button) || !IsWindowEnabled(parent)) return;
  PostMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

Script::Script(std::vector<Step> steps) : steps_(std::move(steps)) {
  timer_ = SetTimer(nullptr, 0, 20, Tick);
  Scripts()[timer_] = this;
}

Script::~Script() {
  KillTimer(nullptr, timer_);
  Scripts().erase(timer_);
}

void CALLBACK Script::Tick(HWND, UINT, UINT_PTR timer, DWORD) {
  auto found = Scripts().find(timer);
  if (found == Scripts().end()) return;
  Script& script = *found->second;
  if (script.next_ < script.steps_.size() && script.steps_[script.next_].ready()) {
    Step& step = script.steps_[script.next_++];
    step.act();
  }
}

Script::Step AnswerBox(const std::wstring& title, const std::wstring& press, SeenBox& seen) {
  return {[title] { return TopWindow(kMessageClass, title) != nullptr; },
          [title, press, &seen] {
            HWND box = TopWindow(kMessageClass, title);
            for (HWND label : Children(box, L"Static")) {
              if (GetWindowLongW(label, GWL_STYLE) & SS_ICON)
                seen.hasIcon = true;
              else
                seen.text = WindowText(label);
            }
            for (HWND button : Children(box, L"Button")) {
              seen.buttons.push_back(WindowText(button));
              if ((GetWindowLongW(button, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON) seen.anyDefault = true;
            }
            PostClick(ChildWithText(box, L"Button", press));
          }};
}

}  // namespace wintest
