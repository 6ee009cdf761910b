// Pixel formats: conversions, span writers and readers of all nine formats,
// colour-to-index modes, solid patterns, bit runs and the over operator
// (against pixman).
#include <gtest/gtest.h>
#include <pixman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "raster/pixel_formats.h"

namespace kv::raster {
namespace {

// A pixel buffer of one format with a raster bound to it.
struct Target {
  std::vector<uint8_t> bytes;
  PixelBuffer pb;
  RasterTarget rt;
  int owner = 0;

  Target(int format, int width, int height, int dither = kDitherNearest, int x_offset = 0, Palette* palette = nullptr,
         bool bottom_up = false) {
    pb.owner = &owner;
    pb.format = format;
    pb.width = width;
    pb.height = height;
    pb.x_offset = x_offset;
    pb.bits_per_pixel = kFormatBits[format];
    // Rows padded to 32 bits, as bitmaps are.
    pb.stride = ((width + x_offset) * pb.bits_per_pixel + 31) / 32 * 4;
    pb.bottom_up = bottom_up;
    pb.palette = palette;
    bytes.assign(static_cast<size_t>(pb.stride) * height, 0);
    pb.pixels = bytes.data();
    rt.dither_mode = dither;
    raster_use_pixel_buffer(&rt, &pb);
  }
  ~Target() { raster_free_error_lines(&rt); }
  uint8_t* row(int y) { return bytes.data() + static_cast<size_t>(y) * pb.stride; }
  // The field of pixel x (offset applied) in sub-byte and 8-bit rows.
  int index_at(int y, int x) {
    const int bits = pb.bits_per_pixel, pos = (x + pb.x_offset) * bits;
    return (row(y)[pos >> 3] >> (8 - bits - (pos & 7))) & ((1 << bits) - 1);
  }
};

struct PaletteRef {
  Palette* p;
  explicit PaletteRef(const ColorTable& t) : p(create_palette(t)) {}
  ~PaletteRef() { release_palette(p); }
};

// Black at index 0, white at index 1.
ColorTable black_and_white() {
  ColorTable t;
  t.count = 2;
  t.entries[0] = 0xFF000000;
  t.entries[1] = 0xFFFFFFFF;
  return t;
}

Rgbi rgb(int r, int g, int b, int a = 255) {
  Rgbi c;
  c.red = static_cast<uint16_t>(r);
  c.green = static_cast<uint16_t>(g);
  c.blue = static_cast<uint16_t>(b);
  c.alpha = static_cast<uint16_t>(a);
  return c;
}

bool same(const Rgbi& a, const Rgbi& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

std::string str(const Rgbi& c) {
  return "(" + std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue) + "," +
         std::to_string(c.alpha) + ")";
}

TEST(PixelFormats, RgbiWords) {
  const Rgbi c = rgb(0x11, 0x22, 0x33, 0x44);
  EXPECT_EQ(rgbi_word0(c), 0x00110033u);  // blue | red << 16
  EXPECT_EQ(rgbi_word1(c), 0x00440022u);  // green | alpha << 16
  uint32_t words[2];
  std::memcpy(words, &c, 8);
  EXPECT_EQ(words[0], 0x00110033u);
  EXPECT_EQ(words[1], 0x00440022u);
}

TEST(PixelFormats, ChannelExpansionAndPacking) {
  EXPECT_EQ(expand5(12), 103);
  EXPECT_EQ(expand5(31), 255);
  EXPECT_EQ(expand5(0), 0);
  EXPECT_EQ(expand5(1), 15);
  EXPECT_EQ(expand6(63), 255);
  EXPECT_EQ(expand6(1), 7);
  // Expanding and packing again gives every 16-bit pixel back.
  for (uint32_t v = 0; v < 0x8000; ++v) ASSERT_EQ(pack_555(expand_555(v)), v);
  for (uint32_t v = 0; v < 0x10000; ++v) ASSERT_EQ(pack_565(expand_565(v)), v);
  EXPECT_EQ(expand_555_to_argb(0x7FFF), 0xFFFFFFFFu);
  EXPECT_EQ(expand_555_to_argb(12 << 10), 0xFF670000u);
  EXPECT_EQ(expand_555(0x1234).alpha, 255);
  // The packs truncate.
  EXPECT_EQ(pack_555(rgb(255, 7, 8)), 0x7C01u);
  EXPECT_EQ(pack_565(rgb(0, 255, 0)), 0x07E0u);
  EXPECT_EQ(pack_32(rgb(1, 2, 3, 4)), 0x04010203u);
  EXPECT_TRUE(same(unpack_argb(0x04010203), rgb(1, 2, 3, 4)));
}

TEST(PixelFormats, Premultiply) {
  Rgbi c = rgb(200, 100, 50, 255);
  EXPECT_TRUE(premultiply(&c));
  EXPECT_TRUE(same(c, rgb(200, 100, 50, 255)));
  c = rgb(200, 100, 51, 128);
  EXPECT_FALSE(premultiply(&c));
  EXPECT_TRUE(same(c, rgb(100, 50, 25, 128))) << str(c);  // c * 129 >> 8
  c = rgb(255, 255, 255, 0);
  EXPECT_FALSE(premultiply(&c));
  EXPECT_TRUE(same(c, rgb(0, 0, 0, 0)));
  c = rgb(255, 255, 255, 254);
  premultiply(&c);
  EXPECT_EQ(c.red, 254);
}

TEST(PixelFormats, White555IsAllOnesWithAndWithoutDither) {
  for (int dither : {kDitherNearest, kDitherOrdered}) {
    Target t(kFormat555, 8, 4, dither);
    std::vector<Rgbi> white(8, rgb(255, 255, 255));
    for (int y = 0; y < 4; ++y) {
      raster_select_row(&t.rt, y);
      t.rt.write_span(&t.rt, 0, 8, white.data());
      for (int x = 0; x < 8; ++x) ASSERT_EQ(t.row(y)[2 * x] | t.row(y)[2 * x + 1] << 8, 0x7FFF) << dither;
    }
    Target u(kFormat565, 8, 4, dither);
    for (int y = 0; y < 4; ++y) {
      raster_select_row(&u.rt, y);
      u.rt.write_span(&u.rt, 0, 8, white.data());
      for (int x = 0; x < 8; ++x) ASSERT_EQ(u.row(y)[2 * x] | u.row(y)[2 * x + 1] << 8, 0xFFFF) << dither;
    }
  }
}

TEST(PixelFormats, Dithered16BitSpansMixNeighbouringLevels) {
  // 100 lies between the 5-bit levels 12 (96) and 13 (104): the 4 x 4 matrix
  // mixes them, and without dither every pixel truncates to 12.
  for (int dither : {kDitherNearest, kDitherOrdered}) {
    Target t(kFormat555, 4, 4, dither);
    std::vector<Rgbi> grey(4, rgb(100, 100, 100));
    int high = 0;
    for (int y = 0; y < 4; ++y) {
      raster_select_row(&t.rt, y);
      t.rt.write_span(&t.rt, 0, 4, grey.data());
      for (int x = 0; x < 4; ++x) {
        const int red = (t.row(y)[2 * x] | t.row(y)[2 * x + 1] << 8) >> 10;
        ASSERT_TRUE(red == 12 || red == 13);
        high += red == 13;
      }
    }
    // (100 + d) >> 3 is 13 for d >= 4: 8 of the 16 matrix values.
    EXPECT_EQ(high, dither ? 8 : 0);
  }
}

TEST(PixelFormats, TwentyFourBitsBottomUp) {
  Target t(kFormat24, 6, 5, kDitherNearest, 0, nullptr, true);
  raster_select_row(&t.rt, 1);
  const Rgbi c = rgb(0x30, 0x20, 0x10);
  t.rt.write_span(&t.rt, 2, 3, &c);
  // Row 1 of the image is row 5 - 1 - 1 = 3 in memory; blue comes first.
  const uint8_t* p = t.row(3) + 3 * 2;
  EXPECT_EQ(p[0], 0x10);
  EXPECT_EQ(p[1], 0x20);
  EXPECT_EQ(p[2], 0x30);
  for (int y = 0; y < 5; ++y) {
    for (int i = 0; i < t.pb.stride; ++i) {
      if (!(y == 3 && i >= 6 && i < 9)) {
        ASSERT_EQ(t.row(y)[i], 0) << y << "," << i;
      }
    }
  }
  Rgbi back;
  t.rt.read_span(&t.rt, 2, 3, &back);
  EXPECT_TRUE(same(back, c));
  // With an x offset of 1 the same write lands one pixel further right.
  Target o(kFormat24, 6, 5, kDitherNearest, 1, nullptr, true);
  raster_select_row(&o.rt, 1);
  o.rt.write_span(&o.rt, 2, 3, &c);
  EXPECT_EQ(o.row(3)[9], 0x10);
}

// Every format writes a span and reads it back; the colours are ones the
// format holds exactly (palette entries for the palettized ones).
TEST(PixelFormats, AllNineFormatsWriteAndReadBack) {
  std::mt19937 rng(117);
  for (int format = 0; format < kFormatCount; ++format) {
    const int bits = kFormatBits[format];
    ColorTable table;
    if (format <= kFormat8) {
      // Entries on distinct cells of the inverse map, opaque.
      table.count = 1 << bits;
      for (int i = 0; i < table.count; ++i)
        table.entries[i] = 0xFF000000u | uint32_t((i * 37) % 16) << 20 | uint32_t((i * 11) % 16) << 12 |
                           uint32_t(i / 16) << 4;
    }
    PaletteRef pal(table);
    for (int offset : {0, 3}) {
      Target t(format, 300, 3, kDitherNearest, offset, format <= kFormat8 ? pal.p : nullptr);
      std::vector<Rgbi> colours(300), back(300);
      for (auto& c : colours) {
        if (format <= kFormat8) {
          c = unpack_argb(table.entries[rng() % table.count]);
        } else if (format == kFormat555) {
          c = expand_555(rng() & 0x7FFF);
        } else if (format == kFormat565) {
          c = expand_565(rng() & 0xFFFF);
        } else {
          c = rgb(rng() & 255, rng() & 255, rng() & 255, format == kFormat24 ? 255 : rng() & 255);
        }
      }
      raster_select_row(&t.rt, 1);
      t.rt.write_span(&t.rt, 5, 290, colours.data() + 5);  // longer than one 256-pixel buffer
      ASSERT_EQ(t.rt.write_span, kWriteSpan[format]);
      t.rt.read_span(&t.rt, 5, 290, back.data() + 5);
      for (int x = 5; x < 290; ++x)
        ASSERT_TRUE(same(back[x], colours[x])) << "format " << format << " x " << x << " " << str(back[x]) << " "
                                               << str(colours[x]);
      // Nothing outside the span, nor on other rows, changed.
      for (int y : {0, 2})
        for (int i = 0; i < t.pb.stride; ++i) ASSERT_EQ(t.row(y)[i], 0) << "format " << format;
      const int first_bit = (5 + offset) * bits, last_bit = (290 + offset) * bits;
      for (int b = 0; b < t.pb.stride * 8; ++b) {
        if (b < first_bit || b >= last_bit) {
          ASSERT_EQ((t.row(1)[b >> 3] >> (7 - (b & 7))) & 1, 0) << format << " " << b;
        }
      }
    }
  }
}

TEST(PixelFormats, ReadingThirtyTwoBitsKeepsAlpha) {
  Target t(kFormat32b, 2, 1);
  raster_select_row(&t.rt, 0);
  const uint32_t word = 0x80402010;
  std::memcpy(t.row(0) + 4, &word, 4);
  Rgbi c[2];
  t.rt.read_span(&t.rt, 0, 2, c);
  EXPECT_TRUE(same(c[1], rgb(0x40, 0x20, 0x10, 0x80)));
  EXPECT_TRUE(same(c[0], rgb(0, 0, 0, 0)));
}

TEST(PixelFormats, OrderedDitherMixesTwoEntries) {
  ColorTable t;
  standard_palette(&t);
  PaletteRef pal(t);
  // Grey 120: (120 + d) >> 4 is cell 7 for d < 8 and 8 from there on; the
  // cells map to the grey entries 102 and 153.
  int counts[2] = {0, 0};
  for (int dither : {kDitherNearest, kDitherOrdered}) {
    Target tg(kFormat8, 8, 8, dither, 0, pal.p);
    std::vector<Rgbi> grey(8, rgb(120, 120, 120));
    for (int y = 0; y < 8; ++y) {
      raster_select_row(&tg.rt, y);
      tg.rt.write_span(&tg.rt, 0, 8, grey.data());
      for (int x = 0; x < 8; ++x) {
        const uint32_t e = t.entries[tg.row(y)[x]] & 0xFFFFFF;
        ASSERT_TRUE(e == 0x666666 || e == 0x999999) << std::hex << e;
        if (dither) counts[e == 0x999999]++;
      }
    }
    if (!dither) {
      EXPECT_EQ(t.entries[tg.row(0)[0]] & 0xFFFFFF, 0x666666u);  // nearest: cell 7 only
    }
  }
  EXPECT_GT(counts[0], 16);
  EXPECT_GT(counts[1], 16);
}

// Error diffusion over a flat grey on black and white: the share of white
// pixels follows the grey level, rows carry their errors down, and the
// lines are only as long as the buffer needs.
TEST(PixelFormats, ErrorDiffusionFollowsTheGreyLevel) {
  PaletteRef pal(black_and_white());
  for (int level : {64, 128, 192}) {
    for (int format : {kFormat1, kFormat8}) {
      Target t(format, 64, 32, kDitherDiffused, 0, pal.p);
      std::vector<Rgbi> grey(64, rgb(level, level, level));
      int white = 0;
      for (int y = 0; y < 32; ++y) {
        raster_select_row(&t.rt, y);
        t.rt.write_span(&t.rt, 0, 64, grey.data());
        for (int x = 0; x < 64; ++x) white += t.index_at(y, x);
      }
      EXPECT_EQ(t.rt.err_entries, 64 + 2);
      EXPECT_NEAR(white / (64.0 * 32.0), level / 255.0, 0.05) << "level " << level << " format " << format;
    }
  }
  // Without a diffusion the same grey is one colour.
  Target n(kFormat1, 64, 1, kDitherNearest, 0, pal.p);
  std::vector<Rgbi> grey(64, rgb(128, 128, 128));
  raster_select_row(&n.rt, 0);
  n.rt.write_span(&n.rt, 0, 64, grey.data());
  for (int x = 1; x < 64; ++x) ASSERT_EQ(n.index_at(0, x), n.index_at(0, 0));
  EXPECT_EQ(n.rt.err_line, nullptr);
}

TEST(PixelFormats, ErrorDiffusionSpreadsHalfRightAndQuartersBelow) {
  PaletteRef pal(black_and_white());
  Target t(kFormat8, 4, 2, kDitherDiffused, 0, pal.p);
  raster_select_row(&t.rt, 0);
  const Rgbi c = rgb(100, 40, 20);  // noise (0, 1) is 0: cell (6, 2, 1) -> black
  t.rt.write_span(&t.rt, 1, 2, &c);
  EXPECT_EQ(t.row(0)[1], 0);
  // Entry x + 1 belongs to pixel x.
  const int32_t* line = t.rt.err_line;
  const int32_t* below = t.rt.err_below;
  EXPECT_EQ(line[3 * 3 + 0], 50);
  EXPECT_EQ(line[3 * 3 + 1], 20);
  EXPECT_EQ(line[3 * 3 + 2], 10);
  EXPECT_EQ(below[3 * 1 + 0], 25);
  EXPECT_EQ(below[3 * 2 + 0], 25);
  EXPECT_EQ(below[3 * 2 + 2], 5);
  // The next row takes the quarters over and starts a clean line below.
  raster_select_row(&t.rt, 1);
  EXPECT_EQ(t.rt.err_line[3 * 2 + 0], 25);
  for (int i = 0; i < 3 * t.rt.err_entries; ++i) ASSERT_EQ(t.rt.err_below[i], 0);
  raster_free_error_lines(&t.rt);
  EXPECT_EQ(t.rt.err_line, nullptr);
}

TEST(BitRuns, Masks) {
  EXPECT_EQ(kBitRunMask[0], 0xFFFFFFFFu);
  EXPECT_EQ(kBitRunMask[1], 0xFFFFFF7Fu);
  EXPECT_EQ(kBitRunMask[8], 0xFFFFFF00u);
  EXPECT_EQ(kBitRunMask[9], 0xFFFF7F00u);
  EXPECT_EQ(kBitRunMask[31], 0x01000000u);
}

TEST(BitRuns, FillTouchesOnlyTheRun) {
  struct Case {
    int first_word, first_bit, last_word, last_bit;
  } cases[] = {{0, 3, 2, 5}, {0, 0, 2, 0}, {1, 4, 1, 12}, {0, 31, 1, 1}, {1, 0, 1, 0}, {0, 9, 3, 31}};
  for (const auto& c : cases) {
    // Exactly the bytes the run covers, so anything beyond them is outside the buffer.
    const int first_byte = c.first_word * 4 + c.first_bit / 8;
    const int end_pos = c.last_word * 32 + c.last_bit;
    const int end_byte = (end_pos + 7) / 8;
    std::vector<uint8_t> row(static_cast<size_t>(end_byte > first_byte ? end_byte : first_byte + 1), 0x00);
    uint8_t* base = row.data();
    fill_bit_run(0xFFFFFFFFu, base, c.first_word, c.first_bit, c.last_word, c.last_bit);
    for (int pos = 0; pos < static_cast<int>(row.size()) * 8; ++pos) {
      const bool inside = pos >= c.first_word * 32 + c.first_bit && pos < end_pos;
      ASSERT_EQ((row[pos >> 3] >> (7 - (pos & 7))) & 1, inside ? 1 : 0)
          << c.first_word << ":" << c.first_bit << "-" << c.last_word << ":" << c.last_bit << " pos " << pos;
    }
  }
  // The value's bits land where the mask lets them.
  uint8_t word[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  fill_bit_run(0x00000000u, word, 0, 4, 1, 4);
  EXPECT_EQ(word[0], 0xF0);
  EXPECT_EQ(word[3], 0x00);
  EXPECT_EQ(word[4], 0x0F);
  EXPECT_EQ(word[5], 0xFF);
  uint8_t words[12] = {};
  fill_words(0x04030201u, words, 1, 2);
  EXPECT_EQ(words[3], 0);
  EXPECT_EQ(words[4], 1);
  EXPECT_EQ(words[11], 4);
}

TEST(SolidPatterns, BuildPattern) {
  SolidPattern p;
  // 1 bit, indices 0 and 1, pattern 0xA5A5: rows 1010 / 0101 / 1010 / 0101.
  build_pattern(0xA5A5, 0, 0, 1, kFormat1, &p);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(p.rows[0][k], 0x55);
    EXPECT_EQ(p.rows[1][k], 0xAA);
  }
  // The x phase rotates each row left within its 4 bits.
  build_pattern(0x8000, 1, 2, 1, kFormat2, &p);  // row 0: 1000 -> 0001
  EXPECT_EQ(p.rows[0][0], 0b01010110);
  EXPECT_EQ(p.rows[1][0], 0b01010101);
  build_pattern(0x8421, 0, 0xA, 0x5, kFormat4, &p);
  EXPECT_EQ(p.rows[0][0], 0xA5);
  EXPECT_EQ(p.rows[0][1], 0x55);
  EXPECT_EQ(p.rows[0][2], 0xA5);
  EXPECT_EQ(p.rows[3][1], 0x5A);
  build_pattern(0x1000, 0, 7, 9, kFormat8, &p);
  EXPECT_EQ(p.rows[0][3], 7);
  EXPECT_EQ(p.rows[0][0], 9);
  build_pattern(0xF000, 0, 0x1234, 0xABCD, kFormat565, &p);
  EXPECT_EQ(p.rows[0][6], 0x34);
  EXPECT_EQ(p.rows[1][7], 0xAB);
  build_pattern(0x4000, 0, 0x112233, 0x445566, kFormat24, &p);
  EXPECT_EQ(p.rows[0][3], 0x33);  // pixel 1: blue, green, red
  EXPECT_EQ(p.rows[0][5], 0x11);
  EXPECT_EQ(p.rows[0][0], 0x66);
  build_pattern(0x0001, 0, 0x01020304, 0x0A0B0C0D, kFormat32, &p);
  EXPECT_EQ(p.rows[3][12], 0x04);
  EXPECT_EQ(p.rows[3][0], 0x0D);
}

TEST(SolidPatterns, OneBitPatternAlternatesPixels) {
  SolidPattern p;
  build_pattern(0xA5A5, 0, 0, 1, kFormat1, &p);
  Target t(kFormat1, 40, 4);
  for (int y = 0; y < 4; ++y) {
    raster_select_row(&t.rt, y);
    solid_span_1(&t.rt, p, 0, 3, 37);
  }
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 40; ++x) {
      const int want = x < 3 || x >= 37 ? 0 : ((x + y) & 1);
      ASSERT_EQ(t.index_at(y, x), want) << y << "," << x;
    }
}

// Sub-byte and 8-bit runs: pixel x takes pattern column (x + offset) & 3 of
// row (y + y phase) & 3, and nothing outside the run changes.
TEST(SolidPatterns, BitFormatsFollowThePattern) {
  std::mt19937 rng(4);
  for (int format = kFormat1; format <= kFormat8; ++format) {
    const int bits = kFormatBits[format];
    for (int trial = 0; trial < 200; ++trial) {
      const uint32_t first = rng() & ((1u << bits) - 1), second = rng() & ((1u << bits) - 1);
      const uint32_t pattern = rng() & 0xFFFF;
      SolidPattern p;
      build_pattern(pattern, 0, first, second, format, &p);
      const int offset = trial % 3;
      Target t(format, 70, 2, kDitherNearest, offset);
      std::fill(t.bytes.begin(), t.bytes.end(), 0x5A);
      const std::vector<uint8_t> before = t.bytes;
      t.rt.y_phase = trial & 3;
      const int y = trial & 1;
      const int x0 = static_cast<int>(rng() % 70), x1 = x0 + static_cast<int>(rng() % (71 - x0));
      raster_select_row(&t.rt, y);
      kSolidSpan[format](&t.rt, p, 0, x0, x1);
      const int prow = (y + t.rt.y_phase) & 3;
      const uint32_t nib = (pattern >> ((3 - prow) * 4)) & 15;
      Target ref(format, 70, 2, kDitherNearest, offset);
      ref.bytes = before;
      for (int x = -offset; x < 70; ++x) {
        const int col = (x + offset) & 3;
        const uint32_t want = x >= x0 && x < x1 ? ((nib >> (3 - col)) & 1 ? first : second)
                                                : static_cast<uint32_t>(ref.index_at(y, x));
        ASSERT_EQ(static_cast<uint32_t>(t.index_at(y, x)), want)
            << "format " << format << " x " << x << " run " << x0 << "-" << x1 << " offset " << offset;
      }
      for (int i = 0; i < t.pb.stride; ++i) ASSERT_EQ(t.row(1 - y)[i], before[i]);
    }
  }
}

TEST(SolidPatterns, WideFormats) {
  SolidPattern p;
  build_pattern(0x8421, 0, 0x00AABBCC, 0x00112233, kFormat24, &p);
  // Short runs, and long ones stored in whole aligned periods from every
  // start and end phase.
  std::vector<int> ends;
  for (int x1 = 0; x1 < 15; ++x1) ends.push_back(x1);
  for (int x1 : {31, 32, 33, 34, 35, 36, 37, 38, 47, 48, 49, 50, 51, 52, 53, 67, 68, 69, 70, 131, 132, 200})
    ends.push_back(x1);
  for (int x0 = 0; x0 < 6; ++x0)
    for (int x1 : ends) {
      if (x1 < x0) continue;
      Target t(kFormat24, 210, 4, kDitherNearest, 0, nullptr, true);
      raster_select_row(&t.rt, 2);
      solid_span_24(&t.rt, p, 0, x0, x1);
      const uint8_t* row = t.row(1);  // image row 2, bottom-up
      for (int x = 0; x < 210; ++x) {
        const bool on = ((0x2 >> (3 - (x & 3))) & 1) != 0;  // pattern row 2 is 0010
        const uint32_t want = x < x0 || x >= x1 ? 0 : (on ? 0xAABBCC : 0x112233);
        ASSERT_EQ(uint32_t(row[3 * x]) | uint32_t(row[3 * x + 1]) << 8 | uint32_t(row[3 * x + 2]) << 16, want)
            << x0 << "-" << x1 << " x " << x;
      }
    }

  // 16 bits without highlight: one colour in pairs, odd ends alone.
  build_pattern(0xFFFF, 0, 0x7C1F, 0x7C1F, kFormat555, &p);
  for (int offset : {0, 1})
    for (int x0 = 0; x0 < 4; ++x0)
      for (int x1 = x0; x1 < 9; ++x1) {
        Target t(kFormat555, 10, 1, kDitherNearest, offset);
        raster_select_row(&t.rt, 0);
        solid_span_16(&t.rt, p, 0, x0, x1);
        for (int x = -offset; x < 10; ++x) {
          const uint8_t* px = t.row(0) + 2 * (x + offset);
          ASSERT_EQ(px[0] | px[1] << 8, x >= x0 && x < x1 ? 0x7C1F : 0) << x0 << "-" << x1 << " x " << x;
        }
      }
  // With a highlight every pixel takes its own pattern column.
  build_pattern(0x33CC, 0, 0x1111, 0x2222, kFormat565, &p);
  Target h(kFormat565, 8, 1);
  raster_select_row(&h.rt, 0);
  solid_span_16(&h.rt, p, 1, 1, 7);
  const uint32_t want16[8] = {0, 0x2222, 0x1111, 0x1111, 0x2222, 0x2222, 0x1111, 0};  // row 0 is 0011
  for (int x = 0; x < 8; ++x) EXPECT_EQ(h.row(0)[2 * x] | h.row(0)[2 * x + 1] << 8, want16[x]) << x;

  build_pattern(0x33CC, 0, 0xFF000001, 0x80000002, kFormat32, &p);
  for (int highlight : {0, 1}) {
    Target w(kFormat32, 8, 1);
    raster_select_row(&w.rt, 0);
    solid_span_32(&w.rt, p, highlight, 0, 8);
    uint32_t px[8];
    std::memcpy(px, w.row(0), 32);
    if (highlight) {
      EXPECT_EQ(px[1], 0x80000002u);
      EXPECT_EQ(px[2], 0xFF000001u);
      EXPECT_EQ(px[6], 0xFF000001u);
    } else {
      EXPECT_EQ(px[0], 0x80000002u);  // pattern pixels 0 and 1 in turn
      EXPECT_EQ(px[1], 0x80000002u);
      EXPECT_EQ(px[7], 0x80000002u);
    }
  }
}

TEST(Blend, AlphaZeroLeavesThePixel) {
  Rgbi dst = rgb(12, 200, 255, 77);
  blend_over(rgb(0, 0, 0, 0), &dst);
  EXPECT_TRUE(same(dst, rgb(12, 200, 255, 77)));
  Rgbi opaque = rgb(1, 2, 3, 255);
  blend_over(opaque, &dst);
  EXPECT_TRUE(same(dst, opaque));
}

// Exhaustively over alpha, a premultiplied source (at most alpha) and the
// destination: within one level of pixman's OVER.
TEST(Blend, OverMatchesPixman) {
  std::vector<uint32_t> src(256 * 256), dst(256 * 256);
  std::vector<Rgbi> ours_src(256), ours_dst(256);
  int worst = 0;
  long long compared = 0;
  for (int a = 0; a < 256; ++a) {
    const int rows = a + 1;
    for (int s = 0; s < rows; ++s)
      for (int d = 0; d < 256; ++d) {
        // Channels differ so each lane of both words is exercised.
        const uint32_t sr = s, sg = a - s, sb = s / 2;
        src[s * 256 + d] = uint32_t(a) << 24 | sr << 16 | sg << 8 | sb;
        dst[s * 256 + d] = uint32_t(d) << 24 | uint32_t(255 - d) << 16 | uint32_t(d) << 8 | uint32_t(d ^ 0x55);
      }
    const std::vector<uint32_t> dst_before(dst.begin(), dst.begin() + rows * 256);
    pixman_image_t* si = pixman_image_create_bits(PIXMAN_a8r8g8b8, 256, rows, src.data(), 256 * 4);
    pixman_image_t* di = pixman_image_create_bits(PIXMAN_a8r8g8b8, 256, rows, dst.data(), 256 * 4);
    pixman_image_composite32(PIXMAN_OP_OVER, si, nullptr, di, 0, 0, 0, 0, 0, 0, 256, rows);
    pixman_image_unref(si);
    pixman_image_unref(di);
    for (int s = 0; s < rows; ++s) {
      for (int d = 0; d < 256; ++d) {
        ours_src[d] = unpack_argb(src[s * 256 + d]);
        ours_dst[d] = unpack_argb(dst_before[s * 256 + d]);
      }
      blend_colours_over(ours_src.data(), ours_dst.data(), 256);
      for (int d = 0; d < 256; ++d) {
        const uint32_t want = dst[s * 256 + d], got = pack_32(ours_dst[d]);
        for (int sh = 0; sh < 32; sh += 8) {
          const int diff = std::abs(int((got >> sh) & 0xFF) - int((want >> sh) & 0xFF));
          worst = std::max(worst, diff);
          if (diff > 1) FAIL() << "alpha " << a << " src " << s << " dst " << d << " shift " << sh;
        }
        ++compared;
      }
    }
  }
  EXPECT_EQ(compared, 256LL * 257 / 2 * 256);
  EXPECT_LE(worst, 1);
}

}  // namespace
}  // namespace kv::raster
