/*
 * An application-wide event filter waits for the first paint of the top-level widget with the
 * given object name, and a zero-delay timer then prints the time and exits.
 */
#include "bench/ui/FirstPaint.h"

#include <time.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

namespace {

class FirstPaintFilter final : public QObject {
 public:
  explicit FirstPaintFilter(const char* windowName) : name_(QLatin1String(windowName)) {}

 protected:
  bool eventFilter(QObject* target, QEvent* event) override {
    auto* widget = qobject_cast<QWidget*>(target);
    if (event->type() == QEvent::Paint && widget && widget->isWindow() && widget->objectName() == name_ &&
        !seen_) {
      seen_ = true;
      // After the paint of the window and its children has been flushed.
      QTimer::singleShot(0, [] {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        // _Exit flushes no stdio buffers, so a piped reader would otherwise get nothing.
        std::fflush(stdout);
        std::_Exit(0);
      });
    }
    // True would keep the paint from the widget.
    return false;
  }

 private:
  QString name_;
  bool seen_ = false;
};

}  // namespace

// Call once the application object exists and before the window is shown.
void ReportFirstPaint(const char* windowName) {
  QCoreApplication::instance()->installEventFilter(new FirstPaintFilter(windowName));
}
