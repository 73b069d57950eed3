// Writes each image of a Windows icon file into an icon theme's folders, as
// THEME/<width>x<height>/apps/NAME.png, for the Linux package.
//   usage: icon_pngs ICON THEME NAME
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QString>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: icon_pngs ICON THEME NAME\n", stderr);
    return 2;
  }
  QCoreApplication application(argc, argv);  // finds the image format plugins
  QImageReader reader(QString::fromLocal8Bit(argv[1]));
  const QString theme = QString::fromLocal8Bit(argv[2]);
  const QString name = QString::fromLocal8Bit(argv[3]);
  int written = 0;
  do {
    const QImage image = reader.read();
    if (image.isNull()) break;
    const QString folder = QStringLiteral("%1/%2x%3/apps").arg(theme).arg(image.width()).arg(image.height());
    const QString file = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!QDir().mkpath(folder) || !image.save(file)) {
      std::fprintf(stderr, "icon_pngs: cannot write %s\n", file.toLocal8Bit().constData());
      return 1;
    }
    ++written;
  } while (reader.jumpToNextImage());
  if (written == 0) {
    std::fprintf(stderr, "icon_pngs: %s: %s\n", argv[1], reader.errorString().toLocal8Bit().constData());
    return 1;
  }
  return 0;
}
