// Shared palettes, their inverse colour maps, the standard palette and the
// pixel buffer descriptor.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "raster/palette.h"

namespace kv::raster {
namespace {

int cell_value(int v) { return v == 15 ? 255 : v * 16; }

// Summed channel distance from a cell's colour to an entry, uncapped.
int cell_distance(int cell, uint32_t entry) {
  const int x = cell >> 8, y = (cell >> 4) & 15, z = cell & 15;
  return std::abs(cell_value(x) - int((entry >> 16) & 0xFF)) + std::abs(cell_value(y) - int((entry >> 8) & 0xFF)) +
         std::abs(cell_value(z) - int(entry & 0xFF));
}

ColorTable table_of(std::initializer_list<uint32_t> entries) {
  ColorTable t;
  for (uint32_t e : entries) t.entries[t.count++] = e;
  return t;
}

bool listed(const PaletteList& list, const Palette* p) {
  for (const Palette* q = list.head; q; q = q->next)
    if (q == p) return true;
  return false;
}

TEST(Palette, StandardPalette) {
  ColorTable t;
  for (auto& e : t.entries) e = 0xAB000000u | 0x123456;
  standard_palette(&t);
  EXPECT_EQ(t.count, 216);
  EXPECT_EQ(t.entries[0], 0xAB000000u);
  EXPECT_EQ(t.entries[1], 0xAB330000u);  // red 51
  EXPECT_EQ(t.entries[6], 0xAB003300u);  // green 51
  EXPECT_EQ(t.entries[36], 0xAB000033u);  // blue 51
  EXPECT_EQ(t.entries[215], 0xABFFFFFFu);
  EXPECT_EQ(t.entries[216], 0xAB123456u);  // beyond the 216: untouched

  // Every entry's own cell maps back to it.
  Palette* p = create_palette(t);
  ASSERT_TRUE(p);
  for (int i = 0; i < 216; ++i) {
    const uint32_t e = t.entries[i];
    EXPECT_EQ(p->inverse[palette_cell((e >> 16) & 0xFF, (e >> 8) & 0xFF, e & 0xFF)], i) << i;
  }
  release_palette(p);
}

TEST(Palette, TablesDifferingInAlphaShareOneRecord) {
  PaletteList list;
  const ColorTable a = table_of({0xFF102030, 0xFF405060, 0x00000000});
  const ColorTable b = table_of({0x00102030, 0x80405060, 0xFF000000});
  Palette* pa = share_palette(list, a);
  Palette* pb = share_palette(list, b);
  ASSERT_TRUE(pa);
  EXPECT_EQ(pa, pb);
  EXPECT_EQ(pa->refs, 2);
  EXPECT_EQ(palette_tables_equal(b, *pa), 1);
  const ColorTable c = table_of({0xFF102030, 0xFF405061, 0x00000000});
  EXPECT_EQ(palette_tables_equal(c, *pa), 0);
  const ColorTable shorter = table_of({0xFF102030, 0xFF405060});
  EXPECT_EQ(palette_tables_equal(shorter, *pa), 0);
  release_palette(list, pb);
  EXPECT_TRUE(listed(list, pa));
  release_palette(list, pa);
  EXPECT_FALSE(listed(list, pa));
  release_palette(list, nullptr);
  release_palette(nullptr);
}

TEST(Palette, ReleasingARecordMidListKeepsTheOthersLinked) {
  PaletteList list;
  Palette* a = share_palette(list, table_of({0x000001}));
  Palette* b = share_palette(list, table_of({0x000002}));
  Palette* c = share_palette(list, table_of({0x000003}));
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(list.head, c);  // new records go first
  EXPECT_EQ(c->next, b);
  EXPECT_EQ(b->next, a);
  release_palette(list, b);
  EXPECT_EQ(c->next, a);
  EXPECT_TRUE(listed(list, a));
  EXPECT_FALSE(listed(list, b));
  EXPECT_EQ(share_palette(list, table_of({0x000001})), a);  // still found
  EXPECT_EQ(a->refs, 2);
  release_palette(list, a);
  release_palette(list, a);
  release_palette(list, c);
  EXPECT_EQ(list.head, nullptr);
}

TEST(Palette, OneEntryMapsEveryCell) {
  for (uint32_t colour : {0x000000u, 0xFFFFFFu, 0x808080u, 0xFF0000u}) {
    Palette* p = create_palette(table_of({colour}));
    ASSERT_TRUE(p);
    for (int cell = 0; cell < 4096; ++cell) ASSERT_EQ(p->inverse[cell], 0) << cell;
    EXPECT_EQ(p->next, nullptr);  // created, in no list
    release_palette(p);
  }
}

// Black and white: every cell nearer than 254 to an entry goes to the nearer
// one, ties to black. Further cells keep whichever entry reached them first.
TEST(Palette, BlackAndWhite) {
  const ColorTable t = table_of({0xFF000000, 0xFFFFFFFF});
  Palette* p = create_palette(t);
  ASSERT_TRUE(p);
  int far = 0;
  for (int cell = 0; cell < 4096; ++cell) {
    const int db = cell_distance(cell, t.entries[0]), dw = cell_distance(cell, t.entries[1]);
    if (std::min(db, dw) >= 254) {
      ++far;
      continue;
    }
    ASSERT_EQ(p->inverse[cell], dw < db ? 1 : 0) << cell << " black " << db << " white " << dw;
  }
  EXPECT_GT(far, 0);
  release_palette(p);
}

// Against a model of the reach on random palettes: the passes widen the cube
// around every entry's cell until all cells are assigned (radius R); a cell
// then holds an entry at the smallest capped distance among the entries whose
// cubes reached it. Entries further out are never compared, so this is not a
// nearest search (one-sided palettes show it).
TEST(Palette, InverseMapTakesTheNearestEntryThatReachedTheCell) {
  std::mt19937 rng(115);
  auto chebyshev = [](int cell, uint32_t e) {
    const int dx = std::abs((cell >> 8) - int((e >> 20) & 15)), dy = std::abs(((cell >> 4) & 15) - int((e >> 12) & 15)),
              dz = std::abs((cell & 15) - int((e >> 4) & 15));
    return std::max(dx, std::max(dy, dz));
  };
  int not_nearest = 0;
  for (int n : {2, 3, 16, 100, 256}) {
    ColorTable t;
    t.count = n;
    for (int i = 0; i < n; ++i) t.entries[i] = rng() & 0xFFFFFF;
    Palette* p = create_palette(t);
    ASSERT_TRUE(p);
    int reach = 3;
    for (int cell = 0; cell < 4096; ++cell) {
      int nearest_cube = 15;
      for (int i = 0; i < n; ++i) nearest_cube = std::min(nearest_cube, chebyshev(cell, t.entries[i]));
      reach = std::max(reach, nearest_cube);
    }
    for (int cell = 0; cell < 4096; ++cell) {
      int best = 254, nearest = 1 << 30;
      for (int i = 0; i < n; ++i) {
        const int d = cell_distance(cell, t.entries[i]);
        nearest = std::min(nearest, d);
        if (chebyshev(cell, t.entries[i]) <= reach) best = std::min(best, d);
      }
      ASSERT_LT(p->inverse[cell], n);
      ASSERT_EQ(std::min(cell_distance(cell, t.entries[p->inverse[cell]]), 254), best) << "n " << n << " cell " << cell;
      if (nearest < best) ++not_nearest;
    }
    release_palette(p);
  }
  EXPECT_GT(not_nearest, 0);
}

TEST(Palette, OutOfRangeCountsAreClamped) {
  ColorTable t = table_of({0x112233});
  t.count = 1000;
  Palette* p = create_palette(t);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->table.count, 256);
  release_palette(p);
  t.count = -3;
  p = create_palette(t);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->table.count, 0);
  release_palette(p);
}

TEST(PixelBuffer, ValidityAndClear) {
  uint8_t pixels[4];
  int owner = 0;
  PixelBuffer pb;
  EXPECT_EQ(pixel_buffer_valid(pb), 0);
  pb.pixels = pixels;
  EXPECT_EQ(lock_pixel_buffer(pb), 0);
  pb.owner = &owner;
  EXPECT_EQ(pixel_buffer_valid(pb), 1);
  EXPECT_EQ(lock_pixel_buffer(pb), 1);
  pb.bottom_up = 1;
  pb.x_offset = 3;
  pb.palette = reinterpret_cast<Palette*>(&owner);
  pb.width = 10;
  clear_pixel_buffer(&pb);
  EXPECT_EQ(pb.owner, nullptr);
  EXPECT_EQ(pb.bottom_up, 0);
  EXPECT_EQ(pb.x_offset, 0);
  EXPECT_EQ(pb.palette, nullptr);
  EXPECT_EQ(pb.width, 10);  // the rest stays
  EXPECT_EQ(pb.pixels, pixels);
}

}  // namespace
}  // namespace kv::raster
