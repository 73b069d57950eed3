// The folder picker's course from start to end, shared by both backends:
// where it starts, the question before a new folder is chosen, and the
// creation once it has closed with OK. The backend shows the widgets.
#include "platform/Dialogs.h"
#include "platform/shared/gui/Backend.h"
#include "platform/shared/gui/SelectDirModel.h"

namespace platform {

bool SelectDirectory(std::string& directory, TSelectDirOpts options, int helpContext) {
  PickerFileSystem& system = PickerFolders();
  if (!directory.empty() && system.IsFolder(directory)) system.SetCurrentFolder(directory);
  SelectDirModel model(system, options, [] {
    return MessageDlg(SConfirmCreateDir, TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo},
                      0) == mrYes;
  });
  const std::optional<std::string> chosen = RunFolderPicker(model, helpContext);
  if (!chosen) return false;
  model.CreateChosen(*chosen);
  directory = *chosen;
  return true;
}

}  // namespace platform
