// Stands in for the class library's forms: a top-level QWidget built from
// the design values with fixed geometry, and the modal showing as a nested
// event loop that ends only between handlers (platform/shared/gui decides when).
#include "platform/Forms.h"

#include <QAbstractEventDispatcher>
#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <algorithm>

#include "platform/Application.h"
#include "platform/linux/gui/Peers.h"
#include "platform/shared/gui/Backend.h"

namespace platform {

QColor ToQColor(TColor color) {
  switch (color) {
    case clBtnFace:
      return QGuiApplication::palette().color(QPalette::Button);
    case clWindowText:
      return QGuiApplication::palette().color(QPalette::WindowText);
    default:
      return QColor(color & 0xFF, color >> 8 & 0xFF, color >> 16 & 0xFF);
  }
}

FormWindow::FormWindow(TForm& form, const TFormDesign& design)
    : form_(form),
      dialog_(design.BorderStyle == TFormBorderStyle::bsDialog),
      placement_({design.Left, design.Top, design.Width, design.Height}, design.SizeIsClient) {
  setObjectName(ToQString(design.Name));
  setWindowTitle(ToQString(design.Caption));
  ApplyPlacement();
  if (dialog_)
    MakeDialogWindow(*this);
  else
    setWindowFlags(Qt::Window);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, ToQColor(design.Color));
  palette.setColor(QPalette::WindowText, ToQColor(design.Font.Color));
  setPalette(palette);
  setAutoFillBackground(true);
  setFont(MakeFont(design.Font.Name, design.Font.Height));
  create();
}

// The whole client rectangle every time: a resize alone would send the
// position Qt last recorded, which while the window manager reparents the
// window is its place inside the new frame, not on the screen.
void FormWindow::ApplyPlacement() {
  const WindowRect client = placement_.Client();
  setGeometry(client.left, client.top, client.width, client.height);
}

void FormWindow::MoveOuter(int left, int top) {
  placement_.Move(left, top);
  ApplyPlacement();
}

void FormWindow::FrameKnown(const FrameExtents& frame) {
  if (placement_.FrameKnown(frame, Screen->Width(), Screen->Height())) ApplyPlacement();
}

void FormWindow::ShowWindow() {
  if (dialog_) MakeDialogWindow(*this);
  show();
}

void FormWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  form_.Close();
}

TForm::TForm(const TFormDesign& design)
    : design_(design), name_(design.Name), peer_(std::make_unique<FormPeer>(*this, design)) {
  std::vector<std::pair<int, QWidget*>> tabStops;
  for (const TControlDesign& control : design.Controls) {
    controls_.push_back(MakeControl(*this, control));
    if (control.TabOrder >= 0)
      tabStops.emplace_back(control.TabOrder, peer_->window.findChild<QWidget*>(ToQString(control.Name)));
  }
  std::sort(tabStops.begin(), tabStops.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 1; i < tabStops.size(); ++i)
    QWidget::setTabOrder(tabStops[i - 1].second, tabStops[i].second);
}

TForm::~TForm() = default;

int TForm::Left() const {
  return peer_->window.Placement().Outer().left;
}
int TForm::Top() const {
  return peer_->window.Placement().Outer().top;
}
void TForm::SetLeft(int left) {
  peer_->window.MoveOuter(left, Top());
}
void TForm::SetTop(int top) {
  peer_->window.MoveOuter(Left(), top);
}
int TForm::Width() const {
  return peer_->window.Placement().Outer().width;
}
int TForm::Height() const {
  return peer_->window.Placement().Outer().height;
}
int TForm::ClientWidth() const {
  return peer_->window.width();
}
int TForm::ClientHeight() const {
  return peer_->window.height();
}
std::string TForm::Caption() const {
  return FromQString(peer_->window.windowTitle());
}
bool TForm::Visible() const {
  return peer_->window.isVisible();
}

void BeginModalShowing(FormPeer& peer) {
  peer.window.setWindowModality(Qt::ApplicationModal);
}
void EndModalShowing(FormPeer& peer) {
  peer.window.hide();
  peer.window.setWindowModality(Qt::NonModal);
}

void ShowFormWindow(FormPeer& peer) {
  peer.window.ShowWindow();
}
void HideFormWindow(FormPeer& peer) {
  peer.window.hide();
}

// The modal loop waits for the next event; an empty one wakes it.
void WakeModalLoop(FormPeer&) {
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->wakeUp();
}

}  // namespace platform
