// Pictures decoded at the size they are drawn: at its own size (a printer's
// resolution) every kind of picture a sheet may hold is the picture its file
// holds, pixel for pixel, and smaller it draws as the whole picture does
// (the nearest of its pixels, no smoothing); on the page where the layout
// puts them; a picture that cannot be drawn is told once and not decoded
// again, as is one the reader left out, and a chunk that claims more bytes
// than the file holds costs nothing.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QPainter>
#include <QPrinter>
#include <QTextDocument>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "child_peak.h"
#include "codecs/jpeg_errors.h"
#include "docuvio/core/format_range.h"
#include "docuvio/core/picture_decode.h"
#include "docuvio/core/picture_object.h"
#include "docuvio/core/preview.h"
#include "docuvio/core/print_preview.h"
#include "docuvio/core/rich_text_box.h"
#include "many_scan_jpeg.h"
#include "sheet_fixture.h"
#include "support.h"

// A namespace of its own: the test files are compiled together.
namespace docuvio::test::picture_cases {

namespace {

namespace fs = std::filesystem;
using Kind = rtf::Picture::Kind;
using kv::test::sheets::ScratchDir;

constexpr int kW = 640, kH = 400;  // the small pictures' own size
constexpr int kPageW = 11930, kPageH = 16860;

// Cells of `cell` pixels, each its own colour (half of them with alpha below
// 255 where the picture has alpha).
QRgb cell_colour(int x, int y, int cell, bool alpha) {
  const uint32_t h = static_cast<uint32_t>(x / cell) * 2654435761u ^ static_cast<uint32_t>(y / cell) * 40503u;
  return qRgba(h & 0xFF, (h >> 8) & 0xFF, (h >> 16) & 0xFF, alpha && (h & 0x1000000) ? 96 : 255);
}

QImage cells(int cell, bool alpha) {
  QImage img(kW, kH, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) img.setPixel(x, y, cell_colour(x, y, cell, alpha));
  return img;
}

// The pixels of a picture as its file must give them back (alpha not
// premultiplied).
using Pixels = std::function<QRgb(int x, int y)>;

Pixels pixels_of(const QImage& img) {
  const QImage argb = img.convertToFormat(QImage::Format_ARGB32);
  return [argb](int x, int y) { return reinterpret_cast<const QRgb*>(argb.constScanLine(y))[x]; };
}

void put_le(QByteArray& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

int dib_index(int x, int y, int colours) { return (x / 3 * 7 + y / 3 * 3) % colours; }
QRgb dib_palette(int i) { return cell_colour(i * 8, i * 3, 8, false); }

// A DIB of `bpp` bits, rows bottom-up or top-down, of colours from a
// palette of 2, 16 or 256 where it has one.
QByteArray dib(int bpp, bool top_down) {
  const int colours = bpp <= 8 ? 1 << bpp : 0;
  QByteArray d;
  put_le(d, 40, 4);
  put_le(d, kW, 4);
  put_le(d, static_cast<uint32_t>(top_down ? -kH : kH), 4);
  put_le(d, 1, 2);
  put_le(d, static_cast<uint32_t>(bpp), 2);
  for (int i = 0; i < 6; ++i) put_le(d, 0, 4);  // no compression, sizes, colours used
  for (int i = 0; i < colours; ++i) put_le(d, dib_palette(i) & 0xFFFFFF, 4);
  const int stride = (kW * bpp + 31) / 32 * 4;
  for (int r = 0; r < kH; ++r) {
    const int y = top_down ? r : kH - 1 - r;
    QByteArray row(stride, '\0');
    for (int x = 0; x < kW; ++x) {
      const QRgb c = cell_colour(x, y, 3, false);
      const int index = colours ? dib_index(x, y, colours) : 0;
      auto* p = reinterpret_cast<uchar*>(row.data());
      switch (bpp) {
        case 1: p[x / 8] |= static_cast<uchar>(index << (7 - x % 8)); break;
        case 4: p[x / 2] |= static_cast<uchar>(x % 2 ? index : index << 4); break;
        case 8: p[x] = static_cast<uchar>(index); break;
        case 24: p[3 * x] = qBlue(c), p[3 * x + 1] = qGreen(c), p[3 * x + 2] = qRed(c); break;
        default: p[4 * x] = qBlue(c), p[4 * x + 1] = qGreen(c), p[4 * x + 2] = qRed(c), p[4 * x + 3] = 0; break;
      }
    }
    d.append(row);
  }
  return d;
}

Pixels dib_pixels(int bpp) {
  if (bpp > 8) return [](int x, int y) { return cell_colour(x, y, 3, false); };
  return [bpp](int x, int y) { return dib_palette(dib_index(x, y, 1 << bpp)); };
}

void append_png(png_structp png, png_bytep data, size_t n) {
  static_cast<QByteArray*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(n));
}

// A picture to write: its size and its rows (rows alike may be one row).
struct Rows {
  int width = kW, height = kH;
  std::function<const QRgb*(int y)> row;
  QRgb at(int x, int y) const { return row(y)[x]; }
};

Rows rows_of(const QImage& img) {
  const QImage argb = img.convertToFormat(QImage::Format_ARGB32);
  return {argb.width(), argb.height(), [argb](int y) { return reinterpret_cast<const QRgb*>(argb.constScanLine(y)); }};
}

struct Png {
  QByteArray data;
  Pixels pixels;  // what it holds
};

QRgb png_palette(int i) { return cell_colour(i * 8, i * 5, 8, false); }
int png_index(int x, int y) { return (x / 3 * 7 + y / 3 * 3) % 256; }

// A PNG of the rows as libpng writes it: colour type, depth and interlace
// as asked (grey takes each pixel's green, a palette the first 256 cells),
// and with `transparent`, an RGB picture's tRNS colour.
Png png_of(const Rows& source, int colour, int depth, bool interlaced, const QRgb* transparent = nullptr) {
  Png out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out.data, append_png, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(source.width), static_cast<png_uint_32>(source.height), depth,
               colour, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Large pictures are written quickly.
  png_set_compression_level(png, 1);
  png_set_filter(png, 0, PNG_FILTER_NONE);
  std::vector<png_color> palette(256);
  if (colour == PNG_COLOR_TYPE_PALETTE) {
    for (int i = 0; i < 256; ++i) {
      const QRgb c = png_palette(i);
      palette[i] = {static_cast<png_byte>(qRed(c)), static_cast<png_byte>(qGreen(c)), static_cast<png_byte>(qBlue(c))};
    }
    png_set_PLTE(png, info, palette.data(), 256);
  }
  png_color_16 trns{};
  if (transparent) {
    trns.red = static_cast<png_uint_16>(qRed(*transparent) * (depth == 16 ? 257 : 1));
    trns.green = static_cast<png_uint_16>(qGreen(*transparent) * (depth == 16 ? 257 : 1));
    trns.blue = static_cast<png_uint_16>(qBlue(*transparent) * (depth == 16 ? 257 : 1));
    png_set_tRNS(png, info, nullptr, 0, &trns);
  }
  png_write_info(png, info);
  if (depth == 16) png_set_swap(png);  // rows below are written in the machine's order
  const int channels = colour == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : colour == PNG_COLOR_TYPE_RGB ? 3 : 1;
  const int passes = png_set_interlace_handling(png);
  // Each source row made into the file's samples once.
  std::map<const QRgb*, std::vector<png_byte>> made;
  for (int pass = 0; pass < passes; ++pass) {
    for (int y = 0; y < source.height; ++y) {
      const QRgb* src = source.row(y);
      auto [it, fresh] = made.try_emplace(src);
      std::vector<png_byte>& row = it->second;
      if (fresh) {
        row.resize(size_t(source.width) * channels * (depth == 16 ? 2 : 1));
        auto* wide = reinterpret_cast<uint16_t*>(row.data());
        for (int x = 0; x < source.width; ++x) {
          const QRgb c = src[x];
          const int v[4] = {qRed(c), qGreen(c), qBlue(c), qAlpha(c)};
          for (int k = 0; k < channels; ++k) {
            const int value = colour == PNG_COLOR_TYPE_PALETTE ? png_index(x, y)
                              : channels == 1              ? v[1]
                                                           : v[k];
            if (depth == 16)
              wide[static_cast<size_t>(x) * channels + k] = static_cast<uint16_t>(value * 257);
            else
              row[static_cast<size_t>(x) * channels + k] = static_cast<png_byte>(value);
          }
        }
      }
      png_write_row(png, row.data());
    }
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  const QRgb clear = transparent ? *transparent & 0xFFFFFF : 0;
  out.pixels = [source, colour, transparent = transparent != nullptr, clear](int x, int y) {
    const QRgb c = source.at(x, y);
    if (colour == PNG_COLOR_TYPE_PALETTE) return png_palette(png_index(x, y));
    if (colour == PNG_COLOR_TYPE_GRAY) return qRgb(qGreen(c), qGreen(c), qGreen(c));
    if (transparent && (c & 0xFFFFFF) == clear) return clear;
    return colour == PNG_COLOR_TYPE_RGB ? c | 0xFF000000u : c;
  };
  return out;
}

// The file without its end chunk, and then with a chunk after the pixels
// that claims 0x73737373 bytes where the file has a few.
QByteArray without_end(const QByteArray& png) { return png.left(png.size() - 12); }
QByteArray with_chunk_claiming_more(const QByteArray& png) {
  return without_end(png) + QByteArray("\x73\x73\x73\x73tEXtTitle\0a", 15);
}

// Stripes of seven colours, three pixels wide, across (the rows take seven
// forms).
Rows striped_rows(int width, int height) {
  auto rows = std::make_shared<std::vector<std::vector<QRgb>>>(7, std::vector<QRgb>(static_cast<size_t>(width)));
  for (int form = 0; form < 7; ++form)
    for (int x = 0; x < width; ++x) (*rows)[form][x] = cell_colour(((x / 3 + form) % 7) * 8, 0, 8, false);
  return {width, height, [rows](int y) { return (*rows)[static_cast<size_t>(y / 3 % 7)].data(); }};
}

// A 6000 x 6000 RGB picture, 144 MB whole.
Rows large_rows() {
  static const Rows kRows = striped_rows(6000, 6000);
  return kRows;
}

QByteArray jpeg_of(const QImage& img) {
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "JPG", 100);
  return out;
}

// A CMYK JPEG as libjpeg writes one (with Adobe's marker).
QByteArray cmyk_jpeg_of(const QImage& img) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = static_cast<JDIMENSION>(img.width());
  c.image_height = static_cast<JDIMENSION>(img.height());
  c.input_components = 4;
  c.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<JSAMPLE> row(size_t(img.width()) * 4);
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) {
      const QRgb p = img.pixel(x, y);
      row[4 * x] = static_cast<JSAMPLE>(qRed(p));
      row[4 * x + 1] = static_cast<JSAMPLE>(qGreen(p));
      row[4 * x + 2] = static_cast<JSAMPLE>(qBlue(p));
      row[4 * x + 3] = static_cast<JSAMPLE>(255 - (x / 16 + y / 16) % 4 * 40);
    }
    JSAMPROW r[1] = {row.data()};
    jpeg_write_scanlines(&c, r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  QByteArray out(reinterpret_cast<const char*>(mem), static_cast<qsizetype>(size));
  free(mem);
  return out;
}

// `picture` drawn into a rectangle of `shown` pixels at (7, 5) of a grey
// canvas, without smoothing, as a picture object draws it.
QImage drawn(const QImage& picture, QSize shown) {
  QImage canvas(shown + QSize(60, 50), QImage::Format_RGB32);
  canvas.fill(qRgb(128, 128, 128));
  QPainter p(&canvas);
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  p.drawImage(QRectF(QPointF(7, 5), QSizeF(shown)), picture);
  return canvas;
}

double mean_difference(const QImage& a, const QImage& b) {
  double sum = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
    }
  return sum / (3.0 * a.width() * a.height());
}

// The pixels that differ from what the file holds, and the first of them.
std::string differences(const QImage& decoded, const Pixels& expected) {
  const QImage argb = decoded.convertToFormat(QImage::Format_ARGB32);
  int64_t count = 0;
  std::string first;
  for (int y = 0; y < argb.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    for (int x = 0; x < argb.width(); ++x) {
      if (row[x] == expected(x, y)) continue;
      if (count++ == 0) {
        char text[96];
        std::snprintf(text, sizeof text, " first at %d,%d: %08x for %08x", x, y, row[x], expected(x, y));
        first = text;
      }
    }
  }
  return count ? std::to_string(count) + " pixels differ," + first : std::string();
}

TEST(Pictures, DecodedAtTheirDrawnSizeTheyDrawAsTheWholePictureDid) {
  // Cells of 3 pixels: a pixel taken from beside the one drawn shows.
  const QImage opaque = cells(3, false), translucent = cells(3, true);
  const Png rgb = png_of(rows_of(opaque), PNG_COLOR_TYPE_RGB, 8, false);
  const QRgb clear = cell_colour(0, 0, 3, false);
  QImage with_clear = opaque;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if ((x / 3 + y / 3) % 5 == 0) with_clear.setPixel(x, y, clear);
  const Png rgba = png_of(rows_of(translucent), PNG_COLOR_TYPE_RGB_ALPHA, 8, false);
  const Png deep = png_of(rows_of(opaque), PNG_COLOR_TYPE_RGB, 16, false);
  const Png grey = png_of(rows_of(opaque), PNG_COLOR_TYPE_GRAY, 8, false);
  const Png palette = png_of(rows_of(opaque), PNG_COLOR_TYPE_PALETTE, 8, false);
  const Png deep_clear = png_of(rows_of(with_clear), PNG_COLOR_TYPE_RGB, 16, false, &clear);
  const Png interlaced = png_of(rows_of(translucent), PNG_COLOR_TYPE_RGB_ALPHA, 8, true);
  const Png large = png_of(large_rows(), PNG_COLOR_TYPE_RGB, 8, false);
  const Png large_interlaced = png_of(large_rows(), PNG_COLOR_TYPE_RGB, 8, true);
  const QImage photo = cells(16, false);
  struct Case {
    const char* name;
    Kind kind;
    QByteArray data;
    Pixels pixels;     // what its file holds; none for JPEG: as Qt's reader gives a small one
    double tolerance;  // mean difference per channel drawn smaller; 0: the same pixels
    QSize own = QSize(kW, kH);
  };
  const std::vector<Case> cases = {
      {"PNG RGB", Kind::Png, rgb.data, rgb.pixels, 0},
      {"PNG RGBA", Kind::Png, rgba.data, rgba.pixels, 0},
      {"PNG RGB 16-bit", Kind::Png, deep.data, deep.pixels, 0},
      {"PNG grey", Kind::Png, grey.data, grey.pixels, 0},
      {"PNG palette", Kind::Png, palette.data, palette.pixels, 0},
      {"PNG interlaced", Kind::Png, interlaced.data, interlaced.pixels, 0},
      {"PNG RGB 16-bit with tRNS", Kind::Png, deep_clear.data, deep_clear.pixels, 0},
      {"PNG without its end chunk", Kind::Png, without_end(rgb.data), rgb.pixels, 0},
      {"PNG with a chunk claiming more than the file", Kind::Png, with_chunk_claiming_more(rgb.data), rgb.pixels, 0},
      {"PNG of 144 MB", Kind::Png, large.data, large.pixels, 0, QSize(6000, 6000)},
      {"PNG of 144 MB interlaced", Kind::Png, large_interlaced.data, large_interlaced.pixels, 0, QSize(6000, 6000)},
      {"DIB 1-bit", Kind::Dib, dib(1, false), dib_pixels(1), 0},
      {"DIB 4-bit", Kind::Dib, dib(4, true), dib_pixels(4), 0},
      {"DIB 8-bit", Kind::Dib, dib(8, false), dib_pixels(8), 0},
      {"DIB 24-bit top-down", Kind::Dib, dib(24, true), dib_pixels(24), 0},
      {"DIB 32-bit", Kind::Dib, dib(32, false), dib_pixels(32), 0},
      // libjpeg decodes a quarter of each way itself: averages, not samples.
      {"JPEG", Kind::Jpeg, jpeg_of(photo), {}, 12},
      {"JPEG grey", Kind::Jpeg, jpeg_of(photo.convertToFormat(QImage::Format_Grayscale8)), {}, 12},
      {"JPEG CMYK", Kind::Jpeg, cmyk_jpeg_of(photo), {}, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.data.isEmpty());
    // Printed five inches wide at 1200 dots an inch, 6000 device pixels:
    // the picture at its own size, as its file holds it.
    const QSize printed = QSize(6000, 6000 * c.own.height() / c.own.width());
    const QImage whole = decode_picture(c.kind, c.data, c.own, printed);
    ASSERT_EQ(whole.size(), c.own);
    Pixels pixels = c.pixels;
    if (!pixels) {
      const QImage qt = QImage::fromData(c.data);
      ASSERT_EQ(qt.size(), c.own);
      pixels = pixels_of(qt);
    }
    EXPECT_EQ(differences(whole, pixels), "");
    // Shown on the screen: the large ones five inches wide at 96 dots an
    // inch, the others a quarter of their size each way, and a size that is
    // no whole part of theirs.
    const QSize shown = c.own.width() > kW ? QSize(480, 480) : c.own / 4;
    for (const QSize at : {shown, c.own.width() > kW ? QSize(333, 250) : QSize(250, 156)}) {
      SCOPED_TRACE(at.width());
      const QImage small = decode_picture(c.kind, c.data, c.own, at);
      ASSERT_EQ(small.size(), at);
      const double difference = mean_difference(drawn(small, at), drawn(whole, at));
      if (c.tolerance == 0) {
        EXPECT_EQ(difference, 0);
      } else {
        EXPECT_LT(difference, c.tolerance);
      }
    }
    // Never larger than the picture; an empty wish or a cut picture gives
    // none (a cut JPEG shows its top).
    EXPECT_EQ(decode_picture(c.kind, c.data, c.own, QSize(c.own.width() + 100, 50)).size(), QSize(c.own.width(), 50));
    EXPECT_TRUE(decode_picture(c.kind, c.data, c.own, QSize(0, 100)).isNull());
    if (c.kind != Kind::Jpeg) {
      bool out_of_memory = true;
      EXPECT_TRUE(decode_picture(c.kind, c.data.left(c.data.size() / 2), c.own, shown, &out_of_memory).isNull());
      EXPECT_FALSE(out_of_memory);
    }
  }
}

// On the page: a picture three times larger than it is shown sits where the
// layout puts it, at the size it is shown, with its own pixels.
TEST(Pictures, APageShowsALargePictureAtItsShownSize) {
  const QImage picture = cells(3, false);
  const QByteArray png = png_of(rows_of(picture), PNG_COLOR_TYPE_RGB, 8, false).data;
  // 640 x 400 pixels shown as 160 x 100 page pixels (15 twips each).
  const std::string rtf = "{\\rtf1\\ansi Picture\\par{\\pict\\pngblip\\picw640\\pich400\\picwgoal2400\\pichgoal1500 " +
                          png.toHex().toStdString() + "}\\par}";
  RichTextBox box;
  box.set_text_rtf(rtf);
  const auto pages = paginate(*box.document(), kPageW, kPageH, Margins{});
  ASSERT_EQ(pages.size(), 1u);
  QImage page = blank_page_picture(kPageW, kPageH);
  ImageTarget target(page);
  const FormatRange fr = page_request(pages[0], QSize(kPageW, kPageH), Margins{});
  render_page(*box.document(), pages[0], QSize(kPageW, kPageH), target, Margins{});
  const auto placed = pictures_in_range(*box.document(), fr);
  ASSERT_EQ(placed.size(), 1u);
  const TwipRect& r = placed[0].rect;
  ASSERT_EQ(QSize(r.width(), r.height()), QSize(2400, 1500));
  const QImage shown = page.copy(r.left / 15, r.top / 15, 160, 100);
  EXPECT_EQ(mean_difference(shown, picture.scaled(160, 100, Qt::IgnoreAspectRatio, Qt::FastTransformation)), 0);
}

// A picture in RTF, `width` pixels square, shown an inch wide.
std::string picture_rtf(const char* kind, int width, const QByteArray& data) {
  return "{\\pict\\" + std::string(kind) + "\\picw" + std::to_string(width) + "\\pich" + std::to_string(width) +
         "\\picwgoal1440\\pichgoal1440 " + data.toHex().toStdString() + "}";
}

// A sheet with a picture whose data turn out bad past its header (its
// pixels' check fails) beside a good one: the preview shows the good one
// and says once that a picture cannot be drawn; drawn again, the bad one is
// not decoded again and nothing more is said, until another sheet is shown;
// a print that leaves it out says so after the print.
TEST(Pictures, APictureThatCannotBeDrawnIsToldOnceAndNotDecodedAgain) {
  ScratchDir dir;
  const QImage picture = cells(3, false);
  const QByteArray good = png_of(rows_of(picture), PNG_COLOR_TYPE_RGB, 8, false).data;
  QByteArray bad = good;
  bad[bad.size() / 2] = static_cast<char>(bad[bad.size() / 2] ^ 0x55);  // inside the pixels
  const fs::path file = dir.file("KESTRAVON bad picture.rtf");
  std::ofstream(file, std::ios::binary) << "{\\rtf1\\ansi Pictures\\par " + picture_rtf("pngblip", kW, good) +
                                               "\\par " + picture_rtf("pngblip", kW, bad) + "\\par}";
  PreviewOnDocument shown;
  ScriptedDialogs& dialogs = shown.dialogs;
  DocumentWindow& doc = shown.doc;
  Preview& preview = shown.preview;
  const auto said = [&] {
    QCoreApplication::processEvents();  // told after the painting
    std::vector<QString> texts;
    for (const auto& m : dialogs.messages) texts.push_back(m.text);
    return texts;
  };
  const std::vector<QString> once{text::kPictureNotDrawn};

  preview.load(QString::fromStdString(file.string()) + QStringLiteral(" 200"));
  ASSERT_EQ(preview.page_count(), 1);
  EXPECT_EQ(said(), once);
  PictureObject* pictures = picture_handler(doc.box().document());
  ASSERT_NE(pictures, nullptr);
  const int decoded = pictures->decodes();
  EXPECT_EQ(decoded, 2);
  // The good picture is on the page.
  const QImage page = preview.page_picture(0);
  ASSERT_FALSE(page.isNull());
  EXPECT_GT(dark_pixels(page, page.rect()), 96 * 96 / 4);

  // Repainted: the page drawn again, and the thumbnail's reload.
  for (int i = 0; i < 2; ++i) {
    QImage again = blank_page_picture(kPageW, kPageH);
    ImageTarget target(again, QSize(kPageW, kPageH));
    render_page(*doc.box().document(), preview.pages()[0], QSize(kPageW, kPageH), target, Margins{});
    EXPECT_TRUE(again == page);
    EXPECT_TRUE(pictures->take_missing().data);
  }
  preview.thumb_clicked(0);
  EXPECT_EQ(pictures->decodes(), decoded);
  EXPECT_EQ(said(), once);

  // Another sheet shown (an option changed): said again, once.
  preview.format_clicked(QStringLiteral("DM Small"));
  EXPECT_EQ(said(), std::vector<QString>(2, text::kPictureNotDrawn));

  // Printed: said after the print.
  const fs::path pdf = dir.file("printed.pdf");
  dialogs.print_answer = [&](QPrinter& printer, int, int) -> std::optional<PrintChoice> {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf.string()));
    return PrintChoice{1, 1, 1};
  };
  preview.print();
  EXPECT_TRUE(fs::exists(pdf));
  EXPECT_EQ(said(), std::vector<QString>(3, text::kPictureNotDrawn));
}

// Pictures the reader could not take as they were: a stray digit at the end
// of one picture's data costs the next one nothing; a phone photo of 12000 x
// 9000 (108 M pixels, over the former bound of 64 M) is drawn at the size
// shown. A picture left out at load (a metafile, a PNG over the bound) or
// one that cannot be drawn (a JPEG of more scans than are decoded) keeps its
// room on the page, blank, and is told once for the sheet, as a picture
// whose data turn out bad is.
TEST(Pictures, PicturesRefusedAtLoadAreDrawnWhereTheyCanBeElseToldOnce) {
  ScratchDir dir;
  const QByteArray good = png_of(rows_of(cells(3, false)), PNG_COLOR_TYPE_RGB, 8, false).data;
  const QByteArray photo = png_of(striped_rows(12000, 9000), PNG_COLOR_TYPE_GRAY, 8, false).data;
  QByteArray over = good.left(33);  // the signature and the header, which says 20000 x 20000
  for (int at : {16, 20}) over.replace(at, 4, QByteArray("\x00\x00\x4e\x20", 4));
  const auto jpeg = [](int scans) {
    const std::vector<uint8_t> bytes = kv::test::many_scan_jpeg(64, 48, scans);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  };
  std::string stray = picture_rtf("pngblip", kW, good);
  stray.insert(stray.size() - 1, "a");
  const std::string emf = "{\\pict\\emfblip\\picw2540\\pich2540\\picwgoal1440\\pichgoal1440 0100000084000000}";
  struct Case {
    const char* name;
    std::string pictures;
    std::vector<bool> drawn;  // each picture on the page
    bool told;
  };
  const std::vector<Case> cases = {
      {"a stray digit after a picture", stray + picture_rtf("pngblip", kW, good), {true, true}, false},
      {"a photo of 12000 x 9000", picture_rtf("pngblip", 12000, photo), {true}, false},
      {"two EMF pictures", emf + emf, {false, false}, true},
      {"a PNG of 20000 x 20000", picture_rtf("pngblip", 20000, over), {false}, true},
      {"a JPEG of as many scans as are decoded", picture_rtf("jpegblip", 64, jpeg(kv::codecs::kMaxJpegScans)), {true},
       false},
      {"a JPEG of one scan more", picture_rtf("jpegblip", 64, jpeg(kv::codecs::kMaxJpegScans + 1)), {false}, true},
  };
  // Each case on its own: a failed assertion ends only its case.
  const auto check = [&](const Case& c) {
    const fs::path file = dir.file("KESTRAVON pictures.rtf");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "{\\rtf1\\ansi Pictures\\par " + c.pictures +
                                                                   "\\par Caption\\par}";
    PreviewOnDocument shown;
    ScriptedDialogs& dialogs = shown.dialogs;
    Preview& preview = shown.preview;
    preview.load(QString::fromStdString(file.string()) + QStringLiteral(" 200"));
    ASSERT_EQ(preview.page_count(), 1);
    const QImage page = preview.page_picture(0);
    ASSERT_FALSE(page.isNull());
    QCoreApplication::processEvents();  // told after the painting
    std::vector<QString> said;
    for (const auto& m : dialogs.messages) said.push_back(m.text);
    EXPECT_EQ(said, c.told ? std::vector<QString>{text::kPictureNotDrawn} : std::vector<QString>{});
    // Each picture an inch square where the layout puts it on the page (the
    // whole sheet, inside the margins), drawn or blank.
    const Margins m;
    FormatRange sheet;
    sheet.rc = {m.left, m.top, kPageW - m.right, kPageH - m.bottom};
    sheet.rc_page = {0, 0, kPageW, kPageH};
    const auto placed = pictures_in_range(*shown.doc.box().document(), sheet);
    ASSERT_EQ(placed.size(), c.drawn.size());
    for (size_t i = 0; i < placed.size(); ++i) {
      const TwipRect& r = placed[i].rect;
      EXPECT_EQ(QSize(r.width(), r.height()), QSize(1440, 1440)) << i;
      int inked = 0;
      for (int y = r.top / 15; y < r.bottom / 15; ++y)
        for (int x = r.left / 15; x < r.right / 15; ++x) inked += page.pixel(x, y) != qRgb(255, 255, 255);
      EXPECT_EQ(inked > 96 * 96 / 2, c.drawn[i]) << i << ": " << inked << " pixels inked";
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    check(c);
  }
}

// A PNG of 49 bytes whose suggested palette claims 0x73737373 bytes, which
// libpng would hold and clear whole (1.9 GB): refused at once, at its own
// size and smaller, taking no memory to speak of.
TEST(Pictures, AChunkClaimingMoreThanTheFileHoldsCostsNothing) {
  const QByteArray header = png_of(rows_of(cells(3, false)), PNG_COLOR_TYPE_RGB, 8, false).data.left(33);
  const QByteArray png = header + QByteArray("\x73\x73\x73\x73sPLTsssssss\0", 16);
  ASSERT_EQ(png.size(), 49);
  for (const QSize at : {QSize(kW, kH), QSize(160, 100)}) {
    const kv::test::ChildPeak refused = kv::test::peak_in_child([&] {
      bool out_of_memory = true;
      return decode_picture(Kind::Png, png, QSize(kW, kH), at, &out_of_memory).isNull() && !out_of_memory;
    });
    EXPECT_TRUE(refused.ended && refused.answer) << at.width();
    EXPECT_LT(refused.growth, uint64_t{64} << 20) << at.width();
  }
}

// JPEG files of a few kilobytes that claim a huge picture and many scans
// (libjpeg goes over every block a scan covers, and keeps every coefficient
// of a progressive picture): refused before any scan is decoded, as data
// that cannot be drawn, at no cost to speak of; a progressive photo is
// drawn. Each under a CPU ceiling far above what it takes: a reader that
// did the work such a file claims (seconds, gigabytes) fails there.
TEST(Pictures, CostlyJpegsAreRefusedBeforeTheirScans) {
  for (const kv::test::CostlyJpeg& c : kv::test::costly_jpegs()) {
    SCOPED_TRACE(c.name);
    const QByteArray data(reinterpret_cast<const char*>(c.bytes.data()), static_cast<qsizetype>(c.bytes.size()));
    const kv::test::ChildPeak decoded = kv::test::peak_in_child(
        [&] {
          bool out_of_memory = true;
          const QImage img = decode_picture(Kind::Jpeg, data, QSize(c.width, c.height), QSize(kW, kH), &out_of_memory);
          return !out_of_memory && img.isNull() != c.shown;
        },
        5);
    EXPECT_TRUE(decoded.ended && decoded.answer);
    EXPECT_LT(decoded.growth, uint64_t{64} << 20);
  }
}

}  // namespace

}  // namespace docuvio::test::picture_cases
