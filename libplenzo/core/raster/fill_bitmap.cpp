// Bitmap fills: preparation (sampler, direct blitter, colour lookup table),
// runs cut into pieces that stay inside one tile, point and bilinear run
// samplers for every bitmap format, direct blitters, the clamped
// single-pixel samplers and the lookup tables.
#include <cstring>

#include "raster/block_pool.h"
#include "raster/fill_style.h"
#include "raster/fast_paths.h"

namespace kv::raster {

namespace {

// Keeps the low byte of each 16-bit half of a two-channel word; bilinear_alpha applies it after
// shifting its weighted sums down by 3, which drops the bits that slid down from the upper half.
constexpr uint32_t kPairMask = 0x00FF00FFu;

// One texel of a bitmap format at column x of a row.
template <int F>
inline Rgbi fetch(const BitmapSampling& p, const uint8_t* row, int32_t x) {
  // The palette index is masked to 0..255; a bitmap with no palette reads every entry as
  // unpack_argb(0).
  auto entry = [&p](uint32_t i) { return unpack_argb(p.palette ? p.palette[i & 0xFF] : 0); };
  // Sub-byte formats keep the leftmost pixel in the high bits: for kBitmap2 at x = 5 the byte is
  // row[1] and the shift is 6 - 2 x 1 = 4, so bits 5 and 4 hold the index.
  if constexpr (F == kBitmap1) return entry((row[x >> 3] >> (7 - (x & 7))) & 1);
  if constexpr (F == kBitmap2) return entry((row[x >> 2] >> (6 - 2 * (x & 3))) & 3);
  if constexpr (F == kBitmap4) return entry((row[x >> 1] >> (4 - 4 * (x & 1))) & 15);
  if constexpr (F == kBitmap8) return entry(row[x]);
  // 555 texels are 16-bit little-endian words, low byte first.
  if constexpr (F == kBitmap555) return expand_555(uint32_t{row[2 * x]} | uint32_t{row[2 * x + 1]} << 8);
  if constexpr (F == kBitmap32) {
    uint32_t v;
    // memcpy reads the 32-bit word without needing the row to be 4-byte aligned.
    std::memcpy(&v, row + 4 * x, 4);
    return unpack_argb(v);
  }
  // Any other format value yields a zero colour.
  return Rgbi{};
}

// y is widened to ptrdiff_t before the multiply, so y x stride is not computed in 32 bits.
inline const uint8_t* row_at(const BitmapSampling& p, int32_t y) { return p.pixels + static_cast<ptrdiff_t>(y) * p.stride; }

// Point sampling: each pixel takes the texel under the integer parts of u and v, with no wrapping,
// so u and v must stay inside the bitmap for the whole run; bitmap_run cuts runs with
// limit_run_to_tile first. u and v are written back advanced past the run so that the caller can
// continue from them.
template <int F>
void point_sampler(const BitmapSampling& p, Fixed* u, Fixed* v, int32_t n, Rgbi* out) {
  Fixed uu = *u, vv = *v;
  const Fixed xs = p.x_step, ys = p.y_step;
  // With no vertical step the whole run reads one row, so its pointer is taken once.
  if (ys == 0) {
    const uint8_t* row = row_at(p, vv >> 16);
    for (int32_t i = 0; i < n; ++i, uu = add32(uu, xs)) out[i] = fetch<F>(p, row, uu >> 16);
  } else {
    for (int32_t i = 0; i < n; ++i, uu = add32(uu, xs), vv = add32(vv, ys))
      out[i] = fetch<F>(p, row_at(p, vv >> 16), uu >> 16);
  }
  *u = uu;
  *v = vv;
}

using WeightTable = int32_t[8][8][4];

// The four texels around (u, v) and their weights in eighths; the column
// and row after the last are the first (tiles repeat).
template <int F>
inline void neighbours(const BitmapSampling& p, const WeightTable& wt, Fixed u, Fixed v, Rgbi t[4],
                       const int32_t** w) {
  // The three fraction bits below the integer part pick the weights: u = 0x18000 (1.5) gives
  // (0x18000 >> 13) & 7 = 4.
  const int32_t x = u >> 16, y = v >> 16;
  const int32_t x1 = x + 1 >= p.width ? 0 : x + 1, y1 = y + 1 >= p.height ? 0 : y + 1;
  const uint8_t* r0 = row_at(p, y);
  const uint8_t* r1 = row_at(p, y1);
  t[0] = fetch<F>(p, r0, x);
  t[1] = fetch<F>(p, r0, x1);
  t[2] = fetch<F>(p, r1, x);
  t[3] = fetch<F>(p, r1, x1);
  *w = wt[(u >> 13) & 7][(v >> 13) & 7];
}

// Opaque texels packed as red << 21 | green << 10 | blue >> 1: one multiply
// per texel; the dropped blue bit is why four white texels give blue 254.
inline uint32_t pack_texel(const Rgbi& t) { return uint32_t{t.red} << 21 | uint32_t{t.green} << 10 | t.blue >> 1; }
// Same layout from a 32-bit word with red in bits 16 to 23 and blue in the low byte; alpha is
// ignored. Four white texels with weights summing to 8 give red 2040 << 21, green 2040 << 10 and
// blue 8 x 127 = 1016 in the low bits, so the three fields never overlap and fit in 32 bits.
inline uint32_t pack_texel(uint32_t argb) {
  return (argb >> 16 & 0xFF) << 21 | (argb >> 8 & 0xFF) << 10 | (argb & 0xFF) >> 1;
}

// Undoes the packing after the weighted sum: red is (8 x red) << 21 >> 24, green (8 x green) << 10
// >> 13, and blue 1016 >> 2 = 254 for white. Alpha is always 255 because these texels are treated
// as opaque.
inline void unpack_sum(uint32_t sum, Rgbi* o) {
  o->red = static_cast<uint16_t>(sum >> 24);
  o->green = static_cast<uint16_t>((sum >> 13) & 0xFF);
  o->blue = static_cast<uint16_t>((sum >> 2) & 0xFF);
  o->alpha = 255;
}

template <int F>
void bilinear_opaque(const BitmapSampling& p, Fixed* u, Fixed* v, int32_t n, Rgbi* out) {
  // Each weight entry holds the four eighths for top-left, top-right, bottom-left and
  // bottom-right.
  const WeightTable& wt = sampling_tables().weights;
  Fixed uu = *u, vv = *v;
  // x_step and y_step advance u and v per output pixel, so rotated or sheared runs step both.
  for (int32_t i = 0; i < n; ++i, uu = add32(uu, p.x_step), vv = add32(vv, p.y_step)) {
    uint32_t sum = 0;
    if constexpr (F == kBitmap32) {
      // 32-bit texels pack straight from their words.
      const int32_t x = uu >> 16, y = vv >> 16;
      const int32_t x1 = x + 1 >= p.width ? 0 : x + 1, y1 = y + 1 >= p.height ? 0 : y + 1;
      const uint8_t* r0 = row_at(p, y);
      const uint8_t* r1 = row_at(p, y1);
      uint32_t t[4];
      std::memcpy(&t[0], r0 + 4 * x, 4);
      std::memcpy(&t[1], r0 + 4 * x1, 4);
      std::memcpy(&t[2], r1 + 4 * x, 4);
      std::memcpy(&t[3], r1 + 4 * x1, 4);
      const int32_t* w = wt[(uu >> 13) & 7][(vv >> 13) & 7];
      // One multiply per texel weights all three packed channels at once.
      for (int k = 0; k < 4; ++k) sum += static_cast<uint32_t>(w[k]) * pack_texel(t[k]);
    } else {
      Rgbi t[4];
      const int32_t* w;
      neighbours<F>(p, wt, uu, vv, t, &w);
      for (int k = 0; k < 4; ++k) sum += static_cast<uint32_t>(w[k]) * pack_texel(t[k]);
    }
    unpack_sum(sum, &out[i]);
  }
  *u = uu;
  *v = vv;
}

// The opaque bilinear sampler of 32-bit texels writing a 24-bit row
// directly (the bytes write_span_24 would store from its samples). An
// unrotated run keeps its two rows and repacks texels only when the column
// changes.
void bilinear_opaque_32_to_24(const BitmapSampling& p, Fixed* u, Fixed* v, int32_t n, uint8_t* dst) {
  // The 32-bit, 24-bit target path; the bytes it writes must match what the Rgbi sampler followed
  // by write_span_24 would store.
  const WeightTable& wt = sampling_tables().weights;
  Fixed uu = *u, vv = *v;
  // Bytes go out blue, green, red; the uint8_t casts drop the higher fields in the same way
  // unpack_sum masks them.
  auto put = [](uint8_t* d, uint32_t sum) {
    d[0] = static_cast<uint8_t>(sum >> 2);
    d[1] = static_cast<uint8_t>(sum >> 13);
    d[2] = static_cast<uint8_t>(sum >> 24);
  };
  auto load = [](const uint8_t* row, int32_t x) {
    uint32_t t;
    std::memcpy(&t, row + 4 * x, 4);
    return pack_texel(t);
  };
  if (p.y_step == 0) {
    // The vector kernels take only in-tile runs with a positive x step; on success u is advanced
    // by x_step x n computed in 64 bits, and v needs no update because y_step is zero.
    if (bilinear_32_to_24_row_simd(p, uu, vv, n, dst)) {
      *u = low32(int64_t{uu} + int64_t{p.x_step} * n);
      return;
    }
    const int32_t y = vv >> 16, y1 = y + 1 >= p.height ? 0 : y + 1;
    const uint8_t* r0 = row_at(p, y);
    const uint8_t* r1 = row_at(p, y1);
    const int fy = (vv >> 13) & 7;
    // -1 matches no column, so the first pixel always loads its four texels.
    int32_t column = -1;
    uint32_t t00 = 0, t10 = 0, t01 = 0, t11 = 0;
    for (int32_t i = 0; i < n; ++i, uu = add32(uu, p.x_step), dst += 3) {
      const int32_t x = uu >> 16;
      // Several pixels can fall on the same column when x_step is below one texel, so repacking
      // happens only when the column changes.
      if (x != column) {
        const int32_t x1 = x + 1 >= p.width ? 0 : x + 1;
        t00 = load(r0, x);
        t10 = load(r0, x1);
        t01 = load(r1, x);
        t11 = load(r1, x1);
        column = x;
      }
      // fy was fixed once before the loop because v does not move along this run.
      const int32_t* w = wt[(uu >> 13) & 7][fy];
      put(dst, static_cast<uint32_t>(w[0]) * t00 + static_cast<uint32_t>(w[1]) * t10 +
                   static_cast<uint32_t>(w[2]) * t01 + static_cast<uint32_t>(w[3]) * t11);
    }
    *u = uu;
    return;
  }
  // The rotated or sheared case recomputes both rows and all four texels for every pixel.
  for (int32_t i = 0; i < n; ++i, uu = add32(uu, p.x_step), vv = add32(vv, p.y_step), dst += 3) {
    const int32_t x = uu >> 16, y = vv >> 16;
    const int32_t x1 = x + 1 >= p.width ? 0 : x + 1, y1 = y + 1 >= p.height ? 0 : y + 1;
    const uint8_t* r0 = row_at(p, y);
    const uint8_t* r1 = row_at(p, y1);
    const int32_t* w = wt[(uu >> 13) & 7][(vv >> 13) & 7];
    put(dst, static_cast<uint32_t>(w[0]) * load(r0, x) + static_cast<uint32_t>(w[1]) * load(r0, x1) +
                 static_cast<uint32_t>(w[2]) * load(r1, x) + static_cast<uint32_t>(w[3]) * load(r1, x1));
  }
  *u = uu;
  *v = vv;
}

// The alpha-carrying sampler weights all four channels of each texel, two channels per 32-bit
// word, so each channel sums in its own 16-bit half.
template <int F>
void bilinear_alpha(const BitmapSampling& p, Fixed* u, Fixed* v, int32_t n, Rgbi* out) {
  const WeightTable& wt = sampling_tables().weights;
  Fixed uu = *u, vv = *v;
  for (int32_t i = 0; i < n; ++i, uu = add32(uu, p.x_step), vv = add32(vv, p.y_step)) {
    Rgbi t[4];
    const int32_t* w;
    neighbours<F>(p, wt, uu, vv, t, &w);
    uint32_t s0 = 0, s1 = 0;
    for (int k = 0; k < 4; ++k) {
      s0 += static_cast<uint32_t>(w[k]) * rgbi_word0(t[k]);
      s1 += static_cast<uint32_t>(w[k]) * rgbi_word1(t[k]);
    }
    // The shift divides by the eight eighths of the weights.
    rgbi_set_words(&out[i], (s0 >> 3) & kPairMask, (s1 >> 3) & kPairMask);
  }
  *u = uu;
  *v = vv;
}

// Direct blitters: raw texel in, destination pixel out, point sampled.
template <int F>
inline uint32_t raw_texel(const uint8_t* row, int32_t x) {
  // Raw texels: the 8-bit palette index, the 16-bit little-endian 555 word, or the 32-bit word for
  // the other formats.
  if constexpr (F == kBitmap8) return row[x];
  if constexpr (F == kBitmap555) return uint32_t{row[2 * x]} | uint32_t{row[2 * x + 1]} << 8;
  uint32_t v;
  std::memcpy(&v, row + 4 * x, 4);
  return v;
}

template <int F>
inline Rgbi texel_colour(const BitmapSampling& p, uint32_t raw) {
  if constexpr (F == kBitmap8) return unpack_argb(p.palette ? p.palette[raw & 0xFF] : 0);
  if constexpr (F == kBitmap555) return expand_555(raw);
  return unpack_argb(raw);
}

// Reduces a channel plus the dither value to 4 bits, clamped to 15: c = 200 with d = 10 gives 210
// >> 4 = 13, and c = 255 with d = 0 gives 15.
inline int dither_component(int d, int c) {
  const int v = (d + c) >> 4;
  return v > 15 ? 15 : v;
}

template <int D, int F>
void blit(const BitmapSampling& p, Fixed* u, Fixed* v, int32_t n, uint8_t* dst, int32_t x, int32_t y) {
  Fixed uu = *u, vv = *v;
  const Fixed xs = p.x_step, ys = p.y_step;
  // kCopy holds when the source and destination pixel layouts are the same, so texels can be
  // copied without conversion.
  constexpr bool kCopy = (D == kFormat555 && F == kBitmap555) || (D == kFormat32 && F == kBitmap32);
  if constexpr (kCopy) {
    const Fixed off = xs - kFixedOne;
    // Unrotated runs whose step is within 255/65536 of one texel copy n consecutive texels from
    // the starting column, while u still advances by the real step times n.
    if (ys == 0 && off > -256 && off < 256) {
      constexpr int bytes = F == kBitmap555 ? 2 : 4;
      std::memcpy(dst, row_at(p, vv >> 16) + static_cast<ptrdiff_t>(uu >> 16) * bytes, static_cast<size_t>(n) * bytes);
      *u = low32(uu + int64_t{xs} * n);
      return;
    }
  }
  for (int32_t i = 0; i < n; ++i, uu = add32(uu, xs), vv = add32(vv, ys)) {
    const uint32_t raw = raw_texel<F>(row_at(p, vv >> 16), uu >> 16);
    if constexpr (D == kFormat8) {
      const Rgbi c = texel_colour<F>(p, raw);
      // An 8 x 8 ordered dither indexed by destination row and column; the 12-bit cell red << 8 |
      // green << 4 | blue selects a palette index from inverse_map, and 0 is written when no map
      // exists.
      const int d = kDitherOrdered8[y & 7][(x + i) & 7];
      const int cell = dither_component(d, c.red) << 8 | dither_component(d, c.green) << 4 | dither_component(d, c.blue);
      dst[i] = p.inverse_map ? p.inverse_map[cell] : 0;
    } else if constexpr (D == kFormat555 || D == kFormat565) {
      uint32_t px;
      if constexpr (F == kBitmap555 && D == kFormat555) {
        px = raw;
      } else if constexpr (F == kBitmap555) {
        // Red and green up one bit; the new low green bit repeats the top
        // one so that white stays white.
        px = (raw & 0x7FE0u) << 1 | (raw & 0x1Fu) | (raw >> 4 & 0x20u);
      } else {
        const Rgbi c = texel_colour<F>(p, raw);
        px = D == kFormat555 ? pack_555(c) : pack_565(c);
      }
      // 16-bit pixels are stored little-endian, a byte at a time.
      dst[2 * i] = static_cast<uint8_t>(px);
      dst[2 * i + 1] = static_cast<uint8_t>(px >> 8);
    } else {
      uint32_t px;
      if constexpr (F == kBitmap8) {
        // The palette entry is copied with its top byte cleared.
        px = (p.palette ? p.palette[raw & 0xFF] : 0) & 0x00FFFFFFu;
      } else if constexpr (F == kBitmap555) {
        px = expand_555_to_argb(raw);
      } else {
        px = raw;
      }
      std::memcpy(dst + 4 * i, &px, 4);
    }
  }
  *u = uu;
  *v = vv;
}

// Single samples for clipped fills: smoothing clamps the bilinear neighbourhood, and point
// sampling first clamps the 64-bit integer parts into int32 range and then into the bitmap.
Rgbi sample_one(const BitmapFill& b, int64_t u, int64_t v) {
  const Bitmap& bm = *b.bitmap;
  if (b.smooth) return sample_bilinear_clamped(bm, low32(u), low32(v));
  const int64_t x = u >> 16, y = v >> 16;
  return sample_clamped(bm, x < INT32_MIN ? INT32_MIN : (x > INT32_MAX ? INT32_MAX : static_cast<int32_t>(x)),
                        y < INT32_MIN ? INT32_MIN : (y > INT32_MAX ? INT32_MAX : static_cast<int32_t>(y)));
}

// The run [x0, x1) of the current row: into out when given (at most 256
// pixels), else written to the destination.
void bitmap_run(FillStyle* s, int32_t x0, int32_t x1, Rgbi* out) {
  RasterTarget* rt = s->raster;
  BitmapFill& b = s->bitmap;
  const BitmapSampling& P = b.params;
  const int32_t y = rt->row_index;
  // The pixel's integer position becomes 16.16 and is mapped through the inverse matrix into
  // bitmap space.
  RPoint pos{low32(int64_t{x0} * 65536), low32(int64_t{y} * 65536)};
  rmatrix_apply(b.inverse, pos, &pos);
  int64_t u = pos.x, v = pos.y;
  const int64_t W = int64_t{P.width} << 16, H = int64_t{P.height} << 16;
  const Fixed xs = P.x_step, ys = P.y_step;
  int32_t x = x0, n = x1 - x0;
  SpanBuffer buf_room;
  Rgbi* buf = buf_room.get();
  // Handles one pixel for the clipped border: the colour transform is applied, then the pixel goes
  // into out when given, or through the highlight and out to the target.
  auto emit_one = [&](int32_t at, Rgbi c) {
    if (b.lut) apply_lut_pixel(b.lut, &c);
    if (out) {
      out[at - x0] = c;
      return;
    }
    if (s->highlight) apply_highlight(s->highlight, y, at, at + 1, &c);
    rt->write_span(rt, at, at + 1, &c);
  };
  if (b.type & 1) {
    // Clipped: positions outside the bitmap (or outside the area a 2 x 2
    // neighbourhood fits in, when smoothing) repeat its border, pixel by
    // pixel from both ends; what is left lies inside.
    const int64_t wi = b.smooth ? W - kFixedOne : W, hi = b.smooth ? H - kFixedOne : H;
    // When smoothing, the upper bounds are one texel smaller so that both columns and both rows of
    // the neighbourhood lie in the bitmap.
    auto inside = [&](int64_t uu, int64_t vv) { return uu >= 0 && uu < wi && vv >= 0 && vv < hi; };
    while (n > 0 && !inside(u, v)) {
      emit_one(x, sample_one(b, u, v));
      ++x;
      --n;
      u += xs;
      v += ys;
    }
    // Positions are linear in the pixel index and the inside area is a rectangle, so once both
    // ends are inside, every pixel between them is inside too.
    while (n > 0) {
      const int64_t ue = u + int64_t{xs} * (n - 1), ve = v + int64_t{ys} * (n - 1);
      if (inside(ue, ve)) break;
      emit_one(x + n - 1, sample_one(b, ue, ve));
      --n;
    }
  } else {
    // Tiled fills reduce u and v into one tile before cutting the run.
    u = wrap_coordinate(low32(u), W);
    v = wrap_coordinate(low32(v), H);
  }
  const int bpp = kFormatBits[rt->format] / 8;
  // The direct 24-bit path works only where no colour transform or highlight has to touch the
  // samples between sampling and storing.
  const bool direct24 = b.sampler == kBilinearOpaqueSampler[kBitmap32] && rt->format == kFormat24 && !b.lut &&
                        !s->highlight;
  while (n > 0) {
    Fixed fu = static_cast<Fixed>(u), fv = static_cast<Fixed>(v);
    // A piece is at most kSpanPixels long, then is shortened so that neither u nor v leaves the
    // tile; limit_run_to_tile also wraps the start back into the tile.
    int32_t cnt = n < kSpanPixels ? n : kSpanPixels;
    cnt = limit_run_to_tile(&fu, xs, W, cnt);
    cnt = limit_run_to_tile(&fv, ys, H, cnt);
    if (!out && b.blitter) {
      // The destination is addressed in bytes per pixel of the target format, offset by the
      // target's x_offset.
      b.blitter(P, &fu, &fv, cnt, rt->row + static_cast<ptrdiff_t>(x + rt->x_offset) * bpp, x, y);
    } else if (!out && direct24) {
      bilinear_opaque_32_to_24(P, &fu, &fv, cnt, rt->row + static_cast<ptrdiff_t>(x + rt->x_offset) * 3);
    } else {
      Rgbi* dst = out ? out + (x - x0) : buf;
      b.sampler(P, &fu, &fv, cnt, dst);
      if (b.lut) apply_lut_span(b.lut, dst, cnt);
      if (!out) {
        if (s->highlight) apply_highlight(s->highlight, y, x, x + cnt, dst);
        rt->write_span(rt, x, x + cnt, dst);
      }
    }
    // The samplers leave fu and fv just past the piece, and the next piece starts from there.
    u = fu;
    v = fv;
    x += cnt;
    n -= cnt;
  }
}

}  // namespace

// Indexed by bitmap format, 0 to 5.
const RunSamplerFn kPointSampler[kBitmapFormatCount] = {point_sampler<0>, point_sampler<1>, point_sampler<2>,
                                                        point_sampler<3>, point_sampler<4>, point_sampler<5>};
const RunSamplerFn kBilinearOpaqueSampler[kBitmapFormatCount] = {
    bilinear_opaque<0>, bilinear_opaque<1>, bilinear_opaque<2>, bilinear_opaque<3>, bilinear_opaque<4>, bilinear_opaque<5>};
const RunSamplerFn kBilinearAlphaSampler[kBitmapFormatCount] = {
    bilinear_alpha<0>, bilinear_alpha<1>, bilinear_alpha<2>, bilinear_alpha<3>, bilinear_alpha<4>, bilinear_alpha<5>};

// Only the 8-bit, 555 and 32-bit bitmap formats have blitters; the column is bitmap_format -
// kBitmap8.
BlitterFn direct_blitter(int32_t dest_format, int32_t bitmap_format) {
  if (bitmap_format < kBitmap8 || bitmap_format > kBitmap32) return nullptr;
  static const BlitterFn table[4][3] = {
      {blit<kFormat8, kBitmap8>, blit<kFormat8, kBitmap555>, blit<kFormat8, kBitmap32>},
      {blit<kFormat555, kBitmap8>, blit<kFormat555, kBitmap555>, blit<kFormat555, kBitmap32>},
      {blit<kFormat565, kBitmap8>, blit<kFormat565, kBitmap555>, blit<kFormat565, kBitmap32>},
      {blit<kFormat32, kBitmap8>, blit<kFormat32, kBitmap555>, blit<kFormat32, kBitmap32>},
  };
  int d;
  switch (dest_format) {
    case kFormat8: d = 0; break;
    case kFormat555: d = 1; break;
    case kFormat565: d = 2; break;
    case kFormat32: d = 3; break;  // the other 32-bit format has none
    default: return nullptr;
  }
  return table[d][bitmap_format - kBitmap8];
}

// A true modulo into [0, size): u = -0x8000 with size 0x30000 gives -0x8000 + 0x30000 = 0x28000. A
// size of zero or less gives 0.
Fixed wrap_coordinate(Fixed u, int64_t size) {
  if (size <= 0) return 0;
  int64_t r = int64_t{u} % size;
  if (r < 0) r += size;
  return static_cast<Fixed>(r);
}

// Returns how many steps from *u stay inside [0, size), at most n. For a forward step, size
// 0x40000 with u = 0x38000 and s = 0x10000 gives (0x40000 + 0x10000 - 0x38000 - 1) / 0x10000 = 1.
// For a backward step, u = 0x18000 with s = -0x10000 gives 1 + 1 = 2, covering 1.5 and 0.5. A zero
// step keeps the whole run and leaves *u as it is.
int32_t limit_run_to_tile(Fixed* u, Fixed s, int64_t size, int32_t n) {
  if (s == 0 || size <= 0) return n;
  int64_t uu = *u, allow;
  // Whole tiles off at once: the same as subtracting (adding) the size
  // while out of range.
  if (s > 0) {
    if (uu >= size) uu %= size;
    allow = (size + s - uu - 1) / s;
  } else {
    if (uu < 0) {
      uu %= size;
      if (uu < 0) uu += size;
    }
    allow = uu / -int64_t{s} + 1;
  }
  *u = static_cast<Fixed>(uu);
  return allow < n ? static_cast<int32_t>(allow) : n;
}

// Out-of-range coordinates repeat the nearest edge texel.
Rgbi sample_clamped(const Bitmap& b, int32_t x, int32_t y) {
  x = x < 0 ? 0 : (x >= b.width ? b.width - 1 : x);
  y = y < 0 ? 0 : (y >= b.height ? b.height - 1 : y);
  return bitmap_texel(b, x, y);
}

// At an edge, the outside weights are folded onto the inside column or row, so the result never
// reads past the bitmap; the four weights still sum to 8, hence the divisions by 8.
Rgbi sample_bilinear_clamped(const Bitmap& b, Fixed u, Fixed v) {
  // The weights need two columns and two rows.
  if (b.width < 2 || b.height < 2) return sample_clamped(b, u >> 16, v >> 16);
  const int32_t* tw = sampling_tables().weights[(u >> 13) & 7][(v >> 13) & 7];
  int32_t w[4] = {tw[0], tw[1], tw[2], tw[3]};
  int32_t col = u >> 16, row = v >> 16;
  if (u < 0) {
    col = 0;
    w[0] += w[1];
    w[2] += w[3];
    w[1] = w[3] = 0;
  } else if (col >= b.width - 1) {
    col = b.width - 2;
    w[1] += w[0];
    w[3] += w[2];
    w[0] = w[2] = 0;
  }
  if (v < 0) {
    row = 0;
    w[0] += w[2];
    w[1] += w[3];
    w[2] = w[3] = 0;
  } else if (row >= b.height - 1) {
    row = b.height - 2;
    w[2] += w[0];
    w[3] += w[1];
    w[0] = w[1] = 0;
  }
  const Rgbi t[4] = {bitmap_texel(b, col, row), bitmap_texel(b, col + 1, row), bitmap_texel(b, col, row + 1),
                     bitmap_texel(b, col + 1, row + 1)};
  int32_t r = 0, g = 0, bl = 0, a = 0;
  for (int k = 0; k < 4; ++k) {
    r += w[k] * t[k].red;
    g += w[k] * t[k].green;
    bl += w[k] * t[k].blue;
    a += w[k] * t[k].alpha;
  }
  Rgbi c;
  c.red = static_cast<uint16_t>(r / 8);
  c.green = static_cast<uint16_t>(g / 8);
  c.blue = static_cast<uint16_t>(bl / 8);
  c.alpha = static_cast<uint16_t>(a / 8);
  return c;
}

// Each entry is clamp((offset x 256 + i x mult) >> 8), so mult 256 with offset 0 leaves values
// unchanged; mult 128 with offset 10 maps 200 to (2560 + 25600) >> 8 = 110.
void build_channel_lut(int32_t mult, int32_t offset, uint8_t* table) {
  int64_t v = int64_t{offset} * 256;
  for (int i = 0; i < 256; ++i, v += mult) {
    const int64_t e = v >> 8;
    table[i] = static_cast<uint8_t>(e < 0 ? 0 : (e > 255 ? 255 : e));
  }
}

// The table holds red, green, blue and alpha tables of 256 bytes each, then a flag byte at 1024
// that selects premultiplied handling. Inputs above 255 index entry 255.
void apply_lut_pixel(const uint8_t* lut, Rgbi* p) {
  const uint8_t* red = lut;
  const uint8_t* green = lut + 256;
  const uint8_t* blue = lut + 512;
  const uint8_t* alpha = lut + 768;
  auto idx = [](int v) { return v > 255 ? 255 : v; };
  if (!lut[1024]) {
    p->red = red[idx(p->red)];
    p->green = green[idx(p->green)];
    p->blue = blue[idx(p->blue)];
    p->alpha = alpha[idx(p->alpha)];
    return;
  }
  // Premultiplied source: un-premultiply, map, premultiply again.
  const int a2 = alpha[idx(p->alpha)];
  if (a2 == 0) {
    *p = Rgbi{};
    return;
  }
  // f is 255 x 256 / alpha, so f x c >> 8 is about c x 255 / alpha: alpha 128 with red 64 gives
  // 510 x 64 >> 8 = 127. With the new alpha a2 = 128 that becomes (129 x 127) >> 8 = 63.
  const int f = 65280 / p->alpha;
  auto map = [&](const uint8_t* t, int c) { return static_cast<uint16_t>((a2 + 1) * t[idx(f * c >> 8)] >> 8); };
  p->red = map(red, p->red);
  p->green = map(green, p->green);
  p->blue = map(blue, p->blue);
  p->alpha = static_cast<uint16_t>(a2);
}

void apply_lut_span(const uint8_t* lut, Rgbi* buf, int32_t n) {
  for (int32_t i = 0; i < n; ++i) apply_lut_pixel(lut, &buf[i]);
}

void prepare_bitmap(FillStyle* s) {
  RasterTarget* rt = s->raster;
  BitmapFill& b = s->bitmap;
  Bitmap* bm = b.bitmap;
  // An unusable bitmap turns the style into a solid fill.
  if (!bitmap_has_pixels(bm) || bm->format < 0 || bm->format >= kBitmapFormatCount || bm->width <= 0 ||
      bm->height <= 0) {
    // Paints its fallback colour.
    s->kind = kKindSolid;
    s->span = plain_solid_span;
    s->sampler = solid_sample;
    return;
  }
  s->span = bitmap_span;
  s->sampler = s->transparent ? bitmap_sample_over : bitmap_sample;
  bitmap_use(bm);
  BitmapSampling& p = b.params;
  p.style = s;
  // The inverse matrix's a and b are the bitmap-space steps per destination pixel along a row.
  p.x_step = b.inverse.a;
  p.y_step = b.inverse.b;
  p.pixels = bm->pixels;
  p.stride = bm->stride;
  p.palette = bm->palette ? bm->palette->entries : nullptr;
  p.width = bm->width;
  p.height = bm->height;
  p.inverse_map = rt->palette ? rt->palette->inverse : nullptr;
  p.format = bm->format;
  p.fast_paths = rt->fast_paths;
  b.lut = nullptr;
  if (ctf_is_active(b.ctf) && rt->lut_pool) {
    b.lut = static_cast<uint8_t*>(block_pool_alloc(rt->lut_pool));
    // If the pool has no block, b.lut stays null and the fill paints without the colour transform.
    if (b.lut) {
      const RColorTransform& t = b.ctf;
      build_channel_lut(t.red_mult, t.red_add, b.lut);
      build_channel_lut(t.green_mult, t.green_add, b.lut + 256);
      build_channel_lut(t.blue_mult, t.blue_add, b.lut + 512);
      build_channel_lut(t.alpha_mult, t.alpha_add, b.lut + 768);
      // Forces alpha 0 to map to 0 whatever the add term.
      b.lut[768] = 0;
      b.lut[1024] = t.alpha_mult < 256 || t.alpha_add < 0 || s->transparent ? 1 : 0;
    }
  }
  const RMatrix& m = b.inverse;
  const uint32_t abs_a = m.a < 0 ? 0u - static_cast<uint32_t>(m.a) : static_cast<uint32_t>(m.a);
  // The scale is taken as one when abs_a lies from 0xFFF1 to 0x10010 with no rotation or shear
  // terms; such fills skip smoothing.
  const bool unscaled = ((abs_a + 15) & ~31u) == 0x10000u && m.b == 0 && m.c == 0;
  // Bitmaps narrower or lower than 2 pixels have no 2 x 2 neighbourhood.
  b.smooth = rt->smoothing && !(b.type & 2) && !unscaled && bm->width >= 2 && bm->height >= 2 ? 1 : 0;
  b.blitter = nullptr;
  if (!b.smooth) {
    b.sampler = kPointSampler[bm->format];
    // Blitters are used only when nothing has to alter the samples and 8-bit targets use ordered
    // rather than diffused dithering.
    if (s->highlight == 0 && !b.lut && !(rt->format == kFormat8 && rt->dither_mode == kDitherDiffused))
      b.blitter = direct_blitter(rt->format, bm->format);
  } else {
    b.sampler = s->transparent ? kBilinearAlphaSampler[bm->format] : kBilinearOpaqueSampler[bm->format];
  }
}

void bitmap_span(FillStyle* s, int32_t x0, int32_t x1) { bitmap_run(s, x0, x1, nullptr); }

void bitmap_sample(FillStyle* s, int32_t x0, int32_t x1, Rgbi* buf) { bitmap_run(s, x0, x1, buf); }

// Samples into a buffer of its own and blends the result over the colours already in buf.
void bitmap_sample_over(FillStyle* s, int32_t x0, int32_t x1, Rgbi* buf) {
  SpanBuffer own_room;
  Rgbi* own = own_room.get();
  bitmap_run(s, x0, x1, own);
  blend_colours_over(own, buf, x1 - x0);
}

// Samples a single destination pixel the way bitmap_run would, clamped for clipped fills, or
// wrapped into the tile and run through the fill's sampler for one pixel.
Rgbi bitmap_point(FillStyle* s, int32_t x, int32_t y) {
  BitmapFill& b = s->bitmap;
  RPoint pos{low32(int64_t{x} * 65536), low32(int64_t{y} * 65536)};
  rmatrix_apply(b.inverse, pos, &pos);
  Rgbi c;
  if (b.type & 1) {
    c = sample_one(b, pos.x, pos.y);
  } else {
    Fixed u = wrap_coordinate(pos.x, int64_t{b.params.width} << 16);
    Fixed v = wrap_coordinate(pos.y, int64_t{b.params.height} << 16);
    b.sampler(b.params, &u, &v, 1, &c);
  }
  if (b.lut) apply_lut_pixel(b.lut, &c);
  return c;
}

}  // namespace kv::raster
