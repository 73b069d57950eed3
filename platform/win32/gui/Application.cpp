// Stands in for the class library's application object and screen on
// user32: the window classes, the message loop and its nested modal loops,
// the program's title and the screen size.
#include "platform/Application.h"

#include "platform/win32/gui/Peers.h"

// After the windows.h that Peers.h brings.
#include <commctrl.h>

#include "platform/win32/sys/Wide.h"

namespace platform {

namespace {

TApplication defaultApplication;
TScreen defaultScreen;

// Keyboard navigation first (Tab, arrows, Space), then the window itself.
void Dispatch(MSG& message) {
  HWND root = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
  if (root && IsDialogMessageW(root, &message)) return;
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

// Modal showings under way: while one runs, the taskbar entry's close waits,
// as every other window of the program does.
int modalShowings = 0;

LRESULT CALLBACK ApplicationProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE) {
    // The taskbar entry activates the program: hand it to its last window.
    HWND popup = GetLastActivePopup(window);
    if (popup != window && IsWindowEnabled(popup)) SetActiveWindow(popup);
    return 0;
  }
  if (message == WM_CLOSE) {
    if (Application->MainForm() && modalShowings == 0) Application->MainForm()->Close();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

constexpr wchar_t kApplicationClass[] = L"UpdaterApplication";

}  // namespace

TApplication* Application = &defaultApplication;
TScreen* Screen = &defaultScreen;

// Windows knows the program's windows by their module, whose resources carry
// its name and icon: the name given here adds nothing.
void TApplication::Initialize(const std::string&) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  RegisterWindowClasses();
}

void RegisterWindowClasses() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  RegisterWindowClass(kApplicationClass, ApplicationProc);
  RegisterFormClass();
  RegisterImageClass();
  RegisterMessageBoxClass();
  RegisterPickerClass();
}

HWND ApplicationWindow() {
  static HWND window = [] {
    RegisterWindowClasses();
    // Shown but without size, as its only face is the taskbar entry.
    HWND created = CreateWindowExW(0, kApplicationClass, win32::Widen(Application->Title()).c_str(),
                                   WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                                   GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0,
                                   nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ShowWindow(created, SW_SHOWNOACTIVATE);
    return created;
  }();
  return window;
}

void TApplication::Terminate() {
  if (terminated_) return;
  terminated_ = true;
  PostQuitMessage(0);
}

void TApplication::ProcessMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      terminated_ = true;
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    Dispatch(message);
  }
}

std::string TApplication::Title() const {
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return TitleFromProgramPath(win32::Narrow(std::wstring_view(path, length)));
}

// A quit ends the wait and is posted again for the outer loop. Keyboard
// navigation between a window's controls is handled on the way.
void PumpUntil(const std::function<bool()>& done) {
  MSG message;
  while (!done()) {
    BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    if (got < 0) return;
    Dispatch(message);
  }
}

namespace {

BOOL CALLBACK DisableWindow(HWND window, LPARAM scope) {
  auto& [except, disabled] = *reinterpret_cast<std::pair<HWND, std::vector<HWND>*>*>(scope);
  if (window != except && window != ApplicationWindow() && IsWindowEnabled(window) &&
      IsWindowVisible(window)) {
    EnableWindow(window, FALSE);
    disabled->push_back(window);
  }
  return TRUE;
}

}  // namespace

ModalScope::ModalScope(HWND except) : active_(GetActiveWindow()) {
  ++modalShowings;
  std::pair<HWND, std::vector<HWND>*> scope{except, &disabled_};
  EnumThreadWindows(GetCurrentThreadId(), DisableWindow, reinterpret_cast<LPARAM>(&scope));
}

ModalScope::~ModalScope() {
  --modalShowings;
  for (HWND window : disabled_)
    if (IsWindow(window)) EnableWindow(window, TRUE);
  if (active_ && IsWindow(active_)) SetActiveWindow(active_);
}

HWND ActiveOwner() {
  HWND active = GetActiveWindow();
  return active ? active : ApplicationWindow();
}

int TScreen::Width() const {
  return GetSystemMetrics(SM_CXSCREEN);
}
int TScreen::Height() const {
  return GetSystemMetrics(SM_CYSCREEN);
}

}  // namespace platform
