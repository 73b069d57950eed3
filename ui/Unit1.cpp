#include "ui/Unit1.h"

#include <array>

#include "location/InstallLocationStore.h"
#include "payload/ExtractPayload.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "resources/Form1Design.h"
#include "ui/Unit3.h"

using namespace platform;

std::string InstallDir;
TForm1* Form1 = nullptr;

namespace {

struct BannerLine {
  int top;
  const char* text;
};

constexpr std::array<BannerLine, 5> kBannerLines = {{
    {10, "『ルヴァネラ』をお買い求めいただき、まことありがとうございます。"},
    {30, "このたびは、不具合により、お客様各位にご迷惑をおかけいたしました"},
    {50, "ことを深くお詫び申し上げます。"},
    {80, "本プログラムは『ルヴァネラ』の不具合等を修正するものです。"},
    {100, "[アップデート開始] ボタンでアップデートを開始します。"},
}};
constexpr int kBannerTextLeft = 10;
constexpr int kBannerFontHeight = 16;

}  // namespace

TForm1::TForm1()
    : TForm(resources::kForm1Design),
      Image1(FindComponent<TImage>("Image1")),
      Button1(FindComponent<TButton>("Button1")),
      Button3(FindComponent<TButton>("Button3")),
      Button4(FindComponent<TButton>("Button4")) {
  BindHandlers({{"FormCreate", [this] { FormCreate(); }},
                {"FormShow", [this] { FormShow(); }},
                {"Button1Click", [this] { Button1Click(); }},
                {"Button3Click", [this] { Button3Click(); }},
                {"Button4Click", [this] { Button4Click(); }}});
}

void TForm1::FormCreate() {
  SetLeft((Screen->Width() - Width()) / 2);
  SetTop((Screen->Height() - Height()) / 2);
  InstallDir = location::ReadGameDir();
}

void TForm1::FormShow() {
  DrawBanner();
  if (InstallDir == "" && !AskForInstallDir()) Close();
}

bool TForm1::AskForInstallDir() {
  Form3->ShowModal();
  InstallDir = location::ReadGameDir();
  return InstallDir != "";
}

void TForm1::DrawBanner() {
  TCanvas& canvas = Image1->Canvas();
  const int h = Image1->Height();
  const int w = Image1->Width();
  for (int y = 0; y < h; ++y) {
    canvas.Brush.Color = RGB(0, 0, (h - y) * 255 / h);
    canvas.FillRect({0, y, w, y + 1});
  }
  canvas.Brush.Style = TBrushStyle::bsClear;
  canvas.Font.Height = kBannerFontHeight;
  canvas.Font.Color = clWhite;
  for (const BannerLine& line : kBannerLines) canvas.TextOut(kBannerTextLeft, line.top, line.text);
}

// Without a folder (the first showing's read failed) the update would write
// into the current folder and report success while the game stays old: the
// folder is asked for first, as at a first run.
void TForm1::Button1Click() {
  if (InstallDir == "" && !AskForInstallDir()) return;
  const std::string target = payload::TargetPath(InstallDir);
  payload::ExtractPayload(payload::kPayloadResourceName, target);
  MessageDlg(kCompletedMessage, TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, 0);
  Close();
}

void TForm1::Button3Click() {
  Close();
}

// The folder chosen in the dialog is the one the next update writes to; an
// empty record leaves the folder of this run as it was.
void TForm1::Button4Click() {
  Form3->ShowModal();
  const std::string recorded = location::ReadGameDir();
  if (recorded != "") InstallDir = recorded;
}
