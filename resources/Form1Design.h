// The main window's form definition: its design values and its controls.
#pragma once

#include "platform/FormDesign.h"

namespace resources {

using namespace platform;

// Constant tables that describe the main window: the form entry takes in the control rows, which
// tie each button by name to its click handler.
inline constexpr TControlDesign kForm1Controls[] = {
    {"Image1", TControlClass::TImage, 8, 8, 512, 185, "", -1, ""},
    {"Button1", TControlClass::TButton, 8, 200, 113, 33, "アップデート開始", 0, "Button1Click"},
    {"Button3", TControlClass::TButton, 432, 200, 83, 33, "終了", 1, "Button3Click"},
    {"Button4", TControlClass::TButton, 296, 200, 113, 33, "アップデート先変更", 2, "Button4Click"},
};

// SizeIsClient is false, so 534 by 272 is the window with its frame, and the area inside is
// smaller; a control moved towards an edge must allow for that.
inline constexpr TFormDesign kForm1Design = {
    .Name = "Form1",
    .Caption = "ルヴァネラ-アップデーター(to Ver1.01)",
    .BorderStyle = TFormBorderStyle::bsSizeable,
    .Left = 576,
    .Top = 696,
    .Width = 534,
    .Height = 272,
    .SizeIsClient = false,
    .Color = clBtnFace,
    .Font = {TFontCharset::SHIFTJIS_CHARSET, -12, "ＭＳ Ｐゴシック", clWindowText},
    .Scaled = false,
    .PixelsPerInch = 96,
    .OnCreate = "FormCreate",
    .OnShow = "FormShow",
    .Controls = kForm1Controls,
};

}  // namespace resources
