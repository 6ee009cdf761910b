// Frames on the headless host: the dirty region, what is drawn inside it,
// the blit, clips, shapes, container paths, text instances and the text
// fields' drawing calls, and the back buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "image_fixtures.h"
#include "libplenzo/core/context/context.h"
#include "libplenzo/core/images/images.h"
#include "libplenzo/core/paths/paths.h"
#include "libplenzo/core/render/render.h"
#include "libplenzo/core/skin/skin.h"
#include "libplenzo/host/headless_host.h"
#include "raster/canvas.h"
#include "text/font_service_fake.h"
#include "text/glyph_cache.h"

namespace kv::ui {
namespace {

constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000;

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.create_window({0, 0, kv::host::kClientWidth, kv::host::kClientHeight});
    ASSERT_EQ(create_back_buffer(&host), 0);
    ASSERT_EQ(render_init(), 0);
    stage_init();
    stage = current_stage();
    root = get_root();
    box = register_component_class(u"box", nullptr);
  }
  void TearDown() override {
    stage_exit();
    render_exit();
    destroy_back_buffer();
    set_draw_text_field(nullptr);
  }
  // The back buffer's pixel (rows stored bottom-up) as 0xRRGGBB.
  static uint32_t back(int x, int y) {
    const uint8_t* p = back_buffer_bits() + size_t(kv::host::kClientHeight - 1 - y) * back_buffer_stride() + 3 * x;
    return uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
  }
  // Ink inside [x0, x1) x [y0, y1) and none on the one-pixel ring around it.
  static void expect_block(int x0, int y0, int x1, int y1, uint32_t colour) {
    for (int y = y0 - 1; y <= y1; ++y)
      for (int x = x0 - 1; x <= x1; ++x) {
        const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
        ASSERT_EQ(back(x, y), inside ? colour : kWhite) << x << "," << y;
      }
  }
  std::vector<kv::host::Rect> frame() {
    host.clear_presented();
    stage_render_frame();
    return host.presented();
  }
  Instance* component(Instance* parent, int x, int y, int id) {
    return create_instance(box, parent, x, y, kCreateVisible, id);
  }

  kv::host::HeadlessHost host;
  raster::FakeFontService fake_fonts;  // outlives the context's glyph cache
  Context ui{{.host = &host}};
  ContextScope scope{ui};
  Stage* stage = nullptr;
  Instance* root = nullptr;
  int32_t box = 0;
};

using Rects = std::vector<kv::host::Rect>;

TEST_F(FrameTest, FirstFrameThenAMove) {
  Instance* button = component(root, 0, 0, 0x4001);
  draw_rect(button, 10, 20, 30, 40, Rgba{255, 0, 0, 255});
  // The fresh root's own bounds cover the first blit.
  EXPECT_EQ(frame(), (Rects{{0, 0, 227, 482}}));
  expect_block(10, 20, 39, 59, kRed);  // draw_rect's far corners are exclusive when painted
  EXPECT_EQ(host.pixel(38, 58), kRed);

  move_instance(button, 5, 0);
  // The old drawing and the new, each grown by a pixel.
  EXPECT_EQ(frame(), (Rects{{9, 19, 9 + 36, 19 + 41}}));
  for (int x = 15; x < 44; ++x) EXPECT_EQ(back(x, 30), kRed) << x;
  EXPECT_EQ(back(44, 30), kWhite);
  EXPECT_EQ(button->container->drawn_bounds, (Rect{280, 380, 900, 1200}));

  // Nothing marked: nothing drawn and nothing blitted.
  std::vector<uint8_t> before(back_buffer_bits(), back_buffer_bits() + back_buffer_stride() * kv::host::kClientHeight);
  EXPECT_TRUE(frame().empty());
  EXPECT_EQ(std::memcmp(before.data(), back_buffer_bits(), before.size()), 0);
}

TEST_F(FrameTest, ADirtyContainerCoversItsSubtreeWithOneRectangle) {
  Instance* panel = component(root, 100, 100, 0x4001);
  Instance* a = component(panel, 0, 0, 0x4001);
  Instance* b = component(panel, 50, 0, 0x4002);
  draw_rect(a, 0, 0, 10, 10, Rgba{255, 0, 0, 255});
  draw_rect(b, 0, 0, 10, 10, Rgba{0, 0, 255, 255});
  frame();
  mark_dirty(panel);
  mark_dirty(b);  // inside a dirty subtree: no rectangle of its own
  EXPECT_EQ(frame(), (Rects{{99, 99, 99 + 61, 99 + 11}}));
  EXPECT_EQ(back(100, 100), kRed);
  EXPECT_EQ(back(150, 100), 0x0000FFu);
}

TEST_F(FrameTest, HidingRepaintsTheOldPlaceAndEmptiesTheBounds) {
  Instance* panel = component(root, 0, 0, 0x4001);
  draw_rect(panel, 30, 30, 10, 10, Rgba{255, 0, 0, 255});
  frame();
  show_instance(panel, 0);
  EXPECT_EQ(frame(), (Rects{{29, 29, 29 + 11, 29 + 11}}));
  EXPECT_TRUE(rect_is_empty(panel->container->bounds));
  show_instance(panel, 1);
  EXPECT_EQ(frame(), (Rects{{29, 29, 29 + 11, 29 + 11}}));
  EXPECT_FALSE(rect_is_empty(panel->container->bounds));
}

TEST_F(FrameTest, ClippedChildrenStayInsideTheClip) {
  Instance* panel = component(root, 200, 100, 0x4001);
  set_container_clip_size(panel, 20, 10);
  Instance* child = component(panel, 0, 0, 0x4001);
  draw_rect(child, -5, -5, 60, 60, Rgba{255, 0, 0, 255});
  frame();
  expect_block(200, 100, 220, 110, kRed);
  EXPECT_EQ(panel->container->drawn_bounds, (Rect{4000, 2000, 4400, 2200}));
}

TEST_F(FrameTest, ContainerPathsDrawLinesButNotCurves) {
  Instance* c = component(root, 0, 0, 0x4001);
  const Rgba green{0, 255, 0, 255};
  draw_path(c, 4, &green);
  draw_path(c, 1, 10, 10);
  draw_path(c, 2, 30, 10);
  draw_path(c, 3, 60, 10, 60, 40);  // left out
  draw_path(c, 2, 30, 30);
  draw_path(c, 2, 10, 30);
  draw_path(c, 2, 10, 10);
  draw_path(c, 6);
  frame();
  // The polygon without its curve: the segment from (30, 10) jumps to (60, 40),
  // then the line to (30, 30) — the curve's own bulge is never painted.
  EXPECT_EQ(back(20, 20), 0x00FF00u);
  EXPECT_EQ(back(58, 12), kWhite);
}

TEST_F(FrameTest, UnionsWiderThanTheWindowAreBlittedClipped) {
  Instance* c = component(root, 0, 0, 0x4001);
  draw_rect(c, -50, 300, 1000, 20, Rgba{255, 0, 0, 255});
  frame();
  mark_dirty(c);
  EXPECT_EQ(frame(), (Rects{{0, 299, 822, 320}}));
  EXPECT_EQ(back(0, 300), kRed);
  EXPECT_EQ(back(821, 300), kRed);
}

TEST_F(FrameTest, ShapesPaintTheirRecords) {
  define_rect_shape(stage, 0x300, 30, 20);
  create_instance(0x300, root, 50, 60, kCreateVisible, 0x4001);
  frame();
  expect_block(50, 60, 80, 80, kRed);  // filled, its line style not selected

  // A record type the renderer does not know: the shape is not painted at all.
  define_rect_shape(stage, 0x301, 10, 10);
  const ShapeDefinition* def = static_cast<const ShapeDefinition*>(get_class_record(stage, 0x301)->definition);
  def->first->cmds[4].type = 9;
  Instance* broken = create_instance(0x301, root, 100, 60, kCreateVisible, 0x4002);
  frame();
  for (int y = 55; y < 75; ++y)
    for (int x = 95; x < 115; ++x) ASSERT_EQ(back(x, y), kWhite) << x << "," << y;
  // A later drawing does not pick up what the broken shape had built.
  draw_rect(component(root, 0, 0, 0x4003), 300, 300, 2, 2, Rgba{0, 0, 0, 255});
  frame();
  for (int y = 55; y < 75; ++y)
    for (int x = 95; x < 115; ++x) ASSERT_EQ(back(x, y), kWhite) << x << "," << y;
  (void)broken;
}

TEST_F(FrameTest, BitmapShapesShowTheirImage) {
  test::Scratch dir;
  test::PngLayout png;
  png.width = 6;
  png.height = 4;
  for (int y = 0; y < 4; ++y) {
    test::Bytes r;
    for (int x = 0; x < 6; ++x) r.insert(r.end(), {uint8_t(40 * x), uint8_t(60 * y), 200});
    png.rows.push_back(r);
  }
  test::write_png(dir.path("tile.png"), png);
  define_bitmap_class(stage, 0x302, dir.path("tile.png").c_str(), 0, 0);
  Instance* icon = create_instance(0x302, root, 100, 200, kCreateVisible, 0x4001);
  frame();
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x)
      EXPECT_EQ(back(100 + x, 200 + y), uint32_t(40 * x) << 16 | uint32_t(60 * y) << 8 | 200u) << x << "," << y;
  EXPECT_EQ(back(106, 200), kWhite);

  // A new image for the instance's class, decoded at once.
  png.rows.assign(4, test::Bytes(18, 7));
  test::write_png(dir.path("other.png"), png);
  int32_t w = 0, h = 0;
  const intptr_t loaded = replace_and_load_instance_bitmap(icon, dir.wide("other.png").c_str(), &w, &h);
  EXPECT_NE(loaded, 0);
  EXPECT_EQ(w, 6);
  mark_dirty(icon);
  frame();
  EXPECT_EQ(back(103, 202), 0x070707u);
  EXPECT_EQ(replace_and_load_instance_bitmap(root, dir.wide("other.png").c_str(), &w, &h), -1);
}

struct FakeField {
  int32_t w, h;
  std::vector<Matrix> drawn;
};
FakeField g_field;

TEST_F(FrameTest, TextInstancesUseTheTextFieldHooks) {
  TextFieldOps ops{};
  ops.create = [](TextClass*, Container*) { return reinterpret_cast<TextField*>(&g_field); };
  ops.size = [](TextField* f, int32_t* w, int32_t* h) {
    *w = reinterpret_cast<FakeField*>(f)->w;
    *h = reinterpret_cast<FakeField*>(f)->h;
  };
  set_text_field_ops(&ops);
  set_draw_text_field([](TextField* f, const Matrix& m) { reinterpret_cast<FakeField*>(f)->drawn.push_back(m); });
  g_field = FakeField{40, 15, {}};
  define_text_class(0x7001, 60, 20, 0, nullptr, 0, 0, nullptr, 0, 0, 0, nullptr, 0);
  Instance* label = create_instance(0x7001, root, 30, 40, kCreateVisible, 0x4001);
  ASSERT_NE(label, nullptr);
  // The field's size is the container's clip; the bounds follow it.
  EXPECT_EQ(frame(), (Rects{{0, 0, 227, 482}}));
  ASSERT_EQ(g_field.drawn.size(), 1u);
  EXPECT_EQ(g_field.drawn[0].tx, 600);
  EXPECT_EQ(g_field.drawn[0].ty, 800);
  EXPECT_EQ(label->container->clip, (Rect{0, 0, 800, 300}));
  g_field.w = 50;
  mark_dirty(label);
  EXPECT_EQ(frame(), (Rects{{29, 39, 29 + 52, 39 + 17}}));
}

TEST_F(FrameTest, TextFieldDrawingCalls) {
  raster::glyph_cache_set_service(back_buffer_canvas()->glyph_cache, &fake_fonts);
  const Rgba white{255, 255, 255, 255}, black{0, 0, 0, 255}, blue{0, 0, 255, 255}, yellow{255, 255, 0, 255};
  render_text_box(10, 10, 30, 12, 0, &blue, nullptr, 0);
  expect_block(10, 10, 40, 22, 0x0000FF);
  render_text_box(50, 10, 30, 12, 1, &white, &black, 1);
  EXPECT_EQ(back(65, 16), kWhite);
  // The frame line straddles the edge: grey there, white inside.
  EXPECT_LT(back(50, 16), kWhite);
  EXPECT_EQ(back(50, 16) & 0xFF, back(50, 16) >> 16);

  render_set_font(u"Arial", 0, 0);
  render_set_font_size(12);
  int32_t ascent = 0, descent = 0, extent = 0;
  render_get_font_metrics(&ascent, &descent);
  EXPECT_EQ(ascent, 10);
  EXPECT_EQ(descent, 3);
  EXPECT_EQ(render_char_advance(u'A', &extent), 7);
  render_set_text_color(&black);
  // Bitmap glyphs: quarter width 4 * 18 + 6 - 40 = 38, (38 + 2) / 4 pixels.
  EXPECT_EQ(render_text_run(u"AB", 10, 50, 2, 0, 2, 14, 1, &blue), 10);
  EXPECT_EQ(back(11, 49), 0u);
  EXPECT_EQ(back(18, 43), 0u);
  for (int x = 10; x < 24; ++x) EXPECT_EQ(back(x, 52), 0x0000FFu) << x;
  EXPECT_EQ(back(24, 52), kWhite);
  EXPECT_EQ(back(10, 51), kWhite);

  // One glyph: its x offset and extent, 4 * 41 + 6 - 160 quarter pixels.
  EXPECT_EQ(render_selected_text_run(u"A", 40, 50, ascent, descent, 9, 1, &black, &yellow), 3);
  EXPECT_EQ(back(40, 40), 0xFFFF00u);
  EXPECT_EQ(back(48, 52), 0xFFFF00u);
  EXPECT_EQ(back(42, 45), 0u);
  EXPECT_EQ(back(49, 45), kWhite);
}

TEST(BackBuffer, RowsAndBlits) {
  kv::host::HeadlessHost host;
  Context context({.host = &host});
  ContextScope current(context);
  host.create_window({0, 0, kv::host::kClientWidth, kv::host::kClientHeight});
  ASSERT_EQ(create_back_buffer(&host), 0);
  EXPECT_EQ(back_buffer_stride(), 2468);
  const uint8_t* bits = back_buffer_bits();
  for (size_t i = 0; i < size_t(2468) * 610; i += 997) ASSERT_EQ(bits[i], 0xFF);
  blit_back_buffer();
  EXPECT_EQ(host.presented(), (Rects{{0, 0, 822, 610}}));
  EXPECT_EQ(host.pixel(821, 609), kWhite);
  host.clear_presented();
  // The rectangle is clipped to the buffer, far edges included.
  blit_back_buffer_rect(800, 600, 100, 100);
  blit_back_buffer_rect(-10, -10, 30, 30);
  blit_back_buffer_rect(900, 0, 10, 10);
  EXPECT_EQ(host.presented(), (Rects{{800, 600, 822, 610}, {0, 0, 20, 20}}));
  ASSERT_EQ(create_back_buffer(&host), 0);  // the old one goes first
  destroy_back_buffer();
  EXPECT_EQ(back_buffer_bits(), nullptr);
  blit_back_buffer();

  struct {
    int bits, width, bytes;
  } rows[] = {{1, 1, 4},   {1, 33, 8},   {4, 5, 4},   {4, 8, 4},   {4, 9, 8},   {8, 5, 8},    {16, 3, 8},
              {24, 822, 2468}, {24, 1, 4}, {32, 3, 12}, {48, 3, 20}, {64, 3, 24}, {12, 10, 0}};
  for (const auto& r : rows) EXPECT_EQ(dib_row_bytes(r.bits, r.width), r.bytes) << r.bits << " " << r.width;
  EXPECT_EQ(dib_palette_entries(8), 256);
  EXPECT_EQ(dib_palette_entries(24), 0);
}

}  // namespace
}  // namespace kv::ui
