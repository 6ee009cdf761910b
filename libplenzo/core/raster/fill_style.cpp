/*
 * Dispatches preparation by kind and undoes it, answers single-point colour queries through a
 * one-entry cache, applies highlight modes to a colour buffer, and provides the plain solid span
 * painter and the solid sampler. prepare_style must run before a style's span or sampler is
 * called, since only it sets those pointers. release_style clears prepared, so a later
 * prepare_style rebuilds the ramp or lookup table. style_point shares the colour field with the
 * kind preparers: it overwrites colour with each new sample, so prepare_style resets sample_key
 * after a preparer has set colour.
 */
#include "raster/fill_style.h"

#include <new>

#include "raster/block_pool.h"

namespace kv::raster {

void fill_style_init(FillStyle* s, RasterTarget* raster) {
  // Placement new runs the default member initializers over the storage, so every field starts at
  // its declared value, sample_key at kNoSampleKey included.
  new (s) FillStyle();
  s->raster = raster;
}

void prepare_style(FillStyle* s) {
  if (s->prepared) return;
  switch (s->kind) {
    case kKindSolid: prepare_solid(s); break;
    case kKindGradient: prepare_gradient(s); break;
    case kKindBitmap: prepare_bitmap(s); break;
    default:
      // Clip styles paint nothing.
      s->span = nullptr;
      s->sampler = nullptr;
      break;
  }
  s->prepared = 1;
  // prepare_gradient overwrites colour with the first stop, so the cached key is invalidated and
  // the next style_point samples afresh.
  s->sample_key = kNoSampleKey;
}

void release_style(FillStyle* s) {
  if (!s->prepared) return;
  // Cleared before freeing, so a second release returns at once instead of freeing the same blocks
  // again.
  s->prepared = 0;
  RasterTarget* rt = s->raster;
  if (s->kind == kKindBitmap) {
    if (s->bitmap.bitmap) bitmap_unuse(s->bitmap.bitmap);
    if (s->bitmap.lut) block_pool_free(rt->lut_pool, s->bitmap.lut);
    s->bitmap.lut = nullptr;
  } else if (s->kind == kKindGradient) {
    if (s->gradient.ramp) block_pool_free(rt->ramp_pool, s->gradient.ramp);
    s->gradient.ramp = nullptr;
  }
}

Rgbi style_point(FillStyle* s, int32_t x, int32_t y) {
  if (s->kind == kKindGradient || s->kind == kKindBitmap) {
    // Row in the high 16 bits, column modulo 65536 in the low 16: (x 5, y 3) gives 0x00030005.
    // Points that agree in these bits share a key and so share one sample.
    const uint32_t key = static_cast<uint32_t>(y) << 16 | (static_cast<uint32_t>(x) & 0xFFFF);
    if (s->sample_key != key) {
      s->colour = s->kind == kKindGradient ? gradient_point(s, x, y) : bitmap_point(s, x, y);
      s->sample_key = key;
    }
  }
  Rgbi c = s->colour;
  // Opaque styles cover whatever their texels' alpha bytes say.
  if (!s->transparent) c.alpha = 255;
  return c;
}

void apply_highlight(int mode, int32_t y, int32_t x0, int32_t x1, Rgbi* buf) {
  if (mode == 1) {
    for (int32_t i = 0; i < x1 - x0; ++i) {
      Rgbi& p = buf[i];
      // Maps each channel from 0..255 onto 128..255: 0 becomes 128 and 255 stays 255.
      p.red = static_cast<uint16_t>(p.red / 2 + 128);
      p.green = static_cast<uint16_t>(p.green / 2 + 128);
      p.blue = static_cast<uint16_t>(p.blue / 2 + 128);
      p.alpha = 255;
    }
    return;
  }
  if (mode != 2 && mode != 3) return;
  // Row y & 3 selects a nibble of the 16-bit pattern, and x & 3 selects a bit in it. For mode 2
  // and y 1, bits is 0x33C; its low nibble 0xC inverts columns with x & 3 equal to 2 or 3.
  const uint32_t bits = (mode == 2 ? 0x33CCu : 0x39C6u) >> ((y & 3) * 4);
  for (int32_t x = x0; x < x1; ++x) {
    Rgbi& p = buf[x - x0];
    p.alpha = 255;
    if ((bits >> (x & 3)) & 1) {
      p.red = static_cast<uint16_t>(255 - p.red);
      p.green = static_cast<uint16_t>(255 - p.green);
      p.blue = static_cast<uint16_t>(255 - p.blue);
    }
  }
}

void plain_solid_span(FillStyle* s, int32_t x0, int32_t x1) {
  RasterTarget* rt = s->raster;
  SpanBuffer buf_room;
  Rgbi* buf = buf_room.get();
  for (int32_t x = x0; x < x1; x += kSpanPixels) {
    // Each pass covers at most kSpanPixels, which is what the span buffer holds; the last pass
    // ends at x1.
    const int32_t e = x1 - x > kSpanPixels ? x + kSpanPixels : x1;
    for (int32_t i = 0; i < e - x; ++i) buf[i] = s->colour;
    if (s->highlight) apply_highlight(s->highlight, rt->row_index, x, e, buf);
    rt->write_span(rt, x, e, buf);
  }
}

void solid_sample(FillStyle* s, int32_t x0, int32_t x1, Rgbi* buf) {
  const Rgbi c = s->colour;
  // An opaque colour simply replaces the buffer. Otherwise each pixel is blended under the
  // premultiplied colour.
  if (c.alpha >= 255) {
    for (int32_t i = 0; i < x1 - x0; ++i) buf[i] = c;
    return;
  }
  for (int32_t i = 0; i < x1 - x0; ++i) blend_over(c, &buf[i]);
}

}  // namespace kv::raster
