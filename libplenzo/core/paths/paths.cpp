/*
 * Keeps each container's own drawing as a circular list of path records allocated from the current
 * stage's pool, with a head that also holds the running bounds and line width. draw_path and the
 * rectangle and line helpers append records through append, which marks the container dirty and
 * grows the bounds point by point. free_path_records gives the records back. content_bounds
 * combines these bounds with those of child shapes and containers under a matrix.
 */
#include "libplenzo/core/paths/paths.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "libplenzo/core/stage/stage_internal.h"

namespace kv::ui {

static_assert(sizeof(PathRecord) == 40, "a record is two links, the type and four value words");

namespace {

// Copies the four colour bytes into the record word unchanged; a null colour stores 0.
int32_t pack(const Rgba* c) {
  int32_t v = 0;
  if (c) std::memcpy(&v, c, sizeof v);
  return v;
}

// Grows the bounds by the current line width on every side, in 64-bit arithmetic. Example: x = 100
// with width 20 gives x0 at most 80 and x1 at least 120. Against kEmptyPathBounds, the first point
// sets all four edges.
void add_point(PathList* list, int32_t x, int32_t y) {
  const int64_t w = list->line_width;
  Rect& b = list->bounds;
  b.x0 = static_cast<int32_t>(std::min<int64_t>(b.x0, x - w));
  b.y0 = static_cast<int32_t>(std::min<int64_t>(b.y0, y - w));
  b.x1 = static_cast<int32_t>(std::max<int64_t>(b.x1, x + w));
  b.y1 = static_cast<int32_t>(std::max<int64_t>(b.y1, y + w));
}

// Creates the head at first use, linked to itself so that an empty walk ends at once; null when
// the pool is exhausted.
PathList* path_list(Stage* stage, Container* c) {
  if (c->paths) return c->paths;
  auto* list = static_cast<PathList*>(pool_calloc(stage->pool, sizeof(PathList)));
  if (!list) return nullptr;
  list->next = list->prev = list;
  list->type = kPathHead;
  list->bounds = kEmptyPathBounds;
  list->line_width = 0;
  c->paths = list;
  return list;
}

// Appends a record and keeps the bounds: a line or curve adds the move it
// follows (style and end records in between are passed over), then its own
// points; line styles set the width points grow by, end-line clears it.
void append(Container* c, int32_t type, int32_t a, int32_t b, int32_t cx, int32_t cy) {
  Stage* stage = current_stage();
  // Without a stage, nothing is appended and nothing is marked dirty.
  if (!stage) return;
  // Marked before allocating, so the container is redrawn even when the record cannot be stored.
  mark_container_dirty(c);
  PathList* list = path_list(stage, c);
  if (!list) return;
  auto* r = static_cast<PathRecord*>(pool_calloc(stage->pool, sizeof(PathRecord)));
  if (!r) return;
  r->type = type;
  r->v[0] = a;
  r->v[1] = b;
  r->v[2] = cx;
  r->v[3] = cy;
  // Inserts before the head, which makes the record the last one.
  r->next = list;
  r->prev = list->prev;
  list->prev->next = r;
  list->prev = r;

  switch (type) {
    case kPathLineStyle: list->line_width = b; break;
    case kPathEndLine: list->line_width = 0; break;
    case kPathLineTo:
    case kPathCurveTo: {
      PathNode* before = r->prev;
      while (before->type > kPathCurveTo) before = before->prev;
      if (before->type == kPathMoveTo) {
        const auto* move = static_cast<PathRecord*>(before);
        add_point(list, move->v[0], move->v[1]);
      }
      add_point(list, a, b);
      if (type == kPathCurveTo) add_point(list, cx, cy);
      break;
    }
    default: break;
  }
}

}  // namespace

int32_t draw_path(Instance* instance, int32_t op, ...) {
  if (!instance || !instance->container) return 2;
  Container* c = instance->container;
  va_list args;
  va_start(args, op);
  switch (op) {
    case 1:
    case 2: {
      const int32_t x = va_arg(args, int32_t), y = va_arg(args, int32_t);
      append(c, op == 1 ? kPathMoveTo : kPathLineTo, to_twips(x), to_twips(y), 0, 0);
      break;
    }
    case 3: {
      const int32_t cx = va_arg(args, int32_t), cy = va_arg(args, int32_t);
      const int32_t x = va_arg(args, int32_t), y = va_arg(args, int32_t);
      append(c, kPathCurveTo, to_twips(cx), to_twips(cy), to_twips(x), to_twips(y));
      break;
    }
    case 4: append(c, kPathFillStyle, pack(va_arg(args, const Rgba*)), 0, 0, 0); break;
    case 6:
    case 8: append(c, kPathEndFill, 0, 0, 0, 0); break;
    case 7: {
      const Rgba* colour = va_arg(args, const Rgba*);
      const int32_t width = va_arg(args, int32_t);
      // Widths below 1 count as 1 before conversion, so a line style never stores a zero width.
      append(c, kPathLineStyle, pack(colour), to_twips(std::max(width, 1)), 0, 0);
      break;
    }
    default: break;  // 5 and unknown ops append nothing
  }
  va_end(args);
  return 0;
}

namespace {

void corners(Instance* instance, int32_t x, int32_t y, int32_t w, int32_t h) {
  // The far corner is inclusive: x = 0 with w = 10 gives x1 = 9.
  const int32_t x1 = x + w - 1, y1 = y + h - 1;
  draw_path(instance, 1, x, y);
  draw_path(instance, 2, x1, y);
  draw_path(instance, 2, x1, y1);
  draw_path(instance, 2, x, y1);
  draw_path(instance, 2, x, y);
}

}  // namespace

void draw_rect(Instance* instance, int32_t x, int32_t y, int32_t w, int32_t h, Rgba colour) {
  draw_path(instance, 4, &colour);
  corners(instance, x, y, w, h);
  draw_path(instance, 6);
}

void draw_line(Instance* instance, int32_t x0, int32_t y0, int32_t x1, int32_t y1, Rgba colour, int32_t width) {
  draw_path(instance, 7, &colour, width);
  draw_path(instance, 1, x0, y0);
  draw_path(instance, 2, x1, y1);
  // Appended directly because draw_path maps op 8 to end fill; only this record clears the line
  // width.
  if (instance && instance->container) append(instance->container, kPathEndLine, 0, 0, 0, 0);
}

void draw_frame(Instance* instance, int32_t x, int32_t y, int32_t w, int32_t h, Rgba colour, int32_t width) {
  draw_path(instance, 7, &colour, width);
  corners(instance, x, y, w, h);
  if (instance && instance->container) append(instance->container, kPathEndLine, 0, 0, 0, 0);
}

int32_t clear_drawing(Instance* instance) {
  if (!instance || !instance->container) return 2;
  free_path_records(current_stage(), instance->container);
  return 0;
}

void free_path_records(Stage* stage, Container* container) {
  if (!container) return;
  mark_container_dirty(container);
  PathList* list = container->paths;
  if (!list) return;
  // The list is detached first, so with no stage it leaves the container without being freed.
  container->paths = nullptr;
  if (!stage) return;
  PathNode* n = list->next;
  while (n != list) {
    PathNode* next = n->next;
    pool_free(stage->pool, n);
    n = next;
  }
  // The head goes last, after every record has been freed through its links.
  pool_free(stage->pool, list);
}

bool content_bounds(const Container* c, const Matrix& m, Rect* out) {
  // An enabled clip decides alone; the paths and children are not visited.
  if (c->clip_enabled) {
    transform_rect(c->clip, m, out);
    return true;
  }
  Rect all = kEmptyRect;
  bool found = false;
  auto add = [&](const Rect& r) {
    rect_union(all, r, &all);
    found = true;
  };
  if (c->paths) {
    Rect r;
    transform_rect(c->paths->bounds, m, &r);
    add(r);
  }
  for (const Instance* child = c->first_child; child; child = child->next) {
    const Matrix cm = compose(m, child->matrix);
    if (!child->container) {
      // A child without a container counts only when it is a shape with class bounds.
      if (child->kind != kClassShape) continue;
      if (const Rect* b = class_bounds(child->class_record)) {
        Rect r;
        transform_rect(*b, cm, &r);
        add(r);
      }
      continue;
    }
    // A hidden container is skipped together with everything below it.
    if (is_hidden(child->container)) continue;
    Rect r;
    if (content_bounds(child->container, cm, &r)) add(r);
  }
  *out = all;
  return found;
}

}  // namespace kv::ui
