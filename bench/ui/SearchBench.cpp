// The automatic search of the install-folder dialog over a large real tree
// (default /usr), with the dialog up on the offscreen platform, beside the
// bare walk of the same tree (the search with hooks that do nothing),
// alternating runs of both in this process. The tree must not hold the
// marker, so that each search walks all of it and ends with the not-found
// message. Target: the dialog's search at most 1.1 times the bare walk;
// exits 1 when missed.
#include <stdlib.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "location/MarkerSearch.h"
#include "platform/Application.h"
#include "ui/Unit1.h"
#include "ui/Unit3.h"

namespace {

// The walk alone, as the dialog runs it over the same root, with nothing
// shown and no messages processed. Negative when it found a marker.
double BareWalkMilliseconds(const std::string& rootText) {
  location::MarkerSearch search({[](const std::string&) {}, [] {}});
  QElapsedTimer timer;
  timer.start();
  search.ScanDrives({rootText});
  const double elapsed = timer.nsecsElapsed() / 1e6;
  return search.FoundDir.empty() ? elapsed : -1;
}

// Notes the moment the not-found message box is shown, as the user sees it,
// and answers it right after.
class BoxWatch : public QObject {
 public:
  explicit BoxWatch(const QElapsedTimer& timer) : timer_(timer) { qApp->installEventFilter(this); }
  double Elapsed() const { return elapsed_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* box = qobject_cast<QMessageBox*>(watched);
    if (box && event->type() == QEvent::Show && elapsed_ < 0) {
      elapsed_ = timer_.nsecsElapsed() / 1e6;
      QTimer::singleShot(0, box, [box] { box->buttons().front()->click(); });
    }
    return false;
  }

 private:
  const QElapsedTimer& timer_;
  double elapsed_ = -1;
};

// One showing of the dialog: "自動検索" pressed once it is up, timed until
// the not-found message, which is then answered and the dialog closed.
double SearchMilliseconds() {
  QElapsedTimer timer;
  BoxWatch watch(timer);
  QTimer::singleShot(0, [&] {
    timer.start();
    Form3->Button1->Click();
    Form3->Close();
  });
  Form3->ShowModal();
  return watch.Elapsed();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const std::string root = argc > 1 ? argv[1] : "/usr";
  std::string scratch = (fs::temp_directory_path() / "ui-search-XXXXXX").string();
  if (!mkdtemp(scratch.data())) return 2;
  setenv("XDG_CONFIG_HOME", scratch.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::ofstream(scratch + "/Morvane.ini") << "[LVNRA]\nGameDir=" << scratch << "/\n";

  platform::Application->Initialize();
  platform::Application->CreateForm(Form1);
  platform::Application->CreateForm(Form3);
  const std::string rootText = root + "/";
  Form3->DriveRoots = [rootText] { return std::vector<std::string>{rootText}; };

  constexpr int kRuns = 7;
  BareWalkMilliseconds(rootText);  // warm the cache for both
  std::vector<double> searches, walks;
  for (int i = 0; i < kRuns; ++i) {
    searches.push_back(SearchMilliseconds());
    walks.push_back(BareWalkMilliseconds(rootText));
    if (searches.back() < 0 || walks.back() < 0) {
      std::fprintf(stderr, "the search found a marker in %s: give a tree without one\n", root.c_str());
      return 2;
    }
  }
  fs::remove_all(scratch);
  const double search = Median(searches), walk = Median(walks);
  std::printf(
      "search of %s with the dialog up, median of %d: %.1f ms; bare walk: %.1f ms; ratio %.2f (target <= "
      "1.10)\n",
      root.c_str(), kRuns, search, walk, search / walk);
  return search / walk <= 1.1 ? 0 : 1;
}
