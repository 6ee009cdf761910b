// Bitmap pages, fills, colour reduction, the symbol arena and picture export.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <vector>

#include "sheet_test_support.h"
#include "sheets/bitmap_export.h"
#include "sheets/bitmap_pages.h"
#include "sheets/colour_mono.h"
#include "sheets/dm_sheet.h"
#include "sheets/fill_1bpp.h"
#include "sheets/symbol_arena.h"

using namespace kv::sheet;
using namespace kv::test::sheets;

namespace {

using Pages = GeneratorTest;

// Reads four bytes little-endian. The top byte is cast first so that shifting it into bit 31
// happens on an unsigned value.
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// One bit per pixel, with the most significant bit leftmost: x = 9 reads byte 1 with mask 0x40.
bool pixel(const uint8_t* page, int stride, int x, int y) { return (page[y * stride + x / 8] >> (7 - x % 8)) & 1; }

}  // namespace

TEST_F(Pages, TwoPagesAtMostAndForeignPointersAreIgnored) {
  uint8_t* a = acquire_bitmap_page(gen_->pages, 0, 1);
  uint8_t* b = acquire_bitmap_page(gen_->pages, 1, 0);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  // Only two pages exist, so a third acquisition fails, and so does selecting while both are held.
  EXPECT_EQ(acquire_bitmap_page(gen_->pages, 0, 1), nullptr);
  EXPECT_EQ(select_bitmap_page(gen_->pages, 1, 1), nullptr);
  int w, h;
  page_size(gen_->pages, &w, &h);
  EXPECT_EQ(h, 0);
  uint8_t foreign[16];
  // A pointer the pages never handed out is ignored, so both pages stay held and the next
  // acquisition still fails.
  release_bitmap_page(gen_->pages, foreign);
  EXPECT_EQ(acquire_bitmap_page(gen_->pages, 0, 0), nullptr);
  release_bitmap_page(gen_->pages, b);
  // Releasing b makes it the buffer that the next select hands back.
  EXPECT_EQ(select_bitmap_page(gen_->pages, 1, 1), b);
  page_size(gen_->pages, &w, &h);
  // 384 pixels make 48 bytes a row, which is the stride the clip test reads with.
  EXPECT_EQ(w, 384);
  EXPECT_EQ(h, 336);
  release_current_page(gen_->pages, b, 0);
  EXPECT_EQ(select_bitmap_page(gen_->pages, 0, 1), b);
  // The same buffer, selected with other arguments, reports 2560 rows.
  EXPECT_EQ(current_page_height(gen_->pages), 2560);
}

TEST_F(Pages, ColourToMono) {
  struct Case {
    uint32_t colour;
    int mono;
  } cases[] = {
      {0x1000001, 1}, {0x1000000, 0}, {0x000000, 1}, {0xFFFFFF, 0}, {0x808080, 0}, {0x7F7F7F, 1},
      {0x0000FF, 1},  // red: green and blue dark, 150 + 28
      {0x00FF00, 0},  // green: 77 + 28
      {0xFF0000, 1},  // blue: 77 + 150
      {0xFFFF00, 0},  // cyan: red dark only, 77
  };
  // 0x808080 gives light and 0x7F7F7F gives dark. The values with bit 24 set act as the two
  // palette entries, and 0x1000002, past them, is not a colour.
  for (const auto& c : cases) EXPECT_EQ(colour_to_mono(c.colour), c.mono) << std::hex << c.colour;
  EXPECT_EQ(colour_to_index(0x0000FF), kPaletteDark);
  EXPECT_FALSE(colour_is_valid(0x1000002));
}

TEST_F(Pages, FillOutsideTheClipChangesNothingAndBadColoursAreRefused) {
  uint8_t* page = select_bitmap_page(gen_->pages, 1, 1);
  set_clip_rect(gen_->pages, 10, 20, 10, 20);
  EXPECT_EQ(draw_filled_rect(gen_->pages, 30, 30, 40, 40, kPaletteDark), kDrawNothing);
  // x from 0 to 9 ends one pixel before the clip's x_min of 10, so nothing is drawn.
  EXPECT_EQ(draw_filled_rect(gen_->pages, 0, 0, 9, 40, kPaletteDark), kDrawNothing);
  for (int i = 0; i < kPageBytes; ++i) ASSERT_EQ(page[i], 0);
  // An invalid colour is refused even for a rectangle inside the clip.
  EXPECT_EQ(draw_filled_rect(gen_->pages, 12, 12, 14, 14, 0x1000002), kDrawBadColour);
  EXPECT_EQ(fill_rect_1bpp(nullptr, nullptr), kDrawMissing);
  // Partly inside: cut to the clip.
  EXPECT_EQ(draw_filled_rect(gen_->pages, 0, 0, 12, 11, kPaletteDark), kDrawDone);
  int dark = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) dark += pixel(page, 48, x, y);
  EXPECT_EQ(dark, 3 * 2);
}

TEST_F(Pages, SpanFillMatchesPixelByPixel) {
  std::mt19937 rng(7);
  uint8_t a[8 * 40], b[8 * 40];
  for (int round = 0; round < 2000; ++round) {
    for (int i = 0; i < 320; ++i) a[i] = b[i] = static_cast<uint8_t>(rng());
    const int x = rng() % 200, width = rng() % (300 - x), rows = 1 + rng() % 3, bit = rng() % 2;
    // The fill starts at row 1 of the 40-byte-wide buffer, so row 0 and the rows past the last
    // filled one must come out unchanged. Width can be 0, which must change nothing.
    fill_span_1bpp(bit, x, width, rows, 40, a + 40);
    for (int r = 0; r < rows; ++r)
      for (int i = x; i < x + width; ++i) {
        uint8_t& byte = b[40 * (r + 1) + i / 8];
        const uint8_t m = static_cast<uint8_t>(0x80 >> (i % 8));
        // The reference sets or clears one bit per pixel, most significant bit first.
        byte = bit ? (byte | m) : (byte & ~m);
      }
    ASSERT_EQ(std::memcmp(a, b, sizeof a), 0) << x << " " << width << " " << rows << " " << bit;
  }
}

// The one-colour rectangles the symbols draw with give the bytes of
// draw_filled_rect for random clips, corners in either order, rectangles
// inside, across and outside the clip, and both colours; a stamped row gives
// the bytes of its runs drawn one by one.
TEST_F(Pages, SolidRectsDrawWhatFilledRectsDraw) {
  std::mt19937 rng(52);
  uint8_t* page = select_bitmap_page(gen_->pages, 1, 1);
  ASSERT_NE(page, nullptr);
  std::vector<uint8_t> expected(kPageBytes);
  for (int round = 0; round < 400; ++round) {
    // Page widths of 32 to 631 pixels vary the stride from round to round.
    set_page_width(gen_->pages, 32 + static_cast<int>(rng() % 600));
    // Clip corners may be negative and may reach past the page, and rectangles come with their
    // corners in either order.
    const int x_min = static_cast<int>(rng() % 80) - 10, y_min = static_cast<int>(rng() % 80) - 10;
    set_clip_rect(gen_->pages, x_min, x_min + static_cast<int>(rng() % 700), y_min,
                  y_min + static_cast<int>(rng() % 300));
    const uint32_t colour = rng() % 2 ? kPaletteDark : 0xFFFFFF;
    struct Rect {
      int x0, y0, x1, y1;
    };
    std::vector<Rect> rects;
    for (int i = 0; i < 20; ++i)
      rects.push_back({static_cast<int>(rng() % 720) - 20, static_cast<int>(rng() % 320) - 20,
                       static_cast<int>(rng() % 720) - 20, static_cast<int>(rng() % 320) - 20});
    // Random page content makes both drawings prove that they keep every pixel outside their
    // rectangles.
    for (int i = 0; i < kPageBytes; ++i) page[i] = static_cast<uint8_t>(rng());
    const std::vector<uint8_t> start(page, page + kPageBytes);
    for (const Rect& r : rects) draw_filled_rect(gen_->pages, r.x0, r.y0, r.x1, r.y1, colour);
    std::copy(page, page + kPageBytes, expected.begin());
    std::copy(start.begin(), start.end(), page);
    const SolidRects solid(gen_->pages, colour);
    for (const Rect& r : rects) solid.fill(r.x0, r.y0, r.x1, r.y1);
    ASSERT_EQ(std::memcmp(page, expected.data(), kPageBytes), 0) << "round " << round;

    // A row of random pixels stamped over a rectangle, against its runs.
    const int stride = page_stride(current_page_width(gen_->pages));
    std::vector<uint8_t> row(static_cast<size_t>(stride));
    for (uint8_t& b : row) b = static_cast<uint8_t>(rng());
    // x0 ≤ x1 < stride × 8 and y1 is at most y0 + 7, so the row always lies within the page width.
    const int x0 = static_cast<int>(rng() % (stride * 8)), x1 = x0 + static_cast<int>(rng() % (stride * 8 - x0));
    const int y0 = static_cast<int>(rng() % 200), y1 = y0 + static_cast<int>(rng() % 8);
    std::copy(start.begin(), start.end(), page);
    const bool stamped = SolidRects(gen_->pages, kPaletteDark).stamp(row.data(), x0, y0, x1, y1);
    std::copy(page, page + kPageBytes, expected.begin());
    std::copy(start.begin(), start.end(), page);
    const ClipRect clip = current_clip(gen_->pages);
    // stamp succeeds only for a rectangle wholly inside both the clip and the page. The page's row
    // count comes from page_row_capacity.
    const bool inside = x0 >= std::max(clip.x_min, 0) && x1 <= std::min(clip.x_max, stride * 8 - 1) &&
                        y0 >= std::max(clip.y_min, 0) && y1 <= std::min(clip.y_max, page_row_capacity(stride) - 1);
    ASSERT_EQ(stamped, inside) << "round " << round;
    if (stamped)
      for (int x = x0; x <= x1; ++x)
        if (pixel(row.data(), 0, x, 0)) draw_filled_rect(gen_->pages, x, y0, x, y1, kPaletteDark);
    ASSERT_EQ(std::memcmp(page, expected.data(), kPageBytes), 0) << "round " << round;
  }
  // The width and clip set in the loop are put back before the page is released.
  restore_page_defaults(gen_->pages);
  release_bitmap_page(gen_->pages, page);
}

TEST_F(Pages, PatternFillsOperationsAndFlags) {
  uint8_t bits[4 * 16] = {};
  const uint8_t checker[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
  // Bits are 4 bytes a row, for 32 pixels and 16 rows. Replacing x 0..7 of rows 0 and 1 copies
  // pattern rows 0 and 1, with set bits drawn dark.
  FillRequest rq{0, 0, 7, 1, checker, kOpReplace, kPaletteLight, kPaletteDark, bits, 32, 16};
  EXPECT_EQ(fill_rect_1bpp(&rq, nullptr), kDrawDone);
  EXPECT_EQ(bits[0], 0xAA);
  EXPECT_EQ(bits[4], 0x55);
  rq.flags = kOpXor | kFillInvertPattern;  // inverted: 0x55 on row 0
  // XOR with the inverted row 0 (0x55) over 0xAA gives 0xFF.
  fill_rect_1bpp(&rq, nullptr);
  EXPECT_EQ(bits[0], 0xFF);
  rq.x0 = 9;
  rq.x1 = 16;
  rq.flags = kOpReplace | kFillAnchorPattern;  // pattern column 0 at x = 9
  // With column 0 at x = 9, row 0's 0xAA lays 1, 0, 1, 0, 1, 0, 1 on x 9..15 while x = 8 stays 0,
  // giving byte 0x55. x = 16 takes column 7, which is 0.
  fill_rect_1bpp(&rq, nullptr);
  EXPECT_EQ(bits[1], 0x55);
  EXPECT_EQ(bits[2] & 0x80, 0x00);
  rq.flags = kOpReplace | kFillSwapColours;  // light ink on set pattern bits
  std::memset(bits, 0xFF, sizeof bits);
  rq.x0 = 0;
  rq.x1 = 7;
  // With swapped colours over all-dark bits, the set bits of 0xAA turn light, leaving 0x55.
  fill_rect_1bpp(&rq, nullptr);
  EXPECT_EQ(bits[0], 0x55);
  const uint8_t empty[8] = {};
  rq.pattern = empty;
  rq.flags = kOpReplace | kFillEmptyDrawsNothing;
  std::memset(bits, 0x00, sizeof bits);
  fill_rect_1bpp(&rq, nullptr);
  EXPECT_EQ(bits[0], 0x00);
  rq.flags = kOpReplace;
  rq.background = kPaletteDark;  // an empty pattern draws solid background
  fill_rect_1bpp(&rq, nullptr);
  EXPECT_EQ(bits[0], 0xFF);
  rq.flags = 3;
  EXPECT_EQ(fill_rect_1bpp(&rq, nullptr), kDrawBadFlags);
  // Nothing is drawn past the rows the request names, whatever the clip.
  std::memset(bits, 0, sizeof bits);
  // The request's last field limits it to 2 rows of 4 bytes. Bytes 0..7 fill, and byte 8, the
  // first of row 2, stays clear even though y1 is 100 and the clip is wide.
  rq = FillRequest{0, 0, 31, 100, nullptr, kOpReplace, kPaletteDark, kPaletteDark, bits, 32, 2};
  const ClipRect wide{0, 0, 5000, 5000};
  EXPECT_EQ(fill_rect_1bpp(&rq, &wide), kDrawDone);
  EXPECT_EQ(bits[7], 0xFF);
  EXPECT_EQ(bits[8], 0x00);
}

TEST_F(Pages, ArenaBestFitMergesAndResets) {
  arena_reset(gen_->arena);
  void* a = arena_alloc(gen_->arena, 1);
  ASSERT_NE(a, nullptr);
  // Sizes round up to 16: 1 takes 16 bytes and 40 takes 48, and blocks follow one another from the
  // start.
  EXPECT_EQ(arena_state(gen_->arena).in_use, 16u);
  void* b = arena_alloc(gen_->arena, 40);  // 48
  void* c = arena_alloc(gen_->arena, 16);
  EXPECT_EQ(static_cast<uint8_t*>(b), static_cast<uint8_t*>(a) + 16);
  EXPECT_EQ(static_cast<uint8_t*>(c), static_cast<uint8_t*>(b) + 48);
  // Adjacent blocks freed in either order merge back into one block.
  for (int order = 0; order < 2; ++order) {
    arena_reset(gen_->arena);
    a = arena_alloc(gen_->arena, 32);
    b = arena_alloc(gen_->arena, 32);
    c = arena_alloc(gen_->arena, 32);  // keeps the tail apart
    arena_free(gen_->arena, order ? b : a);
    arena_free(gen_->arena, order ? a : b);
    const ArenaState st = arena_state(gen_->arena);
    // The merged a + b and the tail beyond c make two free blocks.
    EXPECT_EQ(st.free_count, 2);
    bool merged = false;
    for (int i = 0; i < st.free_count; ++i)
      merged |= arena_free_block(gen_->arena, i).address == a && arena_free_block(gen_->arena, i).size == 64;
    EXPECT_TRUE(merged) << order;
    arena_free(gen_->arena, c);
    EXPECT_EQ(arena_state(gen_->arena).free_count, 1);
    // Freeing c joins everything back into one block covering the whole arena.
    EXPECT_EQ(arena_free_block(gen_->arena, 0).size, kArenaBytes);
  }
  // Best fit: the smallest free block that is large enough.
  arena_reset(gen_->arena);
  void* blocks[6];
  for (auto& p : blocks) p = arena_alloc(gen_->arena, 64);
  arena_free(gen_->arena, blocks[1]);  // a 64-byte hole
  arena_free(gen_->arena, blocks[3]);
  arena_free(gen_->arena, blocks[4]);  // a 128-byte hole
  // 50 rounds to 64 and fits the 64-byte hole exactly, so that hole is chosen over the 128-byte
  // hole and the tail.
  EXPECT_EQ(arena_alloc(gen_->arena, 50), blocks[1]);
  // 100 rounds to 112, and the 128-byte hole is the smallest that holds it.
  EXPECT_EQ(arena_alloc(gen_->arena, 100), blocks[3]);
  arena_free(gen_->arena, static_cast<uint8_t*>(blocks[0]) + 1);  // not handed out: ignored
  // Six allocated, three freed and two allocated again leave five in use.
  EXPECT_EQ(arena_state(gen_->arena).used_count, 5);
  arena_reset(gen_->arena);
  EXPECT_EQ(arena_state(gen_->arena).free_count, 1);
  EXPECT_EQ(arena_free_block(gen_->arena, 0).size, 65536u);
  EXPECT_EQ(arena_state(gen_->arena).in_use, 0u);
  // A single block can take the whole arena, after which even one byte fails.
  EXPECT_NE(arena_alloc(gen_->arena, 65536), nullptr);
  EXPECT_EQ(arena_alloc(gen_->arena, 1), nullptr);
}

TEST_F(Pages, ArenaTablesHoldFiftyBlocks) {
  arena_reset(gen_->arena);
  void* p[51];
  // The used table has 50 entries, so the 51st allocation fails while free space remains.
  for (int i = 0; i < 50; ++i) ASSERT_NE(p[i] = arena_alloc(gen_->arena, 16), nullptr) << i;
  EXPECT_EQ(arena_alloc(gen_->arena, 16), nullptr);  // the used list is full
  // Every other block is freed, so no two freed blocks touch and none of them merges.
  for (int i = 0; i < 50; i += 2) arena_free(gen_->arena, p[i]);  // 25 holes plus the tail
  EXPECT_EQ(arena_state(gen_->arena).free_count, 26);
  for (int i = 1; i < 50; i += 2) arena_free(gen_->arena, p[i]);
  EXPECT_EQ(arena_state(gen_->arena).free_count, 1);
  EXPECT_EQ(arena_state(gen_->arena).in_use, 0u);
  // Fifty 16-byte blocks were live at once, which is 800 bytes.
  EXPECT_GE(arena_state(gen_->arena).peak, 800u);
}

TEST_F(Pages, ArenaReallocKeepsTheContent) {
  arena_reset(gen_->arena);
  auto* a = static_cast<uint8_t*>(arena_alloc(gen_->arena, 32));
  for (int i = 0; i < 32; ++i) a[i] = static_cast<uint8_t>(i);
  // With a 16-byte block right after a, a 100-byte block cannot start at a, so the first 32 bytes
  // must be carried over to the new place.
  arena_alloc(gen_->arena, 16);
  auto* b = static_cast<uint8_t*>(arena_realloc(gen_->arena, a, 100));
  ASSERT_NE(b, nullptr);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(b[i], i);
}

TEST_F(Pages, DataMatrixPicturesOfBothSizes) {
  const Bytes slot = bytes_of("~~vrohlan~~ some slot bytes");
  struct Case {
    int format;
    uint32_t width, stride, total;
  } cases[] = {{kFormatDmLarge, 146, 20, 2984}, {kFormatDmSmall, 74, 12, 952}};
  for (const auto& c : cases) {
    ASSERT_EQ(encode_data_matrix_slot(*gen_, slot.data(), static_cast<int>(slot.size()), 72, 72, 0, 234,
                                      data_matrix_module_size(c.format)),
              0);
    const Picture p = export_current(gen_->pages, gen_->dm.symbol.width + 2, gen_->dm.symbol.height + 2);
    ASSERT_EQ(p.record.size(), c.total);
    const uint8_t* r = p.record.data();
    // A 16-byte record header (total, width, stride, bytes after the header) comes before a BMP
    // info header of size 40.
    EXPECT_EQ(le32(r), c.total);
    EXPECT_EQ(le32(r + 4), c.width);
    EXPECT_EQ(le32(r + 8), c.stride);
    EXPECT_EQ(le32(r + 12), c.total - 16);
    EXPECT_EQ(le32(r + 16), 40u);
    EXPECT_EQ(le32(r + 20), c.width);
    EXPECT_EQ(le32(r + 24), c.width);  // positive: bottom row first
    EXPECT_EQ(r[28] | r[29] << 8, 1);
    EXPECT_EQ(r[30] | r[31] << 8, 1);
    // Palette entry 0 is white and entry 1 is black, so a set bit is a dark pixel.
    EXPECT_EQ((Bytes(r + 56, r + 64)), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));
    // One white pixel round the symbol; the finder's left column and bottom row dark.
    const int m = static_cast<int>(c.width - 2) / 72;
    for (uint32_t i = 0; i < c.width; ++i) {
      EXPECT_EQ(p.pixels[0][i] | p.pixels[c.width - 1][i] | p.pixels[i][0] | p.pixels[i][c.width - 1], 0);
    }
    for (int i = 1; i <= 72 * m; ++i) {
      EXPECT_EQ(p.pixels[i][1], 1);
      EXPECT_EQ(p.pixels[72 * m][i], 1);
    }
    EXPECT_EQ(current_page_bits(gen_->pages), nullptr);  // the export gave the page back
  }
  // Stride rounds bits up to whole bytes and then to a multiple of four: 158 bits become 20 bytes
  // and 57 bits become 8 bytes.
  EXPECT_EQ(bitmap_record_stride(158), 20);
  EXPECT_EQ(bitmap_record_stride(57), 8);
}

TEST_F(Pages, ExportRefusesWhatDoesNotFitAndAlwaysReleasesThePage) {
  select_bitmap_page(gen_->pages, 1, 1);
  uint8_t small[100];
  uint32_t written = 7;
  // 146 × 146 cannot fit in 100 bytes. Nothing is written, written is set to zero, and the page is
  // still released.
  export_bitmap(gen_->pages, 146, 146, small, sizeof small, &written);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(current_page_bits(gen_->pages), nullptr);
  EXPECT_NE(acquire_bitmap_page(gen_->pages, 1, 0), nullptr);
  EXPECT_NE(acquire_bitmap_page(gen_->pages, 1, 0), nullptr);  // both free again
}

// A link planted at the debug name is not followed; the page is released.
TEST_F(Pages, DebugBitmapRefusesAPlantedLink) {
  ScratchDir debug;
  const std::string victim = debug.file("victim");
  std::ofstream(victim, std::ios::binary) << "keep";
  std::filesystem::create_symlink(victim, debug.file("barc0de.bmp"));
  ::setenv("KESTRAVON_DEBUG_DIR", debug.path().c_str(), 1);
  uint8_t* page = select_bitmap_page(gen_->pages, 1, 1);
  page[0] = 0x80;
  set_page_width(gen_->pages, 32);
  uint32_t written = 1;
  export_bitmap(gen_->pages, 16, 4, nullptr, 0, &written);
  ::unsetenv("KESTRAVON_DEBUG_DIR");
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(current_page_bits(gen_->pages), nullptr) << "released";
  // The file behind the link still holds its four bytes, and the link itself is left in place.
  EXPECT_EQ(read_file(victim), (Bytes{'k', 'e', 'e', 'p'}));
  EXPECT_TRUE(std::filesystem::is_symlink(debug.file("barc0de.bmp")));
}

TEST_F(Pages, DebugBitmapOnlyIntoTheDebugFolder) {
  ScratchDir work, debug;
  const auto old = std::filesystem::current_path();
  // Running from an empty folder shows that, without the debug variable, nothing lands in the
  // working directory.
  std::filesystem::current_path(work.path());
  ::unsetenv("KESTRAVON_DEBUG_DIR");
  uint8_t* page = select_bitmap_page(gen_->pages, 1, 1);
  page[0] = 0x80;
  uint32_t written = 1;
  export_bitmap(gen_->pages, 16, 4, nullptr, 0, &written);
  EXPECT_EQ(written, 0u);
  EXPECT_TRUE(std::filesystem::is_empty(work.path()));
  ::setenv("KESTRAVON_DEBUG_DIR", debug.path().c_str(), 1);
  page = select_bitmap_page(gen_->pages, 1, 1);
  page[0] = 0x80;
  set_page_width(gen_->pages, 32);
  export_bitmap(gen_->pages, 16, 4, nullptr, 0, &written);
  ::unsetenv("KESTRAVON_DEBUG_DIR");
  std::filesystem::current_path(old);
  EXPECT_TRUE(std::filesystem::is_empty(work.path()));
  const Bytes bmp = read_file(debug.file("barc0de.bmp"));
  // 62 header bytes plus 4 rows of 16 pixels, each row 2 bytes padded to 4.
  ASSERT_EQ(bmp.size(), 62u + 4 * 4);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(le32(bmp.data() + 10), 62u);
  EXPECT_EQ(static_cast<int32_t>(le32(bmp.data() + 22)), -4);  // top row first
  // The first pixel byte keeps the 0x80 set on the page.
  EXPECT_EQ(bmp[62], 0x80);
}
