// Stands in for the class library's canvas on a bitmap: brush fills and text
// drawn with GDI into a 32-bit bitmap of the image control's size, shown by
// the control on every repaint.
#include "platform/Graphics.h"
#include "platform/win32/gui/Peers.h"
#include "platform/win32/sys/Wide.h"

namespace platform {

CanvasSurface::~CanvasSurface() {
  if (dc) {
    SelectObject(dc, previous);
    DeleteDC(dc);
  }
  if (bitmap) DeleteObject(bitmap);
}

TCanvas::TCanvas(std::unique_ptr<CanvasSurface> surface) : surface_(std::move(surface)) {}
TCanvas::~TCanvas() = default;

void TCanvas::FillRect(const TRect& rect) {
  if (Brush.Style == TBrushStyle::bsClear) return;
  HBRUSH brush = CreateSolidBrush(ToColorRef(Brush.Color));
  RECT area{rect.Left, rect.Top, rect.Right, rect.Bottom};
  ::FillRect(surface_->dc, &area, brush);
  DeleteObject(brush);
  InvalidateRect(surface_->window, &area, FALSE);
}

void TCanvas::TextOut(int x, int y, const std::string& text) {
  // A new canvas draws with a Japanese face and character set on any system:
  // the default face of a system set up for another language has no glyphs
  // for the banner's text.
  const bool named = !Font.Name.empty();
  const std::wstring face = named ? win32::Widen(Font.Name) : std::wstring(InstalledJapaneseFace());
  const BYTE charset = named ? DEFAULT_CHARSET : SHIFTJIS_CHARSET;
  HFONT font = MakeFont(face, Font.Height, charset);
  HGDIOBJ previous = SelectObject(surface_->dc, font);
  SetTextColor(surface_->dc, ToColorRef(Font.Color));
  SetBkColor(surface_->dc, ToColorRef(Brush.Color));
  SetBkMode(surface_->dc, Brush.Style == TBrushStyle::bsClear ? TRANSPARENT : OPAQUE);
  const std::wstring wide = win32::Widen(text);
  ::TextOutW(surface_->dc, x, y, wide.c_str(), static_cast<int>(wide.size()));
  SelectObject(surface_->dc, previous);
  DeleteObject(font);
  InvalidateRect(surface_->window, nullptr, FALSE);
}

TColor TCanvas::Pixel(int x, int y) const {
  GdiFlush();
  const std::uint32_t pixel = surface_->bits[y * surface_->width + x];  // 0x00RRGGBB in memory order BGRA
  return RGB(pixel >> 16 & 0xFF, pixel >> 8 & 0xFF, pixel & 0xFF);
}

}  // namespace platform
