/*
 * Asks the X server about windows over one connection that lives as long as the XDisplay object.
 * Each query sends a request and waits for its reply, so an answer holds for that moment and a
 * window may be gone by the next call. A failed request becomes an empty or zero result; only a
 * failed connection throws. Property feeds the readers of atoms, numbers, owners and frame
 * extents, and Windows feeds the two searches. WaitFor stands apart and repeats a caller's check.
 */
#include "tests/desktop/XWindows.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace desktop_test {

namespace {

// Owns one xcb reply, which the library allocates with malloc and leaves to the caller to free. A
// failed request gives a null reply, and free accepts null, so callers only test the object before
// using it.
template <class Reply>
struct Freed {
  Reply* reply;
  ~Freed() { std::free(reply); }
  Reply* operator->() const { return reply; }
  explicit operator bool() const { return reply != nullptr; }
};

}  // namespace

XDisplay::XDisplay() : connection_(xcb_connect(nullptr, nullptr)) {
  // xcb_connect returns a connection object even when it fails, so the error has to be asked for
  // before the setup data is read.
  if (xcb_connection_has_error(connection_)) throw std::runtime_error("no X display");
  // This is the first screen of the setup. It points into data the connection owns, so it must not
  // be used after the disconnect.
  screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
}

XDisplay::~XDisplay() {
  xcb_disconnect(connection_);
}

xcb_window_t XDisplay::Root() const {
  return screen_->root;
}
int XDisplay::ScreenWidth() const {
  return screen_->width_in_pixels;
}
int XDisplay::ScreenHeight() const {
  return screen_->height_in_pixels;
}

// The 0 is only_if_exists: a name the server does not know yet is created, so XCB_ATOM_NONE comes
// back only when the request itself fails.
xcb_atom_t XDisplay::Atom(const std::string& name) {
  Freed<xcb_intern_atom_reply_t> reply{xcb_intern_atom_reply(
      connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
      nullptr)};
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::string XDisplay::AtomName(xcb_atom_t atom) {
  Freed<xcb_get_atom_name_reply_t> reply{
      xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, atom), nullptr)};
  if (!reply) return {};
  // The name in the reply has no terminating zero, hence the explicit length.
  return std::string(xcb_get_atom_name_name(reply.reply),
                     static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.reply)));
}

std::vector<std::uint8_t> XDisplay::Property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
  // The length limit counts 4-byte units: 1 << 16 of them is 262144 bytes, and a longer value is
  // cut there. If the stored type differs from the one asked for, the server sends no data and the
  // result is empty.
  Freed<xcb_get_property_reply_t> reply{xcb_get_property_reply(
      connection_, xcb_get_property(connection_, 0, window, property, type, 0, 1 << 16), nullptr)};
  if (!reply || reply->type == XCB_ATOM_NONE) return {};
  const auto* bytes = static_cast<const std::uint8_t*>(xcb_get_property_value(reply.reply));
  return {bytes, bytes + xcb_get_property_value_length(reply.reply)};
}

// Appends the descendants of under depth first, a parent before its children; under itself is not
// added. A window destroyed during the walk gives no tree, and the walk goes on with its siblings.
void XDisplay::Windows(xcb_window_t under, std::vector<xcb_window_t>& found) {
  Freed<xcb_query_tree_reply_t> tree{
      xcb_query_tree_reply(connection_, xcb_query_tree(connection_, under), nullptr)};
  if (!tree) return;
  const xcb_window_t* children = xcb_query_tree_children(tree.reply);
  for (int i = 0; i < xcb_query_tree_children_length(tree.reply); ++i) {
    found.push_back(children[i]);
    Windows(children[i], found);
  }
}

std::optional<xcb_window_t> XDisplay::FindWindow(const std::string& title) {
  std::vector<xcb_window_t> windows;
  Windows(screen_->root, windows);
  const xcb_atom_t name = Atom("_NET_WM_NAME");
  const xcb_atom_t utf8 = Atom("UTF8_STRING");
  for (xcb_window_t window : windows) {
    const std::vector<std::uint8_t> value = Property(window, name, utf8);
    // The title is compared first, so that only a matching window costs another round trip for its
    // map state.
    if (std::string(value.begin(), value.end()) == title && Viewable(window)) return window;
  }
  return std::nullopt;
}

std::optional<xcb_window_t> XDisplay::FindOwnedBy(xcb_window_t owner) {
  std::vector<xcb_window_t> windows;
  Windows(screen_->root, windows);
  for (xcb_window_t window : windows)
    if (TransientFor(window) == owner && Viewable(window)) return window;
  return std::nullopt;
}

// Viewable means that the window and all its ancestors are mapped. A mapped window inside an
// unmapped frame is therefore not viewable.
bool XDisplay::Viewable(xcb_window_t window) {
  Freed<xcb_get_window_attributes_reply_t> attributes{
      xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr)};
  return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

Rect XDisplay::ClientRect(xcb_window_t window) {
  Freed<xcb_get_geometry_reply_t> geometry{
      xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr)};
  // Geometry positions are relative to the parent, which may be a window manager's frame, so the
  // client's corner is translated to root coordinates instead. A client at (4, 24) in a borderless
  // frame at (100, 50) gives (104, 74).
  Freed<xcb_translate_coordinates_reply_t> origin{xcb_translate_coordinates_reply(
      connection_, xcb_translate_coordinates(connection_, window, screen_->root, 0, 0), nullptr)};
  if (!geometry || !origin) return {};
  return {origin->dst_x, origin->dst_y, geometry->width, geometry->height};
}

Rect XDisplay::FrameRect(xcb_window_t window) {
  // Climbs until the parent is the root. A window without a frame stops at once and is measured
  // itself.
  for (;;) {
    Freed<xcb_query_tree_reply_t> tree{
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr)};
    if (!tree || tree->parent == screen_->root || tree->parent == XCB_WINDOW_NONE) break;
    window = tree->parent;
  }
  Freed<xcb_get_geometry_reply_t> geometry{
      xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr)};
  if (!geometry) return {};
  // X gives the position of the border's outer corner but a size without the border, so both sides
  // are added: 300 wide with a border of 1 is 302.
  const int border = geometry->border_width;
  return {geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border};
}

std::optional<Extents> XDisplay::FrameExtents(xcb_window_t window) {
  const std::vector<std::uint8_t> value = Property(window, Atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
  // The property holds left, right, top and bottom, the order of the fields in Extents; any size
  // but 16 bytes counts as absent.
  if (value.size() != 4 * sizeof(std::uint32_t)) return std::nullopt;
  std::uint32_t numbers[4];
  std::memcpy(numbers, value.data(), sizeof numbers);
  return Extents{static_cast<int>(numbers[0]), static_cast<int>(numbers[1]), static_cast<int>(numbers[2]),
                 static_cast<int>(numbers[3])};
}

std::vector<std::string> XDisplay::AtomList(xcb_window_t window, const std::string& property) {
  const std::vector<std::uint8_t> value = Property(window, Atom(property), XCB_ATOM_ATOM);
  std::vector<std::string> names;
  // The bound leaves out an incomplete atom at the end, so the copy cannot run past the value.
  for (std::size_t at = 0; at + sizeof(xcb_atom_t) <= value.size(); at += sizeof(xcb_atom_t)) {
    xcb_atom_t atom;
    std::memcpy(&atom, value.data() + at, sizeof atom);
    names.push_back(AtomName(atom));
  }
  return names;
}

std::optional<xcb_window_t> XDisplay::TransientFor(xcb_window_t window) {
  const std::vector<std::uint8_t> value = Property(window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW);
  if (value.size() != sizeof(xcb_window_t)) return std::nullopt;
  xcb_window_t owner;
  std::memcpy(&owner, value.data(), sizeof owner);
  return owner;
}

bool XDisplay::Hidden(xcb_window_t window) {
  constexpr std::uint32_t kIconicState = 3;
  const std::vector<std::uint32_t> wmState = Numbers(window, "WM_STATE");
  const std::vector<std::string> states = AtomList(window, "_NET_WM_STATE");
  // Being unmapped is not enough, since a withdrawn window is unmapped too; the iconic state and
  // the hidden state must both confirm it.
  return !Viewable(window) && !wmState.empty() && wmState[0] == kIconicState &&
         std::find(states.begin(), states.end(), "_NET_WM_STATE_HIDDEN") != states.end();
}

std::vector<std::uint32_t> XDisplay::Pixels(xcb_window_t window, const Rect& rect) {
  Freed<xcb_get_image_reply_t> image{xcb_get_image_reply(
      connection_,
      xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, static_cast<std::int16_t>(rect.left),
                    static_cast<std::int16_t>(rect.top), static_cast<std::uint16_t>(rect.width),
                    static_cast<std::uint16_t>(rect.height), ~0u),
      nullptr)};
  // A depth of 24 comes as 32 bits a pixel, in the server's byte order:
  // little-endian on every machine these tests run on.
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(rect.width) * rect.height);
  // The size check guards the copy below: a 10 by 5 rectangle needs 50 pixels and exactly 200
  // bytes. A rectangle the server refuses gives no image and so an empty result.
  if (!image || image->depth != 24 ||
      static_cast<std::size_t>(xcb_get_image_data_length(image.reply)) != pixels.size() * 4)
    return {};
  std::memcpy(pixels.data(), xcb_get_image_data(image.reply), pixels.size() * 4);
  // The fourth byte of a pixel carries no colour at this depth and may hold anything; clearing it
  // lets pixels be compared with plain 0xRRGGBB values.
  for (std::uint32_t& pixel : pixels) pixel &= 0xFFFFFF;
  return pixels;
}

std::vector<std::uint32_t> XDisplay::Numbers(xcb_window_t window, const std::string& property) {
  const std::vector<std::uint8_t> value = Property(window, Atom(property), XCB_GET_PROPERTY_TYPE_ANY);
  // Whole 4-byte groups only: 12 bytes give 3 numbers, and an absent property gives none.
  std::vector<std::uint32_t> numbers(value.size() / sizeof(std::uint32_t));
  std::memcpy(numbers.data(), value.data(), numbers.size() * sizeof(std::uint32_t));
  return numbers;
}

// The condition is tested before the clock, so ready runs at least once even with a limit of zero.
// A timeout can come up to about one pause late: with a limit of 120 ms, checks at about 0, 50,
// 100 and 150 ms fail before it returns false.
bool WaitFor(const std::function<bool()>& ready, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

}  // namespace desktop_test
