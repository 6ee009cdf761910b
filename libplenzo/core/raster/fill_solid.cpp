// Solid fills: the 4 x 4 destination pattern (with a two-colour dither for
// palettized destinations, or a highlight pattern) and the colour sampler.
#include <cstdlib>

#include "raster/fill_style.h"

namespace kv::raster {

namespace {

// Dither level t: 16 - t bits set, a set bit taking the first colour (row 0
// in the top four bits, the most significant bit of a row leftmost).
constexpr uint16_t kDitherLevels[17] = {0xFFFF, 0x7FFF, 0x7FDF, 0x5FDF, 0x5F5F, 0x5B5F, 0x5B5E, 0x5A5E, 0x5A5A,
                                        0x1A5A, 0x1A4A, 0x0A4A, 0x0A0A, 0x020A, 0x0208, 0x0008, 0x0000};

void solid_pattern_span(FillStyle* s, int32_t x0, int32_t x1) {
  RasterTarget* rt = s->raster;
  kSolidSpan[rt->format](rt, s->pattern, s->highlight, x0, x1);
}

int inverse_index(const RasterTarget* rt, int cell) { return rt->palette ? rt->palette->inverse[cell & 4095] : 0; }

int distance(const Rgbi& a, const Rgbi& b) {
  return std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue);
}

Rgbi opaque(int r, int g, int b) {
  Rgbi c;
  c.red = static_cast<uint16_t>(r);
  c.green = static_cast<uint16_t>(g);
  c.blue = static_cast<uint16_t>(b);
  c.alpha = 255;
  return c;
}

uint32_t pack_for(int format, const Rgbi& c) {
  switch (format) {
    case kFormat555: return pack_555(c);
    case kFormat565: return pack_565(c);
    case kFormat24: return uint32_t{c.red} << 16 | uint32_t{c.green} << 8 | c.blue;
    default: return pack_32(c);
  }
}

}  // namespace

bool paints_its_colour(const FillStyle* s) {
  return s->kind == kKindSolid && s->highlight == 0 && (s->span == solid_pattern_span || s->span == plain_solid_span);
}

void prepare_solid(FillStyle* s) {
  RasterTarget* rt = s->raster;
  s->sampler = solid_sample;
  if (rt->format < 0 || rt->format >= kFormatCount) {
    s->span = plain_solid_span;
    return;
  }
  s->span = solid_pattern_span;
  const int h = s->highlight;
  const Rgbi c = s->colour;
  uint32_t pattern;
  Rgbi second;
  if (h == 0) {
    pattern = 0xFFFF;
    second = c;
    if (rt->solid_dither == 2) {
      s->span = plain_solid_span;
      return;
    }
  } else if (h == 1) {
    pattern = 0xA5A5;
    second = opaque(255, 255, 255);
  } else {
    pattern = h == 2 ? 0x33CC : 0x39C6;
    second = opaque(255 - c.red, 255 - c.green, 255 - c.blue);
  }
  uint32_t v1, v2;
  const int format = rt->format;
  if (format == kFormat1) {
    if (h == 0) {
      v1 = static_cast<uint32_t>(inverse_index(rt, 0));
      v2 = v1;
      if (rt->solid_dither) {
        v2 = static_cast<uint32_t>(inverse_index(rt, 4095));
        pattern = kDitherLevels[(c.blue + c.green + c.red + 3) / 48];
      }
    } else {
      v1 = static_cast<uint32_t>(nearest_index(rt->palette, c));
      v2 = static_cast<uint32_t>(nearest_index(rt->palette, second));
    }
  } else if (format <= kFormat8) {
    v1 = static_cast<uint32_t>(nearest_index(rt->palette, c));
    v2 = v1;
    if (h == 0 && rt->solid_dither) {
      const Rgbi entry = palette_colour(rt->palette, static_cast<int>(v1));
      const int e = distance(c, entry);
      if (e >= 8) {
        // The second colour lies as far beyond the colour as the entry lies
        // before it; the mix of the two entries approximates the colour.
        const Rgbi c2 = opaque(clamp_255(2 * c.red - entry.red), clamp_255(2 * c.green - entry.green),
                               clamp_255(2 * c.blue - entry.blue));
        v2 = static_cast<uint32_t>(nearest_index(rt->palette, c2));
        const int e2 = distance(palette_colour(rt->palette, static_cast<int>(v2)), c);
        const int level = 16 * e / (e + e2);
        pattern = kDitherLevels[level < 15 ? level : 15];
      }
    } else if (h != 0) {
      v2 = static_cast<uint32_t>(nearest_index(rt->palette, second));
    }
  } else {
    v1 = pack_for(format, c);
    v2 = pack_for(format, second);
  }
  build_pattern(pattern, rt->x_phase, v1, v2, format, &s->pattern);
}

}  // namespace kv::raster
