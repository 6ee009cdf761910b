// Decoding the document's pictures at the size they are drawn, each kind by
// a reader of its own that goes through the picture a row at a time.
#include "docuvio/core/picture_decode.h"

#include <jerror.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "codecs/jpeg_errors.h"
#include "codecs/jpeg_source.h"
#include "codecs/jpeg_work.h"
#include "codecs/png_rgba.h"
#include "platform/little_endian.h"
#include "platform/memory.h"

namespace docuvio {

namespace {

using kv::little_endian::get16;
using kv::little_endian::get32;

size_t pixel_bytes(QSize s) { return size_t(s.width()) * size_t(s.height()) * 4; }

// What libpng and libjpeg hold besides rows: their tables, zlib's window.
constexpr size_t kCodecBytes = size_t{1} << 20;

// The one of n source lines that the i-th of m lines takes, as Qt draws a
// picture without smoothing: the one whose middle is nearest to the middle
// of line i, (2i + 1) n / 2m, the first of two as near.
int nearest(int i, int m, int n) {
  return static_cast<int>(((int64_t{2} * i + 1) * n - 1) / (int64_t{2} * m));
}

std::vector<int> nearest_lines(int m, int n) {
  std::vector<int> lines(static_cast<size_t>(m));
  for (int i = 0; i < m; ++i) lines[static_cast<size_t>(i)] = nearest(i, m, n);
  return lines;
}

// The lines and columns of a picture taken for the size drawn, and the
// rows of that size that one of the picture's rows gives.
struct Sampling {
  std::vector<int> xs, ys;
  Sampling(QSize at, QSize own)
      : xs(nearest_lines(at.width(), own.width())), ys(nearest_lines(at.height(), own.height())) {}
  // [first, end) of the rows drawn from source row `sy` (the rows taken
  // never go down).
  std::pair<int, int> rows_of(int sy) const {
    const auto [first, end] = std::equal_range(ys.begin(), ys.end(), sy);
    return {static_cast<int>(first - ys.begin()), static_cast<int>(end - ys.begin())};
  }
};

// The columns and rows taken, and the columns of each pass of a PNG (a
// pair of ints each, for as many as all seven passes take: every column).
size_t sampling_bytes(QSize at) { return (size_t(at.width()) * 15 + size_t(at.height())) * sizeof(int); }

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

QImage dib_scaled(const Dib& dib, QSize at) {
  QImage img(at, QImage::Format_RGB32);
  if (img.isNull()) return img;
  const Sampling s(at, QSize(dib.width, dib.height));
  for (int y = 0; y < at.height(); ++y) {
    const uchar* src = dib.row(s.ys[static_cast<size_t>(y)]);
    auto* dst = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < at.width(); ++x) dst[x] = dib.pixel(src, s.xs[static_cast<size_t>(x)]);
  }
  return img;
}

// ---- PNG, row by row through libpng: only a row of the picture at a time ----

// The columns of a row that give pixels of the picture drawn: output
// column `x` takes the row's pixel `k`.
struct Take {
  int x, k;
};

struct PngJob {
  const uchar* data = nullptr;
  size_t size = 0, pos = 0;
  int width = 0, height = 0;  // the picture's own, as its header must say
  bool interlaced = false;    // as its header must say
  const Sampling* sampling = nullptr;
  const std::vector<Take>* takes = nullptr;  // for each pass (one when not interlaced)
  QImage* out = nullptr;                     // ARGB32 at the size wanted
  uint8_t* row = nullptr;                    // one row as RGBA, 4 bytes a pixel
  bool alpha = false;
  bool out_of_memory = false;  // libpng found no memory
};

void png_from_memory(png_structp png, png_bytep out, size_t n) {
  auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
  if (n > job->size - job->pos) png_error(png, "short read");
  std::memcpy(out, job->data + job->pos, n);
  job->pos += n;
}

// The passes of an interlaced picture as libpng gives them without putting
// them together: pass p holds the pixels (x, y) of its columns and rows,
// each row of it as many pixels as the pass has columns. A picture not
// interlaced is one pass of every row and column.
int pass_count(bool interlaced) { return interlaced ? 7 : 1; }
int pass_columns(int width, int pass, bool interlaced) { return interlaced ? PNG_PASS_COLS(width, pass) : width; }
int pass_rows(int height, int pass, bool interlaced) { return interlaced ? PNG_PASS_ROWS(height, pass) : height; }

std::vector<std::vector<Take>> png_takes(const Sampling& s, int width, bool interlaced) {
  std::vector<std::vector<Take>> takes(static_cast<size_t>(pass_count(interlaced)));
  for (int pass = 0; pass < pass_count(interlaced); ++pass) {
    if (pass_columns(width, pass, interlaced) == 0) continue;
    takes[static_cast<size_t>(pass)].reserve(s.xs.size());
    for (int x = 0; x < static_cast<int>(s.xs.size()); ++x) {
      const int sx = s.xs[static_cast<size_t>(x)];
      if (!interlaced)
        takes[0].push_back({x, sx});
      else if (PNG_COL_IN_INTERLACE_PASS(sx, pass))
        takes[static_cast<size_t>(pass)].push_back({x, (sx - PNG_PASS_START_COL(pass)) >> PNG_PASS_COL_SHIFT(pass)});
    }
  }
  return takes;
}

// Errors jump back here: nothing in this frame has a destructor. No
// png_read_end: the rows are all that is wanted, and a file that ends
// after them without its end chunk shows as well.
bool png_rows(PngJob& job) {
  png_structp png = kv::codecs::create_png_reader(&job.out_of_memory);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    job.out_of_memory = true;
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
  const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
  if (png_get_image_width(png, info) != static_cast<png_uint_32>(job.width) ||
      png_get_image_height(png, info) != static_cast<png_uint_32>(job.height) || interlaced != job.interlaced)
    png_error(png, "unexpected header");
  // Without png_set_interlace_handling: each pass's rows come as they are.
  bool alpha = false;
  if (!kv::codecs::read_as_rgba8(png, info, &alpha)) png_error(png, "unexpected format");
  job.alpha = alpha;
  // Every row is read, those no pixel is taken from too: a picture whose
  // data are bad anywhere is refused at every size, as at its own.
  QImage& out = *job.out;
  for (int pass = 0; pass < pass_count(interlaced); ++pass) {
    // libpng skips a pass that holds no pixel.
    if (pass_columns(job.width, pass, interlaced) == 0 || pass_rows(job.height, pass, interlaced) == 0) continue;
    const std::vector<Take>& takes = job.takes[pass];
    for (int r = 0; r < pass_rows(job.height, pass, interlaced); ++r) {
      const int sy = interlaced ? static_cast<int>(PNG_ROW_FROM_PASS_ROW(r, pass)) : r;
      png_read_row(png, job.row, nullptr);
      const auto [first, end] = job.sampling->rows_of(sy);
      for (int y = first; y < end; ++y) {
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (const Take& t : takes) {
          const uint8_t* p = job.row + 4 * t.k;
          dst[t.x] = qRgba(p[0], p[1], p[2], p[3]);
        }
      }
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

bool png_interlaced(const QByteArray& data) {
  // The interlace method of IHDR, which the reader found at its place.
  return data.size() > 28 && data[28] != 0;
}

QImage png_scaled(const QByteArray& data, QSize own, QSize at, bool* out_of_memory) {
  QImage out(at, QImage::Format_ARGB32);
  if (out.isNull()) {
    *out_of_memory = true;
    return QImage();
  }
  std::vector<uint8_t> row(size_t(own.width()) * 4);
  const Sampling sampling(at, own);
  const std::vector<std::vector<Take>> takes = png_takes(sampling, own.width(), png_interlaced(data));
  PngJob job;
  job.data = reinterpret_cast<const uchar*>(data.constData());
  job.size = static_cast<size_t>(data.size());
  job.width = own.width();
  job.height = own.height();
  job.interlaced = png_interlaced(data);
  job.sampling = &sampling;
  job.takes = takes.data();
  job.out = &out;
  job.row = row.data();
  if (!png_rows(job)) {
    *out_of_memory = job.out_of_memory;
    return QImage();
  }
  if (!job.alpha) out.reinterpretAsFormat(QImage::Format_RGB32);
  return out;
}

// What libpng holds besides our rows: its own two rows of up to 8 bytes a
// pixel (16-bit RGBA).
size_t png_room(QSize own, QSize at) {
  return pixel_bytes(at) + sampling_bytes(at) + size_t(own.width()) * (4 + 16) + kCodecBytes;
}

// ---- JPEG, row by row through libjpeg ----

// libjpeg decodes at a half, a quarter or an eighth of the picture by
// itself: the smallest of those that still has the pixels wanted.
int jpeg_scale(QSize own, QSize at) {
  for (int d : {8, 4, 2})
    if ((own.width() + d - 1) / d >= at.width() && (own.height() + d - 1) / d >= at.height()) return d;
  return 1;
}

QSize jpeg_scaled(QSize own, int d) { return QSize((own.width() + d - 1) / d, (own.height() + d - 1) / d); }

struct JpegHead {
  int components = 0;
  size_t coefficients = 0;  // the whole picture's, held where the file has several scans (progressive)
};

struct JpegJob {
  const QByteArray* data = nullptr;
  QSize own;
  int scale = 1;  // the denominator
  const Sampling* sampling = nullptr;
  QImage* out = nullptr;  // RGB32 at the size wanted, or null: the header only
  uint8_t* row = nullptr; // one row as libjpeg gives it, up to 4 bytes a pixel
  JpegHead head;
  bool out_of_memory = false;
};

// Errors jump back here: nothing in this frame has a destructor. A file
// that ends early shows what it holds, as a cut photo does elsewhere.
bool jpeg_rows(JpegJob& job) {
  jpeg_decompress_struct cinfo;
  kv::codecs::JpegErrors err;
  kv::codecs::JpegMemorySource source;
  kv::codecs::use_jump_errors(cinfo, err);
  if (setjmp(err.jump)) {
    job.out_of_memory = err.pub.msg_code == JERR_OUT_OF_MEMORY;
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  kv::codecs::limit_scans(cinfo, err);
  kv::codecs::use_memory_source(cinfo, source, reinterpret_cast<const uint8_t*>(job.data->constData()),
                                static_cast<size_t>(job.data->size()));
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK || cinfo.image_width != JDIMENSION(job.own.width()) ||
      cinfo.image_height != JDIMENSION(job.own.height()))
    ERREXIT(&cinfo, JERR_BAD_LENGTH);
  if (!job.out) {
    job.head.components = cinfo.num_components;
    if (jpeg_has_multiple_scans(&cinfo))
      for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info& k = cinfo.comp_info[c];
        const size_t wide = k.width_in_blocks + JDIMENSION(k.h_samp_factor);
        const size_t high = k.height_in_blocks + JDIMENSION(k.v_samp_factor);
        job.head.coefficients += wide * high * sizeof(JBLOCK);
      }
    jpeg_destroy_decompress(&cinfo);
    return true;
  }
  switch (cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE: cinfo.out_color_space = JCS_GRAYSCALE; break;
    case JCS_CMYK:
    case JCS_YCCK: cinfo.out_color_space = JCS_CMYK; break;
    default: cinfo.out_color_space = JCS_RGB; break;
  }
  cinfo.scale_num = 1;
  cinfo.scale_denom = static_cast<unsigned>(job.scale);
  jpeg_start_decompress(&cinfo);
  const QSize scaled = jpeg_scaled(job.own, job.scale);
  const int n = cinfo.output_components;
  if (cinfo.output_width != JDIMENSION(scaled.width()) || cinfo.output_height != JDIMENSION(scaled.height()) ||
      (n != 1 && n != 3 && n != 4))
    ERREXIT(&cinfo, JERR_BAD_LENGTH);
  QImage& out = *job.out;
  const std::vector<int>& xs = job.sampling->xs;
  JSAMPROW rows[1] = {job.row};
  // Every row is read, as for PNG.
  for (int sy = 0; sy < scaled.height(); ++sy) {
    if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) ERREXIT(&cinfo, JERR_BAD_LENGTH);
    const auto [first, end] = job.sampling->rows_of(sy);
    for (int y = first; y < end; ++y) {
      auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
      for (int x = 0; x < out.width(); ++x) {
        const uint8_t* p = job.row + size_t(n) * size_t(xs[size_t(x)]);
        // CMYK as Adobe writes it, inverted: each colour times black.
        dst[x] = n == 1   ? qRgb(p[0], p[0], p[0])
                 : n == 3 ? qRgb(p[0], p[1], p[2])
                          : qRgb(p[3] * p[0] / 255, p[3] * p[1] / 255, p[3] * p[2] / 255);
      }
    }
  }
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// False also for a file whose scans would cost more than kvcodecs allows,
// found before libjpeg reads it.
bool jpeg_head(const QByteArray& data, QSize own, JpegHead* head, bool* out_of_memory) {
  if (kv::codecs::jpeg_work(reinterpret_cast<const uint8_t*>(data.constData()), static_cast<size_t>(data.size())) !=
      kv::codecs::JpegWork::kBounded)
    return false;
  JpegJob job;
  job.data = &data;
  job.own = own;
  if (!jpeg_rows(job)) {
    *out_of_memory = job.out_of_memory;
    return false;
  }
  *head = job.head;
  return true;
}

QImage jpeg_scaled_image(const QByteArray& data, QSize own, QSize at, bool* out_of_memory) {
  QImage out(at, QImage::Format_RGB32);
  if (out.isNull()) {
    *out_of_memory = true;
    return QImage();
  }
  const int scale = jpeg_scale(own, at);
  const QSize scaled = jpeg_scaled(own, scale);
  std::vector<uint8_t> row(size_t(scaled.width()) * 4);
  const Sampling sampling(at, scaled);
  JpegJob job;
  job.data = &data;
  job.own = own;
  job.scale = scale;
  job.sampling = &sampling;
  job.out = &out;
  job.row = row.data();
  if (!jpeg_rows(job)) {
    *out_of_memory = job.out_of_memory;
    return QImage();
  }
  return out;
}

// libjpeg's rows of samples: for each component a few rows of blocks, no
// more than 128 rows of its width; and the coefficients where it keeps them.
size_t jpeg_room(const JpegHead& head, QSize own, QSize at) {
  const QSize scaled = jpeg_scaled(own, jpeg_scale(own, at));
  return pixel_bytes(at) + sampling_bytes(at) + size_t(scaled.width()) * 4 +
         size_t(head.components) * 128 * (size_t(own.width()) + 32) + head.coefficients + kCodecBytes;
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

QImage decode_picture(rtf::Picture::Kind kind, const QByteArray& data, QSize own, QSize at_most, bool* out_of_memory) {
  bool no_memory = false;
  bool& oom = out_of_memory ? *out_of_memory : no_memory;
  oom = false;
  if (own.isEmpty() || at_most.isEmpty() || int64_t{own.width()} * own.height() > rtf::kMaxPicturePixels)
    return QImage();
  JpegHead head;
  if (kind == rtf::Picture::Kind::Jpeg && !jpeg_head(data, own, &head, &oom)) return QImage();
  // What decoding at `at` holds at once.
  const auto room = [&](QSize at) {
    switch (kind) {
      case rtf::Picture::Kind::Dib: return pixel_bytes(at) + sampling_bytes(at);
      case rtf::Picture::Kind::Png: return png_room(own, at);
      case rtf::Picture::Kind::Jpeg: return jpeg_room(head, own, at);
    }
    return pixel_bytes(own);
  };
  QSize at = at_most.boundedTo(own);
  // Where the memory has no room for the size wanted, a smaller picture
  // shows what it can.
  while (!kv::room_for(room(at))) {
    if (at == QSize(1, 1)) {
      oom = true;
      return QImage();
    }
    at = QSize(std::max(1, at.width() / 2), std::max(1, at.height() / 2));
  }
  switch (kind) {
    case rtf::Picture::Kind::Dib: {
      Dib dib;
      if (!read_dib(data, &dib)) return QImage();
      QImage img = at == own ? dib_to_image(data) : dib_scaled(dib, at);
      oom = img.isNull();
      return img;
    }
    case rtf::Picture::Kind::Png: return png_scaled(data, own, at, &oom);
    case rtf::Picture::Kind::Jpeg: return jpeg_scaled_image(data, own, at, &oom);
  }
  return QImage();
}

}  // namespace docuvio
