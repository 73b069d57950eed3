// The peer of the start-up benchmark: the minimal Qt Widgets program, one
// window with one captioned button, of the main window's size, ended at its
// first paint. Its caption makes it set up the font system as any program
// that shows text does.
#include <QApplication>
#include <QPushButton>

#include "bench/ui/FirstPaint.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  ReportFirstPaint("Window");
  QPushButton window("Hello world!");
  window.setObjectName("Window");
  window.resize(534, 272);
  window.show();
  return QApplication::exec();
}
