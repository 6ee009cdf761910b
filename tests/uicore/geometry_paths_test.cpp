// Matrices, rectangles, path records and their bounds, content bounds.
#include <cstring>

#include "uicore_fixture.h"

namespace kv::ui::test {
namespace {

using ::testing::ElementsAre;

// A translate-only matrix: offsets tx and ty, both factors 0x10000 (1.0), both shear terms 0.
constexpr Matrix kTranslate(int32_t tx, int32_t ty) { return {tx, ty, 0x10000, 0x10000, 0, 0, kMatrixTranslate}; }

// Each case composes parent with child and compares against the expected matrix, kind included. In
// "scale o translate", x = 10·2.0 + 100 = 120 and y = 40·0.5 + 200 = 220. In "scale o scale", the
// factors multiply: 2.0·2.0 = 0x40000 and 0.5·0.5 = 0x4000.
TEST(Geometry, Composition) {
  const Matrix scale{100, 200, 0x20000, 0x8000, 0, 0, kMatrixScale};
  const Matrix general{10, 20, 0x10000, 0x10000, 0x4000, 0, kMatrixGeneral};
  struct Case {
    const char* name;
    Matrix parent, child, expected;
  } cases[] = {
      {"translate o translate", kTranslate(5, 6), kTranslate(10, -20), kTranslate(15, -14)},
      {"translate o scale: the child's factors", kTranslate(5, 6), scale,
       {105, 206, 0x20000, 0x8000, 0, 0, kMatrixScale}},
      {"scale o translate: the parent's factors, the point scaled", scale, kTranslate(10, 40),
       {120, 220, 0x20000, 0x8000, 0, 0, kMatrixScale}},
      {"scale o scale", scale, scale, {300, 300, 0x40000, 0x4000, 0, 0, kMatrixScale}},
      // r1 = sx * 0 and r0 = sy * 0x4000 come out 0 and 0x2000; the zero becomes 1.
      {"scale o general", scale, general, {120, 210, 0x20000, 0x8000, 0x2000, 1, kMatrixGeneral}},
      {"general o scale", general, scale, {110, 245, 0x20000, 0x8000, 0x8000, 1, kMatrixGeneral}},
      // Two products per term, each made 1 when it comes out 0.
      {"general o general", general, general,
       {20, 42, 0x10001, 0x10001, 0x8000, 2, kMatrixGeneral}},
  };
  for (const Case& c : cases) EXPECT_EQ(compose(c.parent, c.child), c.expected) << c.name;
}

// 32768 · 0x10000 is 2^31, one past the largest int32, so the mapping must use a wider product.
TEST(Geometry, GeneralProductsDoNotOverflow) {
  // 32768 twips times 1.0 does not fit a 32-bit product; the result must.
  const Matrix m{0, 0, 0x10000, 0x10000, 0, 0, kMatrixGeneral};
  EXPECT_EQ(map_x(m, 32768, 0), 32768);
  EXPECT_EQ(map_y(m, 0, -40000), -40000);
  Rect out;
  transform_rect({-32768, 0, 65536, 100}, m, &out);
  EXPECT_EQ(out, (Rect{-32768, 0, 65536, 100}));
}

// Rectangles here are left, top, right, bottom.
TEST(Geometry, TransformedRectangles) {
  Rect out;
  transform_rect({0, 0, 100, 50}, kTranslate(-10, 20), &out);
  EXPECT_EQ(out, (Rect{-10, 20, 90, 70}));
  // x maps to 0·−1+1 = 1 and 100·−1+1 = −99; y maps to 0·2+2 = 2 and 50·2+2 = 102.
  transform_rect({0, 0, 100, 50}, {1, 2, -0x10000, 0x20000, 0, 0, kMatrixScale}, &out);
  EXPECT_EQ(out, (Rect{-99, 2, 1, 102}));  // a negative scale swaps the corners
  transform_rect({0, 0, 100, 100}, {0, 0, 0, 0, 0x10000, -0x10000, kMatrixGeneral}, &out);  // a quarter turn
  EXPECT_EQ(out, (Rect{-100, 0, 0, 100}));
  transform_rect(kEmptyRect, kTranslate(100, 100), &out);
  EXPECT_TRUE(rect_is_empty(out));
  transform_rect(kEmptyPathBounds, {0, 0, 0x20000, 0x20000, 0, 0, kMatrixScale}, &out);
  EXPECT_TRUE(rect_is_empty(out));

  // The empty rectangle is neutral for union.
  rect_union(kEmptyRect, {1, 2, 3, 4}, &out);
  EXPECT_EQ(out, (Rect{1, 2, 3, 4}));
  rect_union({0, 5, 2, 6}, {1, 2, 3, 4}, &out);
  EXPECT_EQ(out, (Rect{0, 2, 3, 6}));
  rect_intersect({0, 0, 10, 10}, {5, -5, 20, 5}, &out);
  EXPECT_EQ(out, (Rect{5, 0, 10, 5}));
  // Disjoint rectangles intersect to an empty rectangle.
  rect_intersect({0, 0, 10, 10}, {11, 0, 20, 5}, &out);
  EXPECT_TRUE(rect_is_empty(out));
  EXPECT_TRUE(rect_contains({0, 0, 10, 10}, 10, 0));  // edges included
  EXPECT_FALSE(rect_contains({0, 0, 10, 10}, 11, 0));
}

// Walks the circular list from the head's successor until the head sentinel comes round again.
// Returns no types when the container has no list.
std::vector<int32_t> types(Instance* i) {
  std::vector<int32_t> t;
  const PathList* list = i->container->paths;
  if (!list) return t;
  for (const PathNode* n = list->next; n->type != kPathHead; n = n->next) t.push_back(n->type);
  return t;
}

TEST_F(StageTest, PathRecordsAndBounds) {
  Instance* c = box(root, 1);
  draw_rect(c, 10, 20, 30, 40, {1, 2, 3, 4});
  // Pixels scale by 20: 10·20 = 200, 20·20 = 400, (10+30−1)·20 = 780, (20+40−1)·20 = 1180.
  EXPECT_EQ(c->container->paths->bounds, (Rect{200, 400, 780, 1180}));
  EXPECT_THAT(types(c), ElementsAre(4, 1, 2, 2, 2, 2, 6));
  const PathRecord* fill = c->container->paths->first();
  EXPECT_EQ(std::memcmp(&fill->v[0], "\1\2\3\4", 4), 0);
  // fill → move → first line → second line, which ends at the far corner.
  const PathRecord* far = static_cast<const PathRecord*>(fill->next->next->next);
  EXPECT_EQ(far->v[0], 780);  // (x + w - 1, y + h - 1)
  EXPECT_EQ(far->v[1], 1180);

  Instance* l = box(root, 2);
  draw_line(l, 0, 0, 10, 0, {0, 0, 0, 255}, 2);
  // A width of 2 pads every side by 2·20 = 40, so the right edge is 10·20 + 40 = 240.
  EXPECT_EQ(l->container->paths->bounds, (Rect{-40, -40, 240, 40}));
  EXPECT_EQ(l->container->paths->line_width, 0);  // after the end-line record
  EXPECT_THAT(types(l), ElementsAre(7, 1, 2, 8));
  draw_path(l, 1, 100, 100);
  draw_path(l, 2, 100, 101);  // no line style now: exact points
  // The points (100,100) and (100,101) add 2000 and 2020 unpadded.
  EXPECT_EQ(l->container->paths->bounds, (Rect{-40, -40, 2000, 2020}));
  draw_line(l, 0, 0, 0, 0, {0, 0, 0, 255}, 0);  // a width below 1 counts as 1
  // Three back from the last record is the line-style record; its width 1 is stored as 20.
  EXPECT_EQ(static_cast<const PathRecord*>(l->container->paths->last()->prev->prev->prev)->v[1], 20);

  Instance* m = box(root, 3);
  draw_path(m, 1, 5, 5);
  EXPECT_TRUE(rect_is_empty(m->container->paths->bounds));  // a lone move counts for nothing
  Rgba colour{9, 9, 9, 9};
  draw_path(m, 7, &colour, 1);
  draw_path(m, 4, &colour);
  draw_path(m, 3, 50, 0, 10, 10);  // looks back over the styles to the move
  // Width 1 pads by 20. The move at (5,5) is (100,100), the control point (50,0) is (1000,0) and
  // the end (10,10) is (200,200), giving 80, −20, 1020, 220.
  EXPECT_EQ(m->container->paths->bounds, (Rect{80, -20, 1020, 220}));  // the control point counts

  Instance* n = box(root, 4);
  // Operations 5, 9 and 0 report success but create no list.
  EXPECT_EQ(draw_path(n, 5), 0);
  EXPECT_EQ(draw_path(n, 9, 1, 2), 0);
  EXPECT_EQ(draw_path(n, 0), 0);
  EXPECT_EQ(n->container->paths, nullptr);
  EXPECT_EQ(draw_path(n, 8), 0);  // 8 appends an end fill
  EXPECT_THAT(types(n), ElementsAre(6));
  EXPECT_EQ(draw_path(nullptr, 1, 0, 0), 2);
  // Both a null instance and a non-box instance are refused with 2.
  EXPECT_EQ(draw_path(create_instance(shape, root, 0, 0, 0, 5), 1, 0, 0), 2);

  Instance* f = box(root, 6);
  draw_frame(f, 0, 0, 2, 2, colour, 1);
  EXPECT_THAT(types(f), ElementsAre(7, 1, 2, 2, 2, 2, 8));
  // Corners 0 and (2−1)·20 = 20, each padded by 20.
  EXPECT_EQ(f->container->paths->bounds, (Rect{-20, -20, 40, 40}));

  // The dirty flag is cleared first so the check below proves that clear_drawing sets it.
  c->container->flags &= ~kContainerDirty;
  EXPECT_EQ(clear_drawing(c), 0);
  EXPECT_EQ(c->container->paths, nullptr);
  EXPECT_TRUE(c->container->flags & kContainerDirty);
  EXPECT_EQ(clear_drawing(nullptr), 2);
}

TEST_F(StageTest, ContentBounds) {
  Instance* panel = box(root, 1, 100, 100);
  Rect r;
  EXPECT_FALSE(content_bounds(panel->container, panel->matrix, &r));  // nothing drawn

  draw_rect(panel, 0, 0, 10, 10, {0, 0, 0, 255});
  create_instance(shape, panel, 50, 0, 0, 2);  // 10 x 5 px
  Instance* child = box(panel, 3, 0, 100);
  draw_rect(child, 0, 0, 2, 2, {0, 0, 0, 255});
  Instance* hidden = box(panel, 4, 500, 500, 0);
  draw_rect(hidden, 0, 0, 2, 2, {0, 0, 0, 255});
  ASSERT_TRUE(content_bounds(panel->container, panel->matrix, &r));
  // The panel's offset is 2000. The shape reaches x 2000+1200 = 3200 and the child's rectangle
  // reaches y 2000+2000+20 = 4020. The instance made with a final 0 adds nothing; otherwise its
  // 500-pixel offset would widen the result.
  EXPECT_EQ(r, (Rect{2000, 2000, 3200, 4020}));

  set_container_clip_size(panel, 5, 5);  // an enabled clip is all that counts
  ASSERT_TRUE(content_bounds(panel->container, panel->matrix, &r));
  // The 5×5 pixel clip, that is 100 twips, replaces all drawn content: 2000 to 2100.
  EXPECT_EQ(r, (Rect{2000, 2000, 2100, 2100}));

  Instance* lone = box(root, 5);
  draw_path(lone, 1, 1, 1);
  // The result is found but empty, because a lone move adds no area.
  ASSERT_TRUE(content_bounds(lone->container, lone->matrix, &r));  // found, but empty
  EXPECT_TRUE(rect_is_empty(r));
}

}  // namespace
}  // namespace kv::ui::test
