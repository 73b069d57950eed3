// Colours and fonts of the class library's graphics on GDI (plain and system
// colours, fonts made from a face, a height and a character set, the
// Japanese face installed, text extents, a window's text), and the registration of the
// layer's window classes.
#include <initializer_list>

#include "platform/win32/gui/Peers.h"

namespace platform {

// A value with any bit set in its top byte names a system colour by its low byte: 0x80000005 asks
// for system colour 5. Other values pass through unchanged.
COLORREF ToColorRef(TColor color) {
  if (color & 0xFF000000) return GetSysColor(static_cast<int>(color & 0xFF));
  return static_cast<COLORREF>(color);
}

// The system owns this brush and it must not be deleted, which is why FormPeer notes whether its
// background is its own.
HBRUSH SystemBrush(TColor color) {
  return GetSysColorBrush(static_cast<int>(color & 0xFF));
}

// The caller owns the font and deletes it. A negative height sets the character height, a positive
// one the cell height. Longer face names are cut to 31 characters, and the zeroed structure
// supplies the terminator.
HFONT MakeFont(std::wstring_view face, int height, BYTE charset) {
  LOGFONTW font{};
  font.lfHeight = height;
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = charset;
  font.lfOutPrecision = OUT_DEFAULT_PRECIS;
  font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  font.lfQuality = DEFAULT_QUALITY;
  font.lfPitchAndFamily = DEFAULT_PITCH;
  face.copy(font.lfFaceName, LF_FACESIZE - 1);
  return CreateFontIndirectW(&font);
}

namespace {

// Called only for a match; returning 0 ends the enumeration at the first one.
int CALLBACK NoteFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

bool FaceInstalled(std::wstring_view face, BYTE charset) {
  LOGFONTW wanted{};
  wanted.lfCharSet = charset;
  face.copy(wanted.lfFaceName, LF_FACESIZE - 1);
  bool found = false;
  HDC dc = GetDC(nullptr);
  EnumFontFamiliesExW(dc, &wanted, NoteFace, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, dc);
  return found;
}

}  // namespace

// The search runs once, on the first call, and its result holds for the rest of the run.
std::wstring_view InstalledJapaneseFace() {
  static const std::wstring_view face = [] {
    // The same face by its English name, then the UI faces that Windows
    // installs with its Japanese support, newest first.
    for (std::wstring_view candidate : {std::wstring_view(kJapaneseFace), std::wstring_view(L"MS PGothic"),
                                        std::wstring_view(L"Yu Gothic UI"), std::wstring_view(L"Meiryo UI"),
                                        std::wstring_view(L"MS UI Gothic")})
      if (FaceInstalled(candidate, SHIFTJIS_CHARSET)) return candidate;
    // With none of them installed, GDI picks a substitute by the character set when the font is
    // made.
    return std::wstring_view(kJapaneseFace);
  }();
  return face;
}

// One font shared by all callers, so none of them may delete it.
HFONT DialogFont() {
  static HFONT font = MakeFont(kJapaneseFace, -12, SHIFTJIS_CHARSET);
  return font;
}

// For a child window the menu argument carries the control id.
HWND AddDialogChild(HWND parent, const wchar_t* className, const wchar_t* text, DWORD style, int id, int x,
                    int y, int width, int height, DWORD exStyle) {
  HWND child =
      CreateWindowExW(exStyle, className, text, WS_CHILD | WS_VISIBLE | style, x, y, width, height, parent,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(DialogFont()), FALSE);
  return child;
}

void RegisterWindowClass(const wchar_t* name, WNDPROC procedure, HBRUSH background) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  // Without such an icon in the program's resources the handle is null and Windows shows its
  // default icon.
  windowClass.hIcon = LoadIconW(windowClass.hInstance, L"MAINICON");
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = background;
  windowClass.lpszClassName = name;
  RegisterClassExW(&windowClass);
}

// The extra character is room for the terminator, which the second call's count leaves out: a text
// of 2 characters gets a buffer of 3 and is cut back to 2.
std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// DT_CALCRECT only measures and draws nothing. The old font goes back before the DC is released,
// so that the caller's font is not left selected.
SIZE TextExtent(HFONT font, const std::wstring& text) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ previous = SelectObject(dc, font);
  SIZE size{};
  RECT bounds{0, 0, 0, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &bounds,
            DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
  size.cx = bounds.right - bounds.left;
  size.cy = bounds.bottom - bounds.top;
  SelectObject(dc, previous);
  ReleaseDC(nullptr, dc);
  return size;
}

}  // namespace platform
