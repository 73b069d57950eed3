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

  platform::TLabel* Label1;  // "インストールが正常に行われていないか、…" (why the folder is asked for)
  platform::TLabel* Label2;  // "により、ここでインストール先フォルダを…" (its second line)
  platform::TLabel* Label3;  // "・[自動検索] では多少時間がかかります。" (the search takes a while)
  platform::TLabel* Label4;  // "・固定ディスク（通常のハードディスク）以外に…" (not on a fixed disk)
  platform::TLabel* Label5;    // "[手動設定] を行う必要があります。" (choose by hand)
  platform::TLabel* Label6;    // empty; the search shows the folder it enters
  platform::TButton* Button1;  // "自動検索" (search), "中止" (stop) while searching
  platform::TButton* Button2;  // "手動設定" (choose by hand)
  platform::TButton* Button3;  // "終了" (quit)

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
