// The Win32 side of the layer's objects: the window behind each control and
// form, the bitmap behind each canvas, and what they share (fonts, colours,
// window classes, the modal state of the message pump).
#pragma once

// The layer's headers come before windows.h, whose macros share their names.
#include "platform/FormDesign.h"
#include "platform/Graphics.h"
#include "platform/shared/gui/Backend.h"
#include "platform/shared/gui/RepaintPacer.h"

namespace platform {
// Spelled out here, before windows.h defines SHIFTJIS_CHARSET as a number.
inline bool IsShiftJis(TFontCharset charset) {
  return charset == TFontCharset::SHIFTJIS_CHARSET;
}
}  // namespace platform

#include <windows.h>
#undef TextOut  // TCanvas::TextOut, not the GDI call

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class TForm;
class TControl;

// The Japanese face of the forms and dialogs, and the first choice of a new
// canvas.
inline constexpr wchar_t kJapaneseFace[] = L"ＭＳ Ｐゴシック";

inline constexpr wchar_t kFormClass[] = L"UpdaterForm";
inline constexpr wchar_t kImageClass[] = L"UpdaterImage";
inline constexpr wchar_t kMessageClass[] = L"UpdaterMessage";
inline constexpr wchar_t kPickerClass[] = L"UpdaterSelectDir";

// The control id of a tab stop: this plus its place in the tab order.
inline constexpr int kFirstTabStopId = 1000;

// Registers the layer's window classes (once per process), each through its
// own Register...Class below.
void RegisterWindowClasses();
// Registers one window class of the program's module.
void RegisterWindowClass(const wchar_t* name, WNDPROC procedure, HBRUSH background = nullptr);
void RegisterFormClass();
void RegisterImageClass();
void RegisterMessageBoxClass();
void RegisterPickerClass();

// The hidden application window: it owns every form and dialog and carries
// the program's taskbar entry, titled with the application title.
HWND ApplicationWindow();

// Plain colours as they are; system colours from the system's palette.
COLORREF ToColorRef(TColor color);
// A brush of a system colour, owned by the system.
HBRUSH SystemBrush(TColor color);
// A font of the given face and charset; a negative height is the character
// height, a positive one the cell height, in pixels. The caller deletes it.
HFONT MakeFont(std::wstring_view face, int height, BYTE charset);
// The first of kJapaneseFace and the system's Japanese UI faces that is
// installed with the Japanese character set; kJapaneseFace where none is, so
// that the font mapper picks a face by that character set.
std::wstring_view InstalledJapaneseFace();
// The forms' and dialogs' font: "ＭＳ Ｐゴシック", height -12.
HFONT DialogFont();
// A visible child control of a dialog of the layer's own, in the dialog font.
HWND AddDialogChild(HWND parent, const wchar_t* className, const wchar_t* text, DWORD style, int id, int x,
                    int y, int width, int height, DWORD exStyle = 0);

// The pixel size of text drawn in font.
SIZE TextExtent(HFONT font, const std::wstring& text);
// A window's text: a form's caption, a control's text, an edit box's content.
std::wstring WindowText(HWND window);

// Disables the thread's other visible top-level windows (all but except and
// the application window) for the length of a modal showing; the destructor
// enables them again and gives the activation back.
class ModalScope {
 public:
  explicit ModalScope(HWND except);
  ~ModalScope();
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;

 private:
  HWND active_;
  std::vector<HWND> disabled_;
};

// The window a message box or picker belongs to: the thread's active
// window, else the application window.
HWND ActiveOwner();

struct ControlPeer {
  TControl* control = nullptr;
  HWND window = nullptr;
  RepaintPacer pacer;  // a label's repaints, at most one a frame
  ~ControlPeer();
};

struct FormPeer {
  TForm* form = nullptr;
  HWND window = nullptr;
  HFONT font = nullptr;
  HBRUSH background = nullptr;
  bool ownBackground = false;  // a plain colour's brush, deleted with the form
  COLORREF textColor = 0;
  HWND lastFocus = nullptr;
  std::optional<ModalScope> modal;  // the other windows' input, held back while it shows modally
  ~FormPeer();
};

struct CanvasSurface {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ previous = nullptr;
  std::uint32_t* bits = nullptr;  // top-down 32-bit pixels
  int width = 0;
  HWND window = nullptr;  // repainted after each drawing operation
  ~CanvasSurface();
};

}  // namespace platform
