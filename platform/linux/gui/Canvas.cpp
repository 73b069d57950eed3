// Stands in for the class library's canvas on a bitmap: brush fills and
// text drawn into a QImage of the image control's size, shown by the
// control on every repaint.
#include <QFontMetrics>
#include <QPainter>
#include <QStringList>
#include <QtMath>
#include <map>
#include <string>
#include <utility>

#include "platform/Graphics.h"
#include "platform/linux/gui/Peers.h"

namespace platform {

QFont MakeFont(std::string_view face, int height) {
  QFont font(ToQString(face));
  // Text shows in the face asked for alone, as the forms' code page text
  // does; looking up faces to borrow missing glyphs from would cost the
  // start-up a search of every installed font.
  font.setStyleStrategy(QFont::NoFontMerging);
  if (height < 0) {
    font.setPixelSize(-height);
    return font;
  }
  // A positive height is the whole cell; the face's internal leading comes
  // out of it. Each size tried loads the face anew, so the fit is kept.
  static std::map<std::pair<std::string, int>, int> fitted;
  auto [entry, added] = fitted.try_emplace({std::string(face), height}, height);
  font.setPixelSize(entry->second);
  if (added) {
    while (entry->second > 1 && QFontMetrics(font).height() > height) font.setPixelSize(--entry->second);
  }
  return font;
}

TCanvas::TCanvas(std::unique_ptr<CanvasSurface> surface) : surface_(std::move(surface)) {}
TCanvas::~TCanvas() = default;

void TCanvas::FillRect(const TRect& rect) {
  if (Brush.Style == TBrushStyle::bsClear) return;
  QPainter painter(&surface_->image);
  painter.fillRect(QRectF(rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top),
                   ToQColor(Brush.Color));
  surface_->widget->update();
}

namespace {

// An image's text is what a screen reader says for it: the first line drawn
// (from the top) is its name, the others its description.
void Describe(CanvasSurface& surface) {
  QStringList lines;
  for (const auto& [place, text] : surface.texts) lines << text;
  surface.widget->setAccessibleName(lines.value(0));
  surface.widget->setAccessibleDescription(lines.mid(1).join(QLatin1Char('\n')));
}

}  // namespace

void TCanvas::TextOut(int x, int y, const std::string& text) {
  QPainter painter(&surface_->image);
  // At one device pixel per pixel drawn in the font's own pixels, unsmoothed,
  // as a bitmap canvas draws text by default: every pixel of a glyph is the
  // font colour. On a denser screen smoothed, like the window's other text.
  QFont font = MakeFont(Font.Name.empty() ? std::string_view(kNewCanvasFace) : Font.Name, Font.Height);
  if (surface_->image.devicePixelRatio() == 1)
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::NoAntialias));
  painter.setFont(font);
  const QFontMetrics metrics = painter.fontMetrics();
  const QString qtext = ToQString(text);
  if (Brush.Style == TBrushStyle::bsSolid)
    painter.fillRect(QRect(x, y, metrics.horizontalAdvance(qtext), metrics.height()), ToQColor(Brush.Color));
  painter.setPen(ToQColor(Font.Color));
  painter.drawText(x, y + metrics.ascent(), qtext);
  surface_->texts[{y, x}] = qtext;
  Describe(*surface_);
  surface_->widget->update();
}

TColor TCanvas::Pixel(int x, int y) const {
  // The device pixel at the pixel's top left corner.
  const qreal ratio = surface_->image.devicePixelRatio();
  const QRgb pixel = surface_->image.pixel(qFloor(x * ratio), qFloor(y * ratio));
  return RGB(qRed(pixel), qGreen(pixel), qBlue(pixel));
}

}  // namespace platform
