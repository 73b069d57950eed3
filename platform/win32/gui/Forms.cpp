// Stands in for the class library's forms: a top-level window of user32
// built from the design values with fixed geometry, owned by the
// application window; the modal showing as a nested message loop that ends
// only between handlers (platform/shared/gui decides when); the close box as Close.
#include "platform/Forms.h"

#include <algorithm>

#include "platform/Application.h"
#include "platform/Exception.h"
#include "platform/win32/gui/Peers.h"
#include "platform/win32/sys/Wide.h"

namespace platform {

namespace {

FormPeer* PeerOf(HWND window) {
  return reinterpret_cast<FormPeer*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// The button behind a child window of a form, if it is one.
TButton* ButtonOf(HWND child) {
  auto* peer = reinterpret_cast<ControlPeer*>(GetWindowLongPtrW(child, GWLP_USERDATA));
  return peer ? dynamic_cast<TButton*>(peer->control) : nullptr;
}

LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE)
    SetWindowLongPtrW(window, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
  FormPeer* found = PeerOf(window);
  if (!found) return DefWindowProcW(window, message, wParam, lParam);
  FormPeer& peer = *found;
  TForm* form = peer.form;
  switch (message) {
    case WM_COMMAND: {
      // Enter arrives as IDOK and presses the focused button; no button is
      // the form's default or cancel button.
      HWND source = LOWORD(wParam) == IDOK ? GetFocus() : reinterpret_cast<HWND>(lParam);
      if (HIWORD(wParam) == BN_CLICKED && IsChild(window, source))
        if (TButton* button = ButtonOf(source)) button->Click();
      return 0;
    }
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      SetTextColor(dc, peer.textColor);
      SetBkMode(dc, TRANSPARENT);
      return reinterpret_cast<LRESULT>(peer.background);
    }
    case WM_ERASEBKGND: {
      RECT client;
      GetClientRect(window, &client);
      FillRect(reinterpret_cast<HDC>(wParam), &client, peer.background);
      return 1;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(window, focus)) peer.lastFocus = focus;
      } else {
        HWND focus = peer.lastFocus && IsWindowEnabled(peer.lastFocus)
                         ? peer.lastFocus
                         : GetNextDlgTabItem(window, nullptr, FALSE);
        if (focus) SetFocus(focus);
      }
      return 0;
    case WM_SYSCOMMAND:
      // Minimising the main form minimises the program: the application
      // window, which hides every window it owns.
      if ((wParam & 0xFFF0) == SC_MINIMIZE && Application->MainForm() == form) {
        ShowWindow(ApplicationWindow(), SW_MINIMIZE);
        return 0;
      }
      break;
    case WM_CLOSE:
      form->Close();
      return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

std::unique_ptr<FormPeer> MakeFormPeer(TForm& form, const TFormDesign& design) {
  RegisterWindowClasses();
  auto peer = std::make_unique<FormPeer>();
  peer->form = &form;
  const bool sizeable = design.BorderStyle == TFormBorderStyle::bsSizeable;
  const DWORD style = WS_CLIPCHILDREN | (sizeable ? WS_OVERLAPPEDWINDOW : WS_POPUP | WS_CAPTION | WS_SYSMENU);
  const DWORD exStyle = WS_EX_CONTROLPARENT | (sizeable ? 0 : WS_EX_DLGMODALFRAME);
  RECT outer{0, 0, design.Width, design.Height};
  if (design.SizeIsClient) AdjustWindowRectEx(&outer, style, FALSE, exStyle);
  peer->window = CreateWindowExW(exStyle, kFormClass, win32::Widen(design.Caption).c_str(), style,
                                 design.Left, design.Top, outer.right - outer.left, outer.bottom - outer.top,
                                 ApplicationWindow(), nullptr, GetModuleHandleW(nullptr), peer.get());
  if (!peer->window) throw Exception("CreateWindowExW failed");
  const BYTE charset = IsShiftJis(design.Font.Charset) ? SHIFTJIS_CHARSET : DEFAULT_CHARSET;
  peer->font = MakeFont(win32::Widen(design.Font.Name), design.Font.Height, charset);
  peer->textColor = ToColorRef(design.Font.Color);
  peer->ownBackground = !(design.Color & 0xFF000000);
  peer->background =
      peer->ownBackground ? CreateSolidBrush(ToColorRef(design.Color)) : SystemBrush(design.Color);
  return peer;
}

}  // namespace

void RegisterFormClass() {
  RegisterWindowClass(kFormClass, FormProc);
}

FormPeer::~FormPeer() {
  if (window) DestroyWindow(window);
  if (font) DeleteObject(font);
  if (ownBackground) DeleteObject(background);
}

TForm::TForm(const TFormDesign& design)
    : design_(design), name_(design.Name), peer_(MakeFormPeer(*this, design)) {
  for (const TControlDesign& control : design.Controls) controls_.push_back(MakeControl(*this, control));
  // Tab order is the windows' order: the tab stops, which carry their place
  // in the tab order in their control id, go last, one after another.
  std::vector<std::pair<int, HWND>> tabStops;
  for (HWND child = GetWindow(peer_->window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (int id = GetDlgCtrlID(child); id >= kFirstTabStopId) tabStops.emplace_back(id, child);
  std::stable_sort(tabStops.begin(), tabStops.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [id, child] : tabStops)
    SetWindowPos(child, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

TForm::~TForm() = default;

namespace {

RECT WindowBounds(HWND window) {
  RECT bounds;
  GetWindowRect(window, &bounds);
  return bounds;
}

RECT ClientBounds(HWND window) {
  RECT bounds;
  GetClientRect(window, &bounds);
  return bounds;
}

}  // namespace

int TForm::Left() const {
  return WindowBounds(peer_->window).left;
}
int TForm::Top() const {
  return WindowBounds(peer_->window).top;
}
void TForm::SetLeft(int left) {
  SetWindowPos(peer_->window, nullptr, left, Top(), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
void TForm::SetTop(int top) {
  SetWindowPos(peer_->window, nullptr, Left(), top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
int TForm::Width() const {
  RECT bounds = WindowBounds(peer_->window);
  return bounds.right - bounds.left;
}
int TForm::Height() const {
  RECT bounds = WindowBounds(peer_->window);
  return bounds.bottom - bounds.top;
}
int TForm::ClientWidth() const {
  return ClientBounds(peer_->window).right;
}
int TForm::ClientHeight() const {
  return ClientBounds(peer_->window).bottom;
}

std::string TForm::Caption() const {
  return win32::Narrow(WindowText(peer_->window));
}

bool TForm::Visible() const {
  return IsWindowVisible(peer_->window) != 0;
}

void BeginModalShowing(FormPeer& peer) {
  peer.modal.emplace(peer.window);
}
void EndModalShowing(FormPeer& peer) {
  ShowWindow(peer.window, SW_HIDE);
  peer.modal.reset();
}

void ShowFormWindow(FormPeer& peer) {
  ShowWindow(peer.window, SW_SHOW);
  SetForegroundWindow(peer.window);
}

void HideFormWindow(FormPeer& peer) {
  ShowWindow(peer.window, SW_HIDE);
}

// The modal loop tests its end after each message; a message wakes it.
void WakeModalLoop(FormPeer& peer) {
  PostMessageW(peer.window, WM_NULL, 0, 0);
}

}  // namespace platform
