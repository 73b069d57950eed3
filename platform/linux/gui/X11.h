// The X11 calls the Qt backend makes itself, for what Qt leaves out: the
// frame the window manager reports and the window manager hints of dialogs.
#pragma once

#include <xcb/xcb.h>

namespace platform {

// Qt's connection to the X server; null on any other platform.
xcb_connection_t* X11Connection();
xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name);

}  // namespace platform
