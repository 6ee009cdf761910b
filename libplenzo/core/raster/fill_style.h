// A fill ready for painting: the record the canvas builds for every fill and
// line style, and what preparing it sets up. A solid colour becomes a 4 x 4
// pattern of destination pixels, a gradient a 257-entry colour ramp, a bitmap
// fill a run sampler (point or bilinear), maybe a direct blitter and a colour
// lookup table.
//
// Every style has a span painter, which paints an opaque run of the raster's
// current row straight into the destination, and a sampler, which produces
// the style's colours for a run into an Rgbi buffer (blending over it when the
// style is transparent). Runs are half-open [x0, x1) in pixels, at most 256
// pixels where a buffer is involved.
#pragma once
#include <cstdint>

#include "raster/bitmap.h"
#include "raster/color_transform.h"
#include "raster/geometry.h"
#include "raster/pixel_formats.h"
#include "raster/raster_target.h"
#include "raster/rgbi.h"

namespace kv::raster {

using SpanPainterFn = void (*)(FillStyle* s, int32_t x0, int32_t x1);
using SamplerFn = void (*)(FillStyle* s, int32_t x0, int32_t x1, Rgbi* buf);

enum FillKind : uint8_t { kKindSolid = 0, kKindBitmap = 1, kKindGradient = 2, kKindClip = 3 };
enum GradientType : int32_t { kGradientLinear = 0x10, kGradientRadial = 0x12 };
// Bit 0: clipped (else repeating); bit 1: never smoothed.
enum BitmapType : uint16_t { kBitmapRepeat = 0x40, kBitmapClipped = 0x41, kBitmapRepeatNoSmooth = 0x42 };

// What bitmap run samplers and direct blitters read.
struct BitmapSampling {
  FillStyle* style = nullptr;
  Fixed x_step = 0, y_step = 0;  // bitmap 16.16 per destination pixel
  const uint8_t* pixels = nullptr;
  int32_t stride = 0;
  const uint32_t* palette = nullptr;  // entries 0xAARRGGBB, or none
  int32_t width = 0, height = 0;
  const uint8_t* inverse_map = nullptr;  // the destination palette's, or none
  int32_t format = 0;                    // bitmap format
  int32_t fast_paths = 1;                // the target's flag when the style was built
};

// Samples n pixels from {*u, *v} (16.16, advanced by the call) into out.
using RunSamplerFn = void (*)(const BitmapSampling& p, Fixed* u, Fixed* v, int32_t n, Rgbi* out);
// Copies n pixels into the destination at dst; x and y place the dither.
using BlitterFn = void (*)(const BitmapSampling& p, Fixed* u, Fixed* v, int32_t n, uint8_t* dst, int32_t x, int32_t y);

struct GradientFill {
  int32_t type = kGradientLinear;
  RMatrix matrix{};   // gradient space to shape units
  RMatrix inverse{};  // (x * 256, y * 256) in pixels to gradient space * 256
  int32_t stop_count = 0;
  uint8_t ratios[8]{};
  uint8_t colours[8][4]{};  // red, green, blue, alpha
  uint32_t* ramp = nullptr;  // 257 entries 0xAARRGGBB, premultiplied
};

struct BitmapFill {
  uint16_t type = kBitmapRepeat;
  uint8_t smooth = 0;
  Bitmap* bitmap = nullptr;
  RMatrix matrix{};   // bitmap pixels to shape units
  RMatrix inverse{};  // (x * 65536, y * 65536) in pixels to bitmap 16.16
  RColorTransform ctf{};
  uint8_t* lut = nullptr;  // red, green, blue, alpha tables of 256, then the premultiplied-source flag
  RunSamplerFn sampler = nullptr;
  BlitterFn blitter = nullptr;
  BitmapSampling params{};
};

struct FillStyle {
  RasterTarget* raster = nullptr;
  FillStyle* active_next = nullptr;  // in the raster's active-style list
  FillStyle* built_next = nullptr;   // in the canvas's list of built styles
  uint32_t depth = 0;                // higher paints on top
  FillStyle* clip = nullptr;         // clip chain; none here
  uint8_t transparent = 0;           // must be blended
  uint8_t inside = 0;                // toggle bit or signed winding count
  uint8_t kind = kKindSolid;
  uint8_t prepared = 0;
  SpanPainterFn span = nullptr;
  SamplerFn sampler = nullptr;
  // Premultiplied; for bitmaps and gradients the last single-point sample.
  Rgbi colour{};
  int32_t highlight = 0;  // 0 none, 1 lighten, 2 and 3 inverted patterns
  uint32_t sample_key = 0x80008000u;  // row << 16 | column of the last single-point sample
  SolidPattern pattern{};
  GradientFill gradient{};
  BitmapFill bitmap{};
};

constexpr uint32_t kNoSampleKey = 0x80008000u;
constexpr int kLutBytes = 1025;
constexpr int kRampEntries = 257;

// Owner set; links, clip chain, flags, kind and highlight cleared.
void fill_style_init(FillStyle* s, RasterTarget* raster);
// Sets painter, sampler and kind data once; a second call does nothing.
void prepare_style(FillStyle* s);
// Gives back the ramp, the lookup table and the use of the bitmap.
void release_style(FillStyle* s);

// The style's colour at pixel (x, y), sampled once per key; opaque styles
// report alpha 255.
Rgbi style_point(FillStyle* s, int32_t x, int32_t y);

// Mode 1: every pixel opaque with each channel c / 2 + 128; modes 2 and 3:
// opaque, red, green and blue inverted where the 4 x 4 pattern bit is set.
void apply_highlight(int mode, int32_t y, int32_t x0, int32_t x1, Rgbi* buf);
// Fills a buffer with the colour, applies the highlight and writes it.
void plain_solid_span(FillStyle* s, int32_t x0, int32_t x1);
// buffer = buffer * (256 - alpha) >> 8 + colour.
void solid_sample(FillStyle* s, int32_t x0, int32_t x1, Rgbi* buf);

// The kinds (fill_solid.cpp, fill_gradient.cpp, fill_bitmap.cpp).
void prepare_solid(FillStyle* s);
// A solid style without highlight whose span painter is a solid one: on a
// 24-bit row every pixel of its spans takes its colour.
bool paints_its_colour(const FillStyle* s);
void prepare_gradient(FillStyle* s);
void prepare_bitmap(FillStyle* s);
// The 257-entry ramp of the style's stops, premultiplied.
void build_gradient_ramp(const GradientFill& g, uint32_t* ramp);
Rgbi gradient_point(FillStyle* s, int32_t x, int32_t y);
Rgbi bitmap_point(FillStyle* s, int32_t x, int32_t y);
void gradient_span(FillStyle* s, int32_t x0, int32_t x1);
void gradient_sample(FillStyle* s, int32_t x0, int32_t x1, Rgbi* buf);
void gradient_sample_over(FillStyle* s, int32_t x0, int32_t x1, Rgbi* buf);
void bitmap_span(FillStyle* s, int32_t x0, int32_t x1);
void bitmap_sample(FillStyle* s, int32_t x0, int32_t x1, Rgbi* buf);
void bitmap_sample_over(FillStyle* s, int32_t x0, int32_t x1, Rgbi* buf);

// Bitmap helpers.
// u mod size, in [0, size) (towards minus infinity).
Fixed wrap_coordinate(Fixed u, int64_t size);
// How many of n pixels from *u with step s stay inside [0, size); *u is first
// brought into range (s > 0: size subtracted while u >= size; s < 0: size
// added while u < 0). A zero step sets no limit.
int32_t limit_run_to_tile(Fixed* u, Fixed s, int64_t size, int32_t n);
// Clamped to the bitmap; any format.
Rgbi sample_clamped(const Bitmap& b, int32_t x, int32_t y);
// Bilinear in eighths, the border repeated; needs 2 x 2 texels.
Rgbi sample_bilinear_clamped(const Bitmap& b, Fixed u, Fixed v);
// Run samplers by bitmap format (null: formats without one).
extern const RunSamplerFn kPointSampler[kBitmapFormatCount];
extern const RunSamplerFn kBilinearOpaqueSampler[kBitmapFormatCount];
extern const RunSamplerFn kBilinearAlphaSampler[kBitmapFormatCount];
// Direct blitter for a destination format and bitmap format, or null.
BlitterFn direct_blitter(int32_t dest_format, int32_t bitmap_format);
// Channel table: v = offset * 256; entry = clamp(v >> 8), v += mult.
void build_channel_lut(int32_t mult, int32_t offset, uint8_t* table);
void apply_lut_pixel(const uint8_t* lut, Rgbi* p);
void apply_lut_span(const uint8_t* lut, Rgbi* buf, int32_t n);

}  // namespace kv::raster
