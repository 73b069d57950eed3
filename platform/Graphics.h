// Colours, rectangles and the drawing surface of an image control.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// 0x00BBGGRR for plain colours; system colours carry 0xFF in the top byte.
using TColor = std::uint32_t;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clBtnFace = 0xFF00000F;
inline constexpr TColor clWindowText = 0xFF000008;

constexpr TColor RGB(unsigned red, unsigned green, unsigned blue) {
  return (blue & 0xFF) << 16 | (green & 0xFF) << 8 | (red & 0xFF);
}

struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

enum class TBrushStyle { bsSolid, bsClear };

struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = TBrushStyle::bsSolid;
};

struct TFont {
  // Negative: character height; positive: cell height including internal
  // leading, both in pixels at 96 dpi.
  int Height = -12;
  TColor Color = clWindowText;
  std::string Name;  // empty: the face of a new canvas
};

struct CanvasSurface;  // backend bitmap

// The canvas of an image control: a bitmap of the control's size, created on
// first use and kept, so what is drawn persists across repaints.
class TCanvas {
 public:
  explicit TCanvas(std::unique_ptr<CanvasSurface> surface);
  ~TCanvas();
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  TBrush Brush;
  TFont Font;

  void FillRect(const TRect& rect);
  void TextOut(int x, int y, const std::string& text);
  // The colour of one pixel of the bitmap, as drawn.
  TColor Pixel(int x, int y) const;

 private:
  std::unique_ptr<CanvasSurface> surface_;
};

}  // namespace platform
