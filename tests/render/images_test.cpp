// Image readers against independent decodes, their failures, the bitmap
// registry and the font aliases.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "child_peak.h"
#include "codecs/jpeg_errors.h"
#include "image_fixtures.h"
#include "libplenzo/core/context/context.h"
#include "libplenzo/core/images/images.h"
#include "libplenzo/core/render/render.h"
#include "many_scan_jpeg.h"
#include "raster/bitmap.h"

namespace kv::ui {
namespace {

using test::Bytes;
using test::Picture;
using test::Scratch;

// Rows padded to 16 bytes, as the renderer asks.
int32_t padded_pitch(int32_t w) { return ((w + 3) & ~3) * 4; }

struct Decoded {
  int32_t result = -1, width = 0, height = 0, alpha = -1;
  Picture picture;
};

Decoded load(const std::u16string& path) {
  Decoded d;
  uint8_t* pixels = nullptr;
  d.result = load_image_file(path.c_str(), &pixels, &d.width, &d.height, &d.alpha, padded_pitch);
  if (d.result == 0) {
    d.picture = test::picture_of(pixels, d.width, d.height, padded_pitch(d.width));
    // The loader fills only the first `width` pixels of a row.
    for (int y = 0; y < d.height; ++y)
      for (int x = d.width; x < (d.width + 3) / 4 * 4; ++x)
        EXPECT_EQ(reinterpret_cast<uint32_t*>(pixels + size_t(y) * padded_pitch(d.width))[x], 0u);
    free_image_pixels(pixels);
  }
  return d;
}

void expect_same(const Picture& ours, const Picture& ref, const std::string& what) {
  ASSERT_EQ(ours.width, ref.width) << what;
  ASSERT_EQ(ours.height, ref.height) << what;
  for (int y = 0; y < ref.height; ++y)
    for (int x = 0; x < ref.width; ++x)
      ASSERT_EQ(ours.at(x, y), ref.at(x, y)) << what << " at " << x << "," << y;
}

uint8_t wave(int x, int y, int k) { return static_cast<uint8_t>((x * 37 + y * 91 + k * 53) ^ (x * y)); }

test::PngLayout rgba_png(int w, int h, bool interlaced) {
  test::PngLayout s;
  s.width = w;
  s.height = h;
  s.colour_type = PNG_COLOR_TYPE_RGBA;
  s.interlaced = interlaced;
  for (int y = 0; y < h; ++y) {
    Bytes r;
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < 4; ++k) r.push_back(k == 3 ? static_cast<uint8_t>(x * 255 / (w - 1)) : wave(x, y, k));
    s.rows.push_back(r);
  }
  return s;
}

// Samples of `depth` bits packed from the top bit.
Bytes packed_row(int w, int depth, const std::function<int(int)>& sample) {
  Bytes r((size_t(w) * depth + 7) / 8, 0);
  for (int x = 0; x < w; ++x) {
    const int bit = x * depth;
    r[bit / 8] |= static_cast<uint8_t>(sample(x) << (8 - depth - bit % 8));
  }
  return r;
}

TEST(ImageCodecs, ExtensionsAreMatchedExactly) {
  Scratch dir;
  test::PngLayout png = rgba_png(4, 3, false);
  png.rows[0][0] = 200, png.rows[0][1] = 100, png.rows[0][2] = 50, png.rows[0][3] = 128;
  for (const char* name : {"a.PNG", "a.png", "a.Png", "b.jpeg", "c.Bmp"}) test::write_png(dir.path(name), png);
  for (const char* name : {"a.PNG", "a.png"}) {
    const Decoded d = load(dir.wide(name));
    ASSERT_EQ(d.result, 0) << name;
    EXPECT_EQ(d.picture.at(0, 0), 0x80643219u);
    EXPECT_EQ(d.alpha, 1);
    int32_t w = 0, h = 0;
    EXPECT_EQ(get_image_size(dir.wide(name).c_str(), &w, &h), 0);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 3);
  }
  for (const char* name : {"a.Png", "b.jpeg", "c.Bmp"}) {
    EXPECT_EQ(load(dir.wide(name)).result, -1) << name;
    int32_t w = 0, h = 0;
    EXPECT_EQ(get_image_size(dir.wide(name).c_str(), &w, &h), -1) << name;
  }
  struct {
    const char16_t* path;
    int32_t codec;
  } table[] = {{u"x.jpg", kCodecJpeg}, {u"x.JPG", kCodecJpeg}, {u"x.bmp", kCodecBmp}, {u"x.GIF", kCodecGif},
               {u"x.nvi", kCodecNvi},  {u"x.NVI", kCodecNvi},  {u"x.jPg", kCodecNone}, {u"png", kCodecNone},
               {u"", kCodecNone}};
  for (const auto& k : table) {
    ImageCodec codec;
    EXPECT_EQ(select_image_codec(k.path, &codec), k.codec);
    EXPECT_EQ(codec.size == nullptr, k.codec == kCodecNone);
  }
  EXPECT_EQ(load(dir.wide("missing.png")).result, -1);
}

TEST(ImageCodecs, PngFilesMatchPngImage) {
  Scratch dir;
  std::vector<std::pair<std::string, test::PngLayout>> files;
  files.push_back({"rgba", rgba_png(13, 9, false)});
  files.push_back({"rgba_interlaced", rgba_png(21, 17, true)});
  {
    test::PngLayout s;
    s.width = 11;
    s.height = 10;
    s.interlaced = true;
    for (int y = 0; y < s.height; ++y) {
      Bytes r;
      for (int x = 0; x < s.width; ++x)
        for (int k = 0; k < 3; ++k) r.push_back(wave(x, y, k));
      s.rows.push_back(r);
    }
    files.push_back({"rgb_interlaced", s});
  }
  for (int depth : {8, 4, 2, 1}) {
    test::PngLayout s;
    s.width = 19;
    s.height = 7;
    s.colour_type = PNG_COLOR_TYPE_PALETTE;
    s.depth = depth;
    const int n = 1 << depth;
    for (int i = 0; i < n; ++i)
      s.palette.push_back({static_cast<png_byte>(i * 7), static_cast<png_byte>(255 - i), static_cast<png_byte>(i * 3)});
    if (depth >= 2) s.trns = {0, 128, 255, 17};  // the first entries' alpha
    for (int y = 0; y < s.height; ++y) s.rows.push_back(packed_row(s.width, depth, [&](int x) { return (x + y) % n; }));
    files.push_back({"palette" + std::to_string(depth), s});
  }
  for (int depth : {8, 4, 2, 1}) {
    test::PngLayout s;
    s.width = 17;
    s.height = 5;
    s.colour_type = PNG_COLOR_TYPE_GRAY;
    s.depth = depth;
    s.interlaced = depth == 2;
    if (depth == 4) s.trns_grey = 3;
    for (int y = 0; y < s.height; ++y)
      s.rows.push_back(packed_row(s.width, depth, [&](int x) { return (x * 5 + y) % (1 << depth); }));
    files.push_back({"grey" + std::to_string(depth), s});
  }
  {
    test::PngLayout s;
    s.width = 6;
    s.height = 4;
    s.colour_type = PNG_COLOR_TYPE_GRAY_ALPHA;
    for (int y = 0; y < s.height; ++y) {
      Bytes r;
      for (int x = 0; x < s.width; ++x) {
        r.push_back(wave(x, y, 0));
        r.push_back(static_cast<uint8_t>(x * 51));
      }
      s.rows.push_back(r);
    }
    files.push_back({"grey_alpha", s});
  }
  for (auto& [name, layout] : files) {
    const std::string file = name + ".png";
    test::write_png(dir.path(file), layout);
    bool has_alpha = false;
    const Picture ref = test::png_reference(dir.path(file), &has_alpha);
    ASSERT_GT(ref.width, 0) << name;
    const Decoded d = load(dir.wide(file));
    ASSERT_EQ(d.result, 0) << name;
    EXPECT_EQ(d.alpha, has_alpha ? 1 : 0) << name;
    expect_same(d.picture, ref, name);
  }
}

TEST(ImageCodecs, SixteenBitPngKeepsEachHighByte) {
  Scratch dir;
  for (int colour : {PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGBA}) {
    const int channels = colour == PNG_COLOR_TYPE_RGB ? 3 : 4;
    test::PngLayout s;
    s.width = 5;
    s.height = 3;
    s.colour_type = colour;
    s.depth = 16;
    for (int y = 0; y < s.height; ++y) {
      Bytes r;
      for (int x = 0; x < s.width; ++x)
        for (int k = 0; k < channels; ++k) {
          r.push_back(k == 3 ? 255 : wave(x, y, k));
          r.push_back(0xFF);  // a low byte that rounding would carry into the high one
        }
      s.rows.push_back(r);
    }
    test::write_png(dir.path("deep.png"), s);
    const Decoded d = load(dir.wide("deep.png"));
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.alpha, channels == 4 ? 1 : 0);
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x)
        EXPECT_EQ(d.picture.at(x, y), 0xFF000000u | uint32_t{wave(x, y, 0)} << 16 | uint32_t{wave(x, y, 1)} << 8 |
                                           wave(x, y, 2));
  }
}

TEST(ImageCodecs, JpegFilesMatchDjpeg) {
  Scratch dir;
  const auto rgb = [](int x, int y) {
    return uint32_t{wave(x, y, 0)} << 16 | uint32_t(x * 255 / 40) << 8 | uint32_t(y * 255 / 30);
  };
  struct {
    const char* name;
    bool grey, progressive;
  } files[] = {{"baseline.jpg", false, false}, {"progressive.jpg", false, true}, {"grey.JPG", true, false}};
  for (const auto& f : files) {
    test::write_jpeg(dir.path(f.name), 41, 31, rgb, f.grey, f.progressive);
    const Picture ref = test::djpeg_reference(dir.path(f.name), dir.path("ref.ppm"));
    ASSERT_GT(ref.width, 0) << "djpeg " << f.name;
    const Decoded d = load(dir.wide(f.name));
    ASSERT_EQ(d.result, 0) << f.name;
    EXPECT_EQ(d.alpha, 0);
    expect_same(d.picture, ref, f.name);
    int32_t w = 0, h = 0;
    EXPECT_EQ(get_image_size(dir.wide(f.name).c_str(), &w, &h), 0);
    EXPECT_EQ(w, 41);
    EXPECT_EQ(h, 31);
  }
  // A marker segment the decoder skips: the source moves past it; cut inside
  // it, the file has ended early.
  Bytes jpg = test::read_file(dir.path("baseline.jpg"));
  Bytes app = {0xFF, 0xEF, 0x00, 0x66};
  app.resize(4 + 100, 0x5A);
  jpg.insert(jpg.begin() + 2, app.begin(), app.end());
  test::write_file(dir.path("marker.jpg"), jpg);
  const Decoded m = load(dir.wide("marker.jpg"));
  ASSERT_EQ(m.result, 0);
  expect_same(m.picture, test::djpeg_reference(dir.path("marker.jpg"), dir.path("ref.ppm")), "marker");
  test::write_file(dir.path("marker_cut.jpg"), Bytes(jpg.begin(), jpg.begin() + 60));
  EXPECT_EQ(load(dir.wide("marker_cut.jpg")).result, -1);
  // As many scans as the decoder goes through (one more is refused below).
  test::write_file(dir.path("scans.jpg"), kv::test::many_scan_jpeg(41, 31, kv::codecs::kMaxJpegScans));
  const Decoded s = load(dir.wide("scans.jpg"));
  ASSERT_EQ(s.result, 0);
  expect_same(s.picture, test::djpeg_reference(dir.path("scans.jpg"), dir.path("ref.ppm")), "scans");
}

TEST(ImageCodecs, GifImagesAreComposedLikeTheReference) {
  Scratch dir;
  const std::vector<GifColorType> palette = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255},
                                             {255, 255, 0}, {0, 255, 255}, {200, 100, 50}};
  auto frame = [](int left, int top, int w, int h, std::function<int(int, int)> index) {
    test::GifFrame f;
    f.left = left;
    f.top = top;
    f.width = w;
    f.height = h;
    f.index = std::move(index);
    return f;
  };
  std::vector<std::pair<std::string, test::GifLayout>> files;
  {  // one image, a transparent index
    test::GifLayout s{20, 12, palette, true, {}};
    test::GifFrame f = frame(0, 0, 20, 12, [](int x, int y) { return (x + y) % 7; });
    f.control = true;
    f.transparent = 3;
    s.frames.push_back(f);
    files.push_back({"single", s});
  }
  {  // a second image hanging over the right and bottom edges, and interlaced
    test::GifLayout s{16, 16, palette, false, {}};
    s.frames.push_back(frame(0, 0, 16, 16, [](int x, int) { return 1 + x % 3; }));
    test::GifFrame f = frame(10, 9, 12, 11, [](int x, int y) { return (x * y) % 7; });
    f.interlaced = true;
    f.control = true;
    f.transparent = 0;
    s.frames.push_back(f);
    files.push_back({"clipped", s});
  }
  {  // disposal 2, a delay that stops before the last image, a local table
    test::GifLayout s{10, 10, palette, false, {}};
    test::GifFrame a = frame(0, 0, 10, 10, [](int, int) { return 4; });
    a.control = true;
    a.disposal = 2;
    s.frames.push_back(a);
    test::GifFrame b = frame(2, 2, 4, 4, [](int, int) { return 5; });
    b.local = {{9, 9, 9}, {8, 8, 8}, {7, 7, 7}, {6, 6, 6}, {5, 5, 5}, {4, 4, 4}};
    s.frames.push_back(b);
    test::GifFrame c = frame(1, 1, 3, 3, [](int, int) { return 6; });
    c.control = true;
    c.delay = 10;
    s.frames.push_back(c);
    s.frames.push_back(frame(0, 0, 10, 10, [](int, int) { return 1; }));
    files.push_back({"timeline", s});
  }
  {  // indexes past a four-colour table are left alone
    test::GifLayout s{8, 4, {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {1, 2, 3}}, false, {}};
    s.frames.push_back(frame(0, 0, 8, 4, [](int x, int) { return x < 4 ? x : 3; }));
    s.frames.push_back(frame(0, 0, 8, 4, [](int x, int) { return x < 4 ? 4 + x : 0; }));
    files.push_back({"short_table", s});
  }
  {  // no global table at all: nothing is drawn
    test::GifLayout s{6, 6, {}, false, {}};
    test::GifFrame f = frame(0, 0, 6, 6, [](int, int) { return 1; });
    f.local = {{1, 1, 1}, {2, 2, 2}};
    s.frames.push_back(f);
    files.push_back({"tableless", s});
  }
  for (auto& [name, layout] : files) {
    const std::string file = name + ".gif";
    test::write_gif(dir.path(file), layout);
    Picture ref;
    ASSERT_TRUE(test::gif_reference(dir.path(file), &ref)) << name;
    const Decoded d = load(dir.wide(file));
    ASSERT_EQ(d.result, 0) << name;
    EXPECT_EQ(d.alpha, 0);
    expect_same(d.picture, ref, name);
  }
  // What the cases show, spelled out: the delayed image is the last drawn,
  // and the local-table image left the canvas as it was.
  const Decoded t = load(dir.wide("timeline.gif"));
  EXPECT_EQ(t.picture.at(0, 0), 0u);          // disposal 2: back to black
  EXPECT_EQ(t.picture.at(2, 2), 0xC86432u);   // index 6
  EXPECT_EQ(t.picture.at(5, 5), 0u);          // the local table's image was not drawn
  const Decoded c = load(dir.wide("clipped.gif"));
  EXPECT_EQ(c.picture.at(15, 15), 0x00FF00u);  // image pixel (5, 6): index 30 % 7 = 2
}

TEST(ImageCodecs, BmpAndNviFiles) {
  Context context({});  // the palette, the registry and the aliases are kept in it
  ContextScope current(context);
  Scratch dir;
  const auto rgb = [](int x, int y) { return uint32_t{wave(x, y, 0)} << 16 | uint32_t{wave(x, y, 1)} << 8 | wave(x, y, 2); };
  struct Case {
    const char* name;
    test::BmpLayout layout;
  };
  test::BmpLayout bottom_up{7, 5, 24, 0, 40, 0, {}, 0, rgb};
  test::BmpLayout top_down = bottom_up;
  top_down.height = -5;
  test::BmpLayout offset = bottom_up;
  offset.gap = 10;  // the pixels start where the file header says
  for (const Case& k : {Case{"bottom_up.bmp", bottom_up}, Case{"top_down.bmp", top_down}, Case{"offset.BMP", offset}}) {
    test::write_file(dir.path(k.name), test::make_bmp(k.layout));
    const Decoded d = load(dir.wide(k.name));
    ASSERT_EQ(d.result, 0) << k.name;
    EXPECT_EQ(d.alpha, 0);
    Picture ref;
    ref.width = 7;
    ref.height = 5;
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) ref.px.push_back(rgb(x, y));
    expect_same(d.picture, ref, k.name);
  }

  // 1 bit, width 10: eight pixels from the first byte of a row, two from the
  // top bits of the second; the palette follows a larger info header.
  reset_bmp_two_colour_palette();
  test::BmpLayout mono{10, 3, 1, 0, 108, 4, {0x112233, 0xAABBCC}, 2, [](int x, int y) { return uint32_t((x + y) & 1); }};
  test::write_file(dir.path("mono.bmp"), test::make_bmp(mono));
  const Decoded m = load(dir.wide("mono.bmp"));
  ASSERT_EQ(m.result, 0);
  ASSERT_EQ(m.width, 10);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 10; ++x) EXPECT_EQ(m.picture.at(x, y), (x + y) & 1 ? 0xAABBCCu : 0x112233u) << x << "," << y;
  // A file with one colour changes entry 0 of the palette that every file shares.
  test::BmpLayout one = mono;
  one.palette = {0x010203};
  one.colours_used = 1;
  test::write_file(dir.path("one.bmp"), test::make_bmp(one));
  const Decoded o = load(dir.wide("one.bmp"));
  ASSERT_EQ(o.result, 0);
  EXPECT_EQ(o.picture.at(0, 0), 0x010203u);
  EXPECT_EQ(o.picture.at(1, 0), 0xAABBCCu);
  EXPECT_EQ(bmp_two_colour_palette()[0], 0x010203u);
  reset_bmp_two_colour_palette();

  // NVI: 16 x 8, one byte per column, bit 7 the top row.
  Bytes nvi(7 + 16, 0);
  nvi[3] = 2;
  nvi[5] = 1;
  for (int x = 0; x < 16; ++x) nvi[7 + x] = static_cast<uint8_t>(0x80 >> (x % 8));
  test::write_file(dir.path("diag.nvi"), nvi);
  int32_t w = 0, h = 0;
  EXPECT_EQ(get_image_size(dir.wide("diag.nvi").c_str(), &w, &h), 0);
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 8);
  const Decoded n = load(dir.wide("diag.nvi"));
  ASSERT_EQ(n.result, 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) EXPECT_EQ(n.picture.at(x, y), x % 8 == y ? 0u : 0xFFFFFFu) << x << "," << y;
  test::write_file(dir.path("tall.NVI"), test::make_nvi(8, 24, [](int x, int y) { return x == y % 8 && y >= 16; }));
  const Decoded t = load(dir.wide("tall.NVI"));
  ASSERT_EQ(t.result, 0);
  EXPECT_EQ(t.picture.at(1, 17), 0u);
  EXPECT_EQ(t.picture.at(1, 9), 0xFFFFFFu);
}

// A PNG chunk's length as big-endian bytes.
Bytes be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

// Each reader refuses sides over 16384 and files shorter than their pixels,
// and takes no more memory for a damaged file than a small one needs: a
// chunk that claims more bytes than the file holds (which libpng, taking
// it for a benign error, would hold and clear whole: 1.9 GB for 49 bytes).
// A JPEG of more scans than the decoder goes through (each passes over
// every block of the picture) is refused too.
TEST(ImageCodecs, DamagedAndOversizedFilesGiveMinusOne) {
  Scratch dir;
  std::vector<std::pair<std::string, Bytes>> bad;
  const auto flat = [](int, int) { return 0x808080u; };
  {
    test::BmpLayout s{16385, 1, 24, 0, 40, 0, {}, 0, flat};
    bad.push_back({"wide.bmp", test::make_bmp(s)});
    Bytes cut = test::make_bmp({9, 9, 24, 0, 40, 0, {}, 0, flat});
    cut.resize(cut.size() - 30);
    bad.push_back({"cut.bmp", cut});
    bad.push_back({"rle.bmp", test::make_bmp({4, 4, 24, 1, 40, 0, {}, 0, flat})});
    bad.push_back({"eight.bmp", test::make_bmp({4, 4, 8, 0, 40, 0, {}, 0, flat})});
    bad.push_back({"short.bmp", Bytes(53, 'B')});
    Bytes nvi = test::make_nvi(16, 16, [](int, int) { return true; });
    nvi.pop_back();
    bad.push_back({"cut.nvi", nvi});
    bad.push_back({"empty.nvi", Bytes{0, 0, 0, 0, 0, 4, 0}});
  }
  {
    test::PngLayout s = rgba_png(16385, 1, false);
    test::write_png(dir.path("wide.png"), s);
    bad.push_back({"wide.png", test::read_file(dir.path("wide.png"))});
    test::write_png(dir.path("ok.png"), rgba_png(30, 30, false));
    Bytes png = test::read_file(dir.path("ok.png"));
    Bytes cut(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
    bad.push_back({"cut.png", cut});
    Bytes crc = png;
    crc[40] ^= 0x55;  // inside the image data: its check fails
    bad.push_back({"crc.png", crc});
    // A suggested palette before the pixels, then the text after them
    // (where the end chunk was), each claiming 0x73737373 bytes.
    const Bytes claim = be32(0x73737373);
    Bytes splt(png.begin(), png.begin() + 33);  // the signature and IHDR
    for (const Bytes& part : {claim, Bytes{'s', 'P', 'L', 'T', 's', 's', 's', 's', 's', 's', 's', 0}})
      splt.insert(splt.end(), part.begin(), part.end());
    ASSERT_EQ(splt.size(), 49u);
    bad.push_back({"splt_claims_more.png", splt});
    Bytes text(png.begin(), png.end() - 12);
    for (const Bytes& part : {claim, Bytes{'t', 'E', 'X', 't', 'T', 'i', 't', 'l', 'e', 0, 'a'}})
      text.insert(text.end(), part.begin(), part.end());
    bad.push_back({"text_claims_more.png", text});
  }
  {
    const auto rgb = [](int x, int y) { return uint32_t(x * y); };
    test::write_jpeg(dir.path("ok.jpg"), 64, 64, rgb, false, false);
    Bytes jpg = test::read_file(dir.path("ok.jpg"));
    bad.push_back({"cut.jpg", Bytes(jpg.begin(), jpg.begin() + static_cast<long>(jpg.size() * 2 / 3))});
    test::write_jpeg(dir.path("ok2.jpg"), 64, 64, rgb, false, true);
    Bytes prog = test::read_file(dir.path("ok2.jpg"));
    bad.push_back({"cut_progressive.jpg", Bytes(prog.begin(), prog.begin() + static_cast<long>(prog.size() / 2))});
    Bytes wide = jpg;
    for (size_t i = 0; i + 8 < wide.size(); ++i)
      if (wide[i] == 0xFF && wide[i + 1] == 0xC0) {  // SOF0: height at +5, width at +7
        wide[i + 7] = 0x40;
        wide[i + 8] = 0x01;  // 16385
        break;
      }
    bad.push_back({"wide.jpg", wide});
    bad.push_back({"garbage.jpg", Bytes{0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x02, 0x13, 0x37}});
    bad.push_back({"scans.jpg", kv::test::many_scan_jpeg(64, 64, kv::codecs::kMaxJpegScans + 1)});
  }
  {
    test::GifLayout s{16385, 2, {{1, 2, 3}, {4, 5, 6}}, false, {}};
    s.frames.push_back({0, 0, 2, 2, false, {}, false, 0, 0, -1, [](int, int) { return 1; }});
    test::write_gif(dir.path("wide.gif"), s);
    bad.push_back({"wide.gif", test::read_file(dir.path("wide.gif"))});
    test::GifLayout ok{40, 40, {{1, 2, 3}, {4, 5, 6}}, false, {}};
    ok.frames.push_back({0, 0, 40, 40, false, {}, false, 0, 0, -1, [](int x, int y) { return (x ^ y) & 1; }});
    test::write_gif(dir.path("ok.gif"), ok);
    Bytes gif = test::read_file(dir.path("ok.gif"));
    bad.push_back({"cut.gif", Bytes(gif.begin(), gif.begin() + static_cast<long>(gif.size() - 20))});
    test::GifLayout none{4, 4, {{1, 2, 3}, {4, 5, 6}}, false, {}};
    test::write_gif(dir.path("none.gif"), none);
    bad.push_back({"none.gif", test::read_file(dir.path("none.gif"))});
  }
  for (const auto& [name, bytes] : bad) {
    test::write_file(dir.path(name), bytes);
    EXPECT_EQ(load(dir.wide(name)).result, -1) << name;
    const std::u16string path = dir.wide(name);
    const kv::test::ChildPeak refused = kv::test::peak_in_child([&] {
      uint8_t* pixels = nullptr;
      int32_t w = 0, h = 0, a = 0;
      const int32_t r = load_image_file(path.c_str(), &pixels, &w, &h, &a, padded_pitch);
      if (r == 0) free_image_pixels(pixels);
      return r == -1;
    });
    EXPECT_TRUE(refused.ended && refused.answer) << name;
    EXPECT_LT(refused.growth, uint64_t{64} << 20) << name;
  }
  int32_t w = 0, h = 0;
  for (const char* name : {"wide.bmp", "short.bmp", "wide.png", "wide.jpg", "wide.gif", "empty.nvi"})
    EXPECT_EQ(get_image_size(dir.wide(name).c_str(), &w, &h), -1) << name;
}

// JPEG files of a few kilobytes that claim a huge picture and many scans
// (libjpeg goes over every block a scan covers, and keeps every coefficient
// of a progressive picture): refused before any scan is decoded, for their
// size as for their pixels, at no cost to speak of; a progressive photo is
// read. Each under a CPU ceiling far above what it takes: a reader that did
// the work such a file claims (seconds, gigabytes) fails there.
TEST(ImageCodecs, CostlyJpegsAreRefusedBeforeTheirScans) {
  Scratch dir;
  for (const kv::test::CostlyJpeg& c : kv::test::costly_jpegs()) {
    SCOPED_TRACE(c.name);
    test::write_file(dir.path("costly.jpg"), c.bytes);
    const std::u16string path = dir.wide("costly.jpg");
    const kv::test::ChildPeak read = kv::test::peak_in_child(
        [&] {
          int32_t w = 0, h = 0, a = 0;
          const bool sized = get_image_size(path.c_str(), &w, &h) == 0;
          uint8_t* pixels = nullptr;
          const bool loaded = load_image_file(path.c_str(), &pixels, &w, &h, &a, padded_pitch) == 0;
          if (loaded) free_image_pixels(pixels);
          return sized == c.shown && loaded == c.shown && (!c.shown || (w == c.width && h == c.height));
        },
        5);
    EXPECT_TRUE(read.ended && read.answer);
    EXPECT_LT(read.growth, uint64_t{64} << 20);
  }
}

TEST(BitmapRegistry, DecodesOnFirstUseAndTriesAgainWhileThatFails) {
  Context context({});  // the palette, the registry and the aliases are kept in it
  ContextScope current(context);
  Scratch dir;
  reset_bitmap_registry();
  test::write_png(dir.path("icon.png"), rgba_png(5, 3, false));
  int32_t w = 0, h = 0;
  EXPECT_EQ(register_bitmap_path(0xF000, dir.wide("icon.png").c_str(), &w, &h), 0);
  EXPECT_EQ(w, 5);
  EXPECT_EQ(h, 3);
  raster::Bitmap* b = get_bitmap(0xF000);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b, get_bitmap(0xF000));  // decoded once, then shared
  EXPECT_EQ(b->format, raster::kBitmap32);
  EXPECT_EQ(b->stride, 32);
  EXPECT_EQ(b->has_alpha, 1);

  // A file that went away after registration: none at every call, and the
  // next call finds it again once it is back.
  test::write_png(dir.path("gone.png"), rgba_png(6, 2, false));
  EXPECT_EQ(register_bitmap_path(0xF001, dir.wide("gone.png").c_str(), &w, &h), 0);
  std::remove(dir.path("gone.png").c_str());
  EXPECT_EQ(get_bitmap(0xF001), nullptr);
  EXPECT_EQ(get_bitmap(0xF001), nullptr);
  test::write_png(dir.path("gone.png"), rgba_png(6, 2, false));
  EXPECT_NE(get_bitmap(0xF001), nullptr);

  // Unknown sizes are still registered.
  EXPECT_EQ(register_bitmap_path(0xF002, u"/no/such.png", &w, &h), -1);
  EXPECT_EQ(w, -1);
  EXPECT_EQ(h, -1);
  EXPECT_NE(bitmap_path(0xF002), nullptr);
  EXPECT_EQ(get_bitmap(0xF002), nullptr);
  // No entry in an existing page, or no page: none.
  EXPECT_EQ(get_bitmap(0xF0FF), nullptr);
  EXPECT_EQ(get_bitmap(0x1234), nullptr);

  // Replacing: nothing without a page; the page index for the loading form.
  replace_bitmap_path(0x2201, dir.wide("icon.png").c_str(), &w, &h);
  EXPECT_EQ(bitmap_path(0x2201), nullptr);
  EXPECT_EQ(replace_and_load_bitmap(0x2201, dir.wide("icon.png").c_str(), &w, &h), 0x22);
  EXPECT_EQ(replace_and_load_bitmap(0xF000, u"/no/such.png", &w, &h), -1);
  EXPECT_EQ(get_bitmap(0xF000), nullptr);
  const intptr_t loaded = replace_and_load_bitmap(0xF000, dir.wide("gone.png").c_str(), &w, &h);
  EXPECT_EQ(loaded, reinterpret_cast<intptr_t>(get_bitmap(0xF000)));
  EXPECT_EQ(reinterpret_cast<raster::Bitmap*>(loaded)->width, 6);
  replace_bitmap_path(0xF000, dir.wide("icon.png").c_str(), &w, &h);
  EXPECT_EQ(w, 5);
  EXPECT_EQ(get_bitmap(0xF000)->width, 5);
  free_bitmap_registry();
  EXPECT_EQ(bitmap_path(0xF000), nullptr);
}

TEST(FontAliases, ExactNamesOnly) {
  Context context({});  // the palette, the registry and the aliases are kept in it
  ContextScope current(context);
  const char16_t* alias = nullptr;
  EXPECT_EQ(find_font_alias(u"Arial", &alias), 0);  // before the table is built
  init_font_aliases();
  for (const char16_t* face : {u"Arial", u"arial", u"Times New Roman"}) {
    EXPECT_EQ(find_font_alias(face, &alias), 1);
    EXPECT_EQ(std::u16string(alias), u"\u51BC\u6781");
  }
  for (const char16_t* face : {u"ARIAL", u"Arial ", u"Scans", u""}) {
    EXPECT_EQ(find_font_alias(face, &alias), 0);
    EXPECT_EQ(std::u16string(alias), u"");
  }
  free_font_aliases();
}

}  // namespace
}  // namespace kv::ui
