/*
 * Maps points and rectangles through 16.16 matrices, composes matrices, and combines rectangles.
 * Each coordinate-times-factor product is taken in 64 bits and shifted right by 16, and sums are
 * cut back to 32 bits by wrap. compose builds the linear part of the result from term products. It
 * then places the child's translation by mapping it through the whole parent with map_x and map_y.
 * transform_rect and the point maps pick a shorter path by matrix kind.
 */
#include "libplenzo/core/geometry/geometry.h"

#include <algorithm>

namespace kv::ui {

namespace {

// The right shift of a negative product rounds toward minus infinity: fx(-1, 0x8000) is -32768 >>
// 16 = -1, not 0. Example: fx(20, 0x18000) is 1966080 >> 16 = 30, that is 20 times 1.5.
int64_t fx(int32_t coordinate, int32_t factor) { return (int64_t{coordinate} * factor) >> 16; }

// A term of a composed linear part: never exactly 0.
int32_t term(int32_t a, int32_t b) {
  // 1.0 times 1.0 is 0x10000 * 0x10000 = 1 << 32, and >> 16 gives 0x10000 again. A product too
  // small to show, such as 1 * 1, becomes 1 instead of 0.
  const int32_t v = static_cast<int32_t>((int64_t{a} * b) >> 16);
  return v == 0 ? 1 : v;
}

// Keeps the low 32 bits of the sum, because C++20 integer conversion is modular.
int32_t wrap(int64_t v) { return static_cast<int32_t>(v); }

}  // namespace

int32_t map_x(const Matrix& m, int32_t x, int32_t y) {
  switch (m.kind) {
    case kMatrixTranslate: return wrap(int64_t{x} + m.tx);
    case kMatrixScale: return wrap(fx(x, m.sx) + m.tx);
    default: return wrap(fx(x, m.sx) + fx(y, m.r1) + m.tx);
  }
}

int32_t map_y(const Matrix& m, int32_t x, int32_t y) {
  switch (m.kind) {
    case kMatrixTranslate: return wrap(int64_t{y} + m.ty);
    case kMatrixScale: return wrap(fx(y, m.sy) + m.ty);
    default: return wrap(fx(x, m.r0) + fx(y, m.sy) + m.ty);
  }
}

Matrix compose(const Matrix& p, const Matrix& c) {
  Matrix out{};
  // A parent that only translates passes on the child's linear part and kind. The translation is
  // still recomputed at the end: a parent with tx 100 and a child with tx 5 give tx 105.
  if (p.kind == kMatrixTranslate) {
    out = c;
  } else if (c.kind == kMatrixTranslate) {
    out = p;
    out.kind = p.kind;
  } else if (p.kind == kMatrixScale && c.kind == kMatrixScale) {
    out.sx = term(p.sx, c.sx);
    out.sy = term(p.sy, c.sy);
    out.r0 = out.r1 = 0;
    out.kind = kMatrixScale;
  } else if (p.kind == kMatrixScale) {  // child general
    out.sx = term(p.sx, c.sx);
    out.r1 = term(p.sx, c.r1);
    out.r0 = term(p.sy, c.r0);
    out.sy = term(p.sy, c.sy);
    out.kind = kMatrixGeneral;
  } else if (c.kind == kMatrixScale) {  // parent general
    out.sx = term(p.sx, c.sx);
    out.r1 = term(p.r1, c.sy);
    out.r0 = term(p.r0, c.sx);
    out.sy = term(p.sy, c.sy);
    out.kind = kMatrixGeneral;
  } else {
    // Both sides general: each of the four terms is the sum of two term products, following x' =
    // x*sx + y*r1 + tx. Each sum is wrapped back to 32 bits.
    out.sx = wrap(int64_t{term(p.sx, c.sx)} + term(p.r1, c.r0));
    out.r1 = wrap(int64_t{term(p.sx, c.r1)} + term(p.r1, c.sy));
    out.r0 = wrap(int64_t{term(p.r0, c.sx)} + term(p.sy, c.r0));
    out.sy = wrap(int64_t{term(p.r0, c.r1)} + term(p.sy, c.sy));
    out.kind = kMatrixGeneral;
  }
  // The child's translation goes through the full parent. With an identity parent moved by 40
  // twips, a child tx of 10 becomes 50.
  out.tx = map_x(p, c.tx, c.ty);
  out.ty = map_y(p, c.tx, c.ty);
  return out;
}

// Emptiness is not checked. A union with kEmptyRect gives back the other rectangle, because that
// rectangle's x0 is INT32_MAX and its x1 is INT32_MIN+1.
void rect_union(const Rect& a, const Rect& b, Rect* out) {
  *out = {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// Disjoint input gives x1 < x0: {0,0,10,10} and {20,0,30,10} give {20,0,10,10}, which
// rect_is_empty reports as empty.
void rect_intersect(const Rect& a, const Rect& b, Rect* out) {
  *out = {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

bool rect_contains(const Rect& r, int32_t x, int32_t y) { return r.x0 <= x && x <= r.x1 && r.y0 <= y && y <= r.y1; }

void transform_rect(const Rect& r, const Matrix& m, Rect* out) {
  if (rect_is_empty(r)) {
    *out = kEmptyRect;
    return;
  }
  switch (m.kind) {
    case kMatrixTranslate:
      *out = {wrap(int64_t{r.x0} + m.tx), wrap(int64_t{r.y0} + m.ty), wrap(int64_t{r.x1} + m.tx),
              wrap(int64_t{r.y1} + m.ty)};
      return;
    case kMatrixScale: {
      const int32_t xa = wrap(fx(r.x0, m.sx) + m.tx), xb = wrap(fx(r.x1, m.sx) + m.tx);
      const int32_t ya = wrap(fx(r.y0, m.sy) + m.ty), yb = wrap(fx(r.y1, m.sy) + m.ty);
      *out = {m.sx >= 0 ? xa : xb, m.sy >= 0 ? ya : yb, m.sx >= 0 ? xb : xa, m.sy >= 0 ? yb : ya};
      return;
    }
    default: {
      const int32_t xs[4] = {r.x0, r.x1, r.x1, r.x0};
      const int32_t ys[4] = {r.y0, r.y0, r.y1, r.y1};
      // Starts inverted, so the first mapped corner sets all four edges.
      Rect b{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
      for (int i = 0; i < 4; ++i) {
        const int32_t x = map_x(m, xs[i], ys[i]), y = map_y(m, xs[i], ys[i]);
        b = {std::min(b.x0, x), std::min(b.y0, y), std::max(b.x1, x), std::max(b.y1, y)};
      }
      *out = b;
      return;
    }
  }
}

}  // namespace kv::ui
