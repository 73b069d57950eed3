// The program's dialogs on X11 through Qt: the install-folder dialog, the
// message boxes and the folder picker share one fixed frame, one owner and
// one absence from the taskbar.
#include <QApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QWindow>

#include "platform/Application.h"
#include "platform/qt/Peers.h"
#include "platform/qt/X11.h"

namespace platform {

namespace {

// The window that opens a dialog: the modal or active one, else the main
// form's window, which may not be shown yet when its OnShow opens a dialog.
QWidget* Opener(const QWidget& dialog) {
  for (QWidget* candidate : {QApplication::activeModalWidget(), QApplication::activeWindow()})
    if (candidate && candidate != &dialog) return candidate;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (auto* form = dynamic_cast<FormWindow*>(window);
        form && &form->Form() == Application->MainForm() && form != &dialog)
      return form;
  return nullptr;
}

// Qt gives a taskbar entry to every window but tool windows, whose frame is
// another; the state is asked for directly, before mapping, where the window
// manager reads it (Qt keeps what it finds there when it adds its own).
void SkipTaskbar(QWidget& window) {
  xcb_connection_t* connection = X11Connection();
  if (!connection) return;
  const xcb_atom_t state = InternAtom(connection, "_NET_WM_STATE");
  const xcb_atom_t skip = InternAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
  xcb_change_property(connection, XCB_PROP_MODE_APPEND, static_cast<xcb_window_t>(window.winId()), state,
                      XCB_ATOM_ATOM, 32, 1, &skip);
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
  // nor maximise.
  if (QLayout* layout = window.layout())
    layout->setSizeConstraint(QLayout::SetFixedSize);
  else
    window.setFixedSize(window.size());
  window.winId();  // the native window, which the owner and the state belong to
  if (QWidget* opener = Opener(window); opener && opener->windowHandle())
    window.windowHandle()->setTransientParent(opener->windowHandle());
  SkipTaskbar(window);
}

}  // namespace platform
