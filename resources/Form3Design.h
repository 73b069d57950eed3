// The install-folder dialog's form definition: its design values and its
// controls. It is centred each time it is shown, so its design position
// never shows.
#pragma once

#include "platform/FormDesign.h"

namespace resources {

using namespace platform;

// Constant tables that describe the dialog: the form entry takes in the control rows, where the
// buttons name their click handlers. Label1 and Label2 hold one sentence cut in two, as do Label4
// and Label5, so a changed text must be split again by hand. Label6 starts empty below the
// buttons, which end at 112 + 33 = 145.
inline constexpr TControlDesign kForm3Controls[] = {
    {"Label1", TControlClass::TLabel, 8, 16, 399, 12,
     "インストールが正常に行われていないか、ドライブ構成が変更されたなどの理由", -1, ""},
    {"Label2", TControlClass::TLabel, 8, 32, 381, 12,
     "により、ここでインストール先フォルダを指定していただく必要がございます。", -1, ""},
    {"Label3", TControlClass::TLabel, 8, 56, 213, 12, "・[自動検索] では多少時間がかかります。", -1, ""},
    {"Label4", TControlClass::TLabel, 8, 72, 375, 12,
     "・固定ディスク（通常のハードディスク）以外にインストールされている場合、", -1, ""},
    {"Label5", TControlClass::TLabel, 16, 88, 177, 12, "[手動設定] を行う必要があります。", -1, ""},
    {"Label6", TControlClass::TLabel, 8, 152, 4, 12, "", -1, ""},
    {"Button1", TControlClass::TButton, 8, 112, 89, 33, "自動検索", 0, "Button1Click"},
    {"Button2", TControlClass::TButton, 120, 112, 91, 33, "手動設定", 1, "Button2Click"},
    {"Button3", TControlClass::TButton, 328, 112, 81, 33, "終了", 2, "Button3Click"},
};

// Here the size is the client area, so the frame comes on top of 418 by 175.
inline constexpr TFormDesign kForm3Design = {
    .Name = "Form3",
    .Caption = "インストール先不明",
    .BorderStyle = TFormBorderStyle::bsDialog,
    .Left = 0,
    .Top = 0,
    .Width = 418,
    .Height = 175,
    .SizeIsClient = true,
    .Color = clBtnFace,
    .Font = {TFontCharset::SHIFTJIS_CHARSET, -12, "ＭＳ Ｐゴシック", clWindowText},
    .Scaled = false,
    .PixelsPerInch = 96,
    .OnCreate = "",
    .OnShow = "FormShow",
    .Controls = kForm3Controls,
};

}  // namespace resources
