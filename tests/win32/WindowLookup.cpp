// Finding the program's windows on the Win32 backend by class and caption.
#include "tests/win32/WindowLookup.h"

namespace wintest {
namespace {

bool OfClass(HWND window, const wchar_t* className) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  // Class names are compared ignoring case, as Windows itself matches them.
  return lstrcmpiW(name, className) == 0;
}

}  // namespace

std::wstring WindowText(HWND window) {
  // One character more than the length, because GetWindowTextW counts the terminating null in the
  // size it is given: "Yes" needs 4.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  // Shrinks to the count actually copied, which drops the null and gives an empty string when the
  // call fails.
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

HWND TopWindow(const wchar_t* className, const std::wstring& caption) {
  struct Search {
    const wchar_t* className;
    const std::wstring* caption;
    HWND found;
  } search{className, &caption, nullptr};
  // The callback runs before this call returns, so it can fill in search on the stack through the
  // pointer.
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM parameter) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(parameter);
        if (IsWindowVisible(window) && OfClass(window, s.className) &&
            (s.caption->empty() || WindowText(window) == *s.caption)) {
          // The first match wins: FALSE ends the enumeration.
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
  // Walks direct children only, not their descendants.
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (OfClass(child, className)) found.push_back(child);
  return found;
}

HWND ChildWithText(HWND parent, const wchar_t* className, const std::wstring& text) {
  for (HWND child : Children(parent, className))
    if (WindowText(child) == text) return child;
  return nullptr;
}

}  // namespace wintest
