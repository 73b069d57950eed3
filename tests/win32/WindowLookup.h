// Finding the program's windows on the Win32 backend by class and caption,
// for the test driver and the tests that look at a window's controls.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace wintest {

std::wstring WindowText(HWND window);
// A visible top-level window of this thread with that class and (unless
// empty) that caption; nullptr when there is none.
HWND TopWindow(const wchar_t* className, const std::wstring& caption = L"");
// The child windows of a window, of one class, in their order.
std::vector<HWND> Children(HWND parent, const wchar_t* className);
// The first child of that class showing that text; nullptr when none does.
HWND ChildWithText(HWND parent, const wchar_t* className, const std::wstring& text);

}  // namespace wintest
