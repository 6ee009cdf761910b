#include "text/canvas_text.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "raster/fast_paths.h"
#include "text/glyph_cache.h"
#include "text/glyph_coverage.h"

namespace kv::raster {

namespace {

constexpr int32_t kOutlineBatch = 16;

// Glyph bitmaps expanded to 32-bit pixels; grown for large glyphs and kept.
uint32_t* g_glyph_pixels = nullptr;
size_t g_glyph_capacity = 0;

uint32_t* glyph_buffer(size_t pixels) {
  if (pixels > g_glyph_capacity) {
    size_t want = g_glyph_capacity ? g_glyph_capacity : 1025;
    while (want < pixels) want *= 2;
    auto* grown = static_cast<uint32_t*>(std::realloc(g_glyph_pixels, want * sizeof(uint32_t)));
    if (!grown) return nullptr;
    g_glyph_pixels = grown;
    g_glyph_capacity = want;
  }
  return g_glyph_pixels;
}

GlyphCache* cache_of(Canvas* c) {
  GlyphCache* cache = glyph_cache_get(c);
  c->glyph_cache = cache;
  return cache;
}

int32_t pixels_of(Fixed v) { return static_cast<int32_t>((int64_t{v} + 0x8000) >> 16); }

// The text colour as a premultiplied 0xAARRGGBB texel.
uint32_t text_texel(const Canvas* c) {
  const Rgbi& k = c->text_style->colour;
  return uint32_t{k.alpha} << 24 | uint32_t{k.red} << 16 | uint32_t{k.green} << 8 | k.blue;
}

// Paints one pixel from the sub-sample count n (1 to 16) of a solid colour,
// as the anti-aliased scan does: whole pixels take the colour, others
// n / 16 of it, blended unless opaque.
void paint_count(uint8_t* px, const Rgbi& c, int n) {
  Rgbi k = c;
  if (n < 16) {
    k.red = static_cast<uint16_t>((n * c.red) >> 4);
    k.green = static_cast<uint16_t>((n * c.green) >> 4);
    k.blue = static_cast<uint16_t>((n * c.blue) >> 4);
    k.alpha = static_cast<uint16_t>((n * c.alpha) >> 4);
    if (c.alpha == 0) return;
  }
  if (k.alpha != 255) {
    Rgbi d;
    d.blue = px[0];
    d.green = px[1];
    d.red = px[2];
    d.alpha = 255;
    blend_over(k, &d);
    k = d;
  }
  px[0] = static_cast<uint8_t>(k.blue);
  px[1] = static_cast<uint8_t>(k.green);
  px[2] = static_cast<uint8_t>(k.red);
}

struct PlacedGlyph {
  GlyphCoverage* cov;
  int32_t x, y;  // the box's first pixel
};

// One batch of outline glyphs painted from their coverage counts: taken
// when the destination is 24-bit and anti-aliased, the text colour plain,
// every box inside the clip and no two glyphs covering one pixel (then the
// scan would sum them). False, with nothing painted and the pen unmoved,
// otherwise.
bool paint_batch_from_coverage(Canvas* c, GlyphCache* cache, const char16_t* text, int32_t n, int64_t* pen,
                               int32_t y, int32_t* last_tx, int32_t* last_extent) {
  RasterTarget* rt = &c->raster;
  const FillStyle* st = c->text_style;
  if (!fast_paths_enabled() || !rt->antialias || rt->format != kFormat24 || !st || st->kind != kKindSolid ||
      st->highlight != 0 || st->clip || !rt->pixels)
    return false;
  const int32_t cx0 = (rt->clip.xmin > 0 ? rt->clip.xmin : 0) >> 2, cy0 = (rt->clip.ymin > 0 ? rt->clip.ymin : 0) >> 2;
  const int32_t cx1 = (rt->clip.xmax < 4 * rt->width ? rt->clip.xmax : 4 * rt->width) >> 2;
  const int32_t cy1 = (rt->clip.ymax < 4 * rt->height ? rt->clip.ymax : 4 * rt->height) >> 2;
  PlacedGlyph placed[16];
  int32_t count = 0;
  int64_t p = *pen;
  int32_t tx = *last_tx, extent = *last_extent;
  int32_t ux0 = 0, uy0 = 0, ux1 = 0, uy1 = 0;  // the boxes' union
  for (int32_t i = 0; i < n; ++i) {
    tx = static_cast<int32_t>(p >> 14);
    GlyphInfo g;
    GlyphRecord* r = glyph_cache_outline_record(cache, text[i], &g);
    if (r) {
      if (tx < 0 || y < 0 || count == 16) return false;
      GlyphCoverage* cov = glyph_coverage(r, tx & 3, y & 3);
      if (!cov) return false;
      const PlacedGlyph pg{cov, (tx >> 2) + cov->x0, (y >> 2) + cov->y0};
      if (pg.x < cx0 || pg.y < cy0 || pg.x + cov->width > cx1 || pg.y + cov->height > cy1) return false;
      if (count == 0) {
        ux0 = pg.x, uy0 = pg.y, ux1 = pg.x + cov->width, uy1 = pg.y + cov->height;
      } else {
        ux0 = pg.x < ux0 ? pg.x : ux0;
        uy0 = pg.y < uy0 ? pg.y : uy0;
        ux1 = pg.x + cov->width > ux1 ? pg.x + cov->width : ux1;
        uy1 = pg.y + cov->height > uy1 ? pg.y + cov->height : uy1;
      }
      placed[count++] = pg;
    }
    extent = (g.left >> 14) + 2;
    p += int64_t{(static_cast<int32_t>((int64_t{g.advance_x} + 0x8000) >> 16))} * 65536;
  }
  // Which glyph covers each pixel of the union: a second one means a shared pixel.
  static std::vector<uint8_t> owner;
  if (count > 0) {
    const size_t uw = static_cast<size_t>(ux1 - ux0);
    owner.assign(uw * static_cast<size_t>(uy1 - uy0), 0);
    for (int32_t k = 0; k < count; ++k) {
      const PlacedGlyph& pg = placed[k];
      const uint8_t* counts = pg.cov->counts();
      for (int32_t row = 0; row < pg.cov->height; ++row) {
        uint8_t* o = owner.data() + (static_cast<size_t>(pg.y - uy0 + row)) * uw + (pg.x - ux0);
        const uint8_t* cr = counts + static_cast<size_t>(row) * pg.cov->width;
        for (int32_t x = 0; x < pg.cov->width; ++x) {
          if (!cr[x]) continue;
          if (o[x]) return false;
          o[x] = 1;
        }
      }
    }
  }
  for (int32_t k = 0; k < count; ++k) {
    const PlacedGlyph& pg = placed[k];
    const uint8_t* counts = pg.cov->counts();
    for (int32_t row = 0; row < pg.cov->height; ++row) {
      const uint8_t* cr = counts + static_cast<size_t>(row) * pg.cov->width;
      const int64_t y_mem = rt->bottom_up ? int64_t{rt->height} - (pg.y + row) - 1 : pg.y + row;
      uint8_t* dst = rt->pixels + static_cast<ptrdiff_t>(y_mem * rt->stride) +
                     (static_cast<ptrdiff_t>(pg.x) + rt->x_offset) * 3;
      for (int32_t x = 0; x < pg.cov->width; ++x, dst += 3)
        if (cr[x]) paint_count(dst, st->colour, cr[x]);
    }
  }
  // The canvas is left as the scan leaves it: text styles selected, the
  // last glyph's matrix, nothing built.
  canvas_begin(c);
  canvas_begin_text(c);
  canvas_select_styles(c, 1, 0, 0);
  RMatrix m;
  rmatrix_scaling(glyph_cache_scale(cache), glyph_cache_scale(cache), &m);
  m.tx = tx;
  m.ty = y;
  canvas_set_matrix(c, m);
  canvas_paint(c);
  *pen = p;
  *last_tx = tx;
  *last_extent = extent;
  return true;
}

}  // namespace

void canvas_set_font_size(Canvas* c, int32_t size) { glyph_cache_set_size(cache_of(c), size / 4); }

void canvas_select_font(Canvas* c, const char16_t* face, int32_t italic, int32_t bold) {
  glyph_cache_select_font(cache_of(c), face, 12, italic, bold);
}

void canvas_font_metrics(Canvas* c, int32_t* ascent, int32_t* descent) {
  FontMetricsFx m;
  glyph_cache_font_metrics(cache_of(c), &m);
  if (ascent) *ascent = m.ascent >> 16;
  if (descent) *descent = m.descent >> 16;
}

int32_t canvas_char_advance(Canvas* c, uint16_t code, int32_t* right_extent) {
  GlyphInfo g;
  glyph_cache_glyph_metrics(cache_of(c), code, &g);
  if (right_extent) *right_extent = pixels_of(add32(g.left, g.width));
  return pixels_of(g.advance_x);
}

int32_t canvas_draw_text(Canvas* c, int32_t x, int32_t y, const char16_t* text, int32_t count) {
  if (!text || count <= 0) return 0;
  GlyphCache* cache = cache_of(c);
  if (!cache) return 0;
  if (glyph_cache_uses_bitmaps(cache)) return canvas_draw_bitmap_glyphs(c, x, y, text, count);
  int64_t pen = int64_t{x} * 16384;  // 16.16 pixels
  int32_t last_tx = x, last_extent = 0;
  for (int32_t at = 0; at < count; at += kOutlineBatch) {
    const int32_t end = count - at < kOutlineBatch ? count : at + kOutlineBatch;
    const bool painted = paint_batch_from_coverage(c, cache, text + at, end - at, &pen, y, &last_tx, &last_extent);
    glyph_cache_get(c);  // making coverage draws on a canvas of its own
    if (painted) continue;
    canvas_begin(c);
    canvas_begin_text(c);
    canvas_select_styles(c, 1, 0, 0);
    RMatrix m;
    rmatrix_scaling(glyph_cache_scale(cache), glyph_cache_scale(cache), &m);
    for (int32_t i = at; i < end; ++i) {
      m.tx = last_tx = static_cast<int32_t>(pen >> 14);
      m.ty = y;
      canvas_set_matrix(c, m);
      GlyphInfo g;
      glyph_cache_draw_outline(cache, text[i], &g);
      canvas_end_path(c);
      last_extent = (g.left >> 14) + 2;
      pen += int64_t{pixels_of(g.advance_x)} * 65536;
    }
    canvas_paint(c);
  }
  return sub32(add32(last_tx, last_extent), x);
}

int32_t canvas_draw_bitmap_glyphs(Canvas* c, int32_t x, int32_t y, const char16_t* text, int32_t count) {
  if (!text || count <= 0) return 0;
  GlyphCache* cache = cache_of(c);
  if (!cache) return 0;
  const uint32_t colours[2] = {0, text_texel(c)};
  canvas_antialias_off(c);
  int64_t pen = int64_t{x} * 16384;
  int32_t last_tx = x >> 2, last_extent = 0;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    GlyphInfo g;
    glyph_cache_glyph_bitmap(cache, text[i], &data, &size, &g);
    const int32_t w = g.width >> 16, h = g.height >> 16;
    const int32_t tx = static_cast<int32_t>((pen + g.left) >> 16);
    const uint32_t d = ((static_cast<uint32_t>(w) + 31) >> 5) * 4;  // bytes a row
    if (data && size && w > 0 && h > 0 && size >= d * static_cast<uint32_t>(h)) {
      const int32_t ty = sub32(y >> 2, (int32_t{g.height} + g.bottom) >> 16);
      const size_t row_pixels = size_t{d} * 8;
      if (uint32_t* px = glyph_buffer(row_pixels * static_cast<size_t>(h))) {
        // Only the bytes that hold the box's columns are expanded: the fill
        // covers the box alone.
        const uint32_t used = (static_cast<uint32_t>(w) + 7) >> 3;
        for (int32_t r = 0; r < h; ++r) {
          const uint8_t* src = data + size_t{d} * r;
          uint32_t* dst = px + row_pixels * r;
          for (uint32_t k = 0; k < used; ++k, dst += 8) {
            const uint32_t bits = src[k];
            for (int b = 0; b < 8; ++b) dst[b] = colours[(bits >> (7 - b)) & 1];
          }
        }
        Bitmap glyph;
        glyph.pixels = reinterpret_cast<uint8_t*>(px);
        glyph.format = kBitmap32;
        glyph.width = static_cast<int32_t>(row_pixels);
        glyph.height = h;
        glyph.stride = static_cast<int32_t>(row_pixels * 4);
        glyph.has_alpha = 1;
        FillStyleDef fill;
        fill.type = kFillBitmapRepeat;
        fill.bitmap.bitmap = &glyph;
        rmatrix_translation(tx, ty, &fill.bitmap.matrix);
        canvas_begin(c);
        canvas_set_styles(c, &fill, 1, nullptr, 0);
        canvas_select_styles(c, 1, 0, 0);
        RMatrix m;
        rmatrix_translation(tx, ty, &m);
        canvas_set_matrix(c, m);
        canvas_move_to(c, 0, 0);
        canvas_line_to(c, 0, h);
        canvas_move_to(c, w, 0);
        canvas_line_to(c, 0, h);
        canvas_end_path(c);
        canvas_paint(c);
        last_tx = tx;
      }
    }
    last_extent = (g.left >> 14) + 2;
    pen += int64_t{pixels_of(g.advance_x)} * 65536;
  }
  canvas_antialias_on(c);
  return sub32(add32(low32(int64_t{last_tx} * 4), last_extent), x);
}

}  // namespace kv::raster
