// Where all painting ends: per pixel format, write a span of Rgbi pixels into
// the current row, read a span back, fill an opaque run from a precomputed
// 4 x 4 pattern, and turn colours into palette indices (nearest, ordered
// dither or error diffusion). Also the colour packing and expansion these
// rely on, the bit-run fill of sub-byte formats and the over operator.
//
// Spans are half-open [x0, x1) of the raster's current row; every x is moved
// by the raster's x offset before the row is addressed. Dither matrices are
// indexed by (row, x) without that offset. Writers store channels as they are
// (premultiplied). Sub-byte pixels are packed from the most significant bit.
#pragma once
#include <cstdint>

#include "raster/palette.h"
#include "raster/raster_target.h"
#include "raster/rgbi.h"

namespace kv::raster {

// Colour conversions.
// Blue bits 0-7, green 8-15, red 16-23, alpha 24-31.
inline Rgbi unpack_argb(uint32_t argb) {
  Rgbi c;
  c.blue = static_cast<uint16_t>(argb & 0xFF);
  c.green = static_cast<uint16_t>((argb >> 8) & 0xFF);
  c.red = static_cast<uint16_t>((argb >> 16) & 0xFF);
  c.alpha = static_cast<uint16_t>(argb >> 24);
  return c;
}
uint32_t pack_555(const Rgbi& c);
uint32_t pack_565(const Rgbi& c);
uint32_t pack_32(const Rgbi& c);
// 5- and 6-bit channels to 8 bits: 0 stays 0, else 8v + 7 / 4v + 3 (31 -> 255).
constexpr int expand5(int v) { return v == 0 ? 0 : 8 * v + 7; }
constexpr int expand6(int v) { return v == 0 ? 0 : 4 * v + 3; }
Rgbi expand_555(uint32_t pixel);
uint32_t expand_555_to_argb(uint32_t pixel);
Rgbi expand_565(uint32_t pixel);
// Alpha 255: unchanged, returns true (opaque). Otherwise blue, green and red
// become c * (alpha + 1) >> 8 and it returns false (transparent).
bool premultiply(Rgbi* c);
// Palette entry as Rgbi (entry 0 of an absent palette: transparent black).
Rgbi palette_colour(const Palette* p, int index);
// The inverse map's index for a colour (0 without a palette).
int nearest_index(const Palette* p, const Rgbi& c);
constexpr int32_t clamp_255(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Dither matrices: 4 x 4 (values 0-7) for 16-bit formats, 8 x 8 ordered
// (0-15) and 8 x 8 noise (0 or 7) for error diffusion; indexed [row][column].
extern const uint8_t kDither4[4][4];
extern const uint8_t kDitherOrdered8[8][8];
extern const uint8_t kDitherNoise8[8][8];

// Span writers and readers.
void write_span_1(RasterTarget* rt, int32_t x0, int32_t x1, const Rgbi* buf);
void write_span_2(RasterTarget* rt, int32_t x0, int32_t x1, const Rgbi* buf);
void write_span_4(RasterTarget* rt, int32_t x0, int32_t x1, const Rgbi* buf);
void write_span_8(RasterTarget* rt, int32_t x0, int32_t x1, const Rgbi* buf);
void write_span_555(RasterTarget* rt, int32_t x0, int32_t x1, const Rgbi* buf);
void write_span_565(RasterTarget* rt, int32_t x0, int32_t x1, const Rgbi* buf);
void write_span_24(RasterTarget* rt, int32_t x0, int32_t x1, const Rgbi* buf);
void write_span_32(RasterTarget* rt, int32_t x0, int32_t x1, const Rgbi* buf);
void read_span_1(RasterTarget* rt, int32_t x0, int32_t x1, Rgbi* buf);
void read_span_2(RasterTarget* rt, int32_t x0, int32_t x1, Rgbi* buf);
void read_span_4(RasterTarget* rt, int32_t x0, int32_t x1, Rgbi* buf);
void read_span_8(RasterTarget* rt, int32_t x0, int32_t x1, Rgbi* buf);
void read_span_555(RasterTarget* rt, int32_t x0, int32_t x1, Rgbi* buf);
void read_span_565(RasterTarget* rt, int32_t x0, int32_t x1, Rgbi* buf);
void read_span_24(RasterTarget* rt, int32_t x0, int32_t x1, Rgbi* buf);
void read_span_32(RasterTarget* rt, int32_t x0, int32_t x1, Rgbi* buf);

// Colours to palette indices, by dither mode 0, 1, 2.
void to_index_nearest(RasterTarget* rt, int32_t x0, int32_t x1, const Rgbi* buf, uint8_t* out);
void to_index_ordered(RasterTarget* rt, int32_t x0, int32_t x1, const Rgbi* buf, uint8_t* out);
// Needs the raster's error lines (allocated here on first use; without
// memory for them the colours are mapped as by to_index_nearest).
void to_index_diffused(RasterTarget* rt, int32_t x0, int32_t x1, const Rgbi* buf, uint8_t* out);

// The 4 x 4 destination pattern of a solid style: 4 rows of 4 pixels in the
// destination format (1 bit: one byte repeated; 2 bits: one byte repeated;
// 4 bits: two bytes repeated; 8 bits: 4 bytes; 16 bits: 4 words of 16 bits;
// 24 bits: 4 x blue, green, red; 32 bits: 4 words).
struct SolidPattern {
  uint8_t rows[4][16];
};
constexpr int kPatternRowBytes[kFormatCount] = {4, 4, 4, 4, 8, 8, 12, 16, 16};

// Row i takes the 4 bits (pattern >> ((3 - i) * 4)) & 15, rotated left by
// the x phase; a set bit (most significant = leftmost pixel) takes the first
// value, a clear bit the second. Values are palette indices for formats 0-3,
// packed pixels for 4, 5, 7, 8 and 0xRRGGBB for 24 bits.
void build_pattern(uint32_t pattern, int x_phase, uint32_t first, uint32_t second, int format, SolidPattern* out);

// Opaque solid runs from a pattern; the row used is (row + y phase) & 3.
// highlight: the style's highlight mode (16 and 32 bits then take every
// pixel from its own pattern column instead of pairs).
void solid_span_1(RasterTarget* rt, const SolidPattern& pat, int highlight, int32_t x0, int32_t x1);
void solid_span_2(RasterTarget* rt, const SolidPattern& pat, int highlight, int32_t x0, int32_t x1);
void solid_span_4(RasterTarget* rt, const SolidPattern& pat, int highlight, int32_t x0, int32_t x1);
void solid_span_8(RasterTarget* rt, const SolidPattern& pat, int highlight, int32_t x0, int32_t x1);
void solid_span_16(RasterTarget* rt, const SolidPattern& pat, int highlight, int32_t x0, int32_t x1);
void solid_span_24(RasterTarget* rt, const SolidPattern& pat, int highlight, int32_t x0, int32_t x1);
void solid_span_32(RasterTarget* rt, const SolidPattern& pat, int highlight, int32_t x0, int32_t x1);

using SolidSpanFn = void (*)(RasterTarget* rt, const SolidPattern& pat, int highlight, int32_t x0, int32_t x1);

// Routine tables by PixelFormat.
extern const WriteSpanFn kWriteSpan[kFormatCount];
extern const ReadSpanFn kReadSpan[kFormatCount];
extern const SolidSpanFn kSolidSpan[kFormatCount];
// By dither mode.
extern const ToIndexFn kToIndex[3];

// Bit runs over a row of little-endian 32-bit words whose pixel positions run
// from the most significant bit of each byte. kBitRunMask[b] keeps positions
// b to 31 of a word.
extern const uint32_t kBitRunMask[32];
// Positions [first_bit of first_word, last_bit of last_word) take value's
// bits. Only bytes holding positions of the run are read or written.
void fill_bit_run(uint32_t value, uint8_t* row, int32_t first_word, int first_bit, int32_t last_word, int last_bit);
// count whole words at word index first take value.
void fill_words(uint32_t value, uint8_t* row, int32_t first_word, int32_t count);

// dst = ((dst * (256 - alpha)) >> 8) + colour on both words, masked with
// 0x00FF00FF; alpha is the colour's. The colour is premultiplied.
inline void blend_over(const Rgbi& colour, Rgbi* pixel) {
  constexpr uint32_t kMask = 0x00FF00FFu;
  const uint32_t k = 256u - colour.alpha;
  const uint32_t w0 = ((((rgbi_word0(*pixel) * k) >> 8) & kMask) + rgbi_word0(colour)) & kMask;
  const uint32_t w1 = ((((rgbi_word1(*pixel) * k) >> 8) & kMask) + rgbi_word1(colour)) & kMask;
  rgbi_set_words(pixel, w0, w1);
}
// One colour per pixel.
void blend_colours_over(const Rgbi* colours, Rgbi* buf, int count);
// blend_over of one premultiplied colour onto [x0, x1) of a 24-bit row, in
// place (the same bytes as reading, blending and writing the span).
void blend_solid_24(RasterTarget* rt, int32_t x0, int32_t x1, const Rgbi& colour);

}  // namespace kv::raster
