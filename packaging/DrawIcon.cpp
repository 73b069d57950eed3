// Draws the program's icon, a white arrow down into a tray on a blue
// gradient, at any size from one outline, and writes it in the two forms the
// builds ship:
//   draw_icon ico FILE           the Windows icon resources/SETUP.ico: 16, 32
//                                and 48 px as 32-bit bitmaps, 256 px as PNG
//   draw_icon theme FOLDER NAME  FOLDER/<n>x<n>/apps/NAME.png, 16 to 256 px,
//                                for the Linux icon theme
#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>
#include <QString>
#include <QtEndian>
#include <cstdio>
#include <vector>

namespace {

// The outline on a 48-unit square, the grid the icon was first drawn on.
constexpr double kGrid = 48;
const QPolygonF kArrow{{19, 8}, {30, 8}, {30, 24}, {37.9, 24}, {24.5, 39.3}, {11.1, 24}, {19, 24}};
const QPolygonF kTray{{6.8, 32},  {10.2, 32}, {10.2, 41},   {38.8, 41},
                      {38.8, 32}, {42.2, 32}, {42.2, 44.3}, {6.8, 44.3}};

QImage Draw(int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, size);
  sky.setColorAt(0, QColor(32, 64, 255));
  sky.setColorAt(1, QColor(0, 0, 96));
  painter.fillRect(image.rect(), sky);
  painter.scale(size / kGrid, size / kGrid);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  painter.drawPolygon(kArrow);
  painter.drawPolygon(kTray);
  return image;
}

QByteArray Png(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

template <typename T>
void Append(QByteArray& bytes, T value) {
  const T little = qToLittleEndian(value);
  bytes.append(reinterpret_cast<const char*>(&little), sizeof little);
}

// An icon image as Windows stores it below 256 px: a BITMAPINFOHEADER of
// twice the height, the pixels bottom up in BGRA, then an all-clear AND mask
// of rows padded to 32 bits.
QByteArray Bitmap(const QImage& image) {
  const int size = image.width();
  const int maskRow = (size + 31) / 32 * 4;
  QByteArray bytes;
  Append<quint32>(bytes, 40);
  Append<qint32>(bytes, size);
  Append<qint32>(bytes, 2 * size);
  Append<quint16>(bytes, 1);   // planes
  Append<quint16>(bytes, 32);  // bits per pixel
  Append<quint32>(bytes, 0);   // uncompressed
  Append<quint32>(bytes, size * size * 4);
  for (int field = 0; field < 4; ++field) Append<quint32>(bytes, 0);  // resolution, palette
  for (int y = size - 1; y >= 0; --y) {
    for (int x = 0; x < size; ++x) Append<quint32>(bytes, image.pixel(x, y));  // 0xAARRGGBB
  }
  bytes.append(QByteArray(maskRow * size, '\0'));
  return bytes;
}

QByteArray Ico() {
  const std::vector<int> sizes{256, 48, 32, 16};
  std::vector<QByteArray> images;
  for (int size : sizes) images.push_back(size == 256 ? Png(Draw(size)) : Bitmap(Draw(size)));
  QByteArray file;
  Append<quint16>(file, 0);  // reserved
  Append<quint16>(file, 1);  // icon
  Append<quint16>(file, static_cast<quint16>(sizes.size()));
  quint32 offset = 6 + 16 * sizes.size();
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const auto side = static_cast<quint8>(sizes[i] % 256);  // 0 stands for 256
    Append<quint8>(file, side);
    Append<quint8>(file, side);
    Append<quint16>(file, 0);  // no palette, reserved
    Append<quint16>(file, 1);  // planes
    Append<quint16>(file, 32);
    Append<quint32>(file, static_cast<quint32>(images[i].size()));
    Append<quint32>(file, offset);
    offset += images[i].size();
  }
  for (const QByteArray& image : images) file.append(image);
  return file;
}

bool Write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush()) return true;
  std::fprintf(stderr, "draw_icon: cannot write %s\n", path.toLocal8Bit().constData());
  return false;
}

bool WriteTheme(const QString& theme, const QString& name) {
  for (int size : {16, 32, 48, 64, 128, 256}) {
    const QString folder = QStringLiteral("%1/%2x%2/apps").arg(theme).arg(size);
    if (!QDir().mkpath(folder) ||
        !Write(folder + QLatin1Char('/') + name + QStringLiteral(".png"), Png(Draw(size))))
      return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const QString command = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  if (command == QStringLiteral("ico") && argc == 3)
    return Write(QString::fromLocal8Bit(argv[2]), Ico()) ? 0 : 1;
  if (command == QStringLiteral("theme") && argc == 4)
    return WriteTheme(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3])) ? 0 : 1;
  std::fputs("usage: draw_icon ico FILE | draw_icon theme FOLDER NAME\n", stderr);
  return 2;
}
