// Loading BMP files into the 8-bit terminal bitmap: output form, colour
// reduction, 8-bit pass-through and resize, and every refusal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "../../sim/support/fifo_feeder.h"
#include "image_fixtures.h"

using namespace kv::test::image;
using kv::proto::kImageKindBitmap;

namespace {

Bgr gradient(int x, int y) {
  return {static_cast<uint8_t>(x * 5), static_cast<uint8_t>(y * 3 + x),
          static_cast<uint8_t>(255 - x * 2)};
}

void expect_header(const Converted& c, int w, int h) {
  const uint32_t pixels = ((static_cast<uint32_t>(w) + 3) & ~3u) * static_cast<uint32_t>(h);
  ASSERT_EQ(c.rc, 0);
  EXPECT_EQ(c.length, 1078 + pixels);
  EXPECT_EQ(c.buffer[0], 'B');
  EXPECT_EQ(c.buffer[1], 'M');
  EXPECT_EQ(get32(c.bmp() + 2), 1078 + pixels);
  EXPECT_EQ(get32(c.bmp() + 6), 0u);
  EXPECT_EQ(c.offset(), 1078u);
  EXPECT_EQ(get32(c.bmp() + 14), 40u);
  EXPECT_EQ(c.width(), w);
  EXPECT_EQ(c.stored_height(), -h);
  EXPECT_EQ(get16(c.bmp() + 26), 1);
  EXPECT_EQ(get16(c.bmp() + 28), 8);
  EXPECT_EQ(get32(c.bmp() + 30), 0u);
  EXPECT_EQ(get32(c.bmp() + 34), pixels);
  for (int i = 38; i < 54; ++i) EXPECT_EQ(c.buffer[i], 0) << "header byte " << i;
}

}  // namespace

TEST(ImageBmp, TwentyFourBitAtItsOwnSizeGivesTheFullTopDownBitmap) {
  TempDir dir;
  // 100 x 50: 1078 + 5000 bytes; 101 x 3 pads rows to 104 bytes.
  for (auto [w, h] : {std::pair{100, 50}, std::pair{101, 3}}) {
    SCOPED_TRACE(testing::Message() << w << " x " << h);
    const auto path = dir.write("a.bmp", make_bmp24(w, h, gradient));
    const Converted c = convert(path, kImageKindBitmap, w, h);
    expect_header(c, w, h);
    const uint32_t stride = (static_cast<uint32_t>(w) + 3) & ~3u;
    for (int y = 0; y < h; ++y)
      for (uint32_t x = static_cast<uint32_t>(w); x < stride; ++x)
        EXPECT_EQ(c.buffer[1078 + stride * y + x], 0) << "row padding";
  }
}

TEST(ImageBmp, RowsComeOutTopDownWhateverTheFileOrder) {
  TempDir dir;
  const Bgr top{200, 10, 10}, bottom{10, 10, 200};
  auto px = [&](int, int y) { return y < 4 ? top : bottom; };
  for (bool top_down : {false, true}) {
    SCOPED_TRACE(top_down ? "top-down file" : "bottom-up file");
    const auto path = dir.write("o.bmp", make_bmp24(8, 8, px, top_down));
    const Converted c = convert(path, kImageKindBitmap, 8, 8);
    ASSERT_EQ(c.rc, 0);
    // Both colours sit on cell centres' neighbourhoods; the nearest entries decide.
    const Bgr t = c.colour(3, 0), b = c.colour(3, 7);
    EXPECT_GT(t.b, t.r);
    EXPECT_GT(b.r, b.b);
  }
}

// A single colour fills one histogram cell: palette entry 0 is that cell's
// centre, every other entry is cleared (so stale palette bytes in the
// buffer cannot capture pixels), and every pixel is index 0.
TEST(ImageBmp, SolidColourGivesEntryZeroAtItsCellCentre) {
  const Bgr colours[] = {{0, 0, 0},   {255, 255, 255}, {7, 3, 7},
                         {8, 4, 8},   {200, 100, 50},  {31, 130, 250}};
  TempDir dir;
  for (const Bgr col : colours) {
    SCOPED_TRACE(testing::Message() << int(col.b) << "," << int(col.g) << "," << int(col.r));
    const auto path = dir.write("s.bmp", make_bmp24(30, 20, [&](int, int) { return col; }));
    // Stale bytes, and the exact colour itself at entry 5, as a previous
    // conversion might have left them.
    Converted c;
    c.buffer.assign(0x10000, 0xAB);
    c.buffer[54 + 20] = col.b;
    c.buffer[54 + 21] = col.g;
    c.buffer[54 + 22] = col.r;
    kv::proto::BmpBuffer out;
    out.data = c.buffer.data();
    out.size = 0x10000;
    out.width = 30;
    out.height = 20;
    c.rc = kv::proto::LoadSTermImage(path.c_str(), kImageKindBitmap, out);
    c.length = out.length;
    expect_header(c, 30, 20);

    const uint8_t* p = c.palette();
    EXPECT_EQ(p[0], 8 * (col.b / 8) + 4);
    EXPECT_EQ(p[1], 4 * (col.g / 4) + 2);
    EXPECT_EQ(p[2], 8 * (col.r / 8) + 4);
    for (int i = 3; i < 1024; ++i) ASSERT_EQ(p[i], 0) << "palette byte " << i;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 30; ++x) ASSERT_EQ(c.index(x, y), 0) << x << "," << y;
  }
}

// Colours on cell centres carry no dithering error, so each maps back to
// itself; one palette entry per colour, the rest cleared.
TEST(ImageBmp, FewColoursMapExactlyToTheirOwnEntries) {
  const Bgr quad[4] = {{4, 2, 4}, {252, 254, 252}, {100, 50, 196}, {20, 250, 132}};
  auto px = [&](int x, int y) { return quad[(x / 5) % 2 + 2 * ((y / 3) % 2)]; };
  TempDir dir;
  const auto path = dir.write("q.bmp", make_bmp24(20, 12, px));
  const Converted c = convert(path, kImageKindBitmap, 20, 12);
  expect_header(c, 20, 12);
  std::set<std::tuple<int, int, int>> entries;
  for (int i = 0; i < 4; ++i)
    entries.emplace(c.palette()[4 * i], c.palette()[4 * i + 1], c.palette()[4 * i + 2]);
  std::set<std::tuple<int, int, int>> want;
  for (const Bgr q : quad) want.emplace(q.b, q.g, q.r);
  EXPECT_EQ(entries, want);
  for (int i = 16; i < 1024; ++i) ASSERT_EQ(c.palette()[i], 0) << "palette byte " << i;
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(c.colour(x, y), px(x, y)) << x << "," << y;
}

// A smooth picture with thousands of colours: the palette and the error
// diffusion must keep the picture close to the source on average.
TEST(ImageBmp, ManyColoursStayCloseToTheSource) {
  auto px = [](int x, int y) {
    return Bgr{static_cast<uint8_t>(x * 255 / 99), static_cast<uint8_t>(y * 255 / 79),
               static_cast<uint8_t>((x + y) * 255 / 178)};
  };
  TempDir dir;
  const auto path = dir.write("m.bmp", make_bmp24(100, 80, px));
  const Converted c = convert(path, kImageKindBitmap, 100, 80);
  expect_header(c, 100, 80);
  std::set<int> used;
  long err = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 100; ++x) {
      used.insert(c.index(x, y));
      const Bgr a = c.colour(x, y), b = px(x, y);
      err += std::abs(a.b - b.b) + std::abs(a.g - b.g) + std::abs(a.r - b.r);
    }
  EXPECT_GT(used.size(), 200u);
  EXPECT_LT(err / (100.0 * 80 * 3), 6.0);  // mean error per byte
}

TEST(ImageBmp, EightBitAtItsOwnSizePassesThroughMadeTopDown) {
  TempDir dir;
  auto idx = [](int x, int y) { return static_cast<uint8_t>(x * 16 + y); };
  // A full palette and a short one (16 entries, pixel offset 118).
  for (int entries : {256, 16}) {
    for (bool top_down : {false, true}) {
      SCOPED_TRACE(testing::Message() << entries << " entries, top_down " << top_down);
      const Bytes file = make_bmp8(10, 7, idx, top_down, entries);
      const auto path = dir.write("p.bmp", file);
      const Converted c = convert(path, kImageKindBitmap, 10, 7);
      ASSERT_EQ(c.rc, 0);
      EXPECT_EQ(c.length, file.size());
      EXPECT_EQ(c.stored_height(), -7);
      // Header and palette are the file's own.
      EXPECT_TRUE(std::equal(file.begin(), file.begin() + 22, c.buffer.begin()));
      const uint32_t off = 54 + 4 * entries;
      EXPECT_TRUE(std::equal(file.begin() + 26, file.begin() + off, c.buffer.begin() + 26));
      for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 10; ++x) ASSERT_EQ(c.index(x, y), idx(x, y)) << x << "," << y;
    }
  }
}

// Resizing an 8-bit file samples pixels and keeps the file's palette.
TEST(ImageBmp, EightBitResizeSamplesAndKeepsThePalette) {
  TempDir dir;
  auto idx = [](int x, int y) { return static_cast<uint8_t>(10 * y + x); };
  for (bool top_down : {false, true}) {
    SCOPED_TRACE(top_down ? "top-down file" : "bottom-up file");
    const Bytes file = make_bmp8(8, 8, idx, top_down);
    const auto path = dir.write("r.bmp", file);
    const Converted c = convert(path, kImageKindBitmap, 4, 4);
    expect_header(c, 4, 4);
    EXPECT_TRUE(std::equal(file.begin() + 54, file.begin() + 1078, c.buffer.begin() + 54));
    // Halving takes every second pixel of every second row, counted from the
    // first row of the file; a bottom-up file is then turned top-down.
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        const int src_y = top_down ? 2 * y : 7 - 2 * (3 - y);
        ASSERT_EQ(c.index(x, y), idx(2 * x, src_y)) << x << "," << y;
      }
  }
}

TEST(ImageBmp, CannotOpenGivesElevenAndUnknownKindNine) {
  TempDir dir;
  EXPECT_EQ(convert(dir.file("missing.bmp"), kImageKindBitmap, 10, 10).rc, 11);
  EXPECT_EQ(convert(dir.path(), kImageKindBitmap, 10, 10).rc, 11);  // a folder
  // A fifo is no file either, and nothing waits on it (a reader that took it
  // for one would get a good bitmap).
  const std::string fifo = dir.file("pipe.bmp");
  ASSERT_TRUE(kv::test::make_fifo(fifo));
  const Bytes good = make_bmp24(10, 10, gradient);
  EXPECT_EQ(kv::test::through_fifo(fifo, std::string(good.begin(), good.end()),
                                   [&] { return convert(fifo, kImageKindBitmap, 10, 10).rc; }),
            11);
  const auto path = dir.write("k.bmp", make_bmp24(10, 10, gradient));
  EXPECT_EQ(convert(path, 0, 10, 10).rc, 9);
  EXPECT_EQ(convert(path, 3, 10, 10).rc, 9);
}

// Header fields taken from the file are checked before they are trusted.
TEST(ImageBmp, MalformedHeadersGiveTwelve) {
  const Bytes good = make_bmp24(10, 10, gradient);
  struct Case {
    const char* what;
    std::function<void(Bytes&)> spoil;
  } cases[] = {
      {"not BM", [](Bytes& f) { f[1] = 'A'; }},
      {"stored size above file", [](Bytes& f) { put32(f, 2, static_cast<uint32_t>(f.size()) + 1); }},
      {"stored size below header", [](Bytes& f) { put32(f, 2, 20); }},
      {"huge pixel offset", [](Bytes& f) { put32(f, 10, 0xFFFFFFF0u); }},
      {"pixel offset inside header", [](Bytes& f) { put32(f, 10, 20); }},
      {"rows past the end", [](Bytes& f) { put32(f, 10, 60); }},
      {"info header too small", [](Bytes& f) { put32(f, 14, 12); }},
      {"info header past the end", [](Bytes& f) { put32(f, 14, 0x7FFFFFFF); }},
      {"1 bit", [](Bytes& f) { put16(f, 28, 1); }},
      {"16 bits", [](Bytes& f) { put16(f, 28, 16); }},
      {"32 bits", [](Bytes& f) { put16(f, 28, 32); }},
      {"compressed", [](Bytes& f) { put32(f, 30, 1); }},
      {"width 0", [](Bytes& f) { put32(f, 18, 0); }},
      {"negative width", [](Bytes& f) { put32(f, 18, static_cast<uint32_t>(-10)); }},
      {"height 0", [](Bytes& f) { put32(f, 22, 0); }},
      {"height INT_MIN", [](Bytes& f) { put32(f, 22, 0x80000000u); }},
      {"taller than its rows", [](Bytes& f) { put32(f, 22, 11); }},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes f = good;
    c.spoil(f);
    const auto path = dir.write("bad.bmp", f);
    EXPECT_EQ(convert(path, kImageKindBitmap, 10, 10).rc, 12);
    EXPECT_EQ(convert(path, kImageKindBitmap, 5, 5).rc, 12);
  }
}

// Every cut of a valid file is refused, whether or not its stored size was
// cut with it.
TEST(ImageBmp, TruncatedFilesGiveTwelve) {
  TempDir dir;
  for (int bits : {8, 24}) {
    const Bytes good = bits == 8 ? make_bmp8(10, 10, [](int x, int) { return uint8_t(x); })
                                 : make_bmp24(10, 10, gradient);
    for (size_t n = 0; n < good.size(); n += (n < 80 ? 1 : 37)) {
      SCOPED_TRACE(testing::Message() << bits << " bits cut to " << n);
      Bytes f(good.begin(), good.begin() + static_cast<long>(n));
      const auto path = dir.write("cut.bmp", f);
      EXPECT_EQ(convert(path, kImageKindBitmap, 10, 10).rc, 12);
      if (n >= 6) {
        put32(f, 2, static_cast<uint32_t>(n));
        dir.write("cut.bmp", f);
        EXPECT_EQ(convert(path, kImageKindBitmap, 10, 10).rc, 12);
        EXPECT_EQ(convert(path, kImageKindBitmap, 5, 5).rc, 12);
      }
    }
  }
}

// Random damage to header and pixels never crashes (run under the sanitizer
// build); the result is always one of the defined codes.
TEST(ImageBmp, DamagedFilesNeverCrash) {
  TempDir dir;
  const Bytes good8 = make_bmp8(12, 9, [](int x, int y) { return uint8_t(x * y); });
  const Bytes good24 = make_bmp24(12, 9, gradient);
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  for (int round = 0; round < 400; ++round) {
    Bytes f = round % 2 ? good8 : good24;
    const int hits = 1 + static_cast<int>(next() % 4);
    for (int i = 0; i < hits; ++i) f[next() % 60] = static_cast<uint8_t>(next());
    const auto path = dir.write("d.bmp", f);
    for (auto [w, h] : {std::pair{12, 9}, std::pair{7, 30}}) {
      const int rc = convert(path, kImageKindBitmap, w, h).rc;
      EXPECT_TRUE(rc == 0 || rc == 3 || rc == 9 || rc == 12) << "rc " << rc;
    }
  }
}

TEST(ImageBmp, SizeLimitsGiveNine) {
  TempDir dir;
  const auto p24 = dir.write("s24.bmp", make_bmp24(10, 10, gradient));
  const auto p8 = dir.write("s8.bmp", make_bmp8(10, 10, [](int x, int) { return uint8_t(x); }));
  // Rescaling needs 1..240 x 1..320.
  for (auto [w, h] : {std::pair{0, 10}, std::pair{-3, 10}, std::pair{241, 10}, std::pair{10, 0},
                      std::pair{10, -1}, std::pair{10, 321}}) {
    SCOPED_TRACE(testing::Message() << w << " x " << h);
    EXPECT_EQ(convert(p24, kImageKindBitmap, w, h).rc, 9);
    EXPECT_EQ(convert(p8, kImageKindBitmap, w, h).rc, 9);
  }
  EXPECT_EQ(convert(p24, kImageKindBitmap, 240, 268).rc, 0);
  EXPECT_EQ(convert(p8, kImageKindBitmap, 1, 320).rc, 0);

  // A 24-bit source wider than 21844 pixels cannot have a 16-bit stride,
  // even where the header alone describes it.
  Bytes wide = make_bmp24(10, 1, gradient);
  put32(wide, 18, 21845);
  EXPECT_EQ(convert(dir.write("w.bmp", wide), kImageKindBitmap, 10, 1).rc, 9);
  const auto w21844 = dir.write("w2.bmp", make_bmp24(21844, 1, gradient));
  EXPECT_EQ(convert(w21844, kImageKindBitmap, 100, 1).rc, 0);

  // Sources 65536 pixels high are refused when rescaling.
  const auto tall8 = dir.write("t8.bmp", make_bmp8(1, 65536, [](int, int) { return uint8_t(1); }));
  const auto tall24 = dir.write("t24.bmp", make_bmp24(1, 65536, gradient));
  EXPECT_EQ(convert(tall8, kImageKindBitmap, 1, 100).rc, 9);
  EXPECT_EQ(convert(tall24, kImageKindBitmap, 1, 100).rc, 9);
  const auto tall65535 = dir.write("t3.bmp", make_bmp24(1, 65535, gradient));
  EXPECT_EQ(convert(tall65535, kImageKindBitmap, 1, 100).rc, 0);
}

// The 8-bit resize path rebuilds the file around a 256-entry palette at 54,
// so a file with another pixel offset cannot be resized (it still passes
// through at its own size).
TEST(ImageBmp, EightBitWithShortPaletteCannotBeResized) {
  TempDir dir;
  const auto path = dir.write("p16.bmp", make_bmp8(10, 10, [](int x, int) { return uint8_t(x); },
                                                   false, 16));
  EXPECT_EQ(convert(path, kImageKindBitmap, 5, 5).rc, 12);
  EXPECT_EQ(convert(path, kImageKindBitmap, 10, 10).rc, 0);
}

TEST(ImageBmp, ResultsThatDoNotFitGiveThree) {
  TempDir dir;
  const auto p24 = dir.write("f24.bmp", make_bmp24(10, 10, gradient));
  // 240 x 320 dithered pixels are 76800 bytes: more than 0x10000 - 1078.
  EXPECT_EQ(convert(p24, kImageKindBitmap, 240, 320).rc, 3);
  // 240 x 268 is the largest full-width picture that fits.
  EXPECT_EQ(convert(p24, kImageKindBitmap, 240, 268).rc, 0);
  EXPECT_EQ(convert(p24, kImageKindBitmap, 240, 269).rc, 3);
  EXPECT_EQ(convert(p24, kImageKindBitmap, 10, 10, 1078 + 119).rc, 3);
  EXPECT_EQ(convert(p24, kImageKindBitmap, 10, 10, 1078 + 120).rc, 0);
  EXPECT_EQ(convert(p24, kImageKindBitmap, 10, 10, 100).rc, 3);

  const Bytes f8 = make_bmp8(10, 10, [](int x, int) { return uint8_t(x); });
  const auto p8 = dir.write("f8.bmp", f8);
  EXPECT_EQ(convert(p8, kImageKindBitmap, 10, 10, static_cast<uint32_t>(f8.size()) - 1).rc, 3);
  EXPECT_EQ(convert(p8, kImageKindBitmap, 10, 10, static_cast<uint32_t>(f8.size())).rc, 0);
  EXPECT_EQ(convert(p8, kImageKindBitmap, 240, 320).rc, 3);
  EXPECT_EQ(convert(p8, kImageKindBitmap, 8, 8, 1078 + 63).rc, 3);
  EXPECT_EQ(convert(p8, kImageKindBitmap, 8, 8, 1078 + 64).rc, 0);
}
