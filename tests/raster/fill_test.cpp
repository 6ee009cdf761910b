// Fills: gradient ramps and samplers against cairo, bitmap samplers against
// pixman (both moved to our sample points, the pixel corners), translucent
// layers against pixman's OVER, and the other destination formats.
#include <gtest/gtest.h>
#include <pixman.h>

#include <cmath>
#include <random>
#include <cstring>
#include <algorithm>

#include "canvas_fixture.h"
#include "raster/scan.h"

namespace kv::raster::test {
namespace {


// Tests the rasteriser's fills against independent references: gradient ramps and gradient
// sampling against cairo, bitmap point and bilinear sampling against pixman or a floor-and-wrap
// model computed in the test, stacked translucent solids against pixman's premultiplied OVER, and
// 32-bit, 5-5-5 and 2-bit palettized destinations against the default surface. Every matrix built
// by affine holds 16.16 scale and shear terms and a whole-number translation in shape units of a
// quarter pixel, so a scale of 4 maps one texel to one pixel. Each scene runs canvas_begin, then
// canvas_set_styles to build fills[1] onward from the definitions, then style selection, paths and
// canvas_paint. Computed style fields such as the inverse matrix are read between set_styles and
// paint. The reference renderers are shifted so that they sample at pixel corners, where this
// rasteriser samples, rather than at pixel centres.
RMatrix affine(double a, double b, double c, double d, double tx, double ty) {
  // Scale and shear terms become 16.16 fixed point by rounding v * 65536, e.g. 0.01 gives 655;
  // translations are only rounded to whole shape units.
  auto f = [](double v) { return static_cast<Fixed>(std::lround(v * 65536)); };
  return {f(a), f(b), f(c), f(d), static_cast<int32_t>(std::lround(tx)), static_cast<int32_t>(std::lround(ty))};
}

// A surface-filling rectangle with fill 1.
void fill_all(Surface& s) {
  // Selects fill 1 with the other two style slots 0; at 4 shape units per pixel in each axis the
  // rectangle covers every pixel exactly, and canvas_end_path closes it before painting.
  canvas_select_styles(s.canvas, 1, 0, 0);
  draw_path(s.canvas, rect_path(0, 0, 4 * s.width, 4 * s.height));
  canvas_end_path(s.canvas);
  canvas_paint(s.canvas);
}

// stop_count is the vector's size, but only the first eight stops are copied, each ratio and RGBA
// channel narrowed to a byte; the matrix is stored unchanged.
FillStyleDef gradient(int type, std::vector<std::pair<int, std::array<int, 4>>> stops, const RMatrix& m) {
  FillStyleDef d;
  d.type = type;
  d.gradient.stop_count = static_cast<uint8_t>(stops.size());
  for (size_t i = 0; i < stops.size() && i < 8; ++i) {
    d.gradient.ratios[i] = static_cast<uint8_t>(stops[i].first);
    for (int k = 0; k < 4; ++k) d.gradient.colours[i][k] = static_cast<uint8_t>(stops[i].second[k]);
  }
  d.gradient.matrix = m;
  return d;
}

// The ramp has 257 entries: entry 0 is the first stop, entries 255 and 256 the last, and red
// climbs one level per entry, so entry 128 of a 0-to-255 red ramp is 128; words pack alpha, red,
// green, blue from the top byte down, e.g. (255, 20, 40, 255) is 0xFFFF1428.
TEST(Gradient, Ramp) {
  GradientFill g;
  g.stop_count = 2;
  g.ratios[0] = 0;
  g.ratios[1] = 255;
  const uint8_t first[4] = {0, 0, 0, 255}, last[4] = {255, 20, 40, 255};
  std::memcpy(g.colours[0], first, 4);
  std::memcpy(g.colours[1], last, 4);
  uint32_t ramp[257];
  build_gradient_ramp(g, ramp);
  EXPECT_EQ(ramp[0], 0xFF000000u);
  EXPECT_EQ(ramp[255], 0xFFFF1428u);
  EXPECT_EQ(ramp[256], 0xFFFF1428u);  // the last stop's colour
  EXPECT_EQ(ramp[128] >> 16 & 0xFF, 128u);
  // A translucent stop is premultiplied entry by entry; alpha 0 clears.
  g.colours[1][3] = 0;
  build_gradient_ramp(g, ramp);
  EXPECT_EQ(ramp[256], 0u);
  // Entry 128: red 255 * 128 / 255, green 10, blue 20, alpha 255 * 127 / 255.
  EXPECT_EQ(ramp[128], (127u << 24) | ((128u * 128 >> 8) << 16) | ((10u * 128 >> 8) << 8) | (20u * 128 >> 8));
  // One stop: every entry is its colour.
  g.stop_count = 1;
  // Entries below the single stop's ratio of 100 take its colour as well as those above it.
  g.ratios[0] = 100;
  build_gradient_ramp(g, ramp);
  for (int j = 0; j <= 256; ++j) ASSERT_EQ(ramp[j], 0xFF000000u) << j;
}

// The ramp runs from black to pure red, so each entry's red value equals its index and the sampled
// red reads back which entry a position picked.
TEST(Gradient, LinearIndex) {
  // Red of entry j is j: the index a position picks.
  Surface s(4, 4);
  const FillStyleDef d = gradient(kFillLinearGradient, {{0, {0, 0, 0, 255}}, {255, {255, 0, 0, 255}}}, affine(1, 0, 0, 1, 0, 0));
  canvas_begin(s.canvas);
  canvas_set_styles(s.canvas, &d, 1, nullptr, 0);
  FillStyle* g = s.canvas->fills[1];
  struct Case {
    int32_t u;
    int entry;
  } cases[] = {{0, 128}, {-4194304, 0}, {-4194304 - 5000, 0}, {4194304 - 1, 255}, {32768, 129}, {-1, 127}};
  for (const Case& c : cases) {
    // Only the translation changes per case; pixel (0, 0) is sampled, so the single-point and the
    // run sampler must agree on the same entry.
    g->gradient.inverse = {0x10000, 0, 0, 0x10000, c.u, 0};
    EXPECT_EQ(gradient_point(g, 0, 0).red, c.entry) << c.u;
    Rgbi buf[1];
    gradient_sample(g, 0, 1, buf);
    EXPECT_EQ(buf[0].red, c.entry) << c.u;
  }
  // Per pixel the position moves by a >> 8.
  g->gradient.inverse = {0x10000 * 128, 0, 0, 0x10000, -4194304, 0};  // 1/256 of the span a pixel... times 128
  Rgbi buf[4];
  gradient_sample(g, 0, 4, buf);
  EXPECT_EQ(buf[0].red, 0);
  EXPECT_EQ(buf[1].red, 1);
  EXPECT_EQ(buf[3].red, 3);
  // Ends the frame opened by canvas_begin, with nothing drawn.
  canvas_paint(s.canvas);
}

// cairo's gradient of the same definition, sampled at our pixel corners.
CairoImage cairo_gradient(const FillStyleDef& d, int w, int h) {
  // The surface is painted opaque white first, so translucent stops composite over white and every
  // pixel stays opaque.
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surf);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  // Gradient space runs from -16384 to 16384 along x for linear fills, and the radial fill reaches
  // radius 16384 around the origin; stop offsets are ratio / 256, so ratio 255 sits just short of
  // 1.
  cairo_pattern_t* p = d.type == kFillLinearGradient ? cairo_pattern_create_linear(-16384, 0, 16384, 0)
                                                      : cairo_pattern_create_radial(0, 0, 0, 0, 0, 16384);
  for (int i = 0; i < d.gradient.stop_count; ++i) {
    const uint8_t* c = d.gradient.colours[i];
    cairo_pattern_add_color_stop_rgba(p, d.gradient.ratios[i] / 256.0, c[0] / 255.0, c[1] / 255.0, c[2] / 255.0,
                                      c[3] / 255.0);
  }
  // Gradient space -> shape units (quarter pixels) -> pixels, then half a
  // pixel on so that cairo's pixel centres land on our corners.
  const RMatrix& g = d.gradient.matrix;
  cairo_matrix_t m;
  // For scale 0.01 and tx 180: 655 / 65536 / 4 is about 0.0025 pixels per gradient unit, so the
  // linear span of 32768 units covers about 82 pixels, centred at 180 / 4 + 0.5 = 45.5 in cairo's
  // coordinates.
  cairo_matrix_init(&m, g.a / 65536.0 / 4, g.b / 65536.0 / 4, g.c / 65536.0 / 4, g.d / 65536.0 / 4, g.tx / 4.0 + 0.5,
                    g.ty / 4.0 + 0.5);
  // cairo's pattern matrix maps user space to pattern space, the reverse of the fill matrix, so it
  // is inverted before use.
  cairo_matrix_invert(&m);
  cairo_pattern_set_matrix(p, &m);
  cairo_set_source(cr, p);
  cairo_paint(cr);
  cairo_pattern_destroy(p);
  cairo_destroy(cr);
  // Pending drawing is flushed before the pixel data is read directly.
  cairo_surface_flush(surf);
  CairoImage img{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 3)};
  const uint8_t* data = cairo_image_surface_get_data(surf);
  // Copies three colour bytes per pixel into img.grey; byte 2 - k yields red, green, blue in that
  // order from cairo's words, which sit in memory blue byte first, and alpha is dropped.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < 3; ++k)  // red, green, blue
        img.grey[(static_cast<size_t>(y) * w + x) * 3 + k] =
            data[static_cast<size_t>(y) * cairo_image_surface_get_stride(surf) + 4 * x + 2 - k];
  cairo_surface_destroy(surf);
  return img;
}

// Each definition fills the whole 80 x 80 surface and every channel is compared with cairo,
// keeping the worst difference and its position; k and sn are the cosine and sine of 0.4 radians,
// used to rotate the linear and elliptic matrices.
TEST(Gradient, MatchesCairo) {
  const double k = std::cos(0.4), sn = std::sin(0.4);
  struct Case {
    const char* name;
    FillStyleDef def;
  } cases[] = {
      {"linear", gradient(kFillLinearGradient, {{0, {0, 60, 200, 255}}, {128, {120, 100, 80, 255}}, {255, {240, 200, 10, 255}}},
                          affine(0.01 * k, 0.01 * sn, -0.01 * sn, 0.01 * k, 180, 150))},
      {"linear_steep", gradient(kFillLinearGradient, {{20, {250, 250, 250, 255}}, {230, {30, 40, 50, 255}}},
                                affine(0, 0.0095, -0.0095, 0, 160, 160))},
      {"linear_translucent", gradient(kFillLinearGradient, {{0, {200, 30, 90, 255}}, {255, {20, 180, 60, 128}}},
                                      affine(0.012, 0, 0, 0.012, 150, 100))},
      {"radial", gradient(kFillRadialGradient, {{0, {255, 255, 255, 255}}, {100, {150, 200, 60, 255}}, {255, {10, 60, 180, 255}}},
                          affine(0.0125, 0, 0, 0.0125, 170, 150))},
      {"radial_elliptic", gradient(kFillRadialGradient, {{0, {20, 20, 20, 255}}, {255, {230, 210, 190, 255}}},
                                   affine(0.014 * k, 0.014 * sn, -0.008 * sn, 0.008 * k, 150, 170))},
  };
  for (const Case& c : cases) {
    Surface s(80, 80);
    canvas_begin(s.canvas);
    canvas_set_styles(s.canvas, &c.def, 1, nullptr, 0);
    fill_all(s);
    const CairoImage ref = cairo_gradient(c.def, 80, 80);
    int worst = 0, wx = 0, wy = 0;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 80; ++x) {
        const Rgb o = s.at(x, y);
        const int v[3] = {o.r, o.g, o.b};
        for (int ch = 0; ch < 3; ++ch) {
          const int dlt = std::abs(v[ch] - ref.grey[(static_cast<size_t>(y) * 80 + x) * 3 + ch]);
          if (dlt > worst) {
            worst = dlt;
            wx = x;
            wy = y;
          }
        }
      }
    // The tolerance is 4 levels per channel; on failure the output of dump_surface is appended to
    // the message.
    EXPECT_LE(worst, 4) << c.name << " at " << wx << "," << wy << "; ours " << dump_surface(s, std::string(c.name));
  }
}

TEST(Gradient, EdgePixelsUseTheSameRamp) {
  // Anti-aliased edge pixels sample the gradient at their corner: a pixel
  // half covered gets half the span colour.
  Surface s(40, 4, {0, 0, 0});
  // Black to white along x, with the gradient centre at 80 / 4 = 20 pixels.
  const FillStyleDef d = gradient(kFillLinearGradient, {{0, {0, 0, 0, 255}}, {255, {255, 255, 255, 255}}},
                                  affine(0.01, 0, 0, 0.01, 80, 0));
  canvas_begin(s.canvas);
  canvas_set_styles(s.canvas, &d, 1, nullptr, 0);
  canvas_select_styles(s.canvas, 1, 0, 0);
  // The rectangle starts at 42 units = 10.5 pixels and is 16 units = 4 pixels tall, so pixel 10's
  // columns 40 to 44 are half inside and pixel 9's columns 36 to 40 are wholly outside.
  draw_path(s.canvas, rect_path(42, 0, 160, 16));  // pixel 10 half covered
  canvas_paint(s.canvas);
  // A second frame sets the style again, so that the span colour at pixel 10 can be read from
  // fills[1].
  canvas_begin(s.canvas);
  canvas_set_styles(s.canvas, &d, 1, nullptr, 0);
  Rgbi full = gradient_point(s.canvas->fills[1], 10, 0);
  // Coverage is 2 of 4 columns in each of 4 rows, 8 of 16 samples: full.red * 8 * 255 >> 4, then /
  // 255, is half of full.red, within 1.
  EXPECT_NEAR(s.at(10, 1).r, (full.red * 2 * 4 * 255 >> 4) / 255, 1);
  // Pixel 9 keeps the black background.
  EXPECT_EQ(s.at(9, 1).r, 0);
  canvas_paint(s.canvas);
}

// A 32-bit bitmap of pseudo-random opaque texels.
struct TestBitmap {
  // Packed 0xAARRGGBB texels, row-major with width texels per row; bm.pixels points into this
  // vector, so the bitmap is usable only while this object lives, and only if it is neither moved
  // nor copied.
  std::vector<uint32_t> pixels;
  Bitmap bm;
  // With smooth set, the random value is replaced by sums of x and y masked to a byte, so red and
  // green change in small steps between neighbours; in both modes alpha is forced to 255.
  TestBitmap(int w, int h, uint32_t seed, bool smooth = false) : pixels(static_cast<size_t>(w) * h) {
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint32_t v = rng();
        if (smooth) v = static_cast<uint32_t>(((x * 7 + y * 3) & 0xFF) << 16 | ((x * 2 + y * 9) & 0xFF) << 8 | ((x ^ y) * 5 & 0xFF));
        pixels[static_cast<size_t>(y) * w + x] = 0xFF000000u | (v & 0xFFFFFF);
      }
    bm.pixels = reinterpret_cast<uint8_t*>(pixels.data());
    bm.format = kBitmap32;
    bm.width = w;
    bm.height = h;
    bm.stride = 4 * w;
  }
  // Row y, column x of the backing store, with no wrapping or bounds check.
  uint32_t texel(int x, int y) const { return pixels[static_cast<size_t>(y) * bm.width + x]; }
};

// pixman's picture of the bitmap through the style's inverse matrix, moved
// so that it samples where we do: our pixel corner p maps to u = inverse(p).
// pixman samples pixel centres; its nearest filter takes texel
// floor(s - 1/65536), its bilinear one weighs the texels around s - 1/2.
std::vector<uint32_t> pixman_bitmap(const TestBitmap& t, const RMatrix& inv, pixman_repeat_t repeat,
                                    pixman_filter_t filter, int w, int h) {
  // pixman reads the test bitmap's own pixels as the source image.
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, t.bm.width, t.bm.height,
                                                 const_cast<uint32_t*>(t.pixels.data()), t.bm.stride);
  std::vector<uint32_t> out(static_cast<size_t>(w) * h, 0);
  // out is the zeroed destination, one 32-bit pixel per entry, with rows of w * 4 bytes.
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, out.data(), w * 4);
  pixman_transform_t tr;
  // P(p) = inverse(p - 0.5) + offset, all 16.16.
  const pixman_fixed_t half = filter == PIXMAN_FILTER_NEAREST ? pixman_fixed_e : pixman_double_to_fixed(0.5);
  pixman_transform_init_identity(&tr);
  // pixman's matrix acts on (x, y, 1): row 0 gives u from a, c and tx, and row 1 gives v from b, d
  // and ty, the same roles the test's own models use.
  tr.matrix[0][0] = inv.a;
  tr.matrix[0][1] = inv.c;
  // pixman evaluates at the centre p + 0.5, so subtracting half the per-pixel step (a + c) / 2
  // leaves inverse(p) + half; e.g. a = 0x10000, c = 0 subtracts 0x8000.
  tr.matrix[0][2] = inv.tx - (inv.a + inv.c) / 2 + half;  // inverse(p - 0.5) = inverse(p) - (a + c) / 2
  tr.matrix[1][0] = inv.b;
  tr.matrix[1][1] = inv.d;
  tr.matrix[1][2] = inv.ty - (inv.b + inv.d) / 2 + half;
  pixman_image_set_transform(src, &tr);
  // Callers pair NORMAL repeat with kFillBitmapRepeat and PAD, which extends the edge texels, with
  // kFillBitmapClipped.
  pixman_image_set_repeat(src, repeat);
  pixman_image_set_filter(src, filter, nullptr, 0);
  // SRC over the full w x h destination, so each output pixel is the filtered sample alone.
  pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, w, h);
  pixman_image_unref(src);
  pixman_image_unref(dst);
  return out;
}

// Opens a frame and installs the bitmap as fill 1 without drawing; callers read fills[1] and then
// draw with fill_all, and t must outlive that drawing because the definition points at its bitmap.
void bitmap_scene(Surface& s, const TestBitmap& t, int type, const RMatrix& m) {
  FillStyleDef d;
  d.type = type;
  d.bitmap.bitmap = const_cast<Bitmap*>(&t.bm);
  d.bitmap.matrix = m;
  canvas_begin(s.canvas);
  canvas_set_styles(s.canvas, &d, 1, nullptr, 0);
}

// Unpacks red, green and blue from a 0xAARRGGBB word, ignoring alpha.
Rgb rgb_of(uint32_t v) { return {static_cast<int>(v >> 16 & 0xFF), static_cast<int>(v >> 8 & 0xFF), static_cast<int>(v & 0xFF)}; }

// Every matrix scales by plus or minus 4, one texel per pixel, so no smoothing is expected and
// each pixel must equal pixman's nearest sample exactly.
TEST(Bitmap, PointSamplingEqualsPixmanNearest) {
  const TestBitmap t(13, 9, 7);
  struct Case {
    const char* name;
    int type;
    RMatrix m;  // bitmap pixels -> quarter pixels
    pixman_repeat_t repeat;
  } cases[] = {
      {"translation", kFillBitmapRepeat, affine(4, 0, 0, 4, 4 * 5, 4 * 3), PIXMAN_REPEAT_NORMAL},
      {"negative_translation", kFillBitmapRepeat, affine(4, 0, 0, 4, -4 * 17, -4 * 4), PIXMAN_REPEAT_NORMAL},
      {"clipped_repeats_border", kFillBitmapClipped, affine(4, 0, 0, 4, 4 * 11, 4 * 7), PIXMAN_REPEAT_PAD},
      {"mirrored_negative_step", kFillBitmapRepeat, affine(-4, 0, 0, 4, 4 * 30, 0), PIXMAN_REPEAT_NORMAL},
      {"mirrored_clipped", kFillBitmapClipped, affine(-4, 0, 0, -4, 4 * 30, 4 * 20), PIXMAN_REPEAT_PAD},
      {"rotated", kFillBitmapRepeatNoSmooth, affine(0, 4, -4, 0, 4 * 12, 4 * 2), PIXMAN_REPEAT_NORMAL},
  };
  // The cases are a translation of (5, 3) pixels, a negative translation that wraps, a clipped
  // bitmap that extends its border, mirroring in x, mirroring in both axes, and a 90-degree
  // rotation.
  for (const Case& c : cases) {
    Surface s(50, 40);
    bitmap_scene(s, t, c.type, c.m);
    const FillStyle* st = s.canvas->fills[1];
    EXPECT_EQ(st->bitmap.smooth, 0) << c.name;
    const std::vector<uint32_t> ref =
        pixman_bitmap(t, st->bitmap.inverse, c.repeat, PIXMAN_FILTER_NEAREST, 50, 40);
    fill_all(s);
    int bad = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 50; ++x)
        if (!(s.at(x, y) == rgb_of(ref[static_cast<size_t>(y) * 50 + x])) && bad++ < 3)
          ADD_FAILURE() << c.name << " at " << x << "," << y << ": " << s.at(x, y) << " vs "
                        << rgb_of(ref[static_cast<size_t>(y) * 50 + x]);
    EXPECT_EQ(bad, 0) << c.name << " " << dump_surface(s, c.name);
  }
}

TEST(Bitmap, ScaledPointSampling) {
  // Unsmoothed scaled and rotated bitmaps take texel floor(inverse(p)) of
  // every pixel corner p (pixman's rounding of its centres can differ by
  // 1/65536 there, so the model is computed here).
  const TestBitmap t(13, 9, 21);
  // A plain scale of 7/4 by 5/4 pixels per texel, a scaled rotation of under one pixel per texel,
  // and a mirrored shear; each is run with the clipped and the repeating type.
  const RMatrix ms[] = {affine(7, 0, 0, 5, 3, 1), affine(1.5, 0.5, -0.5, 1.5, 0, 0), affine(-2.5, 1, 1, 3, 90, -7)};
  for (int clipped = 0; clipped < 2; ++clipped)
    for (const RMatrix& m : ms) {
      Surface s(50, 40);
      bitmap_scene(s, t, clipped ? kFillBitmapClipped : kFillBitmapRepeatNoSmooth, m);
      s.canvas->raster.smoothing = 0;  // clipped bitmaps would be smoothed
      // The style is set up again after smoothing is turned off, so fills[1] is built with
      // smoothing off.
      canvas_begin(s.canvas);
      FillStyleDef d;
      d.type = clipped ? kFillBitmapClipped : kFillBitmapRepeatNoSmooth;
      d.bitmap.bitmap = const_cast<Bitmap*>(&t.bm);
      d.bitmap.matrix = m;
      canvas_set_styles(s.canvas, &d, 1, nullptr, 0);
      const RMatrix inv = s.canvas->fills[1]->bitmap.inverse;
      fill_all(s);
      int bad = 0;
      for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x) {
          // Model: the floor of inverse(p) in 16.16, computed in 64 bits; the arithmetic shift
          // also floors negative positions.
          int tx = static_cast<int>((int64_t{inv.a} * x + int64_t{inv.c} * y + inv.tx) >> 16);
          int ty = static_cast<int>((int64_t{inv.b} * x + int64_t{inv.d} * y + inv.ty) >> 16);
          // Clipped types clamp to the edge texel; repeating ones take a non-negative remainder,
          // e.g. tx = -1 gives (-1 % 13 + 13) % 13 = 12.
          if (clipped) {
            tx = std::clamp(tx, 0, 12);
            ty = std::clamp(ty, 0, 8);
          } else {
            tx = (tx % 13 + 13) % 13;
            ty = (ty % 9 + 9) % 9;
          }
          if (!(s.at(x, y) == rgb_of(t.texel(tx, ty))) && bad++ < 3)
            ADD_FAILURE() << "clipped " << clipped << " at " << x << "," << y;
        }
      EXPECT_EQ(bad, 0) << dump_surface(s, "scaled_point");
    }
}

TEST(Bitmap, NegativeStepWrapsAtTileEdges) {
  // Mirrored in x: bitmap column = 29 - x (mod 13) at pixel corners.
  const TestBitmap t(13, 9, 3);
  Surface s(60, 9);
  // Scale -4 with translation 120 units = 30 pixels: the inverse at corner x is u = 30 - x
  // exactly, so the step along a row is negative.
  bitmap_scene(s, t, kFillBitmapRepeat, affine(-4, 0, 0, 4, 4 * 30, 0));
  EXPECT_LT(s.canvas->fills[1]->bitmap.params.x_step, 0);
  fill_all(s);
  for (int x = 0; x < 60; ++x) {
    // A whole-texel u is its own floor: x = 0 gives 30 mod 13 = 4, and x = 31 gives -1 mod 13 =
    // 12, a tile edge that the run must wrap across.
    const int col = ((30 - x) % 13 + 13) % 13;
    ASSERT_EQ(s.at(x, 4), rgb_of(t.texel(col, 4))) << x;
  }
}

// From the cases, limit_run_to_tile wraps u into [0, size) and returns how many of the n steps
// stay inside the tile; u comes back wrapped but not advanced.
TEST(Bitmap, LimitRunToTile) {
  struct Case {
    Fixed u, step;
    int64_t size;
    int32_t n, allowed;
    Fixed u_after;
  } cases[] = {
      {0, 0x10000, 10 << 16, 100, 10, 0},
      {9 << 16, 0x10000, 10 << 16, 100, 1, 9 << 16},
      {25 << 16, 0x10000, 10 << 16, 100, 5, 5 << 16},       // brought into range first
      {3 << 16, -0x10000, 10 << 16, 100, 4, 3 << 16},
      {-2 << 16, -0x10000, 10 << 16, 100, 9, 8 << 16},
      {5 << 16, 0, 10 << 16, 77, 77, 5 << 16},               // unrotated rows: no limit, no division
      {0, 0x30000, 10 << 16, 100, 4, 0},
      {0x8000, 0x8000, 1 << 16, 100, 1, 0x8000},
  };
  // Worked cases: u 9, step 1, size 10 allows 1; u 25 wraps to 5 and allows 5; step -1 from 3
  // allows 4 (3, 2, 1, 0); u -2 wraps to 8 and allows 9; step 3 from 0 allows 4 (0, 3, 6, 9); step
  // 0 allows all n; half steps from 0.5 in a one-texel tile allow 1.
  for (const Case& c : cases) {
    Fixed u = c.u;
    EXPECT_EQ(limit_run_to_tile(&u, c.step, c.size, c.n), c.allowed) << c.u << " " << c.step;
    EXPECT_EQ(u, c.u_after) << c.u << " " << c.step;
  }
  // One unit below zero wraps to size - 1, and -size wraps to 0: a non-negative remainder.
  EXPECT_EQ(wrap_coordinate(-1, 10 << 16), (10 << 16) - 1);
  EXPECT_EQ(wrap_coordinate(-(10 << 16), 10 << 16), 0);
}

TEST(Bitmap, BilinearMatchesPixman) {
  // 1.5 times (texels at whole-texel offsets, so sample fractions are
  // thirds): within contrast / 4 + 3 levels, contrast being the largest
  // difference among the four texels (weights are cut to eighths).
  for (int smooth = 0; smooth < 2; ++smooth) {
    const TestBitmap t(24, 20, 11, smooth != 0);
    for (int clipped = 0; clipped < 2; ++clipped) {
      Surface s(60, 50);
      // 6 units is 1.5 pixels per texel, and the translation of -6 or 12 units is -1 or 2 texels,
      // so corner x maps to u = x / 1.5 plus a whole number, with fractions 0, 1/3 or 2/3.
      bitmap_scene(s, t, clipped ? kFillBitmapClipped : kFillBitmapRepeat, affine(6, 0, 0, 6, clipped ? 12 : -6, 18));
      const FillStyle* st = s.canvas->fills[1];
      // At this scale both types must be smoothed.
      ASSERT_EQ(st->bitmap.smooth, 1);
      const RMatrix inv = st->bitmap.inverse;
      const std::vector<uint32_t> ref = pixman_bitmap(t, inv, clipped ? PIXMAN_REPEAT_PAD : PIXMAN_REPEAT_NORMAL,
                                                      PIXMAN_FILTER_BILINEAR, 60, 50);
      fill_all(s);
      int bad = 0;
      for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 60; ++x) {
          // The corner's texel position in floating point locates the 2 x 2 neighbourhood that the
          // bilinear sample draws from, wrapped or clamped as the fill type does.
          const double u = (inv.a * double(x) + inv.c * double(y) + inv.tx) / 65536;
          const double v = (inv.b * double(x) + inv.d * double(y) + inv.ty) / 65536;
          auto wrap = [clipped](int i, int n) { return clipped ? std::clamp(i, 0, n - 1) : ((i % n) + n) % n; };
          const int tx = static_cast<int>(std::floor(u)), ty = static_cast<int>(std::floor(v));
          int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
          for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx) {
              const Rgb c = rgb_of(t.texel(wrap(tx + dx, 24), wrap(ty + dy, 20)));
              const int ch[3] = {c.r, c.g, c.b};
              for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], ch[k]);
                hi[k] = std::max(hi[k], ch[k]);
              }
            }
          // contrast is the widest channel range among the four texels; the allowed difference is
          // contrast / 4 + 3, e.g. 43 for a contrast of 160.
          const int contrast = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
          const Rgb o = s.at(x, y), r = rgb_of(ref[static_cast<size_t>(y) * 60 + x]);
          const int d = std::max({std::abs(o.r - r.r), std::abs(o.g - r.g), std::abs(o.b - r.b)});
          if (d > contrast / 4 + 3 && bad++ < 3)
            ADD_FAILURE() << "smooth " << smooth << " clipped " << clipped << " at " << x << "," << y << ": " << o
                          << " vs " << r << ", contrast " << contrast;
        }
      EXPECT_EQ(bad, 0) << dump_surface(s, "bilinear_" + std::to_string(smooth) + std::to_string(clipped));
    }
  }
}

TEST(Bitmap, OpaqueBilinearPacking) {
  // Four white texels give (255, 255, 254): blue loses its low bit.
  const uint32_t white[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  BitmapSampling p;
  p.pixels = reinterpret_cast<const uint8_t*>(white);
  // A 2 x 2 bitmap of 32-bit texels, 8 bytes per row.
  p.stride = 8;
  p.width = p.height = 2;
  p.x_step = 0x4000;
  // In 16.16, u is 1/8 and v is 3/8 of a texel; each of the two samples steps u by a quarter
  // texel.
  Fixed u = 0x2000, v = 0x6000;
  Rgbi out[2];
  kBilinearOpaqueSampler[kBitmap32](p, &u, &v, 2, out);
  EXPECT_EQ(out[0].red, 255);
  EXPECT_EQ(out[0].green, 255);
  EXPECT_EQ(out[0].blue, 254);
  EXPECT_EQ(out[0].alpha, 255);
  // The sampler advances u in place by count * x_step.
  EXPECT_EQ(u, 0x2000 + 2 * 0x4000);
}

TEST(Bitmap, NarrowBitmapsArePointSampled) {
  // One column wide: no 2 x 2 neighbourhood, so no smoothing, even scaled.
  const TestBitmap t(1, 6, 5);
  Surface s(10, 30);
  // 40 by 20 units is 10 by 5 pixels per texel, yet the one-column width rules out smoothing.
  bitmap_scene(s, t, kFillBitmapClipped, affine(40, 0, 0, 20, 0, 0));
  EXPECT_EQ(s.canvas->fills[1]->bitmap.smooth, 0);
  const RMatrix inv = s.canvas->fills[1]->bitmap.inverse;
  fill_all(s);
  for (int y = 0; y < 30; ++y) {
    // The model recomputes floor(v) from the same inverse the fill uses and clamps it to rows
    // 0..5, so rounding in the inverse affects both sides alike.
    const int64_t v = (int64_t{inv.b} * 5 + int64_t{inv.d} * y + inv.ty) >> 16;
    EXPECT_EQ(s.at(5, y), rgb_of(t.texel(0, static_cast<int>(std::clamp<int64_t>(v, 0, 5))))) << y;
  }
  // The clamped bilinear sample of such a bitmap is its clamped texel.
  EXPECT_EQ(rgbi_word0(sample_bilinear_clamped(t.bm, 0x8000, 0x28000)),
            rgbi_word0(sample_clamped(t.bm, 0, 2)));
}

TEST(Bitmap, TranslucentBitmapAndLookupTable) {
  // A bitmap with alpha blends over what lies below; a colour transform
  // goes through the lookup table.
  std::vector<uint32_t> px = {0x80400000u, 0x00000000u, 0xFF00FF00u, 0x80008080u};  // premultiplied
  Bitmap bm;
  bm.pixels = reinterpret_cast<uint8_t*>(px.data());
  bm.width = bm.height = 2;
  bm.stride = 8;
  // has_alpha marks the fill transparent, so it is composited over the background rather than
  // replacing it.
  bm.has_alpha = 1;
  Surface s(2, 2, {200, 100, 0});
  FillStyleDef d;
  d.type = kFillBitmapRepeat;
  d.bitmap.bitmap = &bm;
  d.bitmap.matrix = affine(4, 0, 0, 4, 0, 0);
  canvas_begin(s.canvas);
  canvas_set_styles(s.canvas, &d, 1, nullptr, 0);
  EXPECT_EQ(s.canvas->fills[1]->transparent, 1);
  fill_all(s);
  // Alpha 0x80 keeps 128 / 256 of the background: red 0x40 + 100 = 164, green 50, blue 0; pixel
  // (1, 0) has alpha 0 and keeps the background.
  EXPECT_EQ(s.at(0, 0), (Rgb{0x40 + (200 * 128 >> 8), 100 * 128 >> 8, 0}));
  EXPECT_EQ(s.at(1, 0), (Rgb{200, 100, 0}));
  EXPECT_EQ(s.at(0, 1), (Rgb{0, 255, 0}));
  // Red 200 * 128 >> 8 = 100, green 0x80 + 50 = 178, blue 0x80 + 0.
  EXPECT_EQ(s.at(1, 1), (Rgb{100, 0x80 + (100 * 128 >> 8), 0x80}));

  // Halving red through the colour transform of the canvas.
  s.clear({0, 0, 0});
  // The expected 0x20 shows that 128 halves red; the flags are refreshed and the style rebuilt, so
  // that the fill picks up a lookup table.
  s.canvas->ctf.red_mult = 128;
  ctf_update_flags(&s.canvas->ctf);
  canvas_begin(s.canvas);
  canvas_set_styles(s.canvas, &d, 1, nullptr, 0);
  ASSERT_NE(s.canvas->fills[1]->bitmap.lut, nullptr);
  fill_all(s);
  // Opaque green has no red to halve, while pixel (0, 0)'s premultiplied red 0x40 becomes about
  // 0x20 over black.
  EXPECT_EQ(s.at(0, 1), (Rgb{0, 255, 0}));
  EXPECT_NEAR(s.at(0, 0).r, 0x20, 1);
  // Returns the canvas colour transform to identity.
  ctf_identity(&s.canvas->ctf);
}

// Premultiplied OVER of non-premultiplied colours, as pixman does it.
TEST(Layers, TranslucentStacksMatchPixmanOver) {
  // Forty seeded trials vary the layer count (1 to 6), anti-aliasing (on in even trials) and
  // whether an opaque fill comes first (when trial % 4 < 2).
  std::mt19937 rng(5);
  for (int trial = 0; trial < 40; ++trial) {
    const int layers = 1 + trial % 6;
    const bool aa = trial % 2 == 0;
    const bool opaque_base = trial % 4 < 2;
    std::vector<std::array<int, 4>> fills;
    if (opaque_base) fills.push_back({int(rng() % 256), int(rng() % 256), int(rng() % 256), 255});
    // Layer alpha runs from 0 to 254, so no layer after the base is opaque.
    for (int i = 0; i < layers; ++i) fills.push_back({int(rng() % 256), int(rng() % 256), int(rng() % 256), int(rng() % 255)});
    const Rgb bg{int(rng() % 256), int(rng() % 256), int(rng() % 256)};
    Surface s(8, 4, bg);
    if (!aa) canvas_antialias_off(s.canvas);
    // k scales the rectangle so that it covers the 8 x 4 surface: 4 units per pixel with
    // anti-aliasing on and 1 with it off.
    const int k = aa ? 4 : 1;
    s.begin_solid(fills);
    for (size_t i = 0; i < fills.size(); ++i) {
      // Style i + 1 is fills[i]; each covers the whole surface, drawn in order with later fills on
      // top, matching the reference's OVER order.
      canvas_select_styles(s.canvas, static_cast<int32_t>(i + 1), 0, 0);
      draw_path(s.canvas, rect_path(0, 0, 8 * k, 4 * k));
    }
    canvas_paint(s.canvas);
    // pixman: each colour premultiplied (rounded), composited OVER in order.
    uint32_t dst = 0xFF000000u | uint32_t(bg.r) << 16 | uint32_t(bg.g) << 8 | uint32_t(bg.b);
    pixman_image_t* di = pixman_image_create_bits(PIXMAN_a8r8g8b8, 1, 1, &dst, 4);
    for (const auto& f : fills) {
      const int a = f[3];
      // Premultiplies with rounding to nearest: 200 at alpha 128 gives (25600 + 127) / 255 = 100.
      auto pm = [a](int c) { return static_cast<uint32_t>((c * a + 127) / 255); };
      uint32_t src = uint32_t(a) << 24 | pm(f[0]) << 16 | pm(f[1]) << 8 | pm(f[2]);
      pixman_image_t* si = pixman_image_create_bits(PIXMAN_a8r8g8b8, 1, 1, &src, 4);
      // Each call composites OVER onto the 1 x 1 destination whose storage is dst, so dst holds
      // the running result.
      pixman_image_composite32(PIXMAN_OP_OVER, si, nullptr, di, 0, 0, 0, 0, 0, 0, 1, 1);
      pixman_image_unref(si);
    }
    pixman_image_unref(di);
    const Rgb ref = rgb_of(dst);
    // Two levels are allowed per fill, e.g. 6 for an opaque base with two layers.
    const int tol = 2 * static_cast<int>(fills.size());
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) {
        const Rgb o = s.at(x, y);
        ASSERT_LE(std::max({std::abs(o.r - ref.r), std::abs(o.g - ref.g), std::abs(o.b - ref.b)}), tol)
            << "trial " << trial << " at " << x << "," << y << ": " << o << " vs " << ref;
      }
  }
}

// The same scene in other destination formats.
struct FormatTarget {
  // Zeroed pixel storage for pb, which points into it.
  std::vector<uint8_t> bytes;
  PixelBuffer pb;
  Canvas* c;
  int owner = 0;
  // Rows are padded to whole 32-bit words, stride = ceil(w * bits / 32) * 4 bytes: 16 pixels at 2
  // bits give 4 bytes, 40 at 32 bits give 160.
  FormatTarget(int format, int w, int h, Palette* palette = nullptr) {
    pb.owner = &owner;
    pb.format = format;
    pb.width = w;
    pb.height = h;
    pb.bits_per_pixel = kFormatBits[format];
    pb.stride = (w * pb.bits_per_pixel + 31) / 32 * 4;
    pb.palette = palette;
    bytes.assign(static_cast<size_t>(pb.stride) * h, 0);
    pb.pixels = bytes.data();
    // The canvas draws into pb and is destroyed by the destructor, so a FormatTarget must not be
    // copied.
    c = create_canvas(&pb);
  }
  ~FormatTarget() { destroy_canvas(c); }
  // The 32-bit word of pixel x in row y; meaningful only for 32-bit formats.
  uint32_t word(int x, int y) const {
    uint32_t v;
    std::memcpy(&v, bytes.data() + static_cast<size_t>(y) * pb.stride + 4 * x, 4);
    return v;
  }
};

TEST(Formats, ThirtyTwoBitsMatchTwentyFour) {
  // Format 7 takes the direct blitter for unscaled bitmaps, format 8 the
  // sampler; both agree with the 24-bit picture.
  const TestBitmap t(16, 16, 9);
  // A 1:1 bitmap, a radial gradient with a translucent outer stop, and a solid colour, drawn as a
  // full background rectangle, a circle and a narrow bar.
  FillStyleDef defs[3];
  defs[0].type = kFillBitmapRepeat;
  defs[0].bitmap.bitmap = const_cast<Bitmap*>(&t.bm);
  defs[0].bitmap.matrix = affine(4, 0, 0, 4, 8, 12);
  defs[1] = gradient(kFillRadialGradient, {{0, {255, 0, 0, 255}}, {255, {0, 0, 255, 200}}}, affine(0.005, 0, 0, 0.005, 100, 60));
  defs[2].solid = {10, 200, 30, 255};
  auto draw = [&](Canvas* c) {
    canvas_begin(c);
    canvas_set_styles(c, defs, 3, nullptr, 0);
    canvas_select_styles(c, 1, 0, 0);
    draw_path(c, rect_path(0, 0, 160, 120));
    canvas_select_styles(c, 2, 0, 0);
    draw_path(c, circle_path(100, 60, 50));
    canvas_select_styles(c, 3, 0, 0);
    draw_path(c, rect_path(130, 10, 150, 110));
    canvas_end_path(c);
    canvas_paint(c);
  };
  // The reference is the default surface on black drawing the same scene, while the 32-bit targets
  // start zeroed.
  Surface ref(40, 30, {0, 0, 0});
  draw(ref.canvas);
  for (int format : {kFormat32, kFormat32b}) {
    FormatTarget ft(format, 40, 30);
    draw(ft.c);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) ASSERT_EQ(rgb_of(ft.word(x, y)), ref.at(x, y)) << format << " " << x << "," << y;
  }
  // 5-5-5 bitmaps copy straight into 5-5-5 rows.
  std::vector<uint16_t> src(8 * 4);
  // Values vary per pixel and are masked to 15 bits, the 5-5-5 range.
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint16_t>(i * 1031 & 0x7FFF);
  Bitmap bm;
  bm.pixels = reinterpret_cast<uint8_t*>(src.data());
  bm.format = kBitmap555;
  bm.width = 8;
  bm.height = 4;
  bm.stride = 16;
  // memcmp covers 64 bytes, the whole source: 4 rows of 16.
  FormatTarget ft(kFormat555, 8, 4);
  FillStyleDef d;
  d.type = kFillBitmapRepeat;
  d.bitmap.bitmap = &bm;
  d.bitmap.matrix = affine(4, 0, 0, 4, 0, 0);
  canvas_begin(ft.c);
  canvas_set_styles(ft.c, &d, 1, nullptr, 0);
  // A non-null blitter shows the direct copy path is used for this unscaled 5-5-5 fill.
  EXPECT_NE(ft.c->fills[1]->bitmap.blitter, nullptr);
  canvas_select_styles(ft.c, 1, 0, 0);
  draw_path(ft.c, rect_path(0, 0, 32, 16));
  canvas_paint(ft.c);
  EXPECT_EQ(std::memcmp(ft.bytes.data(), src.data(), 64), 0);
}

TEST(Formats, PalettizedSolids) {
  // A 2-bit palette: a colour within 7 of an entry paints that entry only;
  // one farther away mixes two entries.
  ColorTable table;
  table.count = 4;
  table.entries[0] = 0xFF000000u;
  table.entries[1] = 0xFF808080u;
  table.entries[2] = 0xFFFFFFFFu;
  table.entries[3] = 0xFFFF0000u;
  // The palette is released only after both scoped targets, whose canvases use it, have been
  // destroyed.
  Palette* pal = create_palette(table);
  {
    // 16 pixels at 2 bits make 4-byte rows.
    FormatTarget ft(kFormat2, 16, 4, pal);
    FillStyleDef d;
    d.solid = {130, 126, 129, 255};  // distance 2 + 2 + 1 from grey
    canvas_begin(ft.c);
    canvas_set_styles(ft.c, &d, 1, nullptr, 0);
    canvas_select_styles(ft.c, 1, 0, 0);
    draw_path(ft.c, rect_path(0, 0, 64, 16));
    canvas_paint(ft.c);
    // Only bytes at multiples of 4, the first of each row, are required to be 0x55, i.e. four
    // pixels of index 1 (grey).
    for (size_t i = 0; i < ft.bytes.size(); ++i) ASSERT_EQ(ft.bytes[i], i % 4 == 0 ? 0x55 : ft.bytes[i]) << i;
    EXPECT_EQ(ft.bytes[0], 0x55);
    EXPECT_EQ(ft.bytes[1], 0x55);
  }
  {
    FormatTarget ft(kFormat2, 16, 4, pal);
    FillStyleDef d;
    d.solid = {190, 190, 190, 255};  // between grey and white
    canvas_begin(ft.c);
    canvas_set_styles(ft.c, &d, 1, nullptr, 0);
    canvas_select_styles(ft.c, 1, 0, 0);
    draw_path(ft.c, rect_path(0, 0, 64, 16));
    canvas_paint(ft.c);
    // Pixels are unpacked two bits at a time, the first pixel in the top bits; all 64 must be grey
    // or white, with both present.
    int grey = 0, white = 0;
    for (uint8_t b : ft.bytes)
      for (int k = 0; k < 4; ++k) {
        const int idx = b >> (6 - 2 * k) & 3;
        grey += idx == 1;
        white += idx == 2;
      }
    EXPECT_GT(grey, 0);
    EXPECT_GT(white, 0);
    EXPECT_EQ(grey + white, 64);
  }
  release_palette(pal);
}

TEST(Highlights, Modes) {
  Rgbi buf[4];
  for (Rgbi& p : buf) {
    p.red = 100;
    p.green = 0;
    p.blue = 255;
    p.alpha = 128;
  }
  // The pixel becomes opaque and each channel moves halfway to 255, rounding up: (100 + 256) >> 1
  // = 178, (0 + 256) >> 1 = 128, and blue stays 255.
  apply_highlight(1, 0, 0, 4, buf);
  EXPECT_EQ(buf[0].red, 178);
  EXPECT_EQ(buf[0].green, 128);
  EXPECT_EQ(buf[0].blue, 255);
  EXPECT_EQ(buf[0].alpha, 255);
  // Mode 2 starts from all-zero pixels.
  for (Rgbi& p : buf) p = Rgbi{};
  // Mode 2, row 0: bits of 0x33CC & 15 = 0xC: pixels 2 and 3 inverted.
  apply_highlight(2, 0, 0, 4, buf);
  EXPECT_EQ(buf[0].red, 0);
  EXPECT_EQ(buf[2].red, 255);
  EXPECT_EQ(buf[3].green, 255);
  // Pixel 1 is not inverted, yet it still comes out opaque.
  EXPECT_EQ(buf[1].alpha, 255);
}

}  // namespace
}  // namespace kv::raster::test
