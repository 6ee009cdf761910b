// The object model's matrices, colour transforms and rectangles. Coordinates
// in records are twips (20 to the pixel); scale terms are 16.16 fixed point.
#pragma once
#include <cstdint>

namespace kv::ui {

enum MatrixKind : int32_t {
  kMatrixGeneral = 0,    // all six terms
  kMatrixScale = 1,      // sx, sy and the translation; r0, r1 ignored
  kMatrixTranslate = 2,  // the translation alone
};

// x' = x*sx + y*r1 + tx, y' = x*r0 + y*sy + ty.
struct Matrix {
  int32_t tx, ty;  // twips
  int32_t sx, sy;  // 16.16
  int32_t r0, r1;  // 16.16
  int32_t kind;
};
constexpr Matrix kIdentityMatrix{0, 0, 0x10000, 0x10000, 0, 0, kMatrixTranslate};

// Multiplier (256 = 1.0) and addend for red, green, blue and alpha, then a flag.
struct ColorTransform {
  int32_t red_mul, red_add;
  int32_t green_mul, green_add;
  int32_t blue_mul, blue_add;
  int32_t alpha_mul, alpha_add;
  int32_t flags;
};
constexpr ColorTransform kIdentityColorTransform{256, 0, 256, 0, 256, 0, 256, 0, 0};

// Twips, edges included. Empty when x1 < x0 or y1 < y0.
struct Rect {
  int32_t x0, y0, x1, y1;
};
constexpr Rect kEmptyRect{0x7FFFFFFF, 0x7FFFFFFF, INT32_MIN + 1, INT32_MIN + 1};

inline bool rect_is_empty(const Rect& r) { return r.x1 < r.x0 || r.y1 < r.y0; }
inline bool operator==(const Rect& a, const Rect& b) {
  return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}
inline bool operator==(const Matrix& a, const Matrix& b) {
  return a.tx == b.tx && a.ty == b.ty && a.sx == b.sx && a.sy == b.sy && a.r0 == b.r0 && a.r1 == b.r1 &&
         a.kind == b.kind;
}

// Pixels to twips and back (the division truncates toward zero). Products
// wrap to 32 bits rather than overflow.
inline int32_t to_twips(int32_t px) { return static_cast<int32_t>(int64_t{px} * 20); }
inline int32_t to_pixels(int32_t twips) { return twips / 20; }

// A point through a matrix. Products of a coordinate and a factor are taken
// in 64 bits and shifted right by 16 one by one.
int32_t map_x(const Matrix& m, int32_t x, int32_t y);
int32_t map_y(const Matrix& m, int32_t x, int32_t y);

// parent o child: the child's matrix is applied first. Where one side only
// translates, the other side's factors are copied; every other term is a
// 64-bit product >> 16 that becomes 1 when it comes out 0 (a general result
// never has an exactly zero term), two of them summed when both are general.
Matrix compose(const Matrix& parent, const Matrix& child);

// Smaller x0, y0 and larger x1, y1.
void rect_union(const Rect& a, const Rect& b, Rect* out);
// Larger x0, y0 and smaller x1, y1: empty when they do not overlap.
void rect_intersect(const Rect& a, const Rect& b, Rect* out);
// x0 <= x <= x1 and y0 <= y <= y1.
bool rect_contains(const Rect& r, int32_t x, int32_t y);
// The bounds of the rectangle mapped through the matrix: moved (kind 2),
// scaled with the corners chosen by the signs of the scale, then moved
// (kind 1), or the extremes of the four mapped corners (kind 0). An empty
// rectangle stays empty.
void transform_rect(const Rect& r, const Matrix& m, Rect* out);

}  // namespace kv::ui
