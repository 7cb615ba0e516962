// Writes the pictures as PNG files into a folder: the application icon for the desktop entry
// (committed as drawing/assets/jtx-topeni.png) and, for looking at, the schematic, the gauge
// states and the pump and converter pictures.

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>

#include <cstdio>
#include <cstdlib>

#include "drawing/gauge_image.h"
#include "drawing/pictures.h"
#include "drawing/schematic.h"

namespace {

bool Save(const QImage& image, const QDir& dir, const QString& name) {
  const QString path = dir.filePath(name);
  if (image.save(path, "PNG")) return true;
  std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
  return false;
}

// Scaled up without smoothing so that single pixels can be seen.
QImage Enlarged(const QImage& image, int factor) {
  // Each pixel becomes a block of factor by factor: a 25 x 25 gauge enlarged 8 times is 200 x 200.
  return image.scaled(image.size() * factor, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before the application object, which chooses its platform plugin when constructed.
  // The 1 overrides a value already set, so no display is needed.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  // Checked up front because saving an image does not create the folder.
  if (!dir.exists()) {
    std::fprintf(stderr, "no such folder: %s\n", argv[1]);
    return 2;
  }

  bool ok = Save(jtx::ApplicationIcon(), dir, QStringLiteral("jtx-topeni.png"));
  // Save stands before `&& ok`, here and below, so that one failed picture does not keep the later
  // ones from being written.
  ok = Save(Enlarged(jtx::ApplicationIcon(), 8), dir, QStringLiteral("icon-x8.png")) && ok;

  for (int dpi : {96, 120}) {
    // The extra 40 pixels leave a margin of 20 on every side of the schematic, which is drawn at
    // (20, 20).
    QImage screen(jtx::SchematicNaturalSize(dpi) + QSize(40, 40), QImage::Format_RGB32);
    screen.fill(QColor(239, 239, 239));
    QPainter painter(&screen);
    painter.drawImage(20, 20, jtx::RenderSchematic(dpi));
    // Ends the painting before the image is saved, as the painter itself lives on to the end of
    // the loop body.
    painter.end();
    ok = Save(screen, dir, QStringLiteral("schematic-%1.png").arg(dpi)) && ok;
  }

  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPixelSize(11);
  font.setStyleStrategy(QFont::NoAntialias);
  const int percents[] = {0, 4, 5, 37, 50, 96, 100};
  // Seven cells of 27 pixels, each a 25 pixel gauge and a gap of 2: the last starts at 162 and
  // ends at 187 of 189.
  QImage gauges(27 * 7, 25, QImage::Format_RGB32);
  gauges.fill(Qt::white);
  {
    QPainter painter(&gauges);
    for (int i = 0; i < 7; ++i) {
      painter.drawImage(27 * i, 0,
                        jtx::ComposeGaugeImage(QSize(25, 25), percents[i], QColor(255, 128, 0),
                                               QColor(0, 255, 0), font));
    }
  }
  ok = Save(Enlarged(gauges, 8), dir, QStringLiteral("gauges-x8.png")) && ok;

  // 130 pixels wide, so the converter picture drawn at 70 has 60 pixels of room.
  QImage small(25 * 2 + 60 + 20, 60, QImage::Format_RGB32);
  small.fill(Qt::white);
  {
    QPainter painter(&small);
    painter.drawImage(0, 0, jtx::PumpPicture(true));
    painter.drawImage(30, 0, jtx::PumpPicture(false));
    painter.drawImage(70, 0, jtx::ConverterPicture());
  }
  ok = Save(Enlarged(small, 6), dir, QStringLiteral("pictures-x6.png")) && ok;
  return ok ? 0 : 1;
}
