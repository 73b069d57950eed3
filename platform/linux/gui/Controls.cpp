// Stands in for the class library's button, label and image controls: a
// QPushButton, a QLabel that sizes itself to its text, and a widget that
// shows the image's persistent bitmap.
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtMath>

#include "platform/Forms.h"
#include "platform/linux/gui/Peers.h"
#include "platform/shared/gui/RepaintPacer.h"

namespace platform {

namespace {

// A label that shows its caption at most once per frame of the display:
// a caption set within a frame of the last one shown waits for the next
// frame, and is then the caption the label holds at that moment.
class FrameLabel final : public QLabel {
 public:
  explicit FrameLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    pending_.setSingleShot(true);
    QObject::connect(&pending_, &QTimer::timeout, this, [this] { ShowCaption(true); });
  }

  std::string caption;

  void CaptionChanged() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const auto wait =
        pacer_.Request(RepaintPacer::Clock::now(), RepaintPacer::Frame(screen ? screen->refreshRate() : 0));
    if (!wait) return;
    if (wait->count() == 0) {
      pending_.stop();
      ShowCaption(false);
    } else {
      pending_.start(static_cast<int>(wait->count()));
    }
  }
  // Paints now what the last CaptionChanged put on the label.
  void PaintShown() {
    if (unpainted_) repaint();
    unpainted_ = false;
  }

 private:
  void ShowCaption(bool paint) {
    setText(ToQString(caption));
    // Laying out the text is the costly part of a caption: a label not on
    // screen yet sizes itself when it is first shown.
    if (isVisible())
      adjustSize();
    else
      unsized_ = true;
    pacer_.Painted(RepaintPacer::Clock::now());
    unpainted_ = !paint;
    if (paint) repaint();
  }
  void showEvent(QShowEvent* event) override {
    if (unsized_) adjustSize();
    unsized_ = false;
    QLabel::showEvent(event);
  }

  RepaintPacer pacer_;
  QTimer pending_;
  bool unpainted_ = false;
  bool unsized_ = false;
};

// A focused button is pressed by Enter as well as by Space, as buttons of
// the forms' home platform are.
class FormButton final : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
      return QPushButton::keyPressEvent(event);
    if (!event->isAutoRepeat()) click();
  }
};

QWidget* MakeWidget(TControlClass controlClass, QWidget* parent) {
  switch (controlClass) {
    case TControlClass::TButton: {
      auto* button = new FormButton(parent);
      button->setAutoDefault(false);
      return button;
    }
    case TControlClass::TLabel:
      return new FrameLabel(parent);
    case TControlClass::TImage:
      return new ImageWidget(parent);
  }
  return nullptr;
}

QPushButton& PushButton(const ControlPeer& peer) {
  return static_cast<QPushButton&>(*peer.widget);
}
FrameLabel& Label(const ControlPeer& peer) {
  return static_cast<FrameLabel&>(*peer.widget);
}

}  // namespace

void ImageWidget::paintEvent(QPaintEvent*) {
  if (!bitmap) return;
  QPainter painter(this);
  painter.drawImage(0, 0, *bitmap);
}

TControl::TControl(TForm& owner, const TControlDesign& design)
    : owner_(owner),
      name_(design.Name),
      peer_(std::make_unique<ControlPeer>(ControlPeer{MakeWidget(design.Class, &owner.peer_->window)})) {
  QWidget& widget = *peer_->widget;
  widget.setObjectName(ToQString(design.Name));
  widget.setGeometry(design.Left, design.Top, design.Width, design.Height);
  widget.setFocusPolicy(design.TabOrder >= 0 ? Qt::StrongFocus : Qt::NoFocus);
}

TControl::~TControl() = default;
int TControl::Left() const {
  return peer_->widget->x();
}
int TControl::Top() const {
  return peer_->widget->y();
}
int TControl::Width() const {
  return peer_->widget->width();
}
int TControl::Height() const {
  return peer_->widget->height();
}

TButton::TButton(TForm& owner, const TControlDesign& design) : TControl(owner, design) {
  QPushButton& button = PushButton(Peer());
  button.setText(ToQString(design.Caption));
  QObject::connect(&button, &QPushButton::clicked, &button, [this] { Click(); });
}

std::string TButton::Caption() const {
  return FromQString(PushButton(Peer()).text());
}
void TButton::SetCaption(const std::string& caption) {
  PushButton(Peer()).setText(ToQString(caption));
}
bool TButton::Enabled() const {
  return PushButton(Peer()).isEnabled();
}
void TButton::SetEnabled(bool enabled) {
  PushButton(Peer()).setEnabled(enabled);
}

std::string TLabel::Caption() const {
  return Label(Peer()).caption;
}

void TLabel::SetCaption(const std::string& caption) {
  Label(Peer()).caption = caption;
  Label(Peer()).CaptionChanged();
}

void TLabel::Update() {
  Label(Peer()).PaintShown();
}

TImage::~TImage() = default;

TCanvas& TImage::Canvas() {
  if (!canvas_) {
    QWidget& widget = *Peer().widget;
    const qreal ratio = widget.devicePixelRatioF();
    auto surface = std::make_unique<CanvasSurface>(CanvasSurface{
        QImage(qCeil(Width() * ratio), qCeil(Height() * ratio), QImage::Format_RGB32), &widget, {}});
    surface->image.setDevicePixelRatio(ratio);
    surface->image.fill(Qt::white);
    static_cast<ImageWidget&>(*Peer().widget).bitmap = &surface->image;
    canvas_ = std::make_unique<TCanvas>(std::move(surface));
  }
  return *canvas_;
}

}  // namespace platform
