// The one message box behind MessageDlg and the exception display: a window
// of the layer's own, since the system's message box can neither show an
// Abort button alone nor leave every button undefaulted.
#pragma once

#include "platform/win32/gui/Peers.h"

#include <string>
#include <vector>

namespace platform {

struct MessageBoxButton {
  std::wstring caption;
  int result;
};

// Shows a modal box with the system icon (IDI_INFORMATION, IDI_ERROR, ...,
// or nullptr) and exactly these buttons, in this order, none of them
// default and none pressed by Escape; returns the result of the button
// pressed, or mrCancel when the box was closed by its close box.
int RunMessageBox(const std::wstring& title, const std::wstring& text, const wchar_t* icon,
                  const std::vector<MessageBoxButton>& buttons);

}  // namespace platform
