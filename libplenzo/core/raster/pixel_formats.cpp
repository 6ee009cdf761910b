/*
 * Converts between Rgbi colours and each destination pixel format, one half-open span of the
 * current row at a time, and fills opaque runs from a prebuilt 4 x 4 pattern. The kWriteSpan,
 * kReadSpan and kSolidSpan tables pick a routine by format. Palette formats turn colours into
 * indices through to_index_of, which either uses the raster's own converter or picks nearest,
 * ordered or diffused by dither mode. Sub-byte and 8-bit solid runs become bit runs that
 * fill_bit_run writes through kBitRunMask, while long 24-bit runs may go to fill_period_12. Error
 * diffusion keeps its state in the raster's error lines from one pixel and row to the next.
 */
#include "raster/pixel_formats.h"

#include "raster/fast_paths.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kv::raster {

// load32 and store32 copy native words byte for byte, so pattern bytes, masks and packed pixel
// words agree only on a little-endian host; other hosts fail to build.
static_assert(std::endian::native == std::endian::little, "pixel words are stored little-endian");

namespace {

// Builds the value from two bytes, so p needs no alignment.
uint32_t load16(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8; }
// Only the low 16 bits of v are kept.
void store16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
// memcpy allows an unaligned p.
uint32_t load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

int min_int(int a, int b) { return a < b ? a : b; }
// Rgbi channels are 16 bits wide; anything above 255 is clamped, e.g. 300 becomes 255.
int chan(uint16_t v) { return v > 255 ? 255 : v; }

// Byte address of pixel x in the current row, x offset applied.
uint8_t* pixel_at(const RasterTarget* rt, int32_t x, int bytes) {
  // x is widened before the offset is added; e.g. x 10, offset 3, 2 bytes per pixel gives row +
  // 26.
  return rt->row + (static_cast<ptrdiff_t>(x) + rt->x_offset) * bytes;
}

ToIndexFn to_index_of(const RasterTarget* rt) {
  // A converter set on the raster takes priority over the dither mode.
  if (rt->to_index) return rt->to_index;
  // A dither mode outside 0..2 falls back to nearest.
  return rt->dither_mode >= 0 && rt->dither_mode < 3 ? kToIndex[rt->dither_mode] : to_index_nearest;
}

// 1, 2 and 4 bits: indices first, then each into its bit field.
void write_sub_byte(RasterTarget* rt, int32_t x0, int32_t x1, const Rgbi* buf, int bits) {
  // Mask of one pixel field, e.g. 3 for 2 bits.
  const unsigned field = (1u << bits) - 1;
  const ToIndexFn to_index = to_index_of(rt);
  // Indices are converted in chunks of at most kSpanPixels, so this buffer is never overrun.
  uint8_t idx[kSpanPixels];
  for (int32_t start = x0; start < x1; start += kSpanPixels) {
    const int n = min_int(kSpanPixels, x1 - start);
    // The converter gets absolute x and the matching slice of buf, so dither positions do not
    // depend on the chunk boundaries.
    to_index(rt, start, start + n, buf + (start - x0), idx);
    for (int i = 0; i < n; ++i) {
      // Bit position in the row, in 64 bits so a large x times bits cannot overflow.
      const int64_t pos = (int64_t{start} + i + rt->x_offset) * bits;
      uint8_t& byte = rt->row[pos >> 3];
      // Pixels start at the most significant bit; e.g. 2 bits at pos 10 is byte 1, shift 8 - 2 - 2
      // = 4, bits 5..4.
      const int shift = 8 - bits - static_cast<int>(pos & 7);
      // The index is masked to the field so extra high bits cannot reach the neighbouring pixels.
      byte = static_cast<uint8_t>((byte & ~(field << shift)) | ((idx[i] & field) << shift));
    }
  }
}

// Same addressing as write_sub_byte; each field is looked up as a palette index.
void read_sub_byte(RasterTarget* rt, int32_t x0, int32_t x1, Rgbi* buf, int bits) {
  const unsigned field = (1u << bits) - 1;
  for (int32_t x = x0; x < x1; ++x) {
    const int64_t pos = (int64_t{x} + rt->x_offset) * bits;
    const int shift = 8 - bits - static_cast<int>(pos & 7);
    buf[x - x0] = palette_colour(rt->palette, (rt->row[pos >> 3] >> shift) & field);
  }
}

// Pattern row of the current pixel row.
const uint8_t* pattern_row(const RasterTarget* rt, const SolidPattern& pat) {
  // The unsigned cast makes a negative sum pick row (sum mod 4); e.g. -1 gives row 3.
  return pat.rows[static_cast<uint32_t>(rt->row_index + rt->y_phase) & 3];
}

// 1, 2, 4 and 8 bits: the row's first pattern word over the bit run.
void solid_bits(RasterTarget* rt, const SolidPattern& pat, int32_t x0, int32_t x1, int bits) {
  // An empty or reversed span writes nothing.
  if (x0 >= x1) return;
  // Bit positions split into word (>> 5) and bit (& 31); e.g. 4 bits, x0 5, offset 0 gives bit 20
  // of word 0.
  const int64_t start = (int64_t{x0} + rt->x_offset) * bits, end = (int64_t{x1} + rt->x_offset) * bits;
  // Only the first four bytes of the pattern row are used; build_pattern makes them repeat for
  // these formats.
  fill_bit_run(load32(pattern_row(rt, pat)), rt->row, static_cast<int32_t>(start >> 5), static_cast<int>(start & 31),
               static_cast<int32_t>(end >> 5), static_cast<int>(end & 31));
}

// Stores value's bits under mask into word w, touching only bytes the mask names.
void masked_store(uint8_t* row, int32_t w, uint32_t mask, uint32_t value) {
  uint8_t* p = row + static_cast<ptrdiff_t>(w) * 4;
  for (int k = 0; k < 4; ++k) {
    // Bytes whose mask byte is zero are neither read nor written, so pixels outside the run stay
    // untouched.
    const uint8_t m = static_cast<uint8_t>(mask >> (8 * k));
    if (m) p[k] = static_cast<uint8_t>((p[k] & ~m) | (static_cast<uint8_t>(value >> (8 * k)) & m));
  }
}

constexpr uint32_t bit_run_mask(int b) {
  uint32_t m = 0;
  // Position p sits in byte p >> 3 at bit 7 - (p & 7); e.g. b 4 gives 0xFFFFFF0F.
  for (int p = b; p < 32; ++p) m |= 1u << ((p >> 3) * 8 + 7 - (p & 7));
  return m;
}

}  // namespace

const uint8_t kDither4[4][4] = {{7, 0, 5, 1}, {2, 6, 4, 3}, {4, 3, 7, 2}, {0, 6, 1, 5}};

const uint8_t kDitherOrdered8[8][8] = {
    {0, 8, 0, 8, 1, 9, 15, 7},   {10, 6, 2, 14, 11, 7, 3, 13}, {4, 14, 10, 2, 5, 15, 11, 1},
    {12, 4, 12, 6, 13, 3, 5, 9}, {1, 9, 15, 7, 2, 10, 0, 6},   {11, 7, 3, 13, 12, 8, 4, 12},
    {5, 15, 9, 1, 6, 14, 10, 0}, {13, 3, 11, 5, 14, 2, 4, 8},
};

const uint8_t kDitherNoise8[8][8] = {
    {7, 0, 0, 7, 0, 7, 7, 0}, {0, 7, 0, 7, 0, 7, 0, 7}, {0, 7, 7, 0, 7, 0, 7, 7}, {0, 7, 7, 0, 7, 0, 7, 7},
    {7, 0, 7, 0, 0, 7, 0, 7}, {0, 7, 0, 7, 7, 0, 7, 0}, {7, 7, 0, 7, 0, 7, 0, 0}, {0, 7, 7, 0, 7, 0, 7, 7},
};

// kBitRunMask[0] is all ones, and each later entry drops one more leading position.
const uint32_t kBitRunMask[32] = {
    bit_run_mask(0),  bit_run_mask(1),  bit_run_mask(2),  bit_run_mask(3),  bit_run_mask(4),  bit_run_mask(5),
    bit_run_mask(6),  bit_run_mask(7),  bit_run_mask(8),  bit_run_mask(9),  bit_run_mask(10), bit_run_mask(11),
    bit_run_mask(12), bit_run_mask(13), bit_run_mask(14), bit_run_mask(15), bit_run_mask(16), bit_run_mask(17),
    bit_run_mask(18), bit_run_mask(19), bit_run_mask(20), bit_run_mask(21), bit_run_mask(22), bit_run_mask(23),
    bit_run_mask(24), bit_run_mask(25), bit_run_mask(26), bit_run_mask(27), bit_run_mask(28), bit_run_mask(29),
    bit_run_mask(30), bit_run_mask(31),
};

// Conversions.


uint32_t pack_555(const Rgbi& c) { return (c.red & 0xF8u) << 7 | (c.green & 0xF8u) << 2 | c.blue >> 3; }

// Top 5, 6 and 5 bits to bits 11-15, 5-10 and 0-4; e.g. red 255 gives 0xF800.
uint32_t pack_565(const Rgbi& c) { return (c.red & 0xF8u) << 8 | (c.green & 0xFCu) << 3 | c.blue >> 3; }

uint32_t pack_32(const Rgbi& c) {
  // Alpha in the top byte, then red, green and blue, the layout unpack_argb reads back.
  return uint32_t{c.alpha} << 24 | uint32_t{c.red} << 16 | uint32_t{c.green} << 8 | c.blue;
}

// Bit 15 is ignored and the result is opaque.
Rgbi expand_555(uint32_t pixel) {
  Rgbi c;
  c.red = static_cast<uint16_t>(expand5((pixel >> 10) & 31));
  c.green = static_cast<uint16_t>(expand5((pixel >> 5) & 31));
  c.blue = static_cast<uint16_t>(expand5(pixel & 31));
  c.alpha = 255;
  return c;
}

// The same expansion straight into an ARGB word; e.g. 0x7FFF gives 0xFFFFFFFF.
uint32_t expand_555_to_argb(uint32_t pixel) {
  return 0xFF000000u | uint32_t(expand5((pixel >> 10) & 31)) << 16 | uint32_t(expand5((pixel >> 5) & 31)) << 8 |
         uint32_t(expand5(pixel & 31));
}

// Green has 6 bits and goes through expand6, so 63 maps to 255.
Rgbi expand_565(uint32_t pixel) {
  Rgbi c;
  c.red = static_cast<uint16_t>(expand5((pixel >> 11) & 31));
  c.green = static_cast<uint16_t>(expand6((pixel >> 5) & 63));
  c.blue = static_cast<uint16_t>(expand5(pixel & 31));
  c.alpha = 255;
  return c;
}

bool premultiply(Rgbi* c) {
  if (c->alpha == 255) return true;
  // Multiplying by alpha + 1 and shifting by 8 scales channels; e.g. alpha 128, red 200 gives 200
  // * 129 >> 8 = 100; alpha 0 gives 0.
  const uint32_t a1 = c->alpha + 1u;
  c->blue = static_cast<uint16_t>((c->blue * a1) >> 8);
  c->green = static_cast<uint16_t>((c->green * a1) >> 8);
  c->red = static_cast<uint16_t>((c->red * a1) >> 8);
  return false;
}

// The index is reduced to 0..255; with no palette the result is all zero.
Rgbi palette_colour(const Palette* p, int index) { return unpack_argb(p ? p->table.entries[index & 0xFF] : 0); }

int nearest_index(const Palette* p, const Rgbi& c) {
  // Channels are clamped to 255 before the inverse-map cell is looked up.
  return p ? p->inverse[palette_cell(chan(c.red), chan(c.green), chan(c.blue))] : 0;
}

// Colours to indices.

void to_index_nearest(RasterTarget* rt, int32_t x0, int32_t x1, const Rgbi* buf, uint8_t* out) {
  for (int32_t i = 0; i < x1 - x0; ++i) out[i] = static_cast<uint8_t>(nearest_index(rt->palette, buf[i]));
}

// Threshold row from row_index & 7 and column from absolute x & 7, without the x offset.
void to_index_ordered(RasterTarget* rt, int32_t x0, int32_t x1, const Rgbi* buf, uint8_t* out) {
  const Palette* p = rt->palette;
  const uint8_t* drow = kDitherOrdered8[rt->row_index & 7];
  for (int32_t i = 0; i < x1 - x0; ++i) {
    if (!p) {
      out[i] = 0;
      continue;
    }
    const int d = drow[(x0 + i) & 7];
    // Thresholds 0-15 are added before cutting to 4 bits and clamping at 15; e.g. red 250 with 8
    // gives 258 >> 4 = 16, so 15.
    const int r = min_int((d + buf[i].red) >> 4, 15), g = min_int((d + buf[i].green) >> 4, 15),
              b = min_int((d + buf[i].blue) >> 4, 15);
    // The inverse map is addressed by 4 bits per channel, red highest.
    out[i] = p->inverse[r << 8 | g << 4 | b];
  }
}

void to_index_diffused(RasterTarget* rt, int32_t x0, int32_t x1, const Rgbi* buf, uint8_t* out) {
  const Palette* p = rt->palette;
  // Without a palette or without error lines, no error is tracked and colours map as by nearest.
  if (!p || !raster_error_lines(rt)) {
    to_index_nearest(rt, x0, x1, buf, out);
    return;
  }
  const uint8_t* noise = kDitherNoise8[rt->row_index & 7];
  int32_t* line = rt->err_line;
  int32_t* below = rt->err_below;
  for (int32_t i = 0; i < x1 - x0; ++i) {
    const int32_t x = x0 + i;
    // Entry e belongs to this pixel; e - 1 and e + 1 are its neighbours.
    const int64_t e = int64_t{x} + rt->x_offset + 1;
    // Error is read and passed on only when the entries e - 1 and e + 1 both exist; other pixels
    // are mapped without it.
    const bool tracked = e >= 1 && e + 1 < rt->err_entries;
    int32_t ch[3] = {buf[i].red, buf[i].green, buf[i].blue};
    // Adds the error carried here by the pixel to the left and by the row above.
    if (tracked)
      for (int k = 0; k < 3; ++k) ch[k] += line[3 * e + k];
    // Noise is 0 or 7 and varies with row and absolute x.
    const int d = noise[x & 7];
    int cell = 0;
    for (int k = 0; k < 3; ++k) {
      int v = (ch[k] + d) >> 4;
      // Carried error can push a channel below 0 or past 255, so the 4-bit value is clamped.
      v = v < 0 ? 0 : (v > 15 ? 15 : v);
      cell = cell << 4 | v;
    }
    const uint8_t index = p->inverse[cell];
    out[i] = index;
    if (!tracked) continue;
    const uint32_t entry = p->table.entries[index];
    // The chosen palette colour: red from bits 16-23, green 8-15, blue 0-7.
    const int32_t chosen[3] = {int32_t((entry >> 16) & 0xFF), int32_t((entry >> 8) & 0xFF), int32_t(entry & 0xFF)};
    for (int k = 0; k < 3; ++k) {
      // The error is measured against the chosen palette colour, not the quantised channel.
      const int32_t err = ch[k] - chosen[k];
      // Half goes to the right neighbour on this line, which is read when the loop reaches it.
      line[3 * (e + 1) + k] += err >> 1;
      // A quarter each goes below-left and below, and the last quarter is not passed on; e.g. err
      // -5 passes -3, -2 and -2.
      below[3 * (e - 1) + k] += err >> 2;
      below[3 * e + k] += err >> 2;
    }
  }
}

// Writers.

void write_span_1(RasterTarget* rt, int32_t x0, int32_t x1, const Rgbi* buf) { write_sub_byte(rt, x0, x1, buf, 1); }
void write_span_2(RasterTarget* rt, int32_t x0, int32_t x1, const Rgbi* buf) { write_sub_byte(rt, x0, x1, buf, 2); }
void write_span_4(RasterTarget* rt, int32_t x0, int32_t x1, const Rgbi* buf) { write_sub_byte(rt, x0, x1, buf, 4); }

void write_span_8(RasterTarget* rt, int32_t x0, int32_t x1, const Rgbi* buf) {
  // Indices are written straight into the row, one byte per pixel.
  if (x0 < x1) to_index_of(rt)(rt, x0, x1, buf, pixel_at(rt, x0, 1));
}

void write_span_555(RasterTarget* rt, int32_t x0, int32_t x1, const Rgbi* buf) {
  uint8_t* out = pixel_at(rt, x0, 2);
  const uint8_t* drow = kDither4[rt->row_index & 3];
  for (int32_t x = x0; x < x1; ++x, out += 2) {
    const Rgbi& c = buf[x - x0];
    // Dither mode 0 truncates without dithering.
    if (rt->dither_mode == 0) {
      store16(out, pack_555(c));
      continue;
    }
    const int d = drow[x & 3];
    // A 0-7 value from kDither4 is added before the 5-bit cut; e.g. red 250 plus 7 gives 257 >> 3
    // = 32, clamped to 31.
    store16(out, uint32_t(min_int((d + c.red) >> 3, 31)) << 10 | uint32_t(min_int((d + c.green) >> 3, 31)) << 5 |
                     uint32_t(min_int((d + c.blue) >> 3, 31)));
  }
}

void write_span_565(RasterTarget* rt, int32_t x0, int32_t x1, const Rgbi* buf) {
  uint8_t* out = pixel_at(rt, x0, 2);
  const uint8_t* drow = kDither4[rt->row_index & 3];
  for (int32_t x = x0; x < x1; ++x, out += 2) {
    const Rgbi& c = buf[x - x0];
    if (rt->dither_mode == 0) {
      store16(out, pack_565(c));
      continue;
    }
    const int d = drow[x & 3];
    // Green keeps 6 bits, so it takes half the dither value; e.g. green 254 plus 3 gives 257 >> 2
    // = 64, clamped to 63.
    const int r = d + c.red, g = c.green + d / 2, b = d + c.blue;
    store16(out, uint32_t(min_int(r >> 3, 31)) << 11 | uint32_t(min_int(g >> 2, 63)) << 5 |
                     uint32_t(min_int(b >> 3, 31)));
  }
}

void write_span_24(RasterTarget* rt, int32_t x0, int32_t x1, const Rgbi* buf) {
  uint8_t* out = pixel_at(rt, x0, 3);
  for (int32_t i = 0; i < x1 - x0; ++i, out += 3) {
    // Bytes go in blue, green, red order, each channel's low 8 bits.
    out[0] = static_cast<uint8_t>(buf[i].blue);
    out[1] = static_cast<uint8_t>(buf[i].green);
    out[2] = static_cast<uint8_t>(buf[i].red);
  }
}

void write_span_32(RasterTarget* rt, int32_t x0, int32_t x1, const Rgbi* buf) {
  uint8_t* out = pixel_at(rt, x0, 4);
  // Both 32-bit formats share this writer.
  for (int32_t i = 0; i < x1 - x0; ++i, out += 4) store32(out, pack_32(buf[i]));
}

// Readers.

void read_span_1(RasterTarget* rt, int32_t x0, int32_t x1, Rgbi* buf) { read_sub_byte(rt, x0, x1, buf, 1); }
void read_span_2(RasterTarget* rt, int32_t x0, int32_t x1, Rgbi* buf) { read_sub_byte(rt, x0, x1, buf, 2); }
void read_span_4(RasterTarget* rt, int32_t x0, int32_t x1, Rgbi* buf) { read_sub_byte(rt, x0, x1, buf, 4); }

void read_span_8(RasterTarget* rt, int32_t x0, int32_t x1, Rgbi* buf) {
  const uint8_t* in = pixel_at(rt, x0, 1);
  for (int32_t i = 0; i < x1 - x0; ++i) buf[i] = palette_colour(rt->palette, in[i]);
}

void read_span_555(RasterTarget* rt, int32_t x0, int32_t x1, Rgbi* buf) {
  const uint8_t* in = pixel_at(rt, x0, 2);
  for (int32_t i = 0; i < x1 - x0; ++i) buf[i] = expand_555(load16(in + 2 * i));
}

void read_span_565(RasterTarget* rt, int32_t x0, int32_t x1, Rgbi* buf) {
  const uint8_t* in = pixel_at(rt, x0, 2);
  for (int32_t i = 0; i < x1 - x0; ++i) buf[i] = expand_565(load16(in + 2 * i));
}

void read_span_24(RasterTarget* rt, int32_t x0, int32_t x1, Rgbi* buf) {
  const uint8_t* in = pixel_at(rt, x0, 3);
  for (int32_t i = 0; i < x1 - x0; ++i, in += 3) {
    buf[i].blue = in[0];
    buf[i].green = in[1];
    buf[i].red = in[2];
    // 24-bit pixels carry no alpha, so reads are opaque.
    buf[i].alpha = 255;
  }
}

void read_span_32(RasterTarget* rt, int32_t x0, int32_t x1, Rgbi* buf) {
  const uint8_t* in = pixel_at(rt, x0, 4);
  for (int32_t i = 0; i < x1 - x0; ++i) buf[i] = unpack_argb(load32(in + 4 * i));
}

// Solid patterns.

void build_pattern(uint32_t pattern, int x_phase, uint32_t first, uint32_t second, int format, SolidPattern* out) {
  // Only the x phase mod 4 matters to a 4-pixel-wide pattern.
  const int ph = x_phase & 3;
  // Bytes a format does not use stay zero.
  std::memset(out, 0, sizeof *out);
  for (int i = 0; i < 4; ++i) {
    // Row 0 takes the highest nibble.
    const uint32_t nib = (pattern >> ((3 - i) * 4)) & 15;
    // Rotates left within 4 bits; e.g. 0b1000 with phase 1 gives 0b0001.
    const uint32_t rot = ((nib << ph) | (nib >> (4 - ph))) & 15;
    uint32_t v[4];
    // The most significant bit of the nibble is pixel 0.
    for (int k = 0; k < 4; ++k) v[k] = (rot >> (3 - k)) & 1 ? first : second;
    uint8_t* row = out->rows[i];
    switch (format) {
      case kFormat1: {
        const uint32_t b = (v[0] & 1) << 3 | (v[1] & 1) << 2 | (v[2] & 1) << 1 | (v[3] & 1);
        // The 4 one-bit pixels fill half a byte, so the nibble is doubled and repeated over the
        // whole 32-bit word.
        std::memset(row, static_cast<int>(b << 4 | b), 4);
        break;
      }
      case kFormat2:
        std::memset(row, static_cast<int>((v[0] & 3) << 6 | (v[1] & 3) << 4 | (v[2] & 3) << 2 | (v[3] & 3)), 4);
        break;
      case kFormat4:
        // Two bytes hold the 4 pixels and are repeated to fill the word.
        row[0] = row[2] = static_cast<uint8_t>((v[0] & 15) << 4 | (v[1] & 15));
        row[1] = row[3] = static_cast<uint8_t>((v[2] & 15) << 4 | (v[3] & 15));
        break;
      case kFormat8:
        for (int k = 0; k < 4; ++k) row[k] = static_cast<uint8_t>(v[k]);
        break;
      case kFormat555:
      case kFormat565:
        // Both 16-bit formats take the low 16 bits of values that are already packed.
        for (int k = 0; k < 4; ++k) store16(row + 2 * k, v[k]);
        break;
      case kFormat24:
        for (int k = 0; k < 4; ++k) {
          // The value's low byte (blue) is stored first.
          row[3 * k] = static_cast<uint8_t>(v[k]);
          row[3 * k + 1] = static_cast<uint8_t>(v[k] >> 8);
          row[3 * k + 2] = static_cast<uint8_t>(v[k] >> 16);
        }
        break;
      case kFormat32:
      case kFormat32b:
        for (int k = 0; k < 4; ++k) store32(row + 4 * k, v[k]);
        break;
      // Unknown formats leave an all-zero pattern.
      default: break;
    }
  }
}

void solid_span_1(RasterTarget* rt, const SolidPattern& pat, int, int32_t x0, int32_t x1) {
  // The highlight mode is ignored for bit formats.
  solid_bits(rt, pat, x0, x1, 1);
}
void solid_span_2(RasterTarget* rt, const SolidPattern& pat, int, int32_t x0, int32_t x1) {
  solid_bits(rt, pat, x0, x1, 2);
}
void solid_span_4(RasterTarget* rt, const SolidPattern& pat, int, int32_t x0, int32_t x1) {
  solid_bits(rt, pat, x0, x1, 4);
}
void solid_span_8(RasterTarget* rt, const SolidPattern& pat, int, int32_t x0, int32_t x1) {
  solid_bits(rt, pat, x0, x1, 8);
}

void solid_span_16(RasterTarget* rt, const SolidPattern& pat, int highlight, int32_t x0, int32_t x1) {
  if (x0 >= x1) return;
  const uint8_t* pr = pattern_row(rt, pat);
  uint8_t* out = pixel_at(rt, x0, 2);
  if (highlight) {
    // Highlight takes column x & 3, without the x offset.
    for (int32_t x = x0; x < x1; ++x, out += 2) store16(out, load16(pr + 2 * (x & 3)));
    return;
  }
  // Pattern pixels 0 and 1 as 32-bit words; an odd first and last pixel alone.
  int64_t pos = int64_t{x0} + rt->x_offset;
  const int64_t end = int64_t{x1} + rt->x_offset;
  // An odd absolute start takes pattern pixel 1, so that later words begin on even positions.
  if (pos & 1) {
    store16(out, load16(pr + 2));
    out += 2;
    ++pos;
  }
  // Pattern pixels 0 and 1 as one word; this path repeats them in pairs and never uses columns 2
  // and 3.
  const uint32_t pair = load32(pr);
  for (; pos + 1 < end; pos += 2, out += 4) store32(out, pair);
  // A last pixel at an even position takes pattern pixel 0.
  if (pos < end) store16(out, load16(pr));
}

void solid_span_24(RasterTarget* rt, const SolidPattern& pat, int, int32_t x0, int32_t x1) {
  const uint8_t* pr = pattern_row(rt, pat);
  uint8_t* out = pixel_at(rt, x0, 3);
  int32_t x = x0;
  // Single pixels until x is a multiple of 4, so the rest starts at pattern column 0.
  for (; x < x1 && (x & 3) != 0; ++x, out += 3) std::memcpy(out, pr + 3 * (x & 3), 3);
  // From pattern column 0 on, byte b of the run is pattern byte b % 12.
  if (x1 - x >= 32 && rt->fast_paths && fill_period_12(out, 3 * static_cast<size_t>(x1 - x), pr, rt->bottom_up != 0))
    return;
  // Whole 4-pixel groups copy the full 12-byte row.
  for (; x1 - x >= 4; x += 4, out += 12) std::memcpy(out, pr, 12);
  for (; x < x1; ++x, out += 3) std::memcpy(out, pr + 3 * (x & 3), 3);
}

void solid_span_32(RasterTarget* rt, const SolidPattern& pat, int highlight, int32_t x0, int32_t x1) {
  const uint8_t* pr = pattern_row(rt, pat);
  uint8_t* out = pixel_at(rt, x0, 4);
  if (highlight) {
    for (int32_t x = x0; x < x1; ++x, out += 4) std::memcpy(out, pr + 4 * (x & 3), 4);
    return;
  }
  int64_t pos = int64_t{x0} + rt->x_offset;
  // Without highlight, pixels alternate between pattern pixels 0 and 1 by the parity of the
  // absolute position.
  for (int32_t x = x0; x < x1; ++x, ++pos, out += 4) std::memcpy(out, pr + 4 * (pos & 1), 4);
}

// Both 32-bit formats share routines, and the two 16-bit formats share solid_span_16 because their
// patterns are already packed.
const WriteSpanFn kWriteSpan[kFormatCount] = {write_span_1,   write_span_2,  write_span_4,
                                              write_span_8,   write_span_555, write_span_565,
                                              write_span_24,  write_span_32, write_span_32};
const ReadSpanFn kReadSpan[kFormatCount] = {read_span_1,   read_span_2,   read_span_4,  read_span_8, read_span_555,
                                            read_span_565, read_span_24,  read_span_32, read_span_32};
const SolidSpanFn kSolidSpan[kFormatCount] = {solid_span_1,  solid_span_2,  solid_span_4,
                                              solid_span_8,  solid_span_16, solid_span_16,
                                              solid_span_24, solid_span_32, solid_span_32};
// Order matches the dither modes that to_index_of uses.
const ToIndexFn kToIndex[3] = {to_index_nearest, to_index_ordered, to_index_diffused};

// Bit runs.

void fill_words(uint32_t value, uint8_t* row, int32_t first_word, int32_t count) {
  uint8_t* p = row + static_cast<ptrdiff_t>(first_word) * 4;
  // A count of zero or less writes nothing.
  for (int32_t i = 0; i < count; ++i, p += 4) store32(p, value);
}

void fill_bit_run(uint32_t value, uint8_t* row, int32_t first_word, int first_bit, int32_t last_word, int last_bit) {
  first_bit &= 31;
  last_bit &= 31;
  if (first_word == last_word) {
    // Both ends are in one word: positions from first_bit up minus those from last_bit up; e.g. 4
    // and 12 give 0x0000F00F.
    masked_store(row, first_word, kBitRunMask[first_bit] & ~kBitRunMask[last_bit], value);
    return;
  }
  // A partial first word is masked, then skipped by the word fill.
  if (first_bit != 0) masked_store(row, first_word++, kBitRunMask[first_bit], value);
  fill_words(value, row, first_word, last_word - first_word);
  // A last_bit of 0 ends the run on a word boundary, so nothing more is written.
  if (last_bit != 0) masked_store(row, last_word, ~kBitRunMask[last_bit], value);
}

// Over.


void blend_solid_24(RasterTarget* rt, int32_t x0, int32_t x1, const Rgbi& colour) {
  uint8_t* p = pixel_at(rt, x0, 3);
  // Premultiplied colour over the destination: dst * (256 - alpha) >> 8 plus the colour.
  const uint32_t k = 256u - colour.alpha;
  // A premultiplied channel is at most alpha, so no sum passes 255 and bytes
  // can be blended one by one; 48 bytes (16 pixels) at a time vectorise.
  uint8_t pat[48];
  for (int i = 0; i < 16; ++i) {
    pat[3 * i] = static_cast<uint8_t>(colour.blue);
    pat[3 * i + 1] = static_cast<uint8_t>(colour.green);
    pat[3 * i + 2] = static_cast<uint8_t>(colour.red);
  }
  // Byte count of the span; the pattern repeats every 3 bytes, so every 48-byte block and the tail
  // start at blue.
  int64_t n = 3 * (int64_t{x1} - x0);
  for (; n >= 48; n -= 48, p += 48)
    for (int i = 0; i < 48; ++i) p[i] = static_cast<uint8_t>(((p[i] * k) >> 8) + pat[i]);
  for (int64_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(((p[i] * k) >> 8) + pat[i]);
}

void blend_colours_over(const Rgbi* colours, Rgbi* buf, int count) {
  // Colour i goes over buf[i].
  for (int i = 0; i < count; ++i) blend_over(colours[i], buf + i);
}

}  // namespace kv::raster
