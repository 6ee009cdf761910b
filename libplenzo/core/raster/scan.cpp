#include "raster/scan.h"

#include <cstdlib>
#include <cstring>

#include "raster/block_pool.h"
#include "raster/color_transform.h"
#include "raster/coverage.h"
#include "raster/fast_paths.h"
#include "raster/solid_rows.h"

namespace kv::raster {

namespace {

constexpr int kMaxLayers = 255;  // styles composed on one span without anti-aliasing

int32_t max32(int32_t a, int32_t b) { return a > b ? a : b; }
int32_t min32(int32_t a, int32_t b) { return a < b ? a : b; }

// Half-open clip rectangles: the intersection, made empty in place.
void clip_intersect(RRect* c, const RRect& r) {
  c->xmin = max32(c->xmin, r.xmin);
  c->xmax = min32(c->xmax, r.xmax);
  c->ymin = max32(c->ymin, r.ymin);
  c->ymax = min32(c->ymax, r.ymax);
  if (c->xmax < c->xmin) c->xmax = c->xmin;
  if (c->ymax < c->ymin) c->ymax = c->ymin;
}

void clip_scale(RRect* c, bool up) {
  auto f = [up](int32_t v) { return up ? static_cast<int32_t>(int64_t{v} * 4) : v / 4; };
  *c = {f(c->xmin), f(c->xmax), f(c->ymin), f(c->ymax)};
}

void clear_styles(RasterTarget* rt) {
  for (FillStyle* s = rt->styles; s;) {
    FillStyle* n = s->active_next;
    s->inside = 0;
    s->active_next = nullptr;
    s = n;
  }
  rt->styles = nullptr;
}

// Without anti-aliasing: [start, end) of the current row in the visible
// styles.
void paint_row_span(RasterTarget* rt, int32_t start, int32_t end) {
  start = max32(start, max32(rt->bounds.xmin, rt->clip.xmin));
  end = min32(end, min32(rt->bounds.xmax, rt->clip.xmax));
  if (start >= end) return;
  FillStyle* stack[kMaxLayers];
  int32_t n = 0;
  for (FillStyle* s = rt->styles; s; s = s->active_next) {
    if (!style_visible(s)) continue;
    stack[n < kMaxLayers ? n++ : kMaxLayers - 1] = s;
    if (!s->transparent) break;
  }
  if (n == 0) return;
  if (!stack[0]->transparent) {
    stack[0]->span(stack[0], start, end);
  } else {
    compose_layers(rt, start, end, stack, n);
  }
}

// paint_span, inlined into the scan.
[[gnu::always_inline]] inline void paint_to(RasterTarget* rt, int32_t x) {
  const int32_t start = rt->last_x;
  rt->last_x = x;
  if (!rt->styles) return;
  if (rt->solid_rows) {
    solid_rows_record(rt, start, x);
  } else if (rt->antialias) {
    record_span(rt, start, x);
  } else {
    paint_row_span(rt, start, x);
  }
}

[[gnu::always_inline]] inline void style_enter(RasterTarget* rt, FillStyle* s, int32_t x) {
  FillStyle** link = &rt->styles;
  bool covered = false;
  while (*link && (*link)->depth >= s->depth) {
    covered = covered || style_covers(*link);
    link = &(*link)->active_next;
  }
  if (!covered) paint_to(rt, x);
  s->active_next = *link;
  *link = s;
}

[[gnu::always_inline]] inline void style_leave(RasterTarget* rt, FillStyle* s, int32_t x) {
  FillStyle** link = &rt->styles;
  bool covered = false;
  while (*link && *link != s) {
    covered = covered || style_covers(*link);
    link = &(*link)->active_next;
  }
  if (!*link) return;
  if (!covered) paint_to(rt, x);
  *link = s->active_next;
  s->active_next = nullptr;
}

[[gnu::always_inline]] inline void toggle(RasterTarget* rt, FillStyle* s, int32_t x) {
  if (!s) return;
  if (s->inside) {
    style_leave(rt, s, x);
    s->inside = 0;
  } else {
    style_enter(rt, s, x);
    s->inside = 1;
  }
}

void rule_two_styles(RasterTarget* rt, ActiveEdge* e) {
  toggle(rt, e->fill0, e->x);
  toggle(rt, e->fill1, e->x);
}

[[gnu::always_inline]] inline void rule_one_style(RasterTarget* rt, ActiveEdge* e) { toggle(rt, e->fill0, e->x); }

[[gnu::always_inline]] inline void rule_winding(RasterTarget* rt, ActiveEdge* e) {
  FillStyle* s = e->fill0;
  if (!s) return;
  int8_t w = static_cast<int8_t>(s->inside);
  if (w != 0) {
    w = static_cast<int8_t>(w + e->direction);
    if (w == 0) style_leave(rt, s, e->x);
  } else {
    style_enter(rt, s, e->x);
    w = e->direction;
  }
  s->inside = static_cast<uint8_t>(w);
}

int32_t round16(int64_t v) { return static_cast<int32_t>((v + 0x8000) >> 16); }

[[gnu::always_inline]] inline void step_line(ActiveEdge* e, int32_t) {
  e->fx += e->step;
  e->x = round16(e->fx);
}

void advance_curve(ActiveEdge* e, int64_t target) {
  while (e->fy < target && e->count >= 0) {
    e->fy += e->dy >> 8;
    e->dy += e->ddy;
    e->fx += e->dx >> 8;
    e->dx += e->ddx;
    --e->count;
  }
}

void step_curve(ActiveEdge* e, int32_t row) {
  advance_curve(e, int64_t{row} << 16);
  e->x = round16(e->fx);
}

// Without anti-aliasing: x where the curve crosses the row's top, by linear
// interpolation over the last steps.
void step_curve_exact(ActiveEdge* e, int32_t row) {
  const int64_t target = int64_t{row} << 16, xb = e->fx, yb = e->fy;
  advance_curve(e, target);
  if (e->fy == yb) {
    e->x = round16(e->fx);
    return;
  }
  const int64_t slope = (e->fx - xb) * 65536 / (e->fy - yb);  // fx_div, in 64 bits
  e->x = round16(e->fx + (((target - e->fy) * slope) >> 16));  // fx_mul
}

void activate_edge(RasterTarget* rt, ActiveEdge* a, const Edge& e, int32_t y) {
  a->end_row = e.y2;
  a->fill0 = e.fill0;
  a->fill1 = e.fill1;
  a->direction = e.direction;
  a->rule = e.rule == kRuleTwoStyles ? rule_two_styles : (e.rule == kRuleWinding ? rule_winding : rule_one_style);
  const int64_t x0 = e.x0, y0 = e.y0, x2 = e.x2, y2 = e.y2;
  if (e.line) {
    a->step = ((x2 - x0) << 16) / (y2 - y0);
    a->fx = (x0 << 16) + a->step * (y - y0);
    a->x = round16(a->fx);
    a->stepper = step_line;
    return;
  }
  const int64_t cx = e.cx, cy = e.cy;
  const int64_t n = 2 * (y2 - y0);
  const int64_t h = 0x1000000 / n, h2 = (h * h) >> 24;
  a->dx = (cx - x0) * 2 * h;
  a->dy = (cy - y0) * 2 * h;
  a->ddx = (x0 - 2 * cx + x2) * 2 * h2;
  a->ddy = (y0 - 2 * cy + y2) * 2 * h2;
  a->fx = x0 << 16;
  a->fy = y0 << 16;
  a->x = e.x0;
  a->count = static_cast<int32_t>(n);
  a->stepper = rt->antialias ? step_curve : step_curve_exact;
  if (y0 < y) a->stepper(a, y);
}

void link_after(RasterTarget* rt, ActiveEdge* a, ActiveEdge* after) {
  a->prev = after;
  a->next = after ? after->next : rt->active;
  if (a->next) a->next->prev = a;
  if (after) {
    after->next = a;
  } else {
    rt->active = a;
  }
}

void activate_edges(RasterTarget* rt, int32_t y) {
  ActiveEdge* hint = rt->active;
  for (Edge* e = rt->buckets[y - rt->clip.ymin]; e; e = e->bucket_next) {
    auto* a = static_cast<ActiveEdge*>(rt->edge_pool ? block_pool_alloc(rt->edge_pool) : nullptr);
    if (!a) return;
    activate_edge(rt, a, *e, y);
    // Near the previous insertion; the sort that follows settles the order.
    ActiveEdge* n = hint;
    if (!n) {
      link_after(rt, a, nullptr);
    } else if (n->x < a->x) {
      while (n->next && n->next->x < a->x) n = n->next;
      link_after(rt, a, n);
    } else {
      while (n && a->x < n->x) n = n->prev;
      link_after(rt, a, n);
    }
    hint = a;
  }
}

// A stable insertion sort: the list is nearly sorted, so this is one pass
// with a few local moves (the same order as repeated exchange passes).
void sort_active_edges(RasterTarget* rt) {
  ActiveEdge* e = rt->active ? rt->active->next : nullptr;
  while (e) {
    ActiveEdge* next = e->next;
    if (e->prev->x > e->x) {
      // Unlink, then walk back to the first node not greater.
      e->prev->next = e->next;
      if (e->next) e->next->prev = e->prev;
      ActiveEdge* p = e->prev;
      while (p && p->x > e->x) p = p->prev;
      link_after(rt, e, p);
    }
    e = next;
  }
}

// Scans row y as the first of `rows` rows that cross the same edges at the
// same x (the edges then move on by all of them).
void scan_row(RasterTarget* rt, int32_t y, int32_t rows = 1) {
  if (!rt->antialias) {
    raster_select_row(rt, y);
  } else if (!rt->solid_rows) {
    if (!rt->runs) rt->runs = init_coverage_run(rt);
    rt->run_cursor = rt->runs;
  }
  clear_styles(rt);
  for (ActiveEdge* a = rt->active; a;) {
    ActiveEdge* next = a->next;
    // The usual routines called directly, so that they can be inlined.
    if (a->rule == rule_one_style) {
      rule_one_style(rt, a);
    } else if (a->rule == rule_winding) {
      rule_winding(rt, a);
    } else {
      a->rule(rt, a);
    }
    if (y + rows < a->end_row) {
      if (a->stepper == step_line) {
        step_line(a, y + rows);
      } else {
        a->stepper(a, y + rows);
      }
    } else {
      if (a->prev) {
        a->prev->next = a->next;
      } else {
        rt->active = a->next;
      }
      if (a->next) a->next->prev = a->prev;
      block_pool_free(rt->edge_pool, a);
    }
    a = next;
  }
}

// With anti-aliasing, from the first sub-scan-line y of a pixel row: how
// many pixel rows (0 when none) cross the same edges at the same x on all
// their sub-scan-lines. That holds while every active edge is a vertical
// line reaching past them and none starts in them.
int32_t repeating_pixel_rows(const RasterTarget* rt, int32_t y) {
  if (!rt->fast_paths || (y & 3) != 0 || y + 3 >= rt->clip.ymax) return 0;
  int32_t end = rt->clip.ymax;  // sub-scan-lines [y, end) may repeat
  for (const ActiveEdge* a = rt->active; a; a = a->next) {
    if (a->stepper != step_line || a->step != 0) return 0;
    if (a->end_row < end) end = a->end_row;
  }
  // Pixel rows from y before the first one holding a new edge's first row.
  const int32_t last = rt->clip.ymin + rt->bucket_high;
  int32_t rows = 0;
  for (int32_t py = y; py + 3 < end; py += 4) {
    for (int32_t r = py + (py == y ? 1 : 0); r <= py + 3; ++r)
      if (r <= last && rt->buckets[r - rt->clip.ymin]) return rows;
    ++rows;
  }
  return rows;
}

// The pixel row's runs hold the first sub-scan-line; the other three record
// the same styles, as scanning them would.
void repeat_sub_row(RasterTarget* rt) {
  for (CoverageRun* run = rt->runs; run; run = run->next) {
    if (run->count != 1) continue;
    for (int r = 1; r < 4; ++r) {
      run->layers[r] = run->layers[0];
      for (int k = 0; k < run->layers[0]; ++k) run->styles[r][k] = run->styles[0][k];
    }
    run->count = 4;
  }
}

void free_active_edges(RasterTarget* rt) {
  for (ActiveEdge* a = rt->active; a;) {
    ActiveEdge* next = a->next;
    block_pool_free(rt->edge_pool, a);
    a = next;
  }
  rt->active = nullptr;
}

void free_runs(RasterTarget* rt) {
  for (CoverageRun* r = rt->runs; r;) {
    CoverageRun* next = r->next;
    block_pool_free(rt->run_pool, r);
    r = next;
  }
  rt->runs = rt->run_cursor = nullptr;
}

}  // namespace

void raster_init(RasterTarget* rt) {
  rt->edge_pool = block_pool_create(sizeof(ActiveEdge), 64, 1, 0x33333333u);
  rt->run_pool = block_pool_create(sizeof(CoverageRun), 128, 1, 0x55555555u);
  rt->ramp_pool = block_pool_create(kRampEntries * 4, 16, 1, 0xEEEEEEEEu);
  rt->lut_pool = block_pool_create(kLutBytes, 8, 1, 0);
  sampling_tables_init();
  rt->antialias = 1;
  rt->dither_mode = kDitherOrdered;
  rt->solid_dither = 1;
  rt->smoothing = 1;
  rt->styles = nullptr;
  rt->active = nullptr;
  rt->runs = rt->run_cursor = nullptr;
  rt->buckets = nullptr;
  rt->bucket_capacity = rt->row_count = 0;
  rt->edges_present = 0;
}

void raster_destroy(RasterTarget* rt) {
  free_active_edges(rt);
  solid_rows_free(rt);
  free_runs(rt);
  clear_styles(rt);
  std::free(rt->buckets);
  rt->buckets = nullptr;
  rt->bucket_capacity = 0;
  raster_free_error_lines(rt);
  block_pool_destroy(rt->edge_pool);
  block_pool_destroy(rt->run_pool);
  block_pool_destroy(rt->ramp_pool);
  block_pool_destroy(rt->lut_pool);
  rt->edge_pool = rt->run_pool = rt->ramp_pool = rt->lut_pool = nullptr;
}

void raster_bind(RasterTarget* rt, PixelBuffer* pb, const RRect* rect, int antialias) {
  raster_use_pixel_buffer(rt, pb);
  rt->bounds = {0, pb->width < 0 ? 0 : pb->width, 0, pb->height < 0 ? 0 : pb->height};
  rt->clip = rt->bounds;
  if (rect) {
    RRect r;
    rrect_from_coords(rect->xmin, rect->ymin, rect->xmax, rect->ymax, &r);
    clip_intersect(&rt->clip, r);
  }
  rt->antialias = antialias ? 1 : 0;
  if (rt->antialias) clip_scale(&rt->clip, true);
  rt->row_count = max32(0, rt->clip.ymax - rt->clip.ymin + 1);
}

void raster_antialias_off(RasterTarget* rt) {
  if (!rt->antialias) return;
  rt->antialias = 0;
  clip_scale(&rt->clip, false);
}

void raster_antialias_on(RasterTarget* rt) {
  if (rt->antialias) return;
  rt->antialias = 1;
  clip_scale(&rt->clip, true);
}

void raster_intersect_clip(RasterTarget* rt, const RRect& r) { clip_intersect(&rt->clip, r); }

void raster_begin(RasterTarget* rt) {
  const int32_t rows = max32(0, rt->clip.ymax - rt->clip.ymin + 1);
  if (rows > rt->bucket_capacity) {
    void* p = std::realloc(rt->buckets, sizeof(Edge*) * static_cast<size_t>(rows));
    if (p) {
      rt->buckets = static_cast<Edge**>(p);
      rt->bucket_capacity = rows;
      std::memset(rt->buckets, 0, sizeof(Edge*) * static_cast<size_t>(rows));
    } else {
      std::free(rt->buckets);
      rt->buckets = nullptr;
      rt->bucket_capacity = 0;
    }
  } else if (rt->bucket_low <= rt->bucket_high) {
    // Only the buckets the last paint filled can hold anything.
    std::memset(rt->buckets + rt->bucket_low, 0,
                sizeof(Edge*) * static_cast<size_t>(rt->bucket_high - rt->bucket_low + 1));
  }
  rt->bucket_low = 1;
  rt->bucket_high = 0;
  rt->row_count = rows;
  free_active_edges(rt);
  clear_styles(rt);
  rt->edges_present = 0;
}

void raster_bucket_edges(RasterTarget* rt, Edge* list) {
  if (rt->bucket_capacity == 0 || rt->bucket_capacity < rt->row_count) return;
  const RRect& c = rt->clip;
  for (Edge* e = list; e; e = e->next) {
    if (e->y0 > c.ymax || e->y2 <= c.ymin) continue;
    const int32_t index = max32(0, e->y0 - c.ymin);
    Edge** head = &rt->buckets[index];
    e->bucket_next = *head;
    *head = e;
    if (rt->bucket_low > rt->bucket_high) {
      rt->bucket_low = rt->bucket_high = index;
    } else {
      rt->bucket_low = min32(rt->bucket_low, index);
      rt->bucket_high = max32(rt->bucket_high, index);
    }
    rt->edges_present = 1;
  }
}

void raster_scan(RasterTarget* rt) {
  raster_pick_routines(rt);
  const RRect& c = rt->clip;
  if (rt->bucket_capacity > 0 && rt->bucket_capacity >= rt->row_count && rt->bucket_low <= rt->bucket_high) {
    const bool solid = solid_rows_begin(rt);
    // Rows before the first edge and after the last one has ended paint
    // nothing; a pixel row whose coverage is still open is resolved when the
    // edges run out, as the empty sub-rows after them would.
    const int32_t last = c.ymin + rt->bucket_high;
    for (int32_t y = c.ymin + rt->bucket_low; y < c.ymax; ++y) {
      if (!rt->active && y > last) {
        if (solid) {
          solid_rows_resolve(rt, (y - 1) >> 2);
        } else if (rt->antialias && rt->runs) {
          resolve_coverage_row(rt, (y - 1) >> 2);
        }
        break;
      }
      rt->y = y;
      if (rt->active || rt->buckets[y - c.ymin]) {
        activate_edges(rt, y);
        sort_active_edges(rt);
        const int32_t rows = rt->antialias ? repeating_pixel_rows(rt, y) : 0;
        if (rows > 0) {
          // One sub-scan-line stands for the others; its runs paint every row.
          // The scanned sub-scan-line stands for all four.
          rt->solid_weight = 4;
          scan_row(rt, y, 4 * rows);
          rt->solid_weight = 1;
          if (solid) {
            solid_rows_resolve_rows(rt, y >> 2, rows);
          } else if (rt->runs) {
            repeat_sub_row(rt);
            for (int32_t r = 0; r + 1 < rows; ++r) resolve_coverage_row(rt, (y >> 2) + r, true);
          }
          y += 4 * rows - 1;
          rt->y = y;
        } else {
          scan_row(rt, y);
        }
      }
      if (solid) {
        if ((y & 3) == 3) solid_rows_resolve(rt, y >> 2);
      } else if (rt->antialias && (y & 3) == 3 && rt->runs) {
        resolve_coverage_row(rt, y >> 2);
      }
    }
    if (solid) solid_rows_drop(rt);
    rt->solid_rows = 0;
  }
  free_active_edges(rt);
  free_runs(rt);
  clear_styles(rt);
  raster_free_error_lines(rt);
}

void paint_span(RasterTarget* rt, int32_t x) { paint_to(rt, x); }

void compose_layers(RasterTarget* rt, int32_t start, int32_t end, FillStyle* const* st, int32_t n) {
  if (n == 1 && st[0]->kind == kKindSolid && st[0]->highlight == 0 && rt->format == kFormat24) {
    // One translucent colour over a 24-bit destination: blended in place.
    blend_solid_24(rt, start, end, st[0]->colour);
    return;
  }
  SpanBuffer buf_room;
  Rgbi* buf = buf_room.get();
  for (int32_t x = start; x < end; x += kSpanPixels) {
    const int32_t e = end - x > kSpanPixels ? x + kSpanPixels : end;
    int32_t k = n - 1;  // the bottom style
    FillStyle* b = st[k];
    if (!b->transparent) {
      if (b->highlight == 0 && b->kind == kKindSolid) {
        // Solid layers fold into one colour.
        Rgbi c = b->colour;
        for (--k; k >= 0 && st[k]->kind == kKindSolid && st[k]->highlight == 0; --k) blend_over(st[k]->colour, &c);
        for (int32_t i = 0; i < e - x; ++i) buf[i] = c;
      } else if (b->highlight) {
        b->sampler(b, x, e, buf);
        apply_highlight(b->highlight, rt->row_index, x, e, buf);
        --k;
      }
    } else {
      rt->read_span(rt, x, e, buf);
    }
    for (; k >= 0; --k) st[k]->sampler(st[k], x, e, buf);
    rt->write_span(rt, x, e, buf);
  }
}

}  // namespace kv::raster
