// What the desktop tests read of the program's windows from the X server, as
// the window manager and every other client see them.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace desktop_test {

struct Rect {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

struct Extents {
  int left = 0, right = 0, top = 0, bottom = 0;
};

class XDisplay {
 public:
  XDisplay();  // the display named by DISPLAY
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  xcb_window_t Root() const;
  int ScreenWidth() const;
  int ScreenHeight() const;
  // The mapped client window whose _NET_WM_NAME is title, if there is one.
  std::optional<xcb_window_t> FindWindow(const std::string& title);
  // A mapped client window that belongs to owner (transient for it).
  std::optional<xcb_window_t> FindOwnedBy(xcb_window_t owner);
  // The client's rectangle on the screen; the frame's (the client's ancestor
  // that is a child of the root).
  Rect ClientRect(xcb_window_t window);
  Rect FrameRect(xcb_window_t window);
  std::optional<Extents> FrameExtents(xcb_window_t window);
  // The names of the atoms in an ATOM list property.
  std::vector<std::string> AtomList(xcb_window_t window, const std::string& property);
  std::optional<xcb_window_t> TransientFor(xcb_window_t window);
  // Whether the window is minimised: unmapped, in the iconic state, with the
  // window manager's hidden state.
  bool Hidden(xcb_window_t window);
  // The pixels (0xRRGGBB, row by row) of a rectangle of the window's own
  // coordinates, as they are on the screen.
  std::vector<std::uint32_t> Pixels(xcb_window_t window, const Rect& rect);
  // The 32-bit values of a property of any type.
  std::vector<std::uint32_t> Numbers(xcb_window_t window, const std::string& property);

 private:
  xcb_atom_t Atom(const std::string& name);
  std::string AtomName(xcb_atom_t atom);
  std::vector<std::uint8_t> Property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type);
  void Windows(xcb_window_t under, std::vector<xcb_window_t>& found);
  bool Viewable(xcb_window_t window);

  xcb_connection_t* connection_;
  xcb_screen_t* screen_;
};

// Polls until ready() holds or the time is up; returns whether it held.
bool WaitFor(const std::function<bool()>& ready, std::chrono::milliseconds limit = std::chrono::seconds(20));

}  // namespace desktop_test
