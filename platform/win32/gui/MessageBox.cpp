// The layer's message box: icon, text and a row of equal buttons, centred on
// the screen, modal to every other window of the program. A window of the
// layer's own, since the system's message box can neither show an Abort
// button alone nor leave every button undefaulted.
#include <algorithm>

#include "platform/Forms.h"
#include "platform/shared/gui/FramePlacement.h"
#include "platform/win32/gui/Peers.h"
#include "platform/win32/sys/Wide.h"

namespace platform {

namespace {

constexpr int kMargin = 12;
constexpr int kIconSize = 32;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kButtonGap = 8;
// Text wider than this is wrapped at word breaks.
constexpr int kTextWidthLimit = 420;
// Lies above IDOK and IDCANCEL, which the keyboard handling sends for Enter and Escape, so no
// button is taken for one of them.
constexpr int kFirstButtonId = 100;

// Lives on the stack of RunMessageBox, which destroys the window before it returns. The box runs
// for as long as the result is mrNone.
struct BoxState {
  const std::vector<MessageBoxButton>* buttons;
  int result = mrNone;
};

// Only records the result and never closes the window; PumpUntil tests it after each message. The
// state is null for messages that come before WM_NCCREATE, hence the checks.
LRESULT CALLBACK BoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = reinterpret_cast<BoxState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_NCCREATE:
      SetWindowLongPtrW(window, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
      break;
    case WM_COMMAND: {
      int id = LOWORD(wParam);
      if (id == IDOK) id = GetDlgCtrlID(GetFocus());  // Enter presses the focused button
      if (id == IDCANCEL && state) {
        // Escape presses the box's cancel button, where it has one.
        if (const MessageBoxButton* button = EscapeButton(*state->buttons)) state->result = button->result;
        return 0;
      }
      // Id 101 is the button at index 1. Ids of other controls, or 0 when nothing has the focus,
      // fall outside the range and are ignored.
      int index = id - kFirstButtonId;
      if (state && index >= 0 && index < static_cast<int>(state->buttons->size()))
        state->result = (*state->buttons)[static_cast<std::size_t>(index)].result;
      return 0;
    }
    case WM_CTLCOLORSTATIC:
      SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
      return reinterpret_cast<LRESULT>(SystemBrush(clBtnFace));
    // The close box gives mrCancel even where the box has no cancel button, unlike Escape, which
    // then does nothing.
    case WM_CLOSE:
      if (state) state->result = mrCancel;
      return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// The system icon of a message type; none for mtCustom.
const wchar_t* Icon(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::mtWarning:
      return IDI_WARNING;
    case TMsgDlgType::mtError:
      return IDI_ERROR;
    case TMsgDlgType::mtInformation:
      return IDI_INFORMATION;
    case TMsgDlgType::mtConfirmation:
      return IDI_QUESTION;
    case TMsgDlgType::mtCustom:
      break;
  }
  return nullptr;
}

}  // namespace

void RegisterMessageBoxClass() {
  RegisterWindowClass(kMessageClass, BoxProc, SystemBrush(clBtnFace));
}

// Measures the text, derives the layout from it, builds the window and its controls, then runs a
// nested message loop until a result is set.
int RunMessageBox(const std::string& title, const std::string& message, TMsgDlgType type,
                  const std::vector<MessageBoxButton>& buttons) {
  RegisterWindowClasses();
  const wchar_t* icon = Icon(type);
  const std::wstring text = win32::Widen(message);
  HDC dc = GetDC(nullptr);
  HGDIOBJ previous = SelectObject(dc, DialogFont());
  // The width goes in as the limit; the call returns the width and height that the wrapped text
  // takes up.
  RECT textBounds{0, 0, kTextWidthLimit, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &textBounds,
            DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
  SelectObject(dc, previous);
  ReleaseDC(nullptr, dc);

  // With an icon, a text of 200 by 16 and two buttons, the text starts at 56 and the row is 158
  // wide. The client width is the larger of 268 and 182, the buttons start at 60 and the client
  // height is 97.
  const int textLeft = icon ? kMargin + kIconSize + kMargin : kMargin;
  const int textHeight = static_cast<int>(textBounds.bottom);
  const int textWidth = static_cast<int>(textBounds.right);
  const int top = icon ? std::max(kIconSize, textHeight) : textHeight;
  const int buttonCount = static_cast<int>(buttons.size());
  const int rowWidth = buttonCount * kButtonWidth + (buttonCount - 1) * kButtonGap;
  const int clientWidth = std::max(textLeft + textWidth + kMargin, rowWidth + 2 * kMargin);
  const int buttonTop = kMargin + top + kMargin + 4;
  const int clientHeight = buttonTop + kButtonHeight + kMargin;

  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  const DWORD exStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
  RECT outer{0, 0, clientWidth, clientHeight};
  // Adds the frame and caption, since the layout is reckoned for the client area.
  AdjustWindowRectEx(&outer, style, FALSE, exStyle);
  const int width = outer.right - outer.left;
  const int height = outer.bottom - outer.top;

  BoxState state{&buttons};
  HWND box = CreateWindowExW(exStyle, kMessageClass, win32::Widen(title).c_str(), style,
                             Centred(GetSystemMetrics(SM_CXSCREEN), width),
                             Centred(GetSystemMetrics(SM_CYSCREEN), height), width, height, ActiveOwner(),
                             nullptr, GetModuleHandleW(nullptr), &state);
  if (icon) {
    HWND iconControl =
        AddDialogChild(box, L"STATIC", L"", SS_ICON, -1, kMargin, kMargin, kIconSize, kIconSize);
    SendMessageW(iconControl, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, icon)), 0);
  }
  // Centres a text lower than the icon beside it: 16 against 32 starts 8 below the margin. A
  // higher text starts at the margin.
  const int textTop = kMargin + (top - textHeight) / 2;
  AddDialogChild(box, L"STATIC", text.c_str(), SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL, -1, textLeft, textTop,
                 textWidth, textHeight);
  HWND first = nullptr;
  // Centres the row: 158 in 268 starts at 55, and the second button follows at 138.
  int left = (clientWidth - rowWidth) / 2;
  for (int i = 0; i < buttonCount; ++i) {
    const std::wstring caption = win32::Widen(buttons[static_cast<std::size_t>(i)].caption);
    HWND button = AddDialogChild(box, L"BUTTON", caption.c_str(), BS_PUSHBUTTON | WS_TABSTOP,
                                 kFirstButtonId + i, left, buttonTop, kButtonWidth, kButtonHeight);
    if (!first) first = button;
    left += kButtonWidth + kButtonGap;
  }

  {
    // The inner block ends the scope before the box is destroyed. Were the other windows still
    // disabled then, Windows could activate another program's window.
    ModalScope modal(box);
    ShowWindow(box, SW_SHOW);
    // No button is a default, so Enter and Space need one that has the focus.
    if (first) SetFocus(first);
    PumpUntil([&] { return state.result != mrNone; });
  }
  DestroyWindow(box);
  // A quit ends the loop without a result and counts as cancel.
  return state.result == mrNone ? mrCancel : state.result;
}

}  // namespace platform
