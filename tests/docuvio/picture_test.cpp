// Pictures decoded at the size they are drawn: drawn as the whole picture
// was drawn (the nearest of its pixels, no smoothing) for every kind of
// picture a sheet may hold, and on the page where the layout puts them.
#include <gtest/gtest.h>
#include <png.h>

#include <QBuffer>
#include <QPainter>
#include <QTextDocument>
#include <functional>
#include <string>
#include <vector>

#include "docuvio/core/format_range.h"
#include "docuvio/core/picture_decode.h"
#include "docuvio/core/print_preview.h"
#include "docuvio/core/rich_text_box.h"
#include "support.h"

// A namespace of its own: the test files are compiled together.
namespace docuvio::test::picture_cases {

namespace {

using Kind = rtf::Picture::Kind;

constexpr int kW = 640, kH = 400;  // the pictures' own size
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

void put_le(QByteArray& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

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
  for (int i = 0; i < colours; ++i) put_le(d, cell_colour(i * 8, i * 3, 8, false) & 0xFFFFFF, 4);
  const int stride = (kW * bpp + 31) / 32 * 4;
  for (int r = 0; r < kH; ++r) {
    const int y = top_down ? r : kH - 1 - r;
    QByteArray row(stride, '\0');
    for (int x = 0; x < kW; ++x) {
      const QRgb c = cell_colour(x, y, 3, false);
      const int index = colours ? static_cast<int>((x / 3 * 7 + y / 3 * 3) % colours) : 0;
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

void append_png(png_structp png, png_bytep data, size_t n) {
  static_cast<QByteArray*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(n));
}

// A PNG of the cells as libpng writes it: colour type, depth and interlace
// as asked (grey takes each pixel's green, a palette the first 256 cells).
QByteArray png_of(const QImage& img, int colour, int depth, bool interlaced) {
  QByteArray out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, append_png, nullptr);
  png_set_IHDR(png, info, kW, kH, depth, colour, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette(256);
  if (colour == PNG_COLOR_TYPE_PALETTE) {
    for (int i = 0; i < 256; ++i) {
      const QRgb c = cell_colour(i * 8, i * 5, 8, false);
      palette[i] = {static_cast<png_byte>(qRed(c)), static_cast<png_byte>(qGreen(c)), static_cast<png_byte>(qBlue(c))};
    }
    png_set_PLTE(png, info, palette.data(), 256);
  }
  png_write_info(png, info);
  if (depth == 16) png_set_swap(png);  // rows below are written in the machine's order
  const int channels = colour == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : colour == PNG_COLOR_TYPE_RGB ? 3 : 1;
  const int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass) {
    for (int y = 0; y < kH; ++y) {
      std::vector<uint16_t> wide(static_cast<size_t>(kW) * channels);
      std::vector<png_byte> row(static_cast<size_t>(kW) * channels);
      for (int x = 0; x < kW; ++x) {
        const QRgb c = img.pixel(x, y);
        const int v[4] = {qRed(c), qGreen(c), qBlue(c), qAlpha(c)};
        for (int k = 0; k < channels; ++k) {
          const int value = colour == PNG_COLOR_TYPE_PALETTE ? (x / 3 * 7 + y / 3 * 3) % 256
                            : channels == 1              ? v[1]
                                                         : v[k];
          row[static_cast<size_t>(x) * channels + k] = static_cast<png_byte>(value);
          wide[static_cast<size_t>(x) * channels + k] = static_cast<uint16_t>(value * 257);
        }
      }
      png_write_row(png, depth == 16 ? reinterpret_cast<png_bytep>(wide.data()) : row.data());
    }
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

QByteArray jpeg_of(const QImage& img) {
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "JPG", 100);
  return out;
}

// `picture` drawn into a 160 x 100 rectangle at (7, 5) of a grey canvas,
// without smoothing, as a picture object draws it.
QImage drawn(const QImage& picture) {
  QImage canvas(220, 150, QImage::Format_RGB32);
  canvas.fill(qRgb(128, 128, 128));
  QPainter p(&canvas);
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  p.drawImage(QRectF(7, 5, 160, 100), picture);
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

TEST(Pictures, DecodedAtTheirDrawnSizeTheyDrawAsTheWholePictureDid) {
  // Cells of 3 pixels: a pixel taken from beside the one drawn shows.
  const QImage opaque = cells(3, false), translucent = cells(3, true);
  struct Case {
    const char* name;
    Kind kind;
    QByteArray data;
    double tolerance;  // mean difference per channel; 0: the same pixels
  };
  const std::vector<Case> cases = {
      {"PNG RGB", Kind::Png, png_of(opaque, PNG_COLOR_TYPE_RGB, 8, false), 0},
      {"PNG RGBA", Kind::Png, png_of(translucent, PNG_COLOR_TYPE_RGB_ALPHA, 8, false), 0},
      {"PNG RGB 16-bit", Kind::Png, png_of(opaque, PNG_COLOR_TYPE_RGB, 16, false), 0},
      {"PNG grey", Kind::Png, png_of(opaque, PNG_COLOR_TYPE_GRAY, 8, false), 0},
      {"PNG palette", Kind::Png, png_of(opaque, PNG_COLOR_TYPE_PALETTE, 8, false), 0},
      {"PNG interlaced", Kind::Png, png_of(translucent, PNG_COLOR_TYPE_RGB_ALPHA, 8, true), 0},
      {"DIB 1-bit", Kind::Dib, dib(1, false), 0},
      {"DIB 4-bit", Kind::Dib, dib(4, true), 0},
      {"DIB 8-bit", Kind::Dib, dib(8, false), 0},
      {"DIB 24-bit top-down", Kind::Dib, dib(24, true), 0},
      {"DIB 32-bit", Kind::Dib, dib(32, false), 0},
      // libjpeg decodes a quarter of each way itself: averages, not samples.
      {"JPEG", Kind::Jpeg, jpeg_of(cells(16, false)), 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.data.isEmpty());
    // The whole picture, as it was always decoded.
    const QImage whole = decode_picture(c.kind, c.data, QSize(kW, kH), QSize(kW, kH));
    ASSERT_EQ(whole.size(), QSize(kW, kH));
    // A quarter of it each way is what the rectangle shows.
    const QImage small = decode_picture(c.kind, c.data, QSize(kW, kH), QSize(160, 100));
    ASSERT_EQ(small.size(), QSize(160, 100));
    const double difference = mean_difference(drawn(small), drawn(whole));
    if (c.tolerance == 0)
      EXPECT_EQ(difference, 0);
    else
      EXPECT_LT(difference, c.tolerance);
    // Never larger than the picture; an empty wish or a cut picture gives
    // none (a cut JPEG shows its top).
    EXPECT_EQ(decode_picture(c.kind, c.data, QSize(kW, kH), QSize(4000, 50)).size(), QSize(kW, 50));
    EXPECT_TRUE(decode_picture(c.kind, c.data, QSize(kW, kH), QSize(0, 100)).isNull());
    if (c.kind != Kind::Jpeg)
      EXPECT_TRUE(decode_picture(c.kind, c.data.left(c.data.size() / 2), QSize(kW, kH), QSize(160, 100)).isNull());
  }
}

// On the page: a picture three times larger than it is shown sits where the
// layout puts it, at the size it is shown, with its own pixels.
TEST(Pictures, APageShowsALargePictureAtItsShownSize) {
  const QImage picture = cells(3, false);
  const QByteArray png = png_of(picture, PNG_COLOR_TYPE_RGB, 8, false);
  // 640 x 400 pixels shown as 160 x 100 page pixels (15 twips each).
  const std::string rtf = "{\\rtf1\\ansi Picture\\par{\\pict\\pngblip\\picw640\\pich400\\picwgoal2400\\pichgoal1500 " +
                          png.toHex().toStdString() + "}\\par}";
  RichTextBox box;
  box.set_text_rtf(rtf);
  const auto pages = paginate(*box.document(), kPageW, kPageH, Margins{});
  ASSERT_EQ(pages.size(), 1u);
  QImage page = blank_page_picture(kPageW, kPageH);
  ImageTarget target(page);
  const FormatRange fr = page_request(pages[0], target, Margins{});
  render_page(*box.document(), pages[0], target, Margins{});
  const auto placed = pictures_in_range(*box.document(), fr);
  ASSERT_EQ(placed.size(), 1u);
  const TwipRect& r = placed[0].rect;
  ASSERT_EQ(QSize(r.width(), r.height()), QSize(2400, 1500));
  const QImage shown = page.copy(r.left / 15, r.top / 15, 160, 100);
  EXPECT_EQ(mean_difference(shown, picture.scaled(160, 100, Qt::IgnoreAspectRatio, Qt::FastTransformation)), 0);
}

}  // namespace

}  // namespace docuvio::test::picture_cases
