// The Qt side of the layer's objects: the widget behind each control, the
// window behind each form and the bitmap behind each canvas, with the
// conversions between the layer's values and Qt's.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QSize>
#include <QString>
#include <QWidget>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "platform/FormDesign.h"
#include "platform/Graphics.h"
#include "platform/shared/gui/FramePlacement.h"

namespace platform {

class TForm;

// The face a new canvas draws with, as on a Japanese system.
inline constexpr char kNewCanvasFace[] = "ＭＳ Ｐゴシック";

inline QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string FromQString(const QString& text) {
  return text.toStdString();
}

// Plain colours as they are; system colours from the toolkit's palette.
QColor ToQColor(TColor color);
// A font of the given face; a negative height is the character height, a
// positive one the cell height including internal leading, in pixels.
QFont MakeFont(std::string_view face, int height);

struct ControlPeer {
  QWidget* widget;  // owned by the form's window
};

// Makes a window one of the program's dialogs: a fixed frame offering no
// minimise, maximise or resize, kept above the window that opens it (the
// active one, else the main form's) and without a taskbar entry of its own.
// Called before each showing, since the window that opens it may change.
void MakeDialogWindow(QWidget& window);

// Starts telling the program's windows the frames that the window manager
// draws around them (once per process; nothing where no manager frames them).
void WatchFrames();

// The top-level window of a form: turns the close box into TForm::Close and
// places the window by its frame once the window system tells the frame.
class FormWindow final : public QWidget {
 public:
  FormWindow(TForm& form, const TFormDesign& design);
  TForm& Form() const { return form_; }
  const FramePlacement& Placement() const { return placement_; }
  // Puts the frame's corner at left, top.
  void MoveOuter(int left, int top);
  void ShowWindow();
  // The frame the window system now draws around the window.
  void FrameKnown(const FrameExtents& frame);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void ApplyPlacement();
  TForm& form_;
  bool dialog_;  // a dialog border: fixed size, no minimise or maximise
  FramePlacement placement_;
};

// The widget of an image control: shows the canvas's bitmap.
class ImageWidget final : public QWidget {
 public:
  using QWidget::QWidget;
  const QImage* bitmap = nullptr;

 protected:
  void paintEvent(QPaintEvent*) override;
};

// Tells a screen reader what the layer's own widgets are: a form's window a
// frame, or a dialog (modal while shown modally), an image control a
// graphic. Once per process, before the first window.
void DescribeWidgetsToScreenReaders();

struct FormPeer {
  FormWindow window;
  FormPeer(TForm& form, const TFormDesign& design) : window(form, design) {}
};

// The bitmap holds the control's pixels at the screen's device pixel ratio,
// so that what is drawn on it is as sharp as the rest of the window.
struct CanvasSurface {
  QImage image;
  QWidget* widget;  // repainted after each drawing operation
  // The text drawn, by its top and left: what a screen reader is told the
  // image shows.
  std::map<std::pair<int, int>, QString> texts;
};

}  // namespace platform
