// The main window: the painted banner, the update into the install folder
// and the way to the install-folder dialog.
#pragma once

#include <string>

#include "platform/Forms.h"

inline constexpr char kCompletedMessage[] = "アップデート完了しました";

// The install folder for this run, trailing separator included.
extern std::string InstallDir;

class TForm1 : public platform::TForm {
 public:
  TForm1();

  platform::TImage* Image1;    // the banner
  platform::TButton* Button1;  // "アップデート開始" (start the update)
  platform::TButton* Button3;  // "終了" (quit)
  platform::TButton* Button4;  // "アップデート先変更" (change the install folder)

  void FormCreate();
  void FormShow();
  void DrawBanner();
  void Button1Click();
  void Button3Click();
  void Button4Click();

 private:
  // Shows the install-folder dialog and takes the folder recorded after it;
  // false when none is.
  bool AskForInstallDir();
};

extern TForm1* Form1;
