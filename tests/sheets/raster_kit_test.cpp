// The 1-bpp raster kit: pixels, lines, outlines, circles and arcs, blits, text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <set>

#include "sheet_test_support.h"
#include "sheets/bitmap_pages.h"
#include "sheets/colour_mono.h"
#include "sheets/raster_kit.h"

using namespace kv::sheet;
using namespace kv::test::sheets;

namespace {

using Points = std::set<std::pair<int, int>>;

// A private 128 x 96 page.
class Canvas {
 public:
  // Zeroing the whole buffer leaves every pixel unset, so `dark()` on a fresh canvas is empty and
  // later sets show only what was drawn.
  Canvas() { std::memset(bits_, 0, sizeof bits_); }
  // The page is 128 pixels wide, which packs into exactly 16 bytes per row with no padding; `at()`
  // and `dark()` rely on that same 16-byte stride.
  PageRef page() { return {bits_, 128, 96}; }
  // Pixels are packed most significant bit first: for x = 10, y = 2 the read is byte 2 * 16 + 1 =
  // 33, bit 7 - 2 = 5.
  bool at(int x, int y) const { return (bits_[y * 16 + x / 8] >> (7 - x % 8)) & 1; }
  // An ordered set of (x, y) pairs lets tests compare drawn shapes as whole sets, whatever order
  // the pixels were found in.
  Points dark() const {
    Points p;
    for (int y = 0; y < 96; ++y)
      for (int x = 0; x < 128; ++x)
        if (at(x, y)) p.insert({x, y});
    return p;
  }
  // A fixed seed makes the random background repeatable, and each byte keeps only the low 8 bits
  // of one generator draw.
  void fill_random(unsigned seed) {
    std::mt19937 rng(seed);
    for (auto& b : bits_) b = static_cast<uint8_t>(rng());
  }
  uint8_t bits_[16 * 96];
};

// `flags` carries both the raster operation and the line option bits, which is why later tests
// pass `kOpXor` and friends through it; the thickness is narrowed to one byte.
int line(Canvas& c, int x0, int y0, int x1, int y1, uint16_t pattern, const ClipRect* clip = nullptr,
         uint32_t flags = 0, int thickness = 1) {
  const LineRequest l{x0, y0, x1, y1, kPaletteDark, flags, pattern, static_cast<uint8_t>(thickness), c.page()};
  return line_1bpp(&l, clip);
}

// Each test gets its own fresh `BitmapPages` and value-initialised text attributes, so page
// selection and text state never leak between tests.
class RasterKit : public testing::Test {
 protected:
  std::unique_ptr<BitmapPages> pages_ = std::make_unique<BitmapPages>();
  TextAttributes text_{};
};

}  // namespace

// With a random background, both dark and light pixels are checked, so a corner inverted twice
// would show up as unchanged rather than inverted.
TEST_F(RasterKit, XorOutlineInvertsEachOutlinePixelOnce) {
  Canvas c, before;
  c.fill_random(1);
  std::memcpy(before.bits_, c.bits_, sizeof c.bits_);
  // A 4 x 3 box from (10, 10) to (13, 12) has a perimeter of 2 * 4 + 2 * (3 - 2) = 10 pixels,
  // which is the size of `outline` below.
  const RectRequest r{10, 10, 13, 12, kPaletteDark, kOpXor, 0xFFFF, 1, c.page()};
  ASSERT_EQ(rect_outline_1bpp(&r, nullptr), kDrawDone);
  // Diffing against the saved copy finds exactly the pixels the XOR touched.
  Points changed;
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 128; ++x)
      if (c.at(x, y) != before.at(x, y)) changed.insert({x, y});
  const Points outline = {{10, 10}, {11, 10}, {12, 10}, {13, 10}, {13, 11},
                          {13, 12}, {12, 12}, {11, 12}, {10, 12}, {10, 11}};
  EXPECT_EQ(changed, outline);
}

TEST_F(RasterKit, DashedLinesAndClippedStarts) {
  Canvas c;
  // Pattern bits are taken from bit 15 downward, one per pixel: 0xF0F0 gives x 0..3 dark, 4..7
  // light, and so on, hence `(x / 4) % 2 == 0`.
  ASSERT_EQ(line(c, 0, 5, 31, 5, 0xF0F0), kDrawDone);
  for (int x = 0; x < 32; ++x) EXPECT_EQ(c.at(x, 5), (x / 4) % 2 == 0) << x;
  // Clipped by 3 pixels at its start: the same pixels as unclipped, minus the cut ones.
  for (bool vertical : {false, true}) {
    Canvas whole, cut;
    // The unclipped pixels at coordinate 3 and beyond must match exactly, so the dash phase has to
    // advance through the cut pixels; with 0xF0F0, restarting the phase at 3 would wrongly darken
    // 4..6.
    const ClipRect clip = vertical ? ClipRect{0, 3, 127, 95} : ClipRect{3, 0, 127, 95};
    if (vertical) {
      line(whole, 7, 0, 7, 40, 0xF0F0);
      line(cut, 7, 0, 7, 40, 0xF0F0, &clip);
    } else {
      line(whole, 0, 7, 40, 7, 0xF0F0);
      line(cut, 0, 7, 40, 7, 0xF0F0, &clip);
    }
    Points want;
    for (const auto& p : whole.dark())
      if ((vertical ? p.second : p.first) >= 3) want.insert(p);
    EXPECT_EQ(cut.dark(), want) << vertical;
  }
  // A single point: drawn with bit 15 set, otherwise nothing to draw.
  Canvas dot;
  // 0x8000 has only bit 15 set, so the single point is drawn; 0x7FFF clears just that bit, so
  // nothing is drawn.
  EXPECT_EQ(line(dot, 5, 5, 5, 5, 0x8000), kDrawDone);
  EXPECT_EQ(dot.dark(), (Points{{5, 5}}));
  EXPECT_EQ(line(dot, 5, 5, 5, 5, 0x7FFF), kDrawNothing);
  // An all-zero pattern, or a solid one inverted by `kLineInvertPattern`, leaves no set bits and
  // reports `kDrawNothing` rather than `kDrawDone`.
  EXPECT_EQ(line(dot, 1, 1, 9, 9, 0x0000), kDrawNothing);
  EXPECT_EQ(line(dot, 1, 1, 9, 9, 0xFFFF, nullptr, kLineInvertPattern), kDrawNothing);
  // Both the flag value 64 and the value 3 are refused before anything is drawn.
  EXPECT_EQ(line(dot, 1, 1, 9, 9, 0xFFFF, nullptr, 64), kDrawBadFlags);
  EXPECT_EQ(line(dot, 1, 1, 9, 9, 0xFFFF, nullptr, 3), kDrawBadFlags);
  const ClipRect away{100, 80, 120, 90};
  // A clip that does not meet the line at all reports nothing drawn.
  EXPECT_EQ(line(dot, 1, 1, 9, 9, 0xFFFF, &away), kDrawNothing);
  // Leaving out the end point.
  Canvas skip;
  // "End" means the given second point, not the larger coordinate: the leftward line from 20 to 10
  // loses (10, 2); the three lines leave 4 + 10 + 10 pixels.
  line(skip, 2, 2, 2, 6, 0xFFFF, nullptr, kLineSkipEnd);
  line(skip, 20, 2, 10, 2, 0xFFFF, nullptr, kLineSkipEnd);
  line(skip, 30, 30, 40, 34, 0xFFFF, nullptr, kLineSkipEnd);
  EXPECT_TRUE(skip.at(2, 5));
  EXPECT_FALSE(skip.at(2, 6));
  EXPECT_TRUE(skip.at(11, 2));
  EXPECT_FALSE(skip.at(10, 2));
  EXPECT_FALSE(skip.at(40, 34));
  EXPECT_EQ(skip.dark().size(), 4u + 10 + 10);
}

// Endpoints range over -40..167 in x and -40..135 in y, so many lines start or end off the 128 x
// 96 canvas and must be clipped.
TEST_F(RasterKit, GeneralLinesFollowTheTrueLineAndClipExactly) {
  std::mt19937 rng(17);
  for (int round = 0; round < 400; ++round) {
    const int x0 = -40 + static_cast<int>(rng() % 208), y0 = -40 + static_cast<int>(rng() % 176);
    const int x1 = -40 + static_cast<int>(rng() % 208), y1 = -40 + static_cast<int>(rng() % 176);
    // Horizontal and vertical lines are skipped, leaving only sloped lines for this test.
    if (x0 == x1 || y0 == y1) continue;
    // Unclipped on a page large enough for the whole line, then shifted.
    static uint8_t big[64 * 320];
    std::memset(big, 0, sizeof big);
    const PageRef page{big, 512, 320};
    const LineRequest whole{x0 + 100, y0 + 100, x1 + 100, y1 + 100, kPaletteDark, 0, 0xFFFF, 1, page};
    ASSERT_EQ(line_1bpp(&whole, nullptr), kDrawDone);
    Points all;
    for (int y = 0; y < 320; ++y)
      for (int x = 0; x < 512; ++x)
        if ((big[y * 64 + x / 8] >> (7 - x % 8)) & 1) all.insert({x - 100, y - 100});
    // One pixel per step of the longer axis, within half a pixel of the true line.
    const int dx = x1 - x0, dy = y1 - y0;
    // When |dy| equals |dx|, the line counts as flat, so x is the major axis.
    const bool steep = std::abs(dy) > std::abs(dx);
    // One pixel per major-axis step with both endpoints included: a line with dx = 12, dy = 5 must
    // have 13 pixels.
    ASSERT_EQ(all.size(), static_cast<size_t>((steep ? std::abs(dy) : std::abs(dx)) + 1));
    std::set<int> steps;
    for (const auto& [x, y] : all) {
      steps.insert(steep ? y : x);
      // `t` places this pixel's major coordinate along the ideal line, and `other` is the exact
      // minor coordinate there; the pixel must be the nearest one, allowing exact half-pixel ties.
      const double t = steep ? double(y - y0) / dy : double(x - x0) / dx;
      const double other = steep ? x0 + t * dx : y0 + t * dy;
      EXPECT_LE(std::fabs((steep ? x : y) - other), 0.5 + 1e-9);
    }
    // Distinct major coordinates equal to the pixel count means no step drew two pixels.
    EXPECT_EQ(steps.size(), all.size());
    // Clipped: the unclipped line cut to the clip.
    Canvas c;
    // `x_min` falls in 0..59 and `x_max` in 60..126 (likewise for y), so the clip is never empty
    // and always lies inside the canvas.
    const ClipRect clip{static_cast<int>(rng() % 60), static_cast<int>(rng() % 40), 60 + static_cast<int>(rng() % 67),
                        40 + static_cast<int>(rng() % 55)};
    // The clipped result must be the unclipped raster cut to the clip, so clipping may not change
    // which pixels the line steps through.
    line(c, x0, y0, x1, y1, 0xFFFF, &clip);
    Points want;
    for (const auto& p : all)
      if (p.first >= clip.x_min && p.first <= clip.x_max && p.second >= clip.y_min && p.second <= clip.y_max)
        want.insert(p);
    ASSERT_EQ(c.dark(), want) << x0 << "," << y0 << " - " << x1 << "," << y1;
    // A dashed pattern keeps its phase through the clip as well.
    Canvas dashed, dashed_whole;
    line(dashed, x0, y0, x1, y1, 0xF0F0, &clip);
    line(dashed_whole, x0, y0, x1, y1, 0xF0F0);
    // This is only a subset check: every clipped dash pixel must also be dark in the unclipped
    // dashed line.
    for (const auto& p : dashed.dark()) EXPECT_TRUE(dashed_whole.at(p.first, p.second));
  }
}

TEST_F(RasterKit, ThickLines) {
  Canvas solid;
  // Ten rows from y 10 to 19, each 3 pixels wide (x 10..12), give 30 pixels; nothing is drawn to
  // the left at x 9.
  line(solid, 10, 10, 10, 19, 0xFFFF, nullptr, 0, 3);  // to the right of x
  EXPECT_EQ(solid.dark().size(), 30u);
  EXPECT_TRUE(solid.at(12, 19));
  EXPECT_FALSE(solid.at(9, 10));
  // A dashed thick vertical line draws with every operation, like its horizontal twin.
  for (uint32_t op : {kOpReplace, kOpOr, kOpXor}) {
    Canvas v, h;
    // The op is passed through `flags`. On a blank canvas, replace, OR and XOR all produce the
    // same dark set, and a horizontal thick line grows downward just as a vertical one grows
    // right.
    line(v, 20, 4, 20, 35, 0xF0F0, nullptr, op, 3);
    line(h, 4, 20, 35, 20, 0xF0F0, nullptr, op, 3);
    Points transposed;
    for (const auto& [x, y] : h.dark()) transposed.insert({y, x});
    EXPECT_EQ(v.dark(), transposed) << op;
    // A length of 32 with 0xF0F0 has 16 dark positions, each widened to 3 pixels.
    EXPECT_EQ(v.dark().size(), 16u * 3) << op;
  }
  // A thick general line: runs of the thickness downward from each point of a flat line.
  Canvas flat;
  // dx = 20 gives 21 points, one per column, each with a 2-pixel downward run, so no two runs
  // overlap and the total is 42.
  line(flat, 0, 0, 20, 5, 0xFFFF, nullptr, 0, 2);
  EXPECT_EQ(flat.dark().size(), 21u * 2);
  // Clipped thick line: each run cut to the clip.
  Canvas clipped;
  const ClipRect clip{0, 3, 127, 95};
  // Clipping at y >= 3 trims each run separately, so the result is exactly the unclipped pixels
  // with y of 3 or more.
  line(clipped, 0, 0, 20, 5, 0xFFFF, &clip, 0, 2);
  Points want;
  for (const auto& p : flat.dark())
    if (p.second >= 3) want.insert(p);
  EXPECT_EQ(clipped.dark(), want);
}

TEST_F(RasterKit, PixelsAndTheirRefusals) {
  Canvas c;
  PixelRequest p{3, 4, kPaletteDark, kOpReplace, c.page()};
  EXPECT_EQ(pixel_1bpp(&p, nullptr), kDrawDone);
  EXPECT_TRUE(c.at(3, 4));
  EXPECT_EQ(get_pixel_1bpp(&p, nullptr), kPaletteDark);
  p.op = 3;
  // The op values 3 and 5 are both refused with `kDrawBadFlags`.
  EXPECT_EQ(pixel_1bpp(&p, nullptr), kDrawBadFlags);
  p.op = 5;
  EXPECT_EQ(pixel_1bpp(&p, nullptr), kDrawBadFlags);
  p.op = kOpXor;
  // An out-of-range colour value is refused with its own code, separate from bad flags.
  p.colour = 0x1000002;
  EXPECT_EQ(pixel_1bpp(&p, nullptr), kDrawBadColour);
  p.colour = 0x000000;  // black as a colour value
  // With XOR, this colour still inverts the dark pixel at (3, 4), and reading it back gives
  // `kPaletteLight`.
  EXPECT_EQ(pixel_1bpp(&p, nullptr), kDrawDone);
  EXPECT_FALSE(c.at(3, 4));
  EXPECT_EQ(get_pixel_1bpp(&p, nullptr), kPaletteLight);
  p.x = 128;  // beyond the padded row
  // x 128 and y 96 are one past the last column and row; drawing reports nothing and reading
  // returns -1.
  EXPECT_EQ(pixel_1bpp(&p, nullptr), kDrawNothing);
  p.x = 3;
  p.y = 96;
  EXPECT_EQ(pixel_1bpp(&p, nullptr), kDrawNothing);
  EXPECT_EQ(get_pixel_1bpp(&p, nullptr), -1);
  p.y = 4;
  const ClipRect clip{10, 10, 20, 20};
  EXPECT_EQ(pixel_1bpp(&p, &clip), kDrawDone);  // outside the clip: nothing, but no error
  // Reading outside the clip returns -1, the same as reading off the page.
  EXPECT_EQ(get_pixel_1bpp(&p, &clip), -1);
  // A null request gives `kDrawMissing`; `ellipse_1bpp` below answers null with `kDrawBadFlags`
  // instead.
  EXPECT_EQ(pixel_1bpp(nullptr, nullptr), kDrawMissing);
}

TEST_F(RasterKit, FoldAngle) {
  struct Case {
    int angle, folded, quadrant, on_axis;
  } cases[] = {{-900, 900, 3, 0}, {4500, 900, 1, 0}, {0, 0, 0, 1},     {1800, 0, 2, 1},
               {3600, 0, 0, 1},   {450, 450, 0, 0},  {1350, 450, 1, 0}, {2000, 200, 2, 0}};
  for (const auto& c : cases) {
    // Both outputs start at -1, so an output the call never writes fails the check.
    int q = -1, axis = -1;
    EXPECT_EQ(fold_angle(c.angle, &q, &axis), c.folded) << c.angle;
    EXPECT_EQ(q, c.quadrant) << c.angle;
    EXPECT_EQ(axis, c.on_axis) << c.angle;
  }
}

TEST_F(RasterKit, RectanglesBoxesAndOutlines) {
  Canvas c;
  const RectRequest thick{20, 20, 29, 29, kPaletteDark, 0, 0xFFFF, 3, c.page()};
  ASSERT_EQ(rect_outline_1bpp(&thick, nullptr), kDrawDone);
  // Thickness 3 on the edges 20..29 covers 18..31 on the outside and leaves a hole from 21 to 28:
  // 14 * 14 - 8 * 8 = 132 pixels.
  EXPECT_EQ(c.dark().size(), 14u * 14 - 8 * 8);  // grown outward by 2
  EXPECT_TRUE(c.at(18, 18));
  EXPECT_FALSE(c.at(21, 21));
  RectRequest bad = thick;
  bad.flags = 17;
  EXPECT_EQ(rect_outline_1bpp(&bad, nullptr), kDrawBadFlags);
  bad.flags = 0;
  // Unlike `line_1bpp`, an all-zero pattern here still reports `kDrawDone`.
  bad.pattern = 0;
  EXPECT_EQ(rect_outline_1bpp(&bad, nullptr), kDrawDone);
  Canvas dashed;
  // 0xAAAA alternates set and clear starting from a set bit 15, so each side's own starting point
  // decides which pixels are dark.
  const RectRequest d{0, 0, 20, 10, kPaletteDark, 0, 0xAAAA, 1, dashed.page()};
  rect_outline_1bpp(&d, nullptr);
  EXPECT_TRUE(dashed.at(1, 0));   // the top starts its own pattern at x0 + 1
  EXPECT_FALSE(dashed.at(2, 0));
  EXPECT_TRUE(dashed.at(0, 0));   // the left starts at y0

  // Boxes on the current page.
  select_bitmap_page(*pages_, 0, 1);
  set_page_width(*pages_, 128);
  set_clip_rect(*pages_, 0, 127, 0, 95);
  draw_box(*pages_, 10, 10, 20, 20, 1, 0);
  const PageRef page = current_page_ref(*pages_);
  // A width of 128 means 16 bytes per row, the same packing as `Canvas::at`.
  auto at = [&](int x, int y) { return (page.bits[y * 16 + x / 8] >> (7 - x % 8)) & 1; };
  EXPECT_EQ(at(10, 10), 1);
  EXPECT_EQ(at(15, 15), 0);
  // Redrawn over the first box, the edge at (10, 10) turns light while the inside, including (11,
  // 11) right next to the edge, turns dark.
  draw_box(*pages_, 10, 10, 20, 20, 1, 2);  // light outline, dark inside
  EXPECT_EQ(at(10, 10), 0);
  EXPECT_EQ(at(15, 15), 1);
  EXPECT_EQ(at(11, 11), 1);
  draw_box(*pages_, 12, 12, 18, 18, 2, 1);  // light, grown by 1
  EXPECT_EQ(at(11, 11), 0);
  EXPECT_EQ(at(10, 15), 0);
  // An out-of-range last argument makes `draw_box` return 0.
  EXPECT_EQ(draw_box(*pages_, 0, 0, 5, 5, 1, 7), 0);
}

TEST_F(RasterKit, CirclesEllipsesAndArcs) {
  select_bitmap_page(*pages_, 0, 1);
  set_page_width(*pages_, 128);
  set_clip_rect(*pages_, 0, 127, 0, 95);
  const PageRef page = current_page_ref(*pages_);
  auto dark = [&] {
    Points p;
    for (int y = 0; y < 96; ++y)
      for (int x = 0; x < 128; ++x)
        if ((page.bits[y * 16 + x / 8] >> (7 - x % 8)) & 1) p.insert({x, y});
    return p;
  };
  // A radius-20 ring has a circumference of about 125.7, so more than 100 pixels are expected,
  // each within 0.75 of the true radius.
  draw_circle(*pages_, 60, 40, 20, 0, 0xFFFF, kPaletteDark);
  Points ring = dark();
  EXPECT_GT(ring.size(), 100u);
  for (const auto& [x, y] : ring) EXPECT_NEAR(std::hypot(x - 60, y - 40), 20.0, 0.75);
  // All the shapes share the current page, so it is cleared between checks.
  clear_current_page(*pages_);
  fill_circle(*pages_, 60, 40, 20, kPaletteDark);
  const Points disc = dark();
  // The area target is pi * 400, about 1256.6, with 60 pixels of slack for edge rounding.
  EXPECT_NEAR(static_cast<double>(disc.size()), M_PI * 20 * 20, 60.0);
  for (const auto& [x, y] : disc) EXPECT_LE(std::hypot(x - 60, y - 40), 20.5);
  // Rows 21..59 are the vertical diameter, 40 - 19 through 40 + 19.
  for (int y = 21; y <= 59; ++y) EXPECT_TRUE(disc.count({60, y})) << y;  // no gaps along the middle
  // Shaded: outline dark, fill light, so the inside stays clear.
  clear_current_page(*pages_);
  draw_shaded_circle(*pages_, 60, 40, 15, 1, 0);
  EXPECT_FALSE(dark().count({60, 40}));
  // (60, 25) sits at 40 - 15, the top of the ring.
  EXPECT_TRUE(dark().count({60, 25}));
  clear_current_page(*pages_);
  draw_shaded_circle(*pages_, 60, 40, 15, 1, 3);  // every row 0xAA
  // Alternating fill bits mean neighbouring pixels in one row must differ.
  EXPECT_NE(dark().count({60, 40}), dark().count({61, 40}));

  // An ellipse and a quarter arc, counter-clockwise from 3 o'clock.
  Canvas c;
  EllipseRequest e{};
  e.cx = 60;
  e.cy = 40;
  // The point (90, 55) gives semi-axes of 90 - 60 = 30 and 55 - 40 = 15, the same figures used in
  // the check below.
  e.px = 90;
  e.py = 55;
  e.shape = kOutline;
  e.outline_pattern = 0xFFFF;
  e.outline_colour = kPaletteDark;
  e.start = 0;
  e.end = 3600;
  e.page = c.page();
  ASSERT_EQ(ellipse_1bpp(&e, nullptr), kDrawDone);
  for (const auto& [x, y] : c.dark()) {
    // Each pixel is put into the normalised ellipse equation, where the exact curve gives 1.
    const double v = std::pow((x - 60) / 30.0, 2) + std::pow((y - 40) / 15.0, 2);
    EXPECT_NEAR(v, 1.0, 0.12) << x << "," << y;
  }
  EXPECT_TRUE(c.at(90, 40));
  // (60, 25) is cy - 15, so the top of the ellipse lies at the smaller y.
  EXPECT_TRUE(c.at(60, 25));
  Canvas arc;
  e.page = arc.page();
  // Ending at 900 sweeps a quarter turn from 3 o'clock to 12 o'clock, which on this page is the
  // region with x >= 60 and y <= 40.
  e.end = 900;
  e.shape = kOutline | kStartEdge | kEndEdge;
  e.start_pattern = e.end_pattern = 0xFFFF;
  e.edge_colour = kPaletteDark;
  ellipse_1bpp(&e, nullptr);
  for (const auto& [x, y] : arc.dark()) {
    EXPECT_GE(x, 60);
    EXPECT_LE(y, 40);
  }
  EXPECT_TRUE(arc.at(75, 40));  // the start edge along 3 o'clock
  EXPECT_TRUE(arc.at(60, 30));  // the end edge along 12 o'clock
  // Refusals.
  EllipseRequest bad = e;
  bad.fill_flags = 256;
  // Unknown fill flag bits are refused before the shape is drawn.
  EXPECT_EQ(ellipse_1bpp(&bad, nullptr), kDrawBadFlags);
  bad.fill_flags = 0;
  bad.shape = kFill;
  bad.fill_pattern = nullptr;
  // Filling without a fill pattern is reported as missing input.
  EXPECT_EQ(ellipse_1bpp(&bad, nullptr), kDrawMissing);
  bad.shape = kStartEdge;
  bad.edge_colour = 0x1000005;
  EXPECT_EQ(ellipse_1bpp(&bad, nullptr), kDrawBadColour);
  bad = e;
  bad.px = bad.cx;
  // px equal to cx gives a zero horizontal semi-axis, so nothing is drawn.
  EXPECT_EQ(ellipse_1bpp(&bad, nullptr), kDrawNothing);
  EXPECT_EQ(ellipse_1bpp(nullptr, nullptr), kDrawBadFlags);
}

TEST_F(RasterKit, Blits) {
  // A 10 x 3 source, rows of 16 bits: an 'L' shape.
  const uint8_t src[6] = {0x80, 0x00, 0x80, 0x00, 0xFF, 0xC0};
  Canvas c;
  // The source is placed at (5, 5), so dark pixels land at (5, 5), (5, 6) and (5..14, 7); the
  // light background leaves the rest of the blank canvas clear.
  BlitRequest b{5, 5, 10, 3, 0, 0, src, 16, 3, kPaletteDark, kPaletteLight, kOpReplace, c.page()};
  ASSERT_EQ(blit_1bpp(&b, nullptr), kDrawDone);
  EXPECT_TRUE(c.at(5, 5));
  EXPECT_TRUE(c.at(14, 7));
  EXPECT_FALSE(c.at(6, 5));
  EXPECT_EQ(c.dark().size(), 12u);
  // Clipped at the left: the source moves along.
  Canvas clipped;
  b.page = clipped.page();
  const ClipRect clip{8, 0, 127, 95};
  blit_1bpp(&b, &clip);
  // Clipping at x >= 8 removes columns 5..7: both single pixels go, and the full row keeps 10 - 3
  // = 7.
  EXPECT_EQ(clipped.dark().size(), 7u);
  EXPECT_FALSE(clipped.at(5, 7));
  // Bottom-first rows come out upside down.
  Canvas flipped;
  b.page = flipped.page();
  // Bottom-first puts the last source row at the top, so the full row lands on y 5 and the single
  // pixels on y 6 and 7.
  b.flags = kBlitBottomFirst;
  blit_1bpp(&b, nullptr);
  EXPECT_TRUE(flipped.at(14, 5));
  EXPECT_TRUE(flipped.at(5, 7));
  // Equal colours fill the rectangle; XOR inverts where the source is set.
  Canvas filled;
  b.page = filled.page();
  // Setting `flags` to only `kOpReplace` also drops the bottom-first bit set above.
  b.flags = kOpReplace;
  b.background = kPaletteDark;
  blit_1bpp(&b, nullptr);
  // With foreground equal to background, the whole 10 x 3 rectangle goes dark: 30 pixels.
  EXPECT_EQ(filled.dark().size(), 30u);
  b.background = kPaletteLight;
  b.flags = kOpXor;
  blit_1bpp(&b, nullptr);
  // XOR inverts the 12 source pixels inside the filled rectangle, leaving 30 - 12 = 18 dark.
  EXPECT_EQ(filled.dark().size(), 18u);
  b.foreground = 0x1000003;
  EXPECT_EQ(blit_1bpp(&b, nullptr), kDrawBadColour);

  // blit_bits on the current page: rows of `width` pixels padded to bytes.
  select_bitmap_page(*pages_, 0, 1);
  set_page_width(*pages_, 128);
  set_clip_rect(*pages_, 0, 127, 0, 95);
  const uint8_t glyph[2] = {0xA0, 0x40};  // 3 x 2
  ASSERT_EQ(blit_bits(*pages_, glyph, 0, 0, 3, 2, 1, 0, kOpOr), kDrawDone);  // from source x 1: "01", "10"
  const PageRef page = current_page_ref(*pages_);
  // 0x40 in byte 0 is x = 1 of row 0; row 1 starts at byte 16 because the page width is 128.
  EXPECT_EQ(page.bits[0], 0x40);
  EXPECT_EQ(page.bits[16], 0x80);
}

TEST_F(RasterKit, TextDrawsNothingWithoutGlyphsAndAttributesAreKept) {
  uint8_t* page = select_bitmap_page(*pages_, 0, 1);
  // With no glyphs loaded, drawing still reports done, yet the whole page stays zero.
  EXPECT_EQ(draw_text(*pages_, text_, 10, 10, "Hello", 0), kDrawDone);
  for (int i = 0; i < kPageBytes; ++i) ASSERT_EQ(page[i], 0);
  int w = -1, h = -1;
  text_char_size(text_, 'A', &w, &h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  set_text_font(text_, 6);
  EXPECT_EQ(text_.font, 6);
  // The existing font survives; only attribute bit 2 changes.
  set_text_font(text_, 3);  // odd: cell mode, font kept
  EXPECT_EQ(text_.attribute & 2, 2);
  EXPECT_EQ(text_.font, 6);
  w = h = -1;
  text_char_size(text_, 'A', &w, &h);  // nothing returned in cell mode
  EXPECT_EQ(w, -1);
  // A -1 argument leaves that setting unchanged, so each call below touches only the fields it is
  // given; a first argument of 0 clears attribute bit 4 again.
  set_text_style(text_, 1, 7, -1);
  EXPECT_EQ(text_.attribute & 4, 4);
  EXPECT_EQ(text_.settings[2], 7);
  set_text_style(text_, -1, -1, 9);
  EXPECT_EQ(text_.attribute & 4, 4);
  EXPECT_EQ(text_.settings[3], 9);
  set_text_style(text_, 0, -1, -1);
  EXPECT_EQ(text_.attribute & 4, 0);
  // The record's 99 does not reach `settings[1]`, which stays 0, and `attribute2` ends up as 0x23.
  const TextAttributeRecord r{0x1 | 0x4 | 0x20, 5, 99, 3, 1, 3, 1, 1};
  set_text_attributes(text_, &r);
  EXPECT_EQ(text_.settings[0], 5);
  EXPECT_EQ(text_.settings[1], 0);
  EXPECT_EQ(text_.attribute2, 0x03 | 0x20);
  set_text_flag(text_, 1);
  EXPECT_EQ(text_.attribute & 1, 1);

  // Glyph rows are ORed in at byte columns, never past the page.
  const uint8_t rows[4] = {0xF0, 0x0F, 0x81, 0x18};
  EXPECT_EQ(or_glyph_rows(*pages_, 16, 2, rows, 0, 0, 16, 2), kDrawDone);
  EXPECT_EQ(page[2 * 48 + 2], 0xF0);
  EXPECT_EQ(page[3 * 48 + 3], 0x18);
  // y 1023 puts the first glyph row into the last 48-byte row of the page.
  EXPECT_EQ(or_glyph_rows(*pages_, 0, 1023, rows, 0, 0, 16, 2), kDrawDone);
  EXPECT_EQ(page[kPageBytes - 48], 0xF0);
}
