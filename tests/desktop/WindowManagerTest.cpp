// The real program on a desktop with a window manager (the script around
// this program starts one): its windows framed, sized and placed by their
// frames, its dialogs fixed, owned and kept off the taskbar, its titles
// readable in WM_NAME under the C locale, Escape on a box with one OK.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "resources/Form1Design.h"
#include "resources/Form3Design.h"
#include "tests/desktop/XWindows.h"
#include "tests/support/StartedProgram.h"
#include "tests/support/TempFolder.h"

namespace desktop_test {
namespace {

const std::string kMainTitle(resources::kForm1Design.Caption);
const std::string kDialogTitle(resources::kForm3Design.Caption);
const std::string kPickerTitle = "ディレクトリの選択";
const std::string kInformationTitle = "情報";

// One start of the real program, with its own configuration home; the
// environment is this one less the names in unset, with the variables in set
// (NAME=value) in place of this one's.
class SetupRun {
 public:
  SetupRun(const std::string& configHome, const std::vector<std::string>& unset = {},
           std::vector<std::string> set = {})
      : program_(Started(configHome, unset, std::move(set))) {}
  ~SetupRun() {
    program_.Signal(SIGTERM);
    program_.Wait();
  }
  // Whether the program ended within the time WaitFor gives, with exit code 0.
  bool EndedCleanly() {
    const std::optional<test_support::ProgramOutcome> outcome = program_.EndWithin(std::chrono::seconds(20));
    return outcome && outcome->exitCode == 0;
  }

 private:
  static test_support::StartedProgram Started(const std::string& configHome,
                                              const std::vector<std::string>& unset,
                                              std::vector<std::string> set) {
    set.push_back("XDG_CONFIG_HOME=" + configHome);
    test_support::Program program(SETUP_PROGRAM);
    program.environment = test_support::EnvironmentWith(set, unset);
    program.output = test_support::Output::kInherited;
    return test_support::StartedProgram(program);
  }

  test_support::StartedProgram program_;
};

// xdotool sends the input as a user's devices would.
void Xdotool(const std::string& arguments) {
  ASSERT_EQ(std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str()), 0) << arguments;
}
void ClickAt(xcb_window_t window, int x, int y) {
  Xdotool("mousemove --window " + std::to_string(window) + " " + std::to_string(x) + " " + std::to_string(y) +
          " click 1");
}
void ClickButton(xcb_window_t window, const platform::TControlDesign& button) {
  ClickAt(window, button.Left + button.Width / 2, button.Top + button.Height / 2);
}
void PressKey(xcb_window_t window, const std::string& key) {
  // A key sent to a window is flagged as sent and Qt drops it; the key goes
  // to the active window, as a keyboard's does.
  Xdotool("windowactivate --sync " + std::to_string(window));
  Xdotool("key " + key);
}

const platform::TControlDesign& Control(std::span<const platform::TControlDesign> controls,
                                        std::string_view name) {
  return *std::find_if(controls.begin(), controls.end(),
                       [&](const auto& control) { return control.Name == name; });
}

class WindowManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(home / "config");
    std::ofstream(game / "QX_DATA.QXA") << "marker";
  }
  void Record() { std::ofstream(home / "config/Morvane.ini") << "[LVNRA]\nGameDir=" << game.Path() << "/\n"; }
  std::string ConfigHome() const { return home / "config"; }

  // The mapped window of that title, once the window manager has framed it.
  xcb_window_t Framed(const std::string& title) {
    std::optional<xcb_window_t> found;
    EXPECT_TRUE(WaitFor([&] { return (found = x.FindWindow(title)) && x.FrameExtents(*found); })) << title;
    return found.value_or(XCB_WINDOW_NONE);
  }
  // Waits until the window's frame is centred on the screen, within slack
  // pixels; says where it is.
  void ExpectCentredByFrame(xcb_window_t window, const std::string& what, int slack = 0) {
    Rect frame;
    const bool centred = WaitFor([&] {
      frame = x.FrameRect(window);
      return std::abs(frame.left - (x.ScreenWidth() - frame.width) / 2) <= slack &&
             std::abs(frame.top - (x.ScreenHeight() - frame.height) / 2) <= slack;
    });
    EXPECT_TRUE(centred) << what << ": frame " << frame.width << "x" << frame.height << " at (" << frame.left
                         << "," << frame.top << ")";
  }
  // The framed window of that title once it stands where the program puts
  // it, centred by its frame: a click sent before then could land where the
  // window was before the frame rule moved it.
  xcb_window_t Settled(const std::string& title, const std::string& what) {
    const xcb_window_t window = Framed(title);
    if (window != XCB_WINDOW_NONE) ExpectCentredByFrame(window, what);
    return window;
  }
  // A dialog offers no maximise or resize, asks for no minimise, belongs to
  // the window that opened it and has no taskbar entry. openbox takes
  // minimise away only from menu and toolbar windows and reads no minimise
  // or maximise from the Motif hints, so minimise is checked in the hints
  // the window gives; what a minimise does is checked on its own.
  void ExpectDialog(xcb_window_t window, xcb_window_t opener, const std::string& what) {
    const std::vector<std::string> actions = x.AtomList(window, "_NET_WM_ALLOWED_ACTIONS");
    EXPECT_NE(std::find(actions.begin(), actions.end(), "_NET_WM_ACTION_CLOSE"), actions.end()) << what;
    for (const char* refused :
         {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE"})
      EXPECT_EQ(std::find(actions.begin(), actions.end(), refused), actions.end())
          << what << " allows " << refused;
    constexpr std::uint32_t kFunctionsGiven = 1, kMinimize = 8, kMaximize = 16;
    const std::vector<std::uint32_t> motif = x.Numbers(window, "_MOTIF_WM_HINTS");
    ASSERT_GE(motif.size(), 2u) << what;
    EXPECT_TRUE(motif[0] & kFunctionsGiven) << what;
    EXPECT_EQ(motif[1] & (kMinimize | kMaximize), 0u) << what << " asks for minimise or maximise";
    EXPECT_EQ(x.TransientFor(window), opener) << what;
    const std::vector<std::string> states = x.AtomList(window, "_NET_WM_STATE");
    EXPECT_NE(std::find(states.begin(), states.end(), "_NET_WM_STATE_SKIP_TASKBAR"), states.end()) << what;
  }

  XDisplay x;
  test_support::TempFolder home{"desktop-home"};
  test_support::TempFolder game{"desktop-game"};
};

TEST_F(WindowManagerTest, MainWindowFrameIsItsDesignSizeCentredOnEveryStart) {
  Record();
  for (int start = 1; start <= 3; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    SetupRun setup(ConfigHome());
    const xcb_window_t main = Settled(kMainTitle, "main window");
    ASSERT_NE(main, XCB_WINDOW_NONE);
    const Rect frame = x.FrameRect(main);
    EXPECT_EQ(frame.width, resources::kForm1Design.Width);
    EXPECT_EQ(frame.height, resources::kForm1Design.Height);
    const Extents extents = *x.FrameExtents(main);
    EXPECT_EQ(x.ClientRect(main), (Rect{frame.left + extents.left, frame.top + extents.top,
                                        frame.width - extents.left - extents.right,
                                        frame.height - extents.top - extents.bottom}));
  }
}

TEST_F(WindowManagerTest, DialogsAreCentredByTheirFramesOwnedAndFixed) {
  Record();
  SetupRun setup(ConfigHome());
  const xcb_window_t main = Settled(kMainTitle, "main window");
  ASSERT_NE(main, XCB_WINDOW_NONE);
  const auto& change = Control(resources::kForm1Controls, "Button4");
  for (const char* showing : {"first showing", "second showing"}) {
    SCOPED_TRACE(showing);
    ClickButton(main, change);
    const xcb_window_t dialog = Settled(kDialogTitle, std::string("install-folder dialog, ") + showing);
    ASSERT_NE(dialog, XCB_WINDOW_NONE);
    const Rect client = x.ClientRect(dialog);
    EXPECT_EQ(client.width, resources::kForm3Design.Width);
    EXPECT_EQ(client.height, resources::kForm3Design.Height);
    ExpectDialog(dialog, main, "install-folder dialog");
    ClickButton(dialog, Control(resources::kForm3Controls, "Button3"));
    ASSERT_TRUE(WaitFor([&] { return !x.FindWindow(kDialogTitle); }));
  }

  ClickButton(main, change);
  const xcb_window_t dialog = Settled(kDialogTitle, "install-folder dialog");
  ASSERT_NE(dialog, XCB_WINDOW_NONE);
  ClickButton(dialog, Control(resources::kForm3Controls, "Button2"));
  const xcb_window_t picker = Settled(kPickerTitle, "folder picker");
  ASSERT_NE(picker, XCB_WINDOW_NONE);
  EXPECT_GT(x.ClientRect(picker).height, 200);
  ExpectDialog(picker, dialog, "folder picker");
  PressKey(picker, "Escape");
  ASSERT_TRUE(WaitFor([&] { return !x.FindWindow(kPickerTitle); }));
  // The click goes to the dialog once it is the active window again, as a
  // user's would after the picker has gone.
  Xdotool("windowactivate --sync " + std::to_string(dialog));
  ClickButton(dialog, Control(resources::kForm3Controls, "Button3"));
  ASSERT_TRUE(WaitFor([&] { return !x.FindWindow(kDialogTitle); }));
}

// openbox offers minimise on every dialog, and minimising a window that
// belongs to another minimises the owner with all the windows it owns; the
// owner keeps its taskbar entry, and restoring it restores the dialog too.
TEST_F(WindowManagerTest, AMinimisedDialogGoesWithTheMainWindowAndComesBackWithIt) {
  Record();
  SetupRun setup(ConfigHome());
  const xcb_window_t main = Settled(kMainTitle, "main window");
  ASSERT_NE(main, XCB_WINDOW_NONE);
  const std::vector<std::string> mainStates = x.AtomList(main, "_NET_WM_STATE");
  EXPECT_EQ(std::find(mainStates.begin(), mainStates.end(), "_NET_WM_STATE_SKIP_TASKBAR"), mainStates.end())
      << "the main window has no taskbar entry to bring the program back by";
  ClickButton(main, Control(resources::kForm1Controls, "Button4"));
  const xcb_window_t dialog = Settled(kDialogTitle, "install-folder dialog");
  ASSERT_NE(dialog, XCB_WINDOW_NONE);

  Xdotool("windowminimize " + std::to_string(dialog));
  EXPECT_TRUE(WaitFor([&] { return x.Hidden(main) && x.Hidden(dialog); }))
      << "main hidden " << x.Hidden(main) << ", dialog hidden " << x.Hidden(dialog);

  // What a taskbar or the window list does: ask for the main window.
  Xdotool("windowactivate " + std::to_string(main));
  EXPECT_TRUE(WaitFor([&] { return !x.Hidden(main) && !x.Hidden(dialog); }))
      << "main hidden " << x.Hidden(main) << ", dialog hidden " << x.Hidden(dialog);
  ASSERT_EQ(x.FindWindow(kDialogTitle), dialog);
  ExpectCentredByFrame(dialog, "install-folder dialog, restored");
  ClickButton(dialog, Control(resources::kForm3Controls, "Button3"));
  EXPECT_TRUE(WaitFor([&] { return !x.FindWindow(kDialogTitle); }));
}

// At the first run the dialog opens before the main window is mapped: it
// has no owner on the screen, so it keeps a taskbar entry of its own, by
// which a minimised dialog is found and brought back.
TEST_F(WindowManagerTest, AMinimisedFirstRunDialogKeepsATaskbarEntryThatBringsItBack) {
  SetupRun setup(ConfigHome());
  const xcb_window_t dialog = Settled(kDialogTitle, "install-folder dialog, first run");
  ASSERT_NE(dialog, XCB_WINDOW_NONE);
  ASSERT_FALSE(x.FindWindow(kMainTitle)) << "the main window is not up at the first run";
  const auto inTaskbar = [&](xcb_window_t window) {
    const std::vector<std::string> states = x.AtomList(window, "_NET_WM_STATE");
    return std::find(states.begin(), states.end(), "_NET_WM_STATE_SKIP_TASKBAR") == states.end();
  };
  EXPECT_TRUE(inTaskbar(dialog)) << "the first-run dialog has no taskbar entry";

  Xdotool("windowminimize " + std::to_string(dialog));
  ASSERT_TRUE(WaitFor([&] { return x.Hidden(dialog); }));
  // What a taskbar lists: the managed clients without SKIP_TASKBAR.
  const std::vector<std::uint32_t> clients = x.Numbers(x.Root(), "_NET_CLIENT_LIST");
  EXPECT_NE(std::find(clients.begin(), clients.end(), dialog), clients.end());
  EXPECT_TRUE(inTaskbar(dialog)) << "the minimised dialog lost its taskbar entry";

  Xdotool("windowactivate " + std::to_string(dialog));
  EXPECT_TRUE(WaitFor([&] { return !x.Hidden(dialog); }));
  ExpectCentredByFrame(dialog, "install-folder dialog, restored");
  ClickButton(dialog, Control(resources::kForm3Controls, "Button3"));
  EXPECT_TRUE(setup.EndedCleanly());
}

TEST_F(WindowManagerTest, MessageBoxesAreCentredByTheirFramesOnEveryShowingAndEscapeAnswersALoneOk) {
  // A recorded folder that is not there: each update fails with an error box.
  std::ofstream(home / "config/Morvane.ini") << "[LVNRA]\nGameDir=" << game.Path() << "/not-yet/\n";
  SetupRun setup(ConfigHome());
  const xcb_window_t main = Settled(kMainTitle, "main window");
  ASSERT_NE(main, XCB_WINDOW_NONE);
  for (const char* showing : {"first showing", "second showing"}) {
    SCOPED_TRACE(showing);
    ClickButton(main, Control(resources::kForm1Controls, "Button1"));
    std::optional<xcb_window_t> box;
    ASSERT_TRUE(WaitFor([&] { return (box = x.FindOwnedBy(main)) && x.FrameExtents(*box); }));
    ExpectCentredByFrame(*box, std::string("error box, ") + showing);
    ExpectDialog(*box, main, "error box");
    PressKey(*box, "Escape");
    EXPECT_TRUE(WaitFor([&] { return !x.FindOwnedBy(main); })) << "Escape left the error box up";
    ASSERT_TRUE(x.FindWindow(kMainTitle)) << "the main window stays after a failed update";
  }
}

TEST_F(WindowManagerTest, EscapeAnswersTheCompletionMessageAsOk) {
  Record();
  SetupRun setup(ConfigHome());
  const xcb_window_t main = Settled(kMainTitle, "main window");
  ASSERT_NE(main, XCB_WINDOW_NONE);
  ClickButton(main, Control(resources::kForm1Controls, "Button1"));
  const xcb_window_t box = Settled(kInformationTitle, "completion message");
  ASSERT_NE(box, XCB_WINDOW_NONE);
  ExpectDialog(box, main, "completion message");
  PressKey(box, "Escape");
  // OK closes the main window after the message, which ends the program.
  EXPECT_TRUE(setup.EndedCleanly());
}

TEST_F(WindowManagerTest, TitlesReadRightInWmNameUnderTheCLocale) {
  Record();
  SetupRun setup(ConfigHome(), {"LANG", "LC_ALL", "LC_CTYPE", "LANGUAGE"});
  const xcb_window_t main = Framed(kMainTitle);
  ASSERT_NE(main, XCB_WINDOW_NONE);
  // xprop decodes WM_NAME, whatever its encoding, into this test's UTF-8.
  const std::string command = "LC_ALL=C.UTF-8 xprop -id " + std::to_string(main) + " WM_NAME";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  pclose(pipe);
  EXPECT_NE(output.find("= \"" + kMainTitle + "\""), std::string::npos) << output;
}

// The banner as the screen shows it, at a scale factor of the windows.
struct Banner {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  // The banner's text is white on a background without red or green.
  bool Ink(int x, int y) const { return (At(x, y) >> 8 & 0xFF) > 128; }
};

// The runs of rows holding text (first and last row of each line) and the
// leftmost and rightmost column of any text.
struct TextLayout {
  std::vector<std::pair<int, int>> lines;
  int left = 0, right = 0;
};
TextLayout LayoutOf(const Banner& banner) {
  TextLayout layout{{}, banner.width, -1};
  bool inLine = false;
  for (int y = 0; y < banner.height; ++y) {
    bool ink = false;
    for (int x = 0; x < banner.width; ++x)
      if (banner.Ink(x, y)) {
        ink = true;
        layout.left = std::min(layout.left, x);
        layout.right = std::max(layout.right, x);
      }
    if (ink && !inLine) layout.lines.emplace_back(y, y);
    if (ink) layout.lines.back().second = y;
    inLine = ink;
  }
  return layout;
}

// Of the columns where text meets background along a row, the share at odd
// columns: a 1x bitmap doubled has every edge at an even one.
double OddEdges(const Banner& banner) {
  int edges = 0, odd = 0;
  for (int y = 0; y < banner.height; ++y)
    for (int x = 1; x < banner.width; ++x)
      if (banner.Ink(x, y) != banner.Ink(x - 1, y)) {
        ++edges;
        odd += x % 2;
      }
  return edges ? static_cast<double>(odd) / edges : 0;
}

class HighDensityTest : public WindowManagerTest {
 protected:
  Banner Shown(const char* scale) {
    SetupRun setup(ConfigHome(), {"QT_SCALE_FACTOR"}, {std::string("QT_SCALE_FACTOR=") + scale});
    const xcb_window_t main = Framed(kMainTitle);
    if (main == XCB_WINDOW_NONE) return {};
    const auto& image = Control(resources::kForm1Controls, "Image1");
    const double factor = std::stod(scale);
    Banner banner{static_cast<int>(image.Width * factor), static_cast<int>(image.Height * factor), {}};
    const Rect rect{static_cast<int>(image.Left * factor), static_cast<int>(image.Top * factor), banner.width,
                    banner.height};
    // Drawn once the gradient's last row has its colour.
    WaitFor([&] {
      banner.pixels = x.Pixels(main, rect);
      return !banner.pixels.empty() && banner.At(banner.width / 2, banner.height - 1) == 0x000001;
    });
    return banner;
  }
};

// At twice the density the banner is drawn at the screen's pixels: the same
// gradient and the same lines where a 1x banner doubled puts them, with
// edges a doubled bitmap cannot have.
TEST_F(HighDensityTest, TheBannerAtTwiceTheDensityHasTheLayoutOfOneAtOnceAndSharperEdges) {
  Record();
  const Banner once = Shown("1");
  const Banner twice = Shown("2");
  ASSERT_EQ(once.pixels.size(), 512u * 185u);
  ASSERT_EQ(twice.pixels.size(), 1024u * 370u);
  for (int y = 0; y < twice.height; ++y) {
    const std::uint32_t row = static_cast<std::uint32_t>((185 - y / 2) * 255 / 185);
    ASSERT_EQ(twice.At(4, y), row) << "row " << y;
    ASSERT_EQ(once.At(2, y / 2), row) << "row " << y / 2;
  }
  const TextLayout small = LayoutOf(once), large = LayoutOf(twice);
  ASSERT_EQ(small.lines.size(), 5u);
  ASSERT_EQ(large.lines.size(), small.lines.size());
  for (std::size_t line = 0; line < small.lines.size(); ++line) {
    EXPECT_NEAR(large.lines[line].first, 2 * small.lines[line].first, 3) << "line " << line;
    EXPECT_NEAR(large.lines[line].second, 2 * small.lines[line].second + 1, 3) << "line " << line;
  }
  EXPECT_NEAR(large.left, 2 * small.left, 3);
  EXPECT_NEAR(large.right, 2 * small.right + 1, 6);
  EXPECT_GT(OddEdges(twice), 0.3) << "the banner is a 1x bitmap doubled";
}

// At twice the density the frame extents the window manager gives are in
// the screen's pixels, which are half the program's: the main window is
// still centred by its frame, within the screen pixel that halving an odd
// extent costs.
TEST_F(HighDensityTest, MainWindowIsCentredByItsFrameAtTwiceTheDensity) {
  Record();
  SetupRun setup(ConfigHome(), {"QT_SCALE_FACTOR"}, {"QT_SCALE_FACTOR=2"});
  const xcb_window_t main = Framed(kMainTitle);
  ASSERT_NE(main, XCB_WINDOW_NONE);
  ExpectCentredByFrame(main, "main window at twice the density", 1);
  const Rect frame = x.FrameRect(main);
  EXPECT_NEAR(frame.width, 2 * resources::kForm1Design.Width, 1);
  EXPECT_NEAR(frame.height, 2 * resources::kForm1Design.Height, 1);
}

}  // namespace
}  // namespace desktop_test
