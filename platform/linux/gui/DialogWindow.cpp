// The program's dialogs through Qt: the install-folder dialog, the message
// boxes and the folder picker share one fixed frame, modality to the window
// that opens them, and on X11 the owner's taskbar entry.
#include <QApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QWindow>
#include <cstdlib>
#include <vector>

#include "platform/Application.h"
#include "platform/linux/gui/Peers.h"
#include "platform/linux/gui/X11.h"

namespace platform {

namespace {

// The window that opens a dialog: the modal or active one, else the main
// form's window. Only a window on the screen counts: the main form's window
// is not shown yet when its OnShow opens a dialog at the first run.
QWidget* Opener(const QWidget& dialog) {
  const auto opens = [&](const QWidget* window) {
    return window && window != &dialog && window->isVisible();
  };
  for (QWidget* candidate : {QApplication::activeModalWidget(), QApplication::activeWindow()})
    if (opens(candidate)) return candidate;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (auto* form = dynamic_cast<FormWindow*>(window);
        opens(form) && &form->Form() == Application->MainForm())
      return form;
  return nullptr;
}

// Qt gives a taskbar entry to every window but tool windows, whose frame is
// another; the state is set directly, before mapping, where the window
// manager reads it (Qt keeps what it finds there when it adds its own).
void SetSkipTaskbar(QWidget& window, bool skip) {
  xcb_connection_t* connection = X11Connection();
  if (!connection) return;
  const auto id = static_cast<xcb_window_t>(window.winId());
  const xcb_atom_t state = InternAtom(connection, "_NET_WM_STATE");
  const xcb_atom_t skipTaskbar = InternAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
  std::vector<xcb_atom_t> states;
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 64), nullptr);
  if (reply && reply->format == 32) {
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
    states.assign(atoms, atoms + xcb_get_property_value_length(reply) / 4);
  }
  std::free(reply);
  std::erase(states, skipTaskbar);
  if (skip) states.push_back(skipTaskbar);
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                      static_cast<std::uint32_t>(states.size()), states.data());
  xcb_flush(connection);
}

}  // namespace

void MakeDialogWindow(QWidget& window) {
  // A QDialog is one already, without minimise or maximise; a form's window
  // becomes one.
  if (window.windowType() != Qt::Dialog)
    window.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint);
  // A fixed size is what tells the window manager to offer neither resize
  // nor maximise; a window that fixed its own size keeps it.
  if (window.minimumSize() != window.maximumSize()) {
    if (QLayout* layout = window.layout())
      layout->setSizeConstraint(QLayout::SetFixedSize);
    else
      window.setFixedSize(window.size());
  }
  // Shown modally, and the child of the window that opened it: what window
  // managers and compositors keep above that window and centre on it (on
  // Wayland a client cannot place a window itself).
  window.winId();  // the native window, which the owner and the state belong to
  QWidget* opener = Opener(window);
  window.windowHandle()->setTransientParent(opener ? opener->windowHandle() : nullptr);
  // A dialog with an owner on the screen is found through the owner's
  // taskbar entry; one without (the install-folder dialog at the first run)
  // keeps its own, or a minimised dialog could not be found again.
  SetSkipTaskbar(window, opener != nullptr);
}

}  // namespace platform
