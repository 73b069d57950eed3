// The install-folder dialog: finds the game's folder by searching the fixed
// disks for the marker file, or checks a folder the user chooses, and
// records the result in the store.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "location/MarkerSearch.h"
#include "platform/Forms.h"

inline constexpr char kAutoSearchCaption[] = "自動検索";
inline constexpr char kStopCaption[] = "中止";
inline constexpr char kNotFoundMessage[] = "ＨＤＤ上にアップデート対象を発見できませんでした。";
inline constexpr char kManualMarkerName[] = "qx_data.qxa";

class TForm3 : public platform::TForm {
 public:
  TForm3();

  platform::TLabel* Label1;
  platform::TLabel* Label2;
  platform::TLabel* Label3;
  platform::TLabel* Label4;
  platform::TLabel* Label5;
  platform::TLabel* Label6;
  platform::TButton* Button1;
  platform::TButton* Button2;
  platform::TButton* Button3;

  void FormShow();
  void Button1Click();
  void Button2Click();
  void Button3Click();

  // FoundDir, StopSearch, SearchDir and the drive scan, fed by this dialog's
  // status line and message processing.
  location::MarkerSearch Search;
  // The roots the drive scan walks: the fixed disks.
  std::function<std::vector<std::string>()> DriveRoots;

 private:
  void ShowIdleButtons();
};

extern TForm3* Form3;
