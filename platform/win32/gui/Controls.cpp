// Stands in for the class library's button, label and image controls: a
// push button, a static text that sizes itself to its caption, and a window
// that shows the image's persistent bitmap.
#include "platform/Forms.h"
#include "platform/win32/gui/Peers.h"
#include "platform/win32/sys/Wide.h"

namespace platform {

namespace {

// Setting a timer with the same window and id replaces the pending one, so a label has at most one
// repaint waiting.
constexpr UINT_PTR kRepaintTimer = 1;

// Null until the TControl constructor has stored the peer, which happens after the window's
// creation messages have passed.
ControlPeer* ControlPeerOf(HWND window) {
  return reinterpret_cast<ControlPeer*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// The surface property is set by the first Canvas() call. Until then BeginPaint and EndPaint still
// have to run, since they mark the area as painted; without them WM_PAINT would come again without
// end.
LRESULT CALLBACK ImageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    auto* surface = reinterpret_cast<CanvasSurface*>(GetPropW(window, L"CanvasSurface"));
    if (surface) {
      GdiFlush();
      RECT client;
      GetClientRect(window, &client);
      BitBlt(dc, 0, 0, client.right, client.bottom, surface->dc, 0, 0, SRCCOPY);
    }
    EndPaint(window, &paint);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

struct ChildKind {
  const wchar_t* className;
  DWORD style;
};

// SS_NOPREFIX shows an ampersand in a label as it is, instead of underlining the next letter.
ChildKind KindOf(TControlClass controlClass) {
  switch (controlClass) {
    case TControlClass::TButton:
      return {L"BUTTON", BS_PUSHBUTTON};
    case TControlClass::TLabel:
      return {L"STATIC", SS_LEFT | SS_NOPREFIX};
    case TControlClass::TImage:
      return {kImageClass, 0};
  }
  return {L"STATIC", 0};
}

// MapWindowPoints takes the rectangle as two points, from the screen to the parent's client area.
// With that area's origin at (100, 200), a control at (110, 230)-(185, 255) on the screen gives
// (10, 30)-(85, 55).
RECT BoundsInParent(HWND window) {
  RECT bounds;
  GetWindowRect(window, &bounds);
  MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&bounds), 2);
  return bounds;
}

// The rate is read on each call, so a changed display mode counts at once. It can be 0 or 1, which
// Windows uses for the hardware's default rate.
std::chrono::milliseconds Frame() {
  HDC dc = GetDC(nullptr);
  const int rate = GetDeviceCaps(dc, VREFRESH);
  ReleaseDC(nullptr, dc);
  return RepaintPacer::Frame(rate);
}

// RDW_UPDATENOW paints before the call returns, so the caption appears even while a busy handler
// keeps the message loop waiting.
void PaintLabelNow(HWND window, ControlPeer& peer) {
  peer.pacer.Painted(RepaintPacer::Clock::now());
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// A window timer repeats until it is killed; this one is meant for a single repaint.
void CALLBACK RepaintLabel(HWND window, UINT, UINT_PTR timer, DWORD) {
  KillTimer(window, timer);
  if (ControlPeer* peer = ControlPeerOf(window)) PaintLabelNow(window, *peer);
}

}  // namespace

void RegisterImageClass() {
  RegisterWindowClass(kImageClass, ImageProc);
}

// Destroying a form's window destroys its children too, so the handle may be dead by now.
ControlPeer::~ControlPeer() {
  if (window && IsWindow(window)) DestroyWindow(window);
}

// The owner's peer must exist already, as its window becomes the parent and its font is borrowed.
// A tab order of 2 gives the id kFirstTabStopId + 2, by which the form's constructor sorts; a
// negative one gives id 0 and no tab stop.
TControl::TControl(TForm& owner, const TControlDesign& design)
    : owner_(owner), name_(design.Name), peer_(std::make_unique<ControlPeer>()) {
  const ChildKind kind = KindOf(design.Class);
  const bool tabStop = design.TabOrder >= 0;
  const int id = tabStop ? kFirstTabStopId + design.TabOrder : 0;
  HWND parent = owner.peer_->window;
  peer_->control = this;
  peer_->window =
      CreateWindowExW(0, kind.className, win32::Widen(design.Caption).c_str(),
                      WS_CHILD | WS_VISIBLE | kind.style | (tabStop ? WS_TABSTOP : 0), design.Left,
                      design.Top, design.Width, design.Height, parent,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  SetWindowLongPtrW(peer_->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(peer_.get()));
  SendMessageW(peer_->window, WM_SETFONT, reinterpret_cast<WPARAM>(owner.peer_->font), FALSE);
}

TControl::~TControl() = default;
int TControl::Left() const {
  return BoundsInParent(peer_->window).left;
}
int TControl::Top() const {
  return BoundsInParent(peer_->window).top;
}
int TControl::Width() const {
  RECT bounds = BoundsInParent(peer_->window);
  return bounds.right - bounds.left;
}
int TControl::Height() const {
  RECT bounds = BoundsInParent(peer_->window);
  return bounds.bottom - bounds.top;
}

TButton::TButton(TForm& owner, const TControlDesign& design) : TControl(owner, design) {}

std::string TButton::Caption() const {
  return win32::Narrow(WindowText(Peer().window));
}
void TButton::SetCaption(const std::string& caption) {
  SetWindowTextW(Peer().window, win32::Widen(caption).c_str());
}
bool TButton::Enabled() const {
  return IsWindowEnabled(Peer().window) != 0;
}

void TButton::SetEnabled(bool enabled) {
  HWND window = Peer().window;
  // A disabled button gives the keyboard focus on to the next tab stop.
  if (!enabled && GetFocus() == window) {
    // With no other tab stop the search comes back to this button, and the form takes the focus.
    // Left on a disabled button, the focus would swallow the keyboard input.
    HWND next = GetNextDlgTabItem(GetParent(window), window, FALSE);
    SetFocus(next != window ? next : GetParent(window));
  }
  EnableWindow(window, enabled);
}

std::string TLabel::Caption() const {
  return win32::Narrow(WindowText(Peer().window));
}

// The label is measured as one line in its own font and resized, while its position stays.
void TLabel::SetCaption(const std::string& caption) {
  HWND window = Peer().window;
  const std::wstring text = win32::Widen(caption);
  SetWindowTextW(window, text.c_str());
  if (text.empty()) return;  // an empty label keeps its size
  const SIZE size = TextExtent(reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)), text);
  SetWindowPos(window, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Within one frame of the last repaint the label's pending paint is held
// back and done by a timer at the next frame, with the caption of that time.
void TLabel::Update() {
  HWND window = Peer().window;
  ControlPeer& peer = Peer();
  // Zero means paint now, a positive wait sets the timer to that many milliseconds, and no value
  // leaves the timers as they are.
  const auto wait = peer.pacer.Request(RepaintPacer::Clock::now(), Frame());
  if (wait && wait->count() == 0) {
    KillTimer(window, kRepaintTimer);
    PaintLabelNow(window, peer);
    return;
  }
  // Drops the paint that the new caption has asked for; otherwise the message loop would do it
  // before the timer is due.
  ValidateRect(window, nullptr);
  if (wait) SetTimer(window, kRepaintTimer, static_cast<UINT>(wait->count()), RepaintLabel);
}

// Runs before the canvas member is destroyed, so a later paint cannot find a freed surface.
TImage::~TImage() {
  RemovePropW(Peer().window, L"CanvasSurface");
}

// The bitmap is made on first use and keeps the size the control has then.
TCanvas& TImage::Canvas() {
  if (!canvas_) {
    auto surface = std::make_unique<CanvasSurface>();
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = Width();
    // With rows from the top and 4 bytes a pixel, a pixel's index is y * width + x: in a bitmap
    // 200 wide, (3, 2) is at 403.
    info.bmiHeader.biHeight = -Height();  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    surface->bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    surface->bits = static_cast<std::uint32_t*>(bits);
    surface->width = Width();
    surface->dc = CreateCompatibleDC(nullptr);
    surface->previous = SelectObject(surface->dc, surface->bitmap);
    surface->window = Peer().window;
    RECT all{0, 0, Width(), Height()};
    FillRect(surface->dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // The property holds a bare pointer; moving the unique_ptr into the canvas leaves the surface
    // at the same address.
    SetPropW(Peer().window, L"CanvasSurface", surface.get());
    canvas_ = std::make_unique<TCanvas>(std::move(surface));
  }
  return *canvas_;
}

}  // namespace platform
