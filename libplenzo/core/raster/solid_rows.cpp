#include "raster/solid_rows.h"

#include <cstddef>
#include <cstdlib>

#include "raster/edges.h"
#include "raster/fast_paths.h"

namespace kv::raster {

namespace {

constexpr uint32_t kPairMask = 0x00FF00FFu;
constexpr int32_t kNoPixel = -32000;
constexpr int32_t kFirstRoom = 256;

bool plain_opaque_solid(const FillStyle* s) {
  return s->kind == kKindSolid && !s->transparent && !s->clip && s->highlight == 0 && s->span;
}

// A 24-bit pixel of the current row.
inline uint8_t* pixel(const RasterTarget* rt, int32_t x) {
  return rt->row + (static_cast<ptrdiff_t>(x) + rt->x_offset) * 3;
}

inline void put(uint8_t* p, uint32_t w0, uint32_t w1) {
  p[0] = static_cast<uint8_t>(w0);
  p[1] = static_cast<uint8_t>(w1);
  p[2] = static_cast<uint8_t>(w0 >> 16);
}

// blend_over of the colour (w0, w1) onto the pixel read as opaque.
inline void blend(uint8_t* p, uint32_t w0, uint32_t w1) {
  const uint32_t k = 256u - (w1 >> 16);
  const uint32_t d0 = uint32_t{p[0]} | uint32_t{p[2]} << 16, d1 = uint32_t{p[1]} | 255u << 16;
  put(p, ((((d0 * k) >> 8) & kPairMask) + w0) & kPairMask, ((((d1 * k) >> 8) & kPairMask) + w1) & kPairMask);
}

// The 16-weight accumulator of one row's partly covered pixels.
struct Acc {
  int32_t x = kNoPixel;
  uint32_t s0 = 0, s1 = 0;
};

inline void acc_flush(const RasterTarget* rt, Acc* a) {
  if ((a->s1 >> 16) != 0) {
    const uint32_t w0 = (a->s0 >> 4) & kPairMask, w1 = (a->s1 >> 4) & kPairMask;
    if ((w1 >> 16) == 255) {
      put(pixel(rt, a->x), w0, w1);
    } else {
      blend(pixel(rt, a->x), w0, w1);
    }
  }
  a->s0 = a->s1 = 0;
}

inline void acc_add(const RasterTarget* rt, Acc* a, int32_t x, uint32_t w0, uint32_t w1, uint32_t weight) {
  if (x != a->x) {
    acc_flush(rt, a);
    a->x = x;
  }
  a->s0 += weight * w0;
  a->s1 += weight * w1;
}

// The segment [a, b) (quarter pixels) under styles st (null: uncovered) on
// the four sub-scan-lines, `covered` of them non-null.
void paint_segment(RasterTarget* rt, Acc* acc, int32_t a, int32_t b, FillStyle* const st[4], int covered) {
  // The sum of the sub-scan-lines' colours, opaque (alpha 255).
  uint32_t w0 = 0, w1 = 0;
  for (int r = 0; r < 4; ++r) {
    if (!st[r]) continue;
    const Rgbi& c = st[r]->colour;
    w0 += rgbi_word0(c);
    w1 += uint32_t{c.green} | 255u << 16;
  }
  int32_t px0 = a >> 2;
  const int32_t f0 = a & 3, px1 = b >> 2, f1 = b & 3;
  if (px0 == px1) {
    acc_add(rt, acc, px0, w0, w1, static_cast<uint32_t>(f1 - f0));
    return;
  }
  if (f0 != 0) {
    acc_add(rt, acc, px0, w0, w1, static_cast<uint32_t>(4 - f0));
    ++px0;
  }
  if (px0 < px1) {
    if (covered == 4 && st[0] == st[1] && st[0] == st[2] && st[0] == st[3]) {
      st[0]->span(st[0], px0, px1);
    } else {
      const uint32_t c0 = (w0 >> 2) & kPairMask, c1 = (w1 >> 2) & kPairMask;
      uint8_t* p = pixel(rt, px0);
      if (covered == 4) {
        for (int32_t x = px0; x < px1; ++x, p += 3) put(p, c0, c1);
      } else {
        for (int32_t x = px0; x < px1; ++x, p += 3) blend(p, c0, c1);
      }
    }
  }
  if (f1 != 0) acc_add(rt, acc, px1, w0, w1, static_cast<uint32_t>(f1));
}

}  // namespace

bool solid_rows_begin(RasterTarget* rt) {
  rt->solid_rows = 0;
  if (!fast_paths_enabled() || !rt->antialias || rt->format != kFormat24 || !rt->row_count) return false;
  for (int32_t i = rt->bucket_low; i <= rt->bucket_high; ++i)
    for (const Edge* e = rt->buckets[i]; e; e = e->bucket_next)
      if ((e->fill0 && !plain_opaque_solid(e->fill0)) || (e->fill1 && !plain_opaque_solid(e->fill1))) return false;
  if (!rt->solid_spans) {
    rt->solid_spans = static_cast<SolidSpan*>(std::malloc(sizeof(SolidSpan) * kFirstRoom));
    if (!rt->solid_spans) return false;
    rt->solid_capacity = kFirstRoom;
  }
  rt->solid_open = 0;
  rt->solid_rows = 1;
  return true;
}

void solid_rows_free(RasterTarget* rt) {
  std::free(rt->solid_spans);
  rt->solid_spans = nullptr;
  rt->solid_capacity = 0;
  rt->solid_rows = 0;
}

bool solid_rows_grow(RasterTarget* rt) {
  const int32_t room = rt->solid_capacity * 2;
  void* p = std::realloc(rt->solid_spans, sizeof(SolidSpan) * static_cast<size_t>(room));
  if (!p) return false;
  rt->solid_spans = static_cast<SolidSpan*>(p);
  rt->solid_capacity = room;
  return true;
}

void solid_rows_start_line(RasterTarget* rt, int32_t y) {
  int32_t used = 0;
  if (!rt->solid_open) {
    for (int r = 0; r < 4; ++r) rt->solid_begin[r] = rt->solid_end[r] = 0;
    rt->solid_open = 1;
  } else {
    used = rt->solid_end[rt->solid_line];
  }
  const int32_t line = y & 3;
  rt->solid_line = line;
  rt->solid_begin[line] = rt->solid_end[line] = used;
}

void solid_rows_repeat(RasterTarget* rt) {
  const int32_t line = rt->solid_line;
  for (int r = 0; r < 4; ++r) {
    rt->solid_begin[r] = rt->solid_begin[line];
    rt->solid_end[r] = rt->solid_end[line];
  }
}

void solid_rows_resolve(RasterTarget* rt, int32_t py, bool keep) {
  raster_select_row(rt, py);
  const SolidSpan* p[4];
  const SolidSpan* end[4];
  int32_t pos = INT32_MAX;
  for (int r = 0; r < 4; ++r) {
    p[r] = rt->solid_spans + rt->solid_begin[r];
    end[r] = rt->solid_spans + rt->solid_end[r];
    if (p[r] < end[r] && p[r]->x0 < pos) pos = p[r]->x0;
  }
  Acc acc;
  // Segments: between two consecutive span ends or starts of any line.
  while (pos != INT32_MAX) {
    FillStyle* st[4];
    int32_t next = INT32_MAX;
    int covered = 0;
    for (int r = 0; r < 4; ++r) {
      st[r] = nullptr;
      if (p[r] == end[r]) continue;
      if (p[r]->x0 <= pos) {
        st[r] = p[r]->style;
        ++covered;
        if (p[r]->x1 < next) next = p[r]->x1;
      } else if (p[r]->x0 < next) {
        next = p[r]->x0;
      }
    }
    if (covered) paint_segment(rt, &acc, pos, next, st, covered);
    pos = next;
    for (int r = 0; r < 4; ++r)
      if (p[r] != end[r] && p[r]->x1 <= pos) ++p[r];
  }
  acc_flush(rt, &acc);
  if (!keep) rt->solid_open = 0;
}

}  // namespace kv::raster
