#include "text/glyph_coverage.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "raster/canvas.h"

namespace kv::raster {

namespace {

constexpr int32_t kMargin = 2;  // pixels around the outline's points

}  // namespace

// A scratch canvas, white text on black, regrown for larger glyphs; kept by
// the glyph cache.
struct GlyphScratch {
  std::vector<uint8_t> bytes;
  PixelBuffer pb;
  Canvas* canvas = nullptr;
  int owner = 0;
};

namespace {

Canvas* scratch_canvas(GlyphCache* cache, int32_t w, int32_t h) {
  if (!cache->scratch) cache->scratch = new (std::nothrow) GlyphScratch();
  if (!cache->scratch) return nullptr;
  GlyphScratch& s = *cache->scratch;
  if (!s.canvas || s.pb.width < w || s.pb.height < h) {
    if (s.canvas) destroy_canvas(s.canvas);
    const int32_t cw = w > s.pb.width ? w : s.pb.width, ch = h > s.pb.height ? h : s.pb.height;
    s.pb = PixelBuffer{};
    s.pb.owner = &s.owner;
    s.pb.width = cw;
    s.pb.height = ch;
    s.pb.bits_per_pixel = 24;
    s.pb.stride = (cw * 3 + 3) & ~3;
    s.pb.format = kFormat24;
    s.bytes.assign(static_cast<size_t>(s.pb.stride) * ch, 0);
    s.pb.pixels = s.bytes.data();
    s.canvas = create_canvas(&s.pb);
    if (s.canvas) canvas_set_text_color(s.canvas, 255, 255, 255, 255);
  }
  return s.canvas;
}

// The outline's points (quarter pixels from the pen, y downwards) bound.
bool outline_bounds(const uint8_t* data, uint32_t size, int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) {
  bool any = false;
  auto add = [&](int32_t fx, int32_t fy) {
    const int32_t x = static_cast<int32_t>(int64_t{fx} >> 14), y = static_cast<int32_t>((-int64_t{fy}) >> 14);
    if (!any) {
      *x0 = *x1 = x;
      *y0 = *y1 = y;
      any = true;
      return;
    }
    *x0 = x < *x0 ? x : *x0;
    *x1 = x > *x1 ? x : *x1;
    *y0 = y < *y0 ? y : *y0;
    *y1 = y > *y1 ? y : *y1;
  };
  uint32_t off = 0;
  while (size - off >= sizeof(PolygonHeader)) {
    PolygonHeader h;
    std::memcpy(&h, data + off, sizeof h);
    if (h.size < sizeof h || h.size > size - off) break;
    add(h.start_x, h.start_y);
    uint32_t at = sizeof h;
    while (h.size - at >= sizeof(CurveHeader)) {
      CurveHeader ch;
      std::memcpy(&ch, data + off + at, sizeof ch);
      at += sizeof ch;
      const uint32_t bytes = 8u * ch.count;
      if (bytes > h.size - at) break;
      for (uint32_t i = 0; i < ch.count; ++i) {
        int32_t v[2];
        std::memcpy(v, data + off + at + 8 * i, sizeof v);
        add(v[0], v[1]);
      }
      at += bytes;
    }
    off += h.size;
  }
  return any;
}

// Painted pixel value (white over black) to sub-sample count: 16 paints 255,
// c below 16 paints (c x 255) >> 4; -1 for a value no count paints.
struct CountTable {
  int8_t count[256];
};
constexpr CountTable make_count_table() {
  CountTable t{};
  for (int8_t& c : t.count) c = -1;
  for (int c = 0; c <= 16; ++c) t.count[c == 16 ? 255 : (c * 255) >> 4] = static_cast<int8_t>(c);
  return t;
}
constexpr CountTable kCounts = make_count_table();

int count_of(uint8_t v) { return kCounts.count[v]; }

// Paints the outlines (up to two) in one paint, as the scan paints a batch,
// white on black into the scratch, the first pen at (x, y) and the second
// dx quarter pixels further, and reads w x h pixels back as counts; false
// when the scratch cannot be had or a pixel is no count's value.
bool scratch_counts(GlyphCache* cache, GlyphRecord* const* outlines, int n, int32_t x, int32_t y, int32_t dx,
                    int32_t w, int32_t h, uint8_t* out) {
  Canvas* c = scratch_canvas(cache, w, h);
  if (!c) return false;
  GlyphScratch& s = *cache->scratch;
  std::memset(s.bytes.data(), 0, s.bytes.size());
  canvas_begin(c);
  canvas_begin_text(c);
  canvas_select_styles(c, 1, 0, 0);
  RMatrix m;
  rmatrix_translation(x, y, &m);
  for (int i = 0; i < n; ++i, m.tx += dx) {
    canvas_set_matrix(c, m);
    draw_outline_records(c, outlines[i]->data(), outlines[i]->data_size);
    canvas_end_path(c);
  }
  canvas_paint(c);
  for (int32_t row = 0; row < h; ++row)
    for (int32_t col = 0; col < w; ++col) {
      const int count = count_of(s.bytes[static_cast<size_t>(row) * s.pb.stride + 3 * col]);
      if (count < 0) return false;
      out[static_cast<size_t>(row) * w + col] = static_cast<uint8_t>(count);
    }
  return true;
}

}  // namespace

GlyphCoverage* glyph_coverage(GlyphCache* cache, GlyphRecord* record, int phase_x, int phase_y) {
  GlyphCoverage*& slot = record->coverage[(phase_y & 3) * 4 + (phase_x & 3)];
  if (slot) return slot;
  int32_t bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
  if (!outline_bounds(record->data(), record->data_size, &bx0, &by0, &bx1, &by1)) {
    bx0 = by0 = bx1 = by1 = 0;
  }
  // Pixels from the pen's pixel, phase included, with the margin.
  const int32_t px0 = ((bx0 + phase_x) >> 2) - kMargin, px1 = ((bx1 + phase_x) >> 2) + 1 + kMargin;
  const int32_t py0 = ((by0 + phase_y) >> 2) - kMargin, py1 = ((by1 + phase_y) >> 2) + 1 + kMargin;
  const int32_t w = px1 - px0, h = py1 - py0;
  if (w <= 0 || h <= 0 || w > 1024 || h > 1024) return nullptr;
  const size_t counts = (static_cast<size_t>(w) * h + 1) & ~size_t{1};
  auto* cov = static_cast<GlyphCoverage*>(std::malloc(sizeof(GlyphCoverage) + counts + 4 * static_cast<size_t>(h)));
  if (!cov) return nullptr;
  *cov = GlyphCoverage{px0, py0, w, h};
  const uint8_t* out = cov->counts();
  if (!scratch_counts(cache, &record, 1, phase_x - 4 * px0, phase_y - 4 * py0, 0, w, h, cov->counts())) {
    std::free(cov);
    return nullptr;
  }
  // Each row's ink span and the box's.
  uint16_t* rows = cov->row_ink();
  int32_t ix0 = w, iy0 = h, ix1 = 0, iy1 = 0;
  for (int32_t y = 0; y < h; ++y) {
    int32_t first = w, end = 0;
    for (int32_t x = 0; x < w; ++x)
      if (out[static_cast<size_t>(y) * w + x]) {
        first = x < first ? x : first;
        end = x + 1;
      }
    if (end == 0) first = 0;
    rows[2 * y] = static_cast<uint16_t>(first);
    rows[2 * y + 1] = static_cast<uint16_t>(end);
    if (end > 0) {
      ix0 = first < ix0 ? first : ix0;
      ix1 = end > ix1 ? end : ix1;
      iy0 = y < iy0 ? y : iy0;
      iy1 = y + 1;
    }
  }
  if (ix1 > ix0) {
    cov->ink_x0 = ix0;
    cov->ink_y0 = iy0;
    cov->ink_x1 = ix1;
    cov->ink_y1 = iy1;
  }
  slot = cov;
  return cov;
}

PairCoverage* pair_coverage(GlyphCache* cache, GlyphRecord* first, int phase_x, int phase_y, GlyphRecord* second,
                            int32_t dx, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  const auto phase = static_cast<uint8_t>((phase_y & 3) * 4 + (phase_x & 3));
  int kept = 0;
  for (PairCoverage* p = first->pairs; p; p = p->next, ++kept)
    if (p->code == second->code && p->phase == phase && p->dx == dx && p->x0 == x0 && p->y0 == y0 &&
        p->width == x1 - x0 && p->height == y1 - y0)
      return p;
  const int32_t w = x1 - x0, h = y1 - y0;
  if (kept >= kPairsKept || w <= 0 || h <= 0 || w > 1024 || h > 1024) return nullptr;
  auto* pair = static_cast<PairCoverage*>(std::malloc(sizeof(PairCoverage) + static_cast<size_t>(w) * h));
  if (!pair) return nullptr;
  *pair = PairCoverage{first->pairs, second->code, phase, dx, x0, y0, w, h};
  // Both outlines in one paint, the rectangle's first pixel at the origin.
  GlyphRecord* const both[2] = {first, second};
  if (!scratch_counts(cache, both, 2, phase_x - 4 * x0, phase_y - 4 * y0, dx, w, h, pair->counts())) {
    std::free(pair);
    return nullptr;
  }
  first->pairs = pair;
  return pair;
}

void free_glyph_scratch(GlyphScratch* scratch) {
  if (!scratch) return;
  if (scratch->canvas) destroy_canvas(scratch->canvas);
  delete scratch;
}

void free_pair_coverage(PairCoverage* list) {
  while (list) {
    PairCoverage* next = list->next;
    std::free(list);
    list = next;
  }
}

}  // namespace kv::raster
