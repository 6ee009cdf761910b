#include "text/canvas_text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "raster/fast_paths.h"
#include "text/glyph_cache.h"
#include "text/glyph_coverage.h"

namespace kv::raster {

namespace {

constexpr int32_t kOutlineBatch = 16;

// The cache's buffer for glyph bitmaps expanded to 32-bit pixels; grown for
// large glyphs and kept.
uint32_t* glyph_buffer(GlyphCache* cache, size_t pixels) {
  if (pixels > cache->glyph_capacity) {
    size_t want = cache->glyph_capacity ? cache->glyph_capacity : 1025;
    while (want < pixels) want *= 2;
    auto* grown = static_cast<uint32_t*>(std::realloc(cache->glyph_pixels, want * sizeof(uint32_t)));
    if (!grown) return nullptr;
    cache->glyph_pixels = grown;
    cache->glyph_capacity = want;
  }
  return cache->glyph_pixels;
}

// The canvas's cache, which takes its outline commands; null: no text.
GlyphCache* cache_of(Canvas* c) {
  GlyphCache* cache = c->glyph_cache;
  if (cache) cache->canvas = c;
  return cache;
}

int32_t pixels_of(Fixed v) { return static_cast<int32_t>((int64_t{v} + 0x8000) >> 16); }

// The text colour as a premultiplied 0xAARRGGBB texel.
uint32_t text_texel(const Canvas* c) {
  const Rgbi& k = c->text_style->colour;
  return uint32_t{k.alpha} << 24 | uint32_t{k.red} << 16 | uint32_t{k.green} << 8 | k.blue;
}

// Where text is painted straight into the destination instead of through
// the scan: a 24-bit buffer and the raster clip in whole pixels.
struct Direct {
  uint8_t* pixels = nullptr;
  int32_t stride = 0, height = 0, x_offset = 0;
  int32_t bottom_up = 0;
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the clip, pixels, half-open

  uint8_t* at(int32_t x, int32_t y) const {
    const int64_t row = bottom_up ? int64_t{height} - y - 1 : y;
    return pixels + static_cast<ptrdiff_t>(row * stride) + (static_cast<ptrdiff_t>(x) + x_offset) * 3;
  }
};

// The next row's pixels lie a stride away, beyond what the processor
// fetches ahead by itself: it is asked to start on them.
inline void prefetch_row_below(const uint8_t* at, ptrdiff_t step) {
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(at) + static_cast<uintptr_t>(step)));
}

// Device coordinates that edges keep exactly (the canvas's coarse clip
// leaves them alone); glyphs beyond them go through the scan.
constexpr int64_t kExactDevice = 16000;

bool inside_exact(int64_t v) { return v >= -kExactDevice && v <= kExactDevice; }

// The destination taken directly, with the raster's clip in device units of
// `unit` (4: quarter pixels, which must then fall on whole pixels); false
// when the fast paths are off or the buffer is not 24-bit.
bool direct_target(const RasterTarget* rt, int32_t unit, Direct* d) {
  if (!rt->fast_paths || rt->format != kFormat24 || !rt->pixels) return false;
  const RRect& k = rt->clip;
  if (unit == 4 && ((k.xmin | k.xmax | k.ymin | k.ymax) & 3) != 0) return false;
  auto px = [unit](int32_t v) { return unit == 4 ? v >> 2 : v; };
  d->pixels = rt->pixels;
  d->stride = rt->stride;
  d->height = rt->height;
  d->x_offset = rt->x_offset;
  d->bottom_up = rt->bottom_up;
  d->x0 = std::max(px(k.xmin), rt->bounds.xmin);
  d->x1 = std::min(px(k.xmax), rt->bounds.xmax);
  d->y0 = std::max(px(k.ymin), rt->bounds.ymin);
  d->y1 = std::min(px(k.ymax), rt->bounds.ymax);
  return true;
}

// The bytes one pixel takes from a sub-sample count n (0 to 16) of the
// premultiplied text colour, as the scan paints them: 16 (and a set bit of
// a glyph bitmap) takes the colour, n below 16 takes n / 16 of each channel
// and alpha, blended over the pixel: d * (256 - alpha) >> 8 plus the
// channel, which leaves the pixel as it is at count 0 and gives the colour
// itself where alpha is 255 (the scan's plain store).
struct CountColours {
  bool paints = false;  // alpha 0 leaves every pixel as it is
  uint16_t keep[17]{};  // 256 - alpha
  uint8_t blue[17]{}, green[17]{}, red[17]{};
};

CountColours count_colours(const Rgbi& c) {
  CountColours t;
  t.paints = c.alpha != 0;
  for (int n = 0; n <= 16; ++n) {
    t.keep[n] = static_cast<uint16_t>(256 - ((n * c.alpha) >> 4));
    t.blue[n] = static_cast<uint8_t>((n * c.blue) >> 4);
    t.green[n] = static_cast<uint8_t>((n * c.green) >> 4);
    t.red[n] = static_cast<uint8_t>((n * c.red) >> 4);
  }
  return t;
}

// blend_over, channel by channel: the sum keeps its low 8 bits.
inline void put_count(uint8_t* px, const CountColours& t, int n) {
  const uint32_t k = t.keep[n];
  px[0] = static_cast<uint8_t>(((px[0] * k) >> 8) + t.blue[n]);
  px[1] = static_cast<uint8_t>(((px[1] * k) >> 8) + t.green[n]);
  px[2] = static_cast<uint8_t>(((px[2] * k) >> 8) + t.red[n]);
}

// A 1-bit glyph of w x h pixels at (tx, ty) straight into the destination:
// the bytes its bitmap fill paints, a set bit blending the text colour over
// the pixel and a clear one leaving it, within the clip. Rows are padded to
// 32 bits, most significant bit first.
void blit_glyph_bits(const Direct& d, const CountColours& t, const uint8_t* data, uint32_t row_bytes, int32_t tx,
                     int32_t ty, int32_t w, int32_t h) {
  const int32_t x0 = std::max(tx, d.x0), x1 = std::min(tx + w, d.x1);
  const int32_t y0 = std::max(ty, d.y0), y1 = std::min(ty + h, d.y1);
  if (x0 >= x1 || y0 >= y1 || !t.paints) return;
  const int32_t u0 = x0 - tx, u1 = x1 - tx;  // columns of the glyph
  const int32_t first = u0 >> 5, last = (u1 - 1) >> 5;  // words of a row that hold them
  const uint32_t first_mask = 0xFFFFFFFFu >> (u0 & 31), last_mask = ~(0x7FFFFFFFu >> ((u1 - 1) & 31));
  const bool opaque = t.keep[16] == 1;
  const uint8_t blue = t.blue[16], green = t.green[16], red = t.red[16];
  const uint8_t* src = data + static_cast<size_t>(row_bytes) * static_cast<size_t>(y0 - ty);
  uint8_t* const first_row = d.at(x0, y0);  // column u0's pixel
  const ptrdiff_t step = d.bottom_up ? -static_cast<ptrdiff_t>(d.stride) : d.stride;
  ptrdiff_t offset = 0;
  for (int32_t y = y0; y < y1; ++y, src += row_bytes, offset += step) {
    uint8_t* const row = first_row + offset;
    prefetch_row_below(row, step);
    for (int32_t k = first; k <= last; ++k) {
      uint32_t word;
      std::memcpy(&word, src + 4 * k, 4);
      uint32_t bits = __builtin_bswap32(word);  // column 32 k at bit 31
      if (k == first) bits &= first_mask;
      if (k == last) bits &= last_mask;
      // Set bits in any order, the lowest first: bit b is column 32 k + 31 - b.
      uint8_t* const end = row + 3 * (32 * static_cast<ptrdiff_t>(k) + 31 - u0);
      if (opaque) {
        for (; bits; bits &= bits - 1) {
          uint8_t* px = end - 3 * __builtin_ctz(bits);
          px[0] = blue;
          px[1] = green;
          px[2] = red;
        }
      } else {
        for (; bits; bits &= bits - 1) put_count(end - 3 * __builtin_ctz(bits), t, 16);
      }
    }
  }
}

// One outline glyph of a batch.
struct PlacedGlyph {
  GlyphRecord* record = nullptr;  // null: nothing to draw
  GlyphCoverage* cov = nullptr;
  int32_t tx = 0;                 // the pen, quarter pixels
  int32_t x = 0, y = 0;           // the coverage box's first pixel
  int32_t ix0 = 0, iy0 = 0, ix1 = 0, iy1 = 0;  // its ink within the clip (pixels)
};

// Pixels, half-open; left uninitialised by default, as arrays of them are
// filled before they are read.
struct PixelRect {
  int32_t x0, y0, x1, y1;
  bool meets(const PixelRect& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

PixelRect ink_of(const PlacedGlyph& g) { return {g.ix0, g.iy0, g.ix1, g.iy1}; }

// Disjoint rectangles holding every pixel of a batch that two of its
// glyphs cover, each painted from the coverage of the pair that meets it
// or, where none is kept, by the scan.
struct ScanRects {
  static constexpr int kMax = 16;
  PixelRect rects[kMax];
  PairCoverage* pairs[kMax];  // null: the scan paints it
  int32_t firsts[kMax];       // the pair's first glyph
  int32_t count = 0;

  // Adds r, merging rectangles until none overlap; false when full.
  bool add(PixelRect r) {
    for (int32_t i = 0; i < count;) {
      if (!rects[i].meets(r)) {
        ++i;
        continue;
      }
      r = {std::min(r.x0, rects[i].x0), std::min(r.y0, rects[i].y0), std::max(r.x1, rects[i].x1),
           std::max(r.y1, rects[i].y1)};
      rects[i] = rects[--count];
      i = 0;
    }
    if (count == kMax) return false;
    rects[count++] = r;
    return true;
  }
};

uint8_t count_at(const PlacedGlyph& g, int32_t x, int32_t y) {
  return g.cov->counts()[static_cast<size_t>(y - g.y) * static_cast<size_t>(g.cov->width) + (x - g.x)];
}

// Places the batch's glyphs by their coverage at the pen phase and collects
// the pixels inside the clip that two of them cover: the scan sums such
// glyphs' outlines there, so it paints those rectangles; every other pixel
// has one glyph, whose count gives the scan's bytes. False (the whole batch
// goes to the scan) when a glyph has no coverage or lies beyond the
// coordinates edges keep exactly, or when the rectangles run out.
bool place_batch(GlyphCache* cache, const Direct& d, PlacedGlyph* g, int32_t n, int32_t y, ScanRects* shared) {
  shared->count = 0;
  int32_t reach = INT32_MIN;  // the right end of the ink placed so far
  for (int32_t i = 0; i < n; ++i) {
    PlacedGlyph& p = g[i];
    if (!p.record) continue;
    p.cov = glyph_coverage(cache, p.record, p.tx & 3, y & 3);
    if (!p.cov) return false;
    p.x = (p.tx >> 2) + p.cov->x0;
    p.y = (y >> 2) + p.cov->y0;
    if (!inside_exact(4 * int64_t{p.x}) || !inside_exact(4 * (int64_t{p.x} + p.cov->width)) ||
        !inside_exact(4 * int64_t{p.y}) || !inside_exact(4 * (int64_t{p.y} + p.cov->height)))
      return false;
    p.ix0 = std::max(p.x + p.cov->ink_x0, d.x0);
    p.ix1 = std::min(p.x + p.cov->ink_x1, d.x1);
    p.iy0 = std::max(p.y + p.cov->ink_y0, d.y0);
    p.iy1 = std::min(p.y + p.cov->ink_y1, d.y1);
    if (p.ix0 >= p.ix1 || p.iy0 >= p.iy1) {
      p.ix0 = p.ix1 = p.iy0 = p.iy1 = 0;
      continue;
    }
    const bool apart = reach <= p.ix0;  // text runs left to right: the usual case
    reach = std::max(reach, p.ix1);
    if (apart) continue;
    for (int32_t j = 0; j < i; ++j) {
      const PlacedGlyph& q = g[j];
      if (!q.record || !ink_of(p).meets(ink_of(q))) continue;
      const int32_t x0 = std::max(p.ix0, q.ix0), x1 = std::min(p.ix1, q.ix1);
      const int32_t y0 = std::max(p.iy0, q.iy0), y1 = std::min(p.iy1, q.iy1);
      PixelRect both{x1, y1, x0, y0};  // the shared pixels' bounds
      for (int32_t yy = y0; yy < y1; ++yy)
        for (int32_t xx = x0; xx < x1; ++xx)
          if (count_at(p, xx, yy) && count_at(q, xx, yy)) {
            both = {std::min(both.x0, xx), std::min(both.y0, yy), std::max(both.x1, xx + 1),
                    std::max(both.y1, yy + 1)};
          }
      if (both.x0 < both.x1 && !shared->add(both)) return false;
    }
  }
  // A rectangle that two glyphs meet, none else, holds pixels of theirs
  // alone: the pair's coverage paints it.
  for (int32_t r = 0; r < shared->count; ++r) {
    const PixelRect& rect = shared->rects[r];
    int32_t meet[2], k = 0;
    for (int32_t i = 0; i < n && k <= 2; ++i)
      if (g[i].record && g[i].ix0 < g[i].ix1 && ink_of(g[i]).meets(rect)) {
        if (k < 2) meet[k] = i;
        ++k;
      }
    shared->pairs[r] = nullptr;
    if (k != 2) continue;
    const PlacedGlyph& a = g[meet[0]];
    const PlacedGlyph& b = g[meet[1]];
    const int32_t ox = a.tx >> 2, oy = y >> 2;
    shared->pairs[r] = pair_coverage(cache, a.record, a.tx & 3, y & 3, b.record, b.tx - a.tx, rect.x0 - ox,
                                     rect.y0 - oy, rect.x1 - ox, rect.y1 - oy);
    shared->firsts[r] = meet[0];
  }
  return true;
}

// Pixels from their counts: count 0 leaves a pixel as it is, a count whose
// entry is opaque stores it, others blend. The entries are read through
// pointers of their own: stores to the pixels do not touch them.
struct CountPainter {
  const uint16_t* __restrict keep;
  const uint8_t* __restrict blue;
  const uint8_t* __restrict green;
  const uint8_t* __restrict red;

  explicit CountPainter(const CountColours& t) : keep(t.keep), blue(t.blue), green(t.green), red(t.red) {}

  void operator()(uint8_t* __restrict dst, const uint8_t* __restrict counts, int32_t n) const {
    for (int32_t i = 0; i < n; ++i, dst += 3) {
      const uint32_t c = counts[i];
      if (c == 0) continue;
      const uint32_t k = keep[c];
      if (k == 1) {
        dst[0] = blue[c];
        dst[1] = green[c];
        dst[2] = red[c];
      } else {
        // Blue and red side by side in one word: no product reaches the
        // other's half.
        const uint32_t br =
            ((((dst[0] | uint32_t{dst[2]} << 16) * k) >> 8) & 0x00FF00FFu) + (blue[c] | uint32_t{red[c]} << 16);
        dst[1] = static_cast<uint8_t>(((dst[1] * k) >> 8) + green[c]);
        dst[0] = static_cast<uint8_t>(br);
        dst[2] = static_cast<uint8_t>(br >> 16);
      }
    }
  }
};

// The glyph's pixels but those of the scan's rectangles.
void paint_coverage(const Direct& d, const CountPainter& paint, const PlacedGlyph& g, const ScanRects& shared) {
  if (g.ix0 >= g.ix1) return;
  // The rectangles over the glyph, left to right (they are disjoint).
  PixelRect over[ScanRects::kMax];
  int32_t m = 0;
  for (int32_t i = 0; i < shared.count; ++i)
    if (shared.rects[i].meets(ink_of(g))) {
      int32_t k = m++;
      for (; k > 0 && over[k - 1].x0 > shared.rects[i].x0; --k) over[k] = over[k - 1];
      over[k] = shared.rects[i];
    }
  const int32_t w = g.cov->width;
  const uint16_t* rows = g.cov->row_ink() + 2 * (g.iy0 - g.y);
  const uint8_t* counts = g.cov->counts() + static_cast<size_t>(g.iy0 - g.y) * static_cast<size_t>(w);
  uint8_t* const first_row = d.at(0, g.iy0);  // pixel x of a row lies 3 * x bytes on
  const ptrdiff_t step = d.bottom_up ? -static_cast<ptrdiff_t>(d.stride) : d.stride;
  ptrdiff_t offset = 0;
  if (m == 0 && g.ix0 <= g.x + g.cov->ink_x0 && g.ix1 >= g.x + g.cov->ink_x1) {
    // The rows whole: each from its first to its last count.
    for (int32_t y = g.iy0; y < g.iy1; ++y, rows += 2, counts += w, offset += step) {
      uint8_t* const at = first_row + offset + 3 * static_cast<ptrdiff_t>(g.x + rows[0]);
      prefetch_row_below(at, step);
      paint(at, counts + rows[0], rows[1] - rows[0]);
    }
    return;
  }
  for (int32_t y = g.iy0; y < g.iy1; ++y, rows += 2, counts += w, offset += step) {
    uint8_t* row = first_row + offset;
    int32_t x0 = std::max(g.ix0, g.x + rows[0]);
    const int32_t x1 = std::min(g.ix1, g.x + rows[1]);
    for (int32_t i = 0; i < m && x0 < x1; ++i) {
      const PixelRect& o = over[i];
      if (y < o.y0 || y >= o.y1 || o.x1 <= x0) continue;
      if (o.x0 >= x1) break;
      if (x0 < o.x0) paint(row + 3 * static_cast<ptrdiff_t>(x0), counts + (x0 - g.x), o.x0 - x0);
      x0 = o.x1;
    }
    if (x0 < x1) paint(row + 3 * static_cast<ptrdiff_t>(x0), counts + (x0 - g.x), x1 - x0);
  }
}

// A pair's rectangle from its counts; the first glyph's pen at (tx, y).
void paint_pair(const Direct& d, const CountPainter& paint, PairCoverage& p, int32_t tx, int32_t y) {
  const int32_t x0 = (tx >> 2) + p.x0, y0 = (y >> 2) + p.y0;
  const uint8_t* counts = p.counts();
  for (int32_t r = 0; r < p.height; ++r, counts += p.width) paint(d.at(x0, y0 + r), counts, p.width);
}

// The scan's drawing of glyphs of a batch, each at its pen, filled in one
// paint: all of them, or (given a rectangle) those whose ink meets it, with
// the raster's clip narrowed to it for that paint.
void scan_glyphs(Canvas* c, GlyphCache* cache, const PlacedGlyph* g, int32_t n, int32_t y,
                 const PixelRect* only = nullptr) {
  RasterTarget* rt = &c->raster;
  const RRect clip = rt->clip;
  if (only) rt->clip = {4 * only->x0, 4 * only->x1, 4 * only->y0, 4 * only->y1};
  canvas_begin(c);
  canvas_begin_text(c);
  canvas_select_styles(c, 1, 0, 0);
  RMatrix m;
  rmatrix_scaling(glyph_cache_scale(cache), glyph_cache_scale(cache), &m);
  for (int32_t i = 0; i < n; ++i) {
    if (only && (!g[i].record || !ink_of(g[i]).meets(*only))) continue;
    m.tx = g[i].tx;
    m.ty = y;
    canvas_set_matrix(c, m);
    if (g[i].record) draw_outline_records(c, g[i].record->data(), g[i].record->data_size);
    canvas_end_path(c);
  }
  canvas_paint(c);
  rt->clip = clip;
}

// A 1-bit glyph's paint: the fill over its box of w x h pixels at
// (tx, ty), drawn by its two vertical sides. Without a fill nothing is built
// and the canvas is left as the fill's paint leaves it (matrix, pen).
void paint_glyph_box(Canvas* c, const FillStyleDef* fill, int32_t tx, int32_t ty, int32_t w, int32_t h) {
  canvas_begin(c);
  canvas_set_styles(c, fill, fill ? 1 : 0, nullptr, 0);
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
  // Glyphs paint straight from their coverage counts when the destination
  // and the text colour allow it; the rest goes through the scan.
  const FillStyle* st = c->text_style;
  Direct d;
  const bool direct = st && st->kind == kKindSolid && st->highlight == 0 && !st->clip && c->raster.antialias &&
                      direct_target(&c->raster, 4, &d);
  const CountColours colours = direct ? count_colours(st->colour) : CountColours{};
  int64_t pen = int64_t{x} * 16384;  // 16.16 pixels
  int32_t last_tx = x, last_extent = 0;
  bool painted = false;       // some batch went straight in
  bool last_scanned = false;  // the last batch went through the scan
  // Where the last outline drawn left the pen, and that glyph's pen.
  bool ended = false;
  RPoint end{};
  int32_t end_tx = 0;
  PlacedGlyph g[kOutlineBatch];
  for (int32_t at = 0; at < count; at += kOutlineBatch) {
    const int32_t n = count - at < kOutlineBatch ? count - at : kOutlineBatch;
    for (int32_t i = 0; i < n; ++i) {
      g[i] = PlacedGlyph{};
      g[i].tx = last_tx = static_cast<int32_t>(pen >> 14);
      GlyphInfo info;
      g[i].record = glyph_cache_outline_record(cache, text[at + i], &info);
      last_extent = (info.left >> 14) + 2;
      pen += int64_t{pixels_of(info.advance_x)} * 65536;
    }
    for (int32_t i = n - 1; i >= 0; --i)
      if (g[i].record && outline_records_end(g[i].record->data(), g[i].record->data_size, &end)) {
        ended = true;
        end_tx = g[i].tx;
        break;
      }
    ScanRects shared;
    last_scanned = !direct || !place_batch(cache, d, g, n, y, &shared);
    if (last_scanned) {
      scan_glyphs(c, cache, g, n, y);
      continue;
    }
    const CountPainter paint(colours);
    if (colours.paints)
      for (int32_t i = 0; i < n; ++i)
        if (g[i].record) paint_coverage(d, paint, g[i], shared);
    bool scanned = false;
    for (int32_t i = 0; i < shared.count; ++i) {
      if (PairCoverage* pair = shared.pairs[i]) {
        if (colours.paints) paint_pair(d, paint, *pair, g[shared.firsts[i]].tx, y);
      } else {
        scan_glyphs(c, cache, g, n, y, &shared.rects[i]);
        scanned = true;
      }
    }
    painted = true;
    last_scanned = scanned;
  }
  if (painted) {
    // The canvas is left as the scan of every batch would leave it: text
    // styles selected, the pen where the last outline ended, the last
    // character's matrix, nothing built.
    if (!last_scanned) {
      canvas_begin(c);
      canvas_begin_text(c);
      canvas_select_styles(c, 1, 0, 0);
    }
    RMatrix m;
    rmatrix_scaling(glyph_cache_scale(cache), glyph_cache_scale(cache), &m);
    if (ended) {
      m.tx = end_tx;
      m.ty = y;
      canvas_set_matrix(c, m);
      canvas_move_to(c, end.x, end.y);
    }
    m.tx = last_tx;
    m.ty = y;
    canvas_set_matrix(c, m);
    if (!last_scanned) canvas_paint(c);
  }
  return sub32(add32(last_tx, last_extent), x);
}

int32_t canvas_draw_bitmap_glyphs(Canvas* c, int32_t x, int32_t y, const char16_t* text, int32_t count) {
  if (!text || count <= 0) return 0;
  GlyphCache* cache = cache_of(c);
  if (!cache) return 0;
  const uint32_t colours[2] = {0, text_texel(c)};
  canvas_antialias_off(c);
  // Glyphs are blended straight into the destination when their bitmap fill
  // would be plain: a 24-bit buffer and no colour transform to apply.
  Direct d;
  const bool direct = !ctf_is_active(c->ctf) && direct_target(&c->raster, 1, &d);
  const CountColours texel = direct ? count_colours(unpack_argb(colours[1])) : CountColours{};
  bool last_direct = false;  // the last glyph painted went straight in
  int32_t last_ty = 0, last_w = 0, last_h = 0;
  int64_t pen = int64_t{x} * 16384;
  int32_t last_tx = x >> 2, last_extent = 0;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    GlyphInfo g;
    glyph_cache_glyph_bitmap(cache, text[i], &data, &size, &g);
    const int32_t w = g.width >> 16, h = g.height >> 16;
    const int32_t tx = static_cast<int32_t>((pen + g.left) >> 16);
    const uint32_t d_bytes = ((static_cast<uint32_t>(w) + 31) >> 5) * 4;  // bytes a row
    if (data && size && w > 0 && h > 0 && size >= d_bytes * static_cast<uint32_t>(h)) {
      const int32_t ty = sub32(y >> 2, (int32_t{g.height} + g.bottom) >> 16);
      if (direct && inside_exact(tx) && inside_exact(int64_t{tx} + w) && inside_exact(ty) &&
          inside_exact(int64_t{ty} + h)) {
        blit_glyph_bits(d, texel, data, d_bytes, tx, ty, w, h);
        last_tx = tx;
        last_direct = true;
        last_ty = ty;
        last_w = w;
        last_h = h;
      } else if (uint32_t* px = glyph_buffer(cache, size_t{d_bytes} * 8 * static_cast<size_t>(h))) {
        const size_t row_pixels = size_t{d_bytes} * 8;
        // Only the bytes that hold the box's columns are expanded: the fill
        // covers the box alone.
        const uint32_t used = (static_cast<uint32_t>(w) + 7) >> 3;
        for (int32_t r = 0; r < h; ++r) {
          const uint8_t* src = data + size_t{d_bytes} * r;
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
        paint_glyph_box(c, &fill, tx, ty, w, h);
        last_tx = tx;
        last_direct = false;
      }
    }
    last_extent = (g.left >> 14) + 2;
    pen += int64_t{pixels_of(g.advance_x)} * 65536;
  }
  // The canvas is left as the last glyph's fill leaves it.
  if (last_direct) paint_glyph_box(c, nullptr, last_tx, last_ty, last_w, last_h);
  canvas_antialias_on(c);
  return sub32(add32(low32(int64_t{last_tx} * 4), last_extent), x);
}

}  // namespace kv::raster
