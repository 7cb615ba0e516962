/*
 * Encodes a QImage with libpng straight into a QIODevice. Write passes libpng's bytes to the
 * device, and an error in it or in libpng goes through Fail back to the setjmp in WritePng, which
 * frees the structs and returns false.
 */
#include "trends/png_writer.h"

#include <png.h>

#include <cmath>
#include <csetjmp>
#include <vector>

namespace jtx {
namespace {

void Write(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<QIODevice*>(png_get_io_ptr(png));
  if (out->write(reinterpret_cast<const char*>(data), static_cast<qint64>(length)) !=
      static_cast<qint64>(length)) {
    png_error(png, "write failed");
  }
}

// Has to exist although empty: given a null flush function, libpng falls back to one that treats
// the device as a FILE.
void Flush(png_structp) {}

// libpng reports through longjmp; its messages are not ours to print.
void Warn(png_structp, png_const_charp) {}
[[noreturn]] void Fail(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

}  // namespace

bool WritePng(const QImage& image, int dpi, QIODevice& out) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, &Fail, &Warn);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  std::vector<png_bytep> rows(static_cast<std::size_t>(rgb.height()));
  for (int y = 0; y < rgb.height(); ++y) {
    rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(rgb.constScanLine(y));
  }
  // Set only after rgb and rows are built, so that a jump skips no destructor; png and info do not
  // change afterwards and stay valid here.
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, &Write, &Flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(rgb.width()),
               static_cast<png_uint_32>(rgb.height()), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Pixels a metre.
  const auto per_metre = static_cast<png_uint_32>(std::lround(dpi / 0.0254));
  // 96 dpi is 3779.5 pixels a metre, stored as 3780.
  png_set_pHYs(png, info, per_metre, per_metre, PNG_RESOLUTION_METER);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_compression_level(png, 1);
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace jtx
