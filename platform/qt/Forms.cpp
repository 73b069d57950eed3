// Stands in for the class library's forms: a top-level QWidget built from
// the design values with fixed geometry, and the modal showing as a nested
// event loop that ends only between handlers (platform/gui decides when).
#include "platform/Forms.h"

#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <algorithm>

#include "platform/gui/Backend.h"
#include "platform/qt/Peers.h"

namespace platform {

// Builds a form's window and controls from design values and runs the form modally. TForm's
// constructor makes the peer window first, then the controls, then the tab chain. ShowModal waits
// in a nested event loop that WakeModalLoop ends through the window's modalLoop pointer.
QColor ToQColor(TColor color) {
  switch (color) {
    case clBtnFace: return QGuiApplication::palette().color(QPalette::Button);
    case clWindowText: return QGuiApplication::palette().color(QPalette::WindowText);
    // The lowest byte is red: 0x00FF8040 gives red 64, green 128, blue 255.
    default: return QColor(color & 0xFF, color >> 8 & 0xFF, color >> 16 & 0xFF);
  }
}

FormWindow::FormWindow(TForm& form, const TFormDesign& design)
    : form_(form), sizeable_(design.BorderStyle == TFormBorderStyle::bsSizeable) {
  setObjectName(ToQString(design.Name));
  setWindowTitle(ToQString(design.Caption));
  if (sizeable_) {
    setWindowFlags(Qt::Window);
    outerSize_ = QSize(design.Width, design.Height);
    resize(outerSize_);  // no frame yet: the window's own size is the outer size
  } else {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // For a fixed form the design size is the client area; the frame comes on top of it.
    setFixedSize(design.Width, design.Height);
  }
  move(design.Left, design.Top);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, ToQColor(design.Color));
  palette.setColor(QPalette::WindowText, ToQColor(design.Font.Color));
  setPalette(palette);
  setAutoFillBackground(true);
  setFont(MakeFont(design.Font.Name, design.Font.Height));
  // A platform that frames windows itself tells the frame once the native
  // window exists; under a window manager it is known only after mapping.
  create();
  KeepOuterSize();
}

void FormWindow::KeepOuterSize() {
  const QSize frame = frameGeometry().size() - size();
  // Acting only on a changed frame leaves a user's own resizing alone. An outer size of 400x300
  // with an 8x30 frame gives a 392x270 client.
  if (sizeable_ && frame != appliedFrame_) {
    // Recorded before resize, whose Resize event comes back here through event() and must find
    // nothing left to do.
    appliedFrame_ = frame;
    resize(outerSize_ - frame);
  }
}

void FormWindow::closeEvent(QCloseEvent* event) {
  // Accepting the event would let Qt hide the window; ignoring it leaves the outcome to the form's
  // Close.
  event->ignore();
  form_.Close();
}

bool FormWindow::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  if (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show)
    KeepOuterSize();
  return handled;
}

TForm::TForm(const TFormDesign& design)
    : design_(design), name_(design.Name), peer_(std::make_unique<FormPeer>(*this, design)) {
  std::vector<std::pair<int, QWidget*>> tabStops;
  for (const TControlDesign& control : design.Controls) {
    controls_.push_back(MakeControl(*this, control));
    if (control.TabOrder >= 0)
      tabStops.emplace_back(control.TabOrder, peer_->window.findChild<QWidget*>(ToQString(control.Name)));
  }
  // Controls with a negative TabOrder are not in the list. Orders 2, 0, 1 are sorted, then linked
  // as 0-1 and 1-2.
  std::sort(tabStops.begin(), tabStops.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 1; i < tabStops.size(); ++i) QWidget::setTabOrder(tabStops[i - 1].second, tabStops[i].second);
}

TForm::~TForm() = default;

int TForm::Left() const { return peer_->window.frameGeometry().x(); }
int TForm::Top() const { return peer_->window.frameGeometry().y(); }
void TForm::SetLeft(int left) { peer_->window.move(left, Top()); }
void TForm::SetTop(int top) { peer_->window.move(Left(), top); }
int TForm::Width() const { return peer_->window.frameGeometry().width(); }
int TForm::Height() const { return peer_->window.frameGeometry().height(); }
int TForm::ClientWidth() const { return peer_->window.width(); }
int TForm::ClientHeight() const { return peer_->window.height(); }
std::string TForm::Caption() const { return FromQString(peer_->window.windowTitle()); }
bool TForm::Visible() const { return peer_->window.isVisible(); }

int TForm::ShowModal() {
  FormWindow& window = peer_->window;
  modalResult_ = mrNone;
  modal_ = true;
  // Qt applies a changed modality only when the window is next shown, so it is set before Show.
  window.setWindowModality(Qt::ApplicationModal);
  Show();
  // If a result was set during Show, modalLoop was still null and no wake-up will follow, so the
  // loop must not start.
  if (modalResult_ == mrNone) {
    QEventLoop loop;
    window.modalLoop = &loop;
    loop.exec();
    window.modalLoop = nullptr;
  }
  window.hide();
  window.setWindowModality(Qt::NonModal);
  modal_ = false;
  return modalResult_;
}

void ShowFormWindow(FormPeer& peer) { peer.window.show(); }
void HideFormWindow(FormPeer& peer) { peer.window.hide(); }

void WakeModalLoop(FormPeer& peer) {
  // exit lets the running handler finish before loop.exec returns; without a modal loop this does
  // nothing.
  if (QEventLoop* loop = peer.window.modalLoop) loop->exit();
}

}  // namespace platform
