// Design values of a form and its controls, as the form definitions in
// resources/ give them. Both backends build their windows from this data;
// the event entries name the handlers that the form class binds.
#pragma once

#include <span>
#include <string_view>

#include "platform/Graphics.h"

namespace platform {

enum class TControlClass { TButton, TLabel, TImage };
enum class TFormBorderStyle { bsSizeable, bsDialog };
enum class TFontCharset { DEFAULT_CHARSET, SHIFTJIS_CHARSET };

struct TControlDesign {
  std::string_view Name;
  TControlClass Class;
  int Left, Top, Width, Height;
  std::string_view Caption;
  int TabOrder;              // -1: not a tab stop
  std::string_view OnClick;  // handler name; empty: none
};

struct TFontDesign {
  TFontCharset Charset;
  int Height;  // negative: character height in pixels
  std::string_view Name;
  TColor Color;
};

struct TFormDesign {
  std::string_view Name;
  std::string_view Caption;
  TFormBorderStyle BorderStyle;
  int Left, Top;
  // Outer size for a sizeable form, client size for a dialog-bordered one.
  int Width, Height;
  bool SizeIsClient;
  TColor Color;
  TFontDesign Font;
  bool Scaled;
  int PixelsPerInch;
  std::string_view OnCreate;  // handler names; empty: none
  std::string_view OnShow;
  std::span<const TControlDesign> Controls;
};

}  // namespace platform
