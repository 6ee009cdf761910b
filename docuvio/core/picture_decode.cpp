// Decoding the document's pictures at the size they are drawn.
#include "docuvio/core/picture_decode.h"

#include <QBuffer>
#include <QImageReader>
#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "codecs/png_rgba.h"
#include "platform/little_endian.h"
#include "platform/memory.h"

namespace docuvio {

namespace {

using kv::little_endian::get16;
using kv::little_endian::get32;

size_t pixel_bytes(QSize s) { return size_t(s.width()) * size_t(s.height()) * 4; }

// The one of n source lines that the i-th of m lines takes, as Qt draws a
// picture without smoothing: the one whose middle is nearest to the middle
// of line i, the first of two as near.
int nearest(int i, int m, int n) {
  return static_cast<int>(std::max<int64_t>(0, ((int64_t{2} * i + 1) * n - m) / (int64_t{2} * m)));
}

std::vector<int> nearest_columns(int m, int n) {
  std::vector<int> xs(static_cast<size_t>(m));
  for (int i = 0; i < m; ++i) xs[static_cast<size_t>(i)] = nearest(i, m, n);
  return xs;
}

// A DIB's rows in place, checked against its bytes.
struct Dib {
  const uchar* d = nullptr;
  int width = 0, height = 0;
  bool bottom_up = true;
  int bpp = 0;
  int64_t stride = 0, pixels_at = 0;
  QList<QRgb> palette;  // 1 << bpp entries for bpp <= 8

  const uchar* row(int y) const { return d + pixels_at + stride * (bottom_up ? height - 1 - y : y); }
  QRgb pixel(const uchar* r, int x) const {
    switch (bpp) {
      case 1: return palette[(r[x / 8] >> (7 - x % 8)) & 1];
      case 4: return palette[(x & 1) ? (r[x / 2] & 0x0F) : (r[x / 2] >> 4)];
      case 8: return palette[r[x]];
      case 24: return qRgb(r[3 * x + 2], r[3 * x + 1], r[3 * x]);
      default: return qRgb(r[4 * x + 2], r[4 * x + 1], r[4 * x]);
    }
  }
};

bool read_dib(const QByteArray& dib, Dib* out) {
  const auto* d = reinterpret_cast<const uchar*>(dib.constData());
  const qsizetype n = dib.size();
  if (n < 40) return false;
  const uint32_t header = get32(d);
  const int width = static_cast<int32_t>(get32(d + 4));
  const int height_raw = static_cast<int32_t>(get32(d + 8));
  const int bpp = get16(d + 14);
  const uint32_t used = get32(d + 32);
  if (header < 40 || header > static_cast<uint32_t>(n) || width <= 0 || height_raw == 0 || width > rtf::kMaxPictureSide)
    return false;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return false;
  const int height = height_raw < 0 ? -height_raw : height_raw;
  if (height > rtf::kMaxPictureSide || int64_t{width} * height > rtf::kMaxPicturePixels) return false;
  const uint32_t colours = bpp <= 8 ? (used ? used : (1u << bpp)) : used;
  if (bpp <= 8 && colours > (1u << bpp)) return false;
  const int64_t stride = ((int64_t{width} * bpp + 31) / 32) * 4;
  const int64_t pixels_at = int64_t{header} + int64_t{colours} * 4;
  if (pixels_at + stride * height > n) return false;
  out->d = d;
  out->width = width;
  out->height = height;
  out->bottom_up = height_raw > 0;
  out->bpp = bpp;
  out->stride = stride;
  out->pixels_at = pixels_at;
  out->palette.clear();
  for (uint32_t i = 0; i < colours && bpp <= 8; ++i) {
    const uchar* e = d + header + 4 * i;
    out->palette.append(qRgb(e[2], e[1], e[0]));
  }
  if (bpp <= 8)
    while (out->palette.size() < (1 << bpp)) out->palette.append(qRgb(0, 0, 0));
  return true;
}

QImage dib_scaled(const QByteArray& data, QSize at) {
  Dib dib;
  if (!read_dib(data, &dib)) return QImage();
  QImage img(at, QImage::Format_RGB32);
  if (img.isNull()) return img;
  const std::vector<int> xs = nearest_columns(at.width(), dib.width);
  for (int y = 0; y < at.height(); ++y) {
    const uchar* src = dib.row(nearest(y, at.height(), dib.height));
    auto* dst = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < at.width(); ++x) dst[x] = dib.pixel(src, xs[static_cast<size_t>(x)]);
  }
  return img;
}

// ---- PNG, row by row through libpng: only a row of the picture at a time ----

struct PngJob {
  const uchar* data = nullptr;
  size_t size = 0, pos = 0;
  int width = 0, height = 0;  // the picture's own, as its header must say
  QImage* out = nullptr;      // ARGB32 at the size wanted
  const int* xs = nullptr;    // the column each pixel of a row takes
  uint8_t* row = nullptr;     // one row as RGBA, 4 bytes a pixel
  bool alpha = false;
};

void png_from_memory(png_structp png, png_bytep out, size_t n) {
  auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
  if (n > job->size - job->pos) png_error(png, "short read");
  std::memcpy(out, job->data + job->pos, n);
  job->pos += n;
}

// Errors jump back here: nothing in this frame has a destructor.
bool png_rows(PngJob& job) {
  png_structp png = kv::codecs::create_png_reader();
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &job, png_from_memory);
  png_set_user_limits(png, rtf::kMaxPictureSide, rtf::kMaxPictureSide);
  png_read_info(png, info);
  if (png_get_image_width(png, info) != static_cast<png_uint_32>(job.width) ||
      png_get_image_height(png, info) != static_cast<png_uint_32>(job.height) ||
      png_get_interlace_type(png, info) != PNG_INTERLACE_NONE)
    png_error(png, "unexpected header");
  bool alpha = false;
  if (!kv::codecs::read_as_rgba8(png, info, &alpha)) png_error(png, "unexpected format");
  job.alpha = alpha;
  QImage& out = *job.out;
  const int rows = out.height(), columns = out.width();
  int y = 0;
  // Rows past the last one taken are not decoded.
  for (int sy = 0; sy < job.height && y < rows; ++sy) {
    png_read_row(png, job.row, nullptr);
    for (; y < rows && nearest(y, rows, job.height) == sy; ++y) {
      auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
      for (int x = 0; x < columns; ++x) {
        const uint8_t* p = job.row + 4 * job.xs[x];
        dst[x] = qRgba(p[0], p[1], p[2], p[3]);
      }
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return y == rows;
}

bool png_interlaced(const QByteArray& data) {
  // The interlace method of IHDR, which the reader found at its place.
  return data.size() > 28 && data[28] != 0;
}

QImage png_scaled(const QByteArray& data, QSize own, QSize at) {
  QImage out(at, QImage::Format_ARGB32);
  std::vector<uint8_t> row;
  if (out.isNull()) return QImage();
  row.resize(size_t(own.width()) * 4);
  const std::vector<int> xs = nearest_columns(at.width(), own.width());
  PngJob job;
  job.data = reinterpret_cast<const uchar*>(data.constData());
  job.size = static_cast<size_t>(data.size());
  job.width = own.width();
  job.height = own.height();
  job.out = &out;
  job.xs = xs.data();
  job.row = row.data();
  if (!png_rows(job)) return QImage();
  if (!job.alpha) out.reinterpretAsFormat(QImage::Format_RGB32);
  return out;
}

// ---- the picture whole, or through Qt's readers ----

QImage read_with_qt(const QByteArray& data, QSize at = QSize()) {
  QBuffer buf;
  buf.setData(data);
  QImageReader reader(&buf);
  const QSize size = reader.size();
  if (!size.isValid() || int64_t{size.width()} * size.height() > rtf::kMaxPicturePixels) return QImage();
  if (at.isValid() && at != size) reader.setScaledSize(at);
  return reader.read();
}

QImage decode_whole(rtf::Picture::Kind kind, const QByteArray& data) {
  switch (kind) {
    case rtf::Picture::Kind::Dib: return dib_to_image(data);
    case rtf::Picture::Kind::Png:
    case rtf::Picture::Kind::Jpeg: return read_with_qt(data);
  }
  return QImage();
}

QImage decode_at(rtf::Picture::Kind kind, const QByteArray& data, QSize own, QSize at) {
  if (at == own) return decode_whole(kind, data);
  switch (kind) {
    case rtf::Picture::Kind::Dib: return dib_scaled(data, at);
    case rtf::Picture::Kind::Png:
      // An interlaced PNG comes whole only: taken whole, then its pixels.
      if (png_interlaced(data)) {
        const QImage whole = read_with_qt(data);
        return whole.isNull() ? whole : whole.scaled(at, Qt::IgnoreAspectRatio, Qt::FastTransformation);
      }
      return png_scaled(data, own, at);
    case rtf::Picture::Kind::Jpeg:
      // libjpeg decodes at a half, a quarter or an eighth by itself.
      return read_with_qt(data, at);
  }
  return QImage();
}

// What decoding at `at` holds at once.
size_t room_to_decode(rtf::Picture::Kind kind, const QByteArray& data, QSize own, QSize at) {
  if (at == own) return pixel_bytes(own);
  switch (kind) {
    case rtf::Picture::Kind::Dib: return pixel_bytes(at);
    case rtf::Picture::Kind::Png:
      return pixel_bytes(at) + (png_interlaced(data) ? pixel_bytes(own) : size_t(own.width()) * 4);
    case rtf::Picture::Kind::Jpeg:
      // At most twice the size wanted each way before the last scaling.
      return pixel_bytes(at) * 5;
  }
  return pixel_bytes(own);
}

}  // namespace

QImage dib_to_image(const QByteArray& data) {
  Dib dib;
  if (!read_dib(data, &dib)) return QImage();
  QImage::Format format;
  switch (dib.bpp) {
    case 1: format = QImage::Format_Mono; break;
    case 4:
    case 8: format = QImage::Format_Indexed8; break;
    case 24: format = QImage::Format_BGR888; break;
    default: format = QImage::Format_RGB32; break;
  }
  QImage img(dib.width, dib.height, format);
  if (img.isNull()) return img;
  if (dib.bpp <= 8) img.setColorTable(dib.palette);
  for (int y = 0; y < dib.height; ++y) {
    const uchar* src = dib.row(y);
    uchar* dst = img.scanLine(y);
    if (dib.bpp == 4) {
      for (int x = 0; x < dib.width; ++x) dst[x] = (x & 1) ? (src[x / 2] & 0x0F) : (src[x / 2] >> 4);
    } else {
      std::memcpy(dst, src, static_cast<size_t>(std::min<int64_t>(dib.stride, img.bytesPerLine())));
    }
  }
  return img;
}

QImage decode_picture(rtf::Picture::Kind kind, const QByteArray& data, QSize own, QSize at_most) {
  if (own.isEmpty() || at_most.isEmpty() || int64_t{own.width()} * own.height() > rtf::kMaxPicturePixels)
    return QImage();
  QSize at = at_most.boundedTo(own);
  // Where the memory has no room for the size wanted, a smaller picture
  // shows what it can.
  while (!kv::room_for(room_to_decode(kind, data, own, at))) {
    if (at == QSize(1, 1)) return QImage();
    at = QSize(std::max(1, at.width() / 2), std::max(1, at.height() / 2));
  }
  return decode_at(kind, data, own, at);
}

}  // namespace docuvio
