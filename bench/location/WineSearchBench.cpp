// The install-folder dialog's automatic search on the Windows build, beside a
// bare FindFirstFileW walk of the same drive and the search's walk with hooks
// that do nothing, alternating runs of the three in this process. Made to run
// under Wine, where every message-queue call and window update is a round
// trip to the server. The drive must not hold the marker, so that each search
// walks all of it and ends with the not-found message. Target: the dialog's
// search at most 1.3 times the bare walk; exits 1 when missed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "location/MarkerSearch.h"
#include "platform/Application.h"
#include "platform/win32/sys/Wide.h"
#include "ui/Unit1.h"
#include "ui/Unit3.h"

// Last: it brings in windows.h, whose macros share names with the layer's.
#include "platform/win32/gui/Peers.h"

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Every folder below folder (a path ending in "\"), as plainly as the
// system allows: FindFirstFileW and FindNextFileW, links not followed.
long BareWalk(const std::wstring& folder) {
  long folders = 1;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return folders;
  do {
    const bool folderEntry = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                             (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    if (folderEntry && wcscmp(data.cFileName, L".") != 0 && wcscmp(data.cFileName, L"..") != 0)
      folders += BareWalk(folder + data.cFileName + L"\\");
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return folders;
}

// The search's own walk over root with nothing shown and no messages
// processed; negative when it found a marker.
double QuietWalkMilliseconds(const std::string& root) {
  location::MarkerSearch search({[](const std::string&) {}, [] {}});
  const Clock::time_point start = Clock::now();
  search.ScanDrives({root});
  const double elapsed = MillisecondsSince(start);
  return search.FoundDir.empty() ? elapsed : -1;
}

// Watches for the not-found message box while the dialog searches: the time
// it appeared, then a click on its only button.
struct BoxWatch {
  Clock::time_point start;
  double elapsed = -1;

  static BoxWatch*& Current() {
    static BoxWatch* current = nullptr;
    return current;
  }
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    BoxWatch* watch = Current();
    HWND box = FindWindowW(platform::kMessageClass, nullptr);
    if (!watch || watch->elapsed >= 0 || !box || !IsWindowVisible(box)) return;
    watch->elapsed = MillisecondsSince(watch->start);
    if (HWND button = FindWindowExW(box, nullptr, L"Button", nullptr)) SendMessageW(button, BM_CLICK, 0, 0);
  }
};

// One showing of the dialog: "自動検索" pressed once it is up, timed until the
// not-found message, which is then answered and the dialog closed.
double DialogSearchMilliseconds() {
  BoxWatch watch;
  BoxWatch::Current() = &watch;
  const UINT_PTR timer = SetTimer(nullptr, 0, 5, BoxWatch::Tick);
  struct Start {
    static void CALLBACK Once(HWND, UINT, UINT_PTR id, DWORD) {
      KillTimer(nullptr, id);
      BoxWatch::Current()->start = Clock::now();
      Form3->Button1->Click();
      Form3->Close();
    }
  };
  SetTimer(nullptr, 0, 0, Start::Once);
  Form3->ShowModal();
  KillTimer(nullptr, timer);
  BoxWatch::Current() = nullptr;
  return watch.elapsed;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring drive = argc > 1 ? argv[1] : L"D:\\";
  const std::string root = platform::win32::Narrow(drive);

  platform::Application->Initialize();
  platform::Application->CreateForm(Form1);
  platform::Application->CreateForm(Form3);
  Form3->DriveRoots = [root] { return std::vector<std::string>{root}; };

  constexpr int kRuns = 3;
  const long folders = BareWalk(drive);  // also fills the caches for all three
  std::vector<double> dialog, bare, quiet;
  for (int i = 0; i < kRuns; ++i) {
    dialog.push_back(DialogSearchMilliseconds());
    Clock::time_point start = Clock::now();
    BareWalk(drive);
    bare.push_back(MillisecondsSince(start));
    quiet.push_back(QuietWalkMilliseconds(root));
    if (dialog.back() < 0 || quiet.back() < 0) {
      std::fprintf(stderr, "the search found a marker on %s: give a drive without one\n", root.c_str());
      return 2;
    }
  }
  const double d = Median(dialog), b = Median(bare), q = Median(quiet);
  std::printf(
      "%s: %ld folders; median of %d: dialog's search %.0f ms, bare FindFirstFileW walk %.0f ms, "
      "search without the dialog %.0f ms\n",
      root.c_str(), folders, kRuns, d, b, q);
  std::printf("ratio dialog/bare %.2f (target <= 1.30), search without the dialog/bare %.2f\n", d / b, q / b);
  return d / b <= 1.3 ? 0 : 1;
}
