// How the program's windows learn their frames on X11: the window manager
// sets _NET_FRAME_EXTENTS on a window once it has framed it, after it has
// reparented and before it maps it. A form's window is then placed by the
// frame rule; a dialog of the layer's own is centred by its frame.
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/Application.h"
#include "platform/linux/gui/Peers.h"
#include "platform/linux/gui/X11.h"
#include "platform/shared/gui/FramePlacement.h"

namespace platform {

namespace {

// The window manager gives the frame in the screen's pixels; the program
// places its windows in Qt's, each ratio screen pixels wide. The two sides'
// sum is rounded as a whole, so that the client is as much smaller than the
// outer size as the whole frame is wide.
FrameExtents InWindowPixels(const FrameExtents& frame, qreal ratio) {
  const auto scaled = [ratio](int pixels) { return static_cast<int>(std::lround(pixels / ratio)); };
  const int left = scaled(frame.left), top = scaled(frame.top);
  return {left, top, scaled(frame.Width()) - left, scaled(frame.Height()) - top};
}

class FrameWatcher final : public QAbstractNativeEventFilter {
 public:
  explicit FrameWatcher(xcb_connection_t* connection)
      : connection_(connection), extents_(InternAtom(connection, "_NET_FRAME_EXTENTS")) {}

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
    const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    // A withdrawn window loses the property; the frame learnt before holds.
    if (notify->atom != extents_ || notify->state != XCB_PROPERTY_NEW_VALUE) return false;
    for (QWidget* window : QApplication::topLevelWidgets())
      if (window->internalWinId() == notify->window)
        Framed(*window, InWindowPixels(Read(notify->window), window->devicePixelRatio()));
    return false;
  }

 private:
  FrameExtents Read(xcb_window_t window) const {
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection_, 0, window, extents_, XCB_ATOM_CARDINAL, 0, 4);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection_, cookie, nullptr);
    FrameExtents frame;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 16) {
      const auto* value = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
      frame = {static_cast<int>(value[0]), static_cast<int>(value[2]), static_cast<int>(value[1]),
               static_cast<int>(value[3])};
    }
    std::free(reply);
    return frame;
  }

  static void Framed(QWidget& window, const FrameExtents& frame) {
    if (auto* form = dynamic_cast<FormWindow*>(&window)) return form->FrameKnown(frame);
    if (!qobject_cast<QDialog*>(&window)) return;
    FramePlacement placement({0, 0, window.width(), window.height()}, true);
    placement.FrameKnown(frame, Screen->Width(), Screen->Height());
    placement.Move(Centred(Screen->Width(), placement.Outer().width),
                   Centred(Screen->Height(), placement.Outer().height));
    const WindowRect client = placement.Client();
    window.setGeometry(client.left, client.top, client.width, client.height);
  }

  xcb_connection_t* connection_;
  xcb_atom_t extents_;
};

}  // namespace

xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

xcb_connection_t* X11Connection() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

void WatchFrames() {
  static FrameWatcher* watcher = nullptr;
  xcb_connection_t* connection = X11Connection();
  if (watcher || !connection) return;
  watcher = new FrameWatcher(connection);
  QCoreApplication::instance()->installNativeEventFilter(watcher);
}

}  // namespace platform
