// Gradient fills: the 257-entry colour ramp of up to 8 stops and the linear
// and radial samplers. Gradient space runs from -16384 to 16384 (the radius
// of a radial gradient is 16384); the style's inverse matrix maps pixel
// corners times 256 to gradient space times 256.
#include "raster/block_pool.h"
#include "raster/fill_style.h"

namespace kv::raster {

namespace {

int32_t clamp_index(int64_t i) { return i < 0 ? 0 : (i > 256 ? 256 : static_cast<int32_t>(i)); }

// Premultiplied 0xAARRGGBB of a {red, green, blue, alpha} colour.
uint32_t premultiplied_word(int r, int g, int b, int a) {
  if (a == 0) {
    r = g = b = 0;
  } else if (a < 255) {
    r = r * (a + 1) >> 8;
    g = g * (a + 1) >> 8;
    b = b * (a + 1) >> 8;
  }
  return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
         static_cast<uint32_t>(b);
}

// n colours of row y from pixel x0 into buf.
void gradient_fill(FillStyle* s, int32_t x0, int32_t n, Rgbi* buf) {
  const GradientFill& g = s->gradient;
  const uint32_t* ramp = g.ramp;
  RPoint p{low32(int64_t{x0} * 256), low32(int64_t{s->raster->row_index} * 256)};
  rmatrix_apply(g.inverse, p, &p);
  int64_t u = p.x, v = p.y;
  const int64_t du = g.inverse.a >> 8, dv = g.inverse.b >> 8;
  if (g.type != kGradientRadial) {
    for (int32_t i = 0; i < n; ++i, u += du) buf[i] = unpack_argb(ramp[clamp_index((u >> 15) + 128)]);
    return;
  }
  // Radial: the index is the distance in steps of 1/256 of the radius. Each
  // pixel searches the table of squares from the previous pixel's index plus
  // its change, which is usually right or one off.
  const uint16_t* sq = sampling_tables().squares;
  int32_t prev = clamp_index(vector_length(p) >> 14), change = 0;
  for (int32_t i = 0; i < n; ++i, u += du, v += dv) {
    const int64_t a = u >> 14, b = v >> 14;
    const uint64_t d = static_cast<uint64_t>(a * a) + static_cast<uint64_t>(b * b);
    int32_t k = clamp_index(int64_t{prev} + change);
    for (;;) {
      if (k > 0 && d < sq[k]) {
        --k;
      } else if (k <= 255 && d > sq[k + 1]) {
        ++k;
      } else {
        break;
      }
    }
    change = k - prev;
    prev = k;
    buf[i] = unpack_argb(ramp[k]);
  }
}

}  // namespace

void build_gradient_ramp(const GradientFill& g, uint32_t* ramp) {
  const int n = g.stop_count < 1 ? 1 : (g.stop_count > 8 ? 8 : g.stop_count);
  int prev_ratio = 0, next_ratio = g.ratios[0], next_i = 0;
  const uint8_t* prev = g.colours[0];
  const uint8_t* next = g.colours[0];
  for (int j = 0; j <= 256; ++j) {
    if (j > next_ratio) {
      prev_ratio = next_ratio;
      prev = next;
      if (next_i + 1 < n) {
        ++next_i;
        next_ratio = g.ratios[next_i];
        next = g.colours[next_i];
      } else {
        next_ratio = 256;
      }
    }
    const int d1 = next_ratio - j, d2 = j - prev_ratio;
    int c[4];
    for (int k = 0; k < 4; ++k) c[k] = d1 + d2 <= 0 ? prev[k] : (prev[k] * d1 + next[k] * d2) / (d1 + d2);
    ramp[j] = premultiplied_word(c[0], c[1], c[2], c[3]);
  }
}

void prepare_gradient(FillStyle* s) {
  GradientFill& g = s->gradient;
  const uint8_t* first = g.colours[0];
  // Also what the style paints when no ramp can be had.
  s->colour = unpack_argb(premultiplied_word(first[0], first[1], first[2], first[3]));
  BlockPool* pool = s->raster->ramp_pool;
  g.ramp = pool ? static_cast<uint32_t*>(block_pool_alloc(pool)) : nullptr;
  if (!g.ramp) {
    s->span = plain_solid_span;
    s->sampler = solid_sample;
    return;
  }
  build_gradient_ramp(g, g.ramp);
  s->span = gradient_span;
  s->sampler = s->transparent ? gradient_sample_over : gradient_sample;
}

Rgbi gradient_point(FillStyle* s, int32_t x, int32_t y) {
  const GradientFill& g = s->gradient;
  if (!g.ramp) return s->colour;
  RPoint p{low32(int64_t{x & 0xFFFFFF} * 256), low32(int64_t{y} * 256)};
  rmatrix_apply(g.inverse, p, &p);
  const int32_t i = g.type == kGradientRadial ? clamp_index(vector_length(p) >> 14) : clamp_index((p.x >> 15) + 128);
  return unpack_argb(g.ramp[i]);
}

void gradient_span(FillStyle* s, int32_t x0, int32_t x1) {
  RasterTarget* rt = s->raster;
  SpanBuffer buf_room;
  Rgbi* buf = buf_room.get();
  for (int32_t x = x0; x < x1; x += kSpanPixels) {
    const int32_t e = x1 - x > kSpanPixels ? x + kSpanPixels : x1;
    gradient_fill(s, x, e - x, buf);
    if (s->highlight) apply_highlight(s->highlight, rt->row_index, x, e, buf);
    rt->write_span(rt, x, e, buf);
  }
}

void gradient_sample(FillStyle* s, int32_t x0, int32_t x1, Rgbi* buf) { gradient_fill(s, x0, x1 - x0, buf); }

void gradient_sample_over(FillStyle* s, int32_t x0, int32_t x1, Rgbi* buf) {
  SpanBuffer own_room;
  Rgbi* own = own_room.get();
  gradient_fill(s, x0, x1 - x0, own);
  blend_colours_over(own, buf, x1 - x0);
}

}  // namespace kv::raster
