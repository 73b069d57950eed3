/*
 * Runs the dialog that obtains the install folder, by a drive scan or by hand. Either way the
 * result goes into the location store and the dialog closes; the main window reads the store again
 * once ShowModal returns. The scan runs inside Button1's click handler, so the dialog stays
 * responsive only through the ProcessMessages callback given to Search.
 */
#include "ui/Unit3.h"

#include "location/InstallLocationStore.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/Drives.h"
#include "platform/Files.h"
#include "resources/Form3Design.h"

using namespace platform;

TForm3* Form3 = nullptr;

TForm3::TForm3()
    : TForm(resources::kForm3Design),
      Label1(FindComponent<TLabel>("Label1")),
      Label2(FindComponent<TLabel>("Label2")),
      Label3(FindComponent<TLabel>("Label3")),
      Label4(FindComponent<TLabel>("Label4")),
      Label5(FindComponent<TLabel>("Label5")),
      Label6(FindComponent<TLabel>("Label6")),
      Button1(FindComponent<TButton>("Button1")),
      Button2(FindComponent<TButton>("Button2")),
      Button3(FindComponent<TButton>("Button3")),
      Search({.ShowStatus =
                  [this](const std::string& status) {
                    Label6->SetCaption(status);
                    Label6->Update();
                  },
              .ProcessMessages = [] { Application->ProcessMessages(); },
              // The display's rate: the status line looks the same, the stop
              // comes as soon, and the walk no longer waits on every repaint.
              .Pacing = std::chrono::milliseconds(16)}),
      DriveRoots(FixedDiskRoots) {
  BindHandlers({{"FormShow", [this] { FormShow(); }},
                {"Button1Click", [this] { Button1Click(); }},
                {"Button2Click", [this] { Button2Click(); }},
                {"Button3Click", [this] { Button3Click(); }}});
}

void TForm3::FormShow() {
  SetLeft((Screen->Width() - Width()) / 2);
  SetTop((Screen->Height() - Height()) / 2);
}

void TForm3::ShowIdleButtons() {
  Button1->SetCaption(kAutoSearchCaption);
  Button2->SetEnabled(true);
  Button3->SetEnabled(true);
}

// Starts a search, or stops the one running: the stop click arrives nested
// inside the running search, through its message processing.
void TForm3::Button1Click() {
  // The caption doubles as the running flag, so the design's initial caption must equal
  // kAutoSearchCaption, or the first click would take the stop branch.
  if (Button1->Caption() != kAutoSearchCaption) {
    Search.StopSearch = true;
    ShowIdleButtons();
    return;
  }
  Button1->SetCaption(kStopCaption);
  Button2->SetEnabled(false);
  Button3->SetEnabled(false);
  // Search outlives each click: a stop flag left from an earlier run must be cleared, and a stale
  // FoundDir would be recorded below as a fresh find.
  Search.StopSearch = false;
  Search.FoundDir = "";

  Search.ScanDrives(DriveRoots());
  if (!Search.FoundDir.empty()) {
    location::WriteGameDir(Search.FoundDir);
    Close();
    return;
  }
  MessageDlg(kNotFoundMessage, TMsgDlgType::mtInformation, {TMsgDlgBtn::mbAbort}, 0);
  ShowIdleButtons();
}

void TForm3::Button2Click() {
  std::string folder = "";
  if (!SelectDirectory(
          folder, {TSelectDirOpt::sdAllowCreate, TSelectDirOpt::sdPerformCreate, TSelectDirOpt::sdPrompt},
          1000))
    return;
  // Only a folder holding the marker file is recorded; otherwise the dialog stays open and the
  // store unchanged, so the user can choose again.
  if (FileExists(folder + PathDelim + kManualMarkerName)) {
    location::WriteGameDir(folder);
    Close();
  }
}

void TForm3::Button3Click() {
  Close();
}
