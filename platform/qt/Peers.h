// The Qt side of the layer's objects: the widget behind each control, the
// window behind each form and the bitmap behind each canvas, with the
// conversions between the layer's values and Qt's.
#pragma once

#include <QColor>
#include <QEventLoop>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QSize>
#include <QString>
#include <QWidget>
#include <string>
#include <string_view>

#include "platform/FormDesign.h"
#include "platform/Graphics.h"

namespace platform {

class TForm;

// The face a new canvas draws with, as on a Japanese system.
inline constexpr char kNewCanvasFace[] = "ＭＳ Ｐゴシック";

inline QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string FromQString(const QString& text) { return text.toStdString(); }

// Plain colours as they are; system colours from the toolkit's palette.
QColor ToQColor(TColor color);
// A font of the given face; a negative height is the character height, a
// positive one the cell height including internal leading, in pixels.
QFont MakeFont(std::string_view face, int height);

struct ControlPeer {
  QWidget* widget;  // owned by the form's window
};

// The top-level window of a form: turns the close box into TForm::Close and
// keeps a sizeable form's outer size once the window system adds a frame.
class FormWindow final : public QWidget {
 public:
  FormWindow(TForm& form, const TFormDesign& design);
  QEventLoop* modalLoop = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // The outer size of a sizeable form is kept by shrinking its client once
  // the frame's size is known.
  void KeepOuterSize();
  TForm& form_;
  bool sizeable_;
  QSize outerSize_;
  QSize appliedFrame_;
};

struct FormPeer {
  FormWindow window;
  FormPeer(TForm& form, const TFormDesign& design) : window(form, design) {}
};

struct CanvasSurface {
  QImage image;
  QWidget* widget;  // repainted after each drawing operation
};

}  // namespace platform
