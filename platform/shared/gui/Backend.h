// The seam between the window layer's backend-neutral half (platform/shared/gui)
// and its toolkit backends (platform/linux/gui, platform/win32/gui): the steps that
// touch the toolkit, which each backend defines once, and the neutral pieces
// the backends build on.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Dialogs.h"
#include "platform/FormDesign.h"
#include "platform/Forms.h"

namespace platform {

// Defined by each backend.

// Shows a form's window and brings it to the front; hides it.
void ShowFormWindow(FormPeer& peer);
void HideFormWindow(FormPeer& peer);
// Makes a form's window the one that takes input, before it is shown for a
// modal showing; at the showing's end, hides it and gives input back to the
// program's other windows, in that order, so that the activation returns to
// the window that had it.
void BeginModalShowing(FormPeer& peer);
void EndModalShowing(FormPeer& peer);
// Lets the modal loop of a form's showing (a PumpUntil) see that the
// showing has ended.
void WakeModalLoop(FormPeer& peer);

// Dispatches window messages, waiting for each, until done() holds.
void PumpUntil(const std::function<bool()>& done);

struct MessageBoxButton {
  std::string caption;
  int result;
};

// The one message box behind MessageDlg and the exception display: modal,
// with the icon of type (none for mtCustom) and exactly these buttons, in
// this order, none of them default; Escape presses the button that
// EscapeButton names, if any. Returns the result of the button pressed, or
// mrCancel when the box was closed otherwise.
int RunMessageBox(const std::string& title, const std::string& text, TMsgDlgType type,
                  const std::vector<MessageBoxButton>& buttons);

class PickerFileSystem;
class SelectDirModel;

// The system's files as the folder picker browses them.
PickerFileSystem& PickerFolders();
// Shows the folder picker over model, modally, until it is confirmed or
// cancelled; returns the folder that model's Confirm accepted.
std::optional<std::string> RunFolderPicker(SelectDirModel& model, int helpContext);

// Defined once in platform/shared/gui.

// The button that Escape presses, the box's cancel button: Cancel where the
// box has one, else No, else OK; none in a box without any of them (the
// Abort button alone keeps Escape from answering it).
const MessageBoxButton* EscapeButton(const std::vector<MessageBoxButton>& buttons);

// The control of the design's class, in form.
std::unique_ptr<TControl> MakeControl(TForm& form, const TControlDesign& design);

}  // namespace platform
