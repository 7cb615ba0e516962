// Enlarges a square picture to SIZE x SIZE without smoothing: each output pixel takes the colour
// of the nearest input pixel, so a whole factor repeats every pixel as a block and the icon stays
// as sharp at 256 x 256 as it is at 32 x 32.
// Usage: jtx-icon-scale IN.png OUT.png SIZE

#include <QImage>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s IN.png OUT.png SIZE\n", argc > 0 ? argv[0] : "jtx-icon-scale");
    return 2;
  }
  const std::string size_text = argv[3];
  char* end = nullptr;
  const long size = std::strtol(size_text.c_str(), &end, 10);
  if (size_text.empty() || *end != '\0' || size < 1 || size > 4096) {
    std::fprintf(stderr, "jtx-icon-scale: SIZE '%s' is not a whole number from 1 to 4096\n",
                 argv[3]);
    return 2;
  }
  QImage in(QString::fromLocal8Bit(argv[1]));
  if (in.isNull()) {
    std::fprintf(stderr, "jtx-icon-scale: cannot read a picture from %s\n", argv[1]);
    return 1;
  }
  if (in.width() != in.height()) {
    std::fprintf(stderr, "jtx-icon-scale: %s is %d x %d, not square\n", argv[1], in.width(),
                 in.height());
    return 1;
  }
  // Straight (not premultiplied) alpha, so that no colour is rounded on the way.
  in.convertTo(QImage::Format_ARGB32);
  const int n = static_cast<int>(size);
  const QImage out = in.scaled(n, n, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  if (out.isNull() || !out.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
    std::fprintf(stderr, "jtx-icon-scale: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
