// The forms' test driver on the Win32 backend: the program's windows found
// by the layer's window classes and their captions, and the messages a
// user's clicks and keys send them. Every action is posted, never run inside
// the timer callback, so a step never enters a modal loop of its own; the
// thread timer that runs the steps fires inside every modal loop the
// program enters.
#include "tests/forms/Driver.h"
#include "ui/Unit1.h"
#include "ui/Unit3.h"

// The layer's peers header brings windows.h after the layer's own headers.
#include <cstdio>
#include <cstdlib>
#include <map>

#include "platform/win32/gui/Peers.h"
#include "platform/win32/sys/Wide.h"
#include "tests/win32/WindowLookup.h"

namespace forms_test {
namespace {

using platform::win32::Narrow;
using platform::win32::Widen;
using wintest::Children;
using wintest::ChildWithText;
using wintest::TopWindow;
using wintest::WindowText;

// The two forms share one class; their captions tell them apart.
HWND Find(Window window) {
  switch (window) {
    case Window::Main:
      return Form1 ? TopWindow(platform::kFormClass, Widen(Form1->Caption())) : nullptr;
    case Window::Dialog:
      return Form3 ? TopWindow(platform::kFormClass, Widen(Form3->Caption())) : nullptr;
    case Window::Picker:
      return TopWindow(platform::kPickerClass);
    case Window::Box:
      break;
  }
  return TopWindow(platform::kMessageClass);
}

[[noreturn]] void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
  std::abort();
}

HWND Existing(Window window) {
  HWND found = Find(window);
  if (!found) Fail("no such window", std::to_string(static_cast<int>(window)));
  return found;
}

HWND ButtonWithCaption(Window window, const std::string& caption) {
  if (HWND button = ChildWithText(Existing(window), L"Button", Widen(caption))) return button;
  Fail("no button", caption);
}

HWND PickerNameField() {
  return Children(Existing(Window::Picker), L"Edit").at(0);
}

BoxIcon IconOf(HWND iconControl) {
  const auto shown = reinterpret_cast<HICON>(SendMessageW(iconControl, STM_GETICON, 0, 0));
  const std::pair<const wchar_t*, BoxIcon> icons[] = {{IDI_INFORMATION, BoxIcon::Information},
                                                      {IDI_WARNING, BoxIcon::Warning},
                                                      {IDI_ERROR, BoxIcon::Error},
                                                      {IDI_QUESTION, BoxIcon::Question}};
  for (const auto& [name, icon] : icons)
    if (shown == LoadIconW(nullptr, name)) return icon;
  return BoxIcon::None;
}

class Win32Ticker final : public Ticker {
 public:
  explicit Win32Ticker(std::function<void()> tick) : timer_(SetTimer(nullptr, 0, 20, Tick)) {
    Ticks()[timer_] = std::move(tick);
  }
  ~Win32Ticker() override {
    KillTimer(nullptr, timer_);
    Ticks().erase(timer_);
  }

 private:
  static std::map<UINT_PTR, std::function<void()>>& Ticks() {
    static std::map<UINT_PTR, std::function<void()>> ticks;
    return ticks;
  }
  static void CALLBACK Tick(HWND, UINT, UINT_PTR timer, DWORD) {
    if (auto found = Ticks().find(timer); found != Ticks().end()) found->second();
  }
  UINT_PTR timer_;
};

class Win32Driver final : public Driver {
 public:
  bool Shown(Window window) override { return Find(window) != nullptr; }
  // A modal showing disables every other window of the program.
  bool TakingInput(Window window) override {
    HWND found = Find(window);
    return found && IsWindowEnabled(found);
  }
  // What a click of an enabled button in an enabled window sends its parent.
  void Press(Window window, const std::string& caption) override {
    HWND button = ButtonWithCaption(window, caption);
    HWND parent = GetParent(button);
    if (!IsWindowEnabled(button) || !IsWindowEnabled(parent)) return;
    PostMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
  }
  void CloseBox(Window window) override { PostMessageW(Existing(window), WM_CLOSE, 0, 0); }
  void Focus(Window window, const std::string& caption) override {
    SetFocus(ButtonWithCaption(window, caption));
  }
  std::string FocusedCaption() override { return Narrow(WindowText(GetFocus())); }
  void Press(Key key) override {
    const WPARAM virtualKey = key == Key::Enter ? VK_RETURN : key == Key::Escape ? VK_ESCAPE : VK_TAB;
    PostMessageW(GetFocus(), WM_KEYDOWN, virtualKey, 0);
  }
  BoxSeen ReadBox() override {
    HWND box = Existing(Window::Box);
    BoxSeen seen;
    seen.title = Narrow(WindowText(box));
    for (HWND label : Children(box, L"Static")) {
      if ((GetWindowLongW(label, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
        seen.icon = IconOf(label);
      else
        seen.text = Narrow(WindowText(label));
    }
    for (HWND button : Children(box, L"Button")) {
      seen.captions.push_back(Narrow(WindowText(button)));
      if ((GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) seen.anyDefault = true;
    }
    return seen;
  }
  void TypeInPicker(const std::string& text) override {
    SetWindowTextW(PickerNameField(), Widen(text).c_str());
  }
  std::string PickerName() override { return Narrow(WindowText(PickerNameField())); }
  std::unique_ptr<Ticker> StartTicker(std::function<void()> tick) override {
    return std::make_unique<Win32Ticker>(std::move(tick));
  }
  void Defer(std::function<void()> act) override { act(); }
};

}  // namespace

Driver& TheDriver() {
  static Win32Driver driver;
  return driver;
}

}  // namespace forms_test
