// The tip popup: text mode with its box and shadow (against cairo's fill of
// the same octagon), showing and ordering, sprite markup (images bound to the
// slot classes, texts with their styles, the element grammar and its bounds),
// and the golden-ratio width.
#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>

#include "controls_fixture.h"
#include "libplenzo/controls/text/text_classes.h"
#include "libplenzo/controls/tip/sprite_markup.h"
#include "libplenzo/controls/tip/tip_popup.h"
#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/core/images/images.h"

namespace kv::ui::test {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kFill = 0xE9F2FF, kLine = 0x8EAACE;

// The popup's drawing bounds for a w x h box: the outline's width on every side.
Rect box_bounds(int32_t w, int32_t h) { return {-20, -20, (w + 1) * 20, (h + 1) * 20}; }

// Each channel of a no lighter than of b.
bool darker(uint32_t a, uint32_t b) {
  return (a >> 16) <= (b >> 16) && ((a >> 8) & 0xFF) <= ((b >> 8) & 0xFF) && (a & 0xFF) <= (b & 0xFF) && a != b;
}

class TipTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    Instance* page = create(u"normalSprite", root(), 0, 0, 0x4000);
    draw_rect(page, 0, 0, 822, 610, Rgba{255, 255, 255, 255});
    tip = get_tip_popup();
    ASSERT_NE(tip, nullptr);
    data = static_cast<TipData*>(tip->container->control_data);
    folder = fs::temp_directory_path() / ("kv_tip_" + std::to_string(::getpid()));
    fs::create_directories(folder);
  }
  void TearDown() override {
    ControlsTest::TearDown();
    fs::remove_all(folder);
  }
  intptr_t tip_message(int32_t m, intptr_t p = 0, intptr_t n = 0) { return send_message(tip, tip, m, p, n); }
  void markup(const std::u16string& text) { tip_message(TIP_SET_MARKUP, reinterpret_cast<intptr_t>(text.c_str())); }
  // A w x h PNG of one colour; its path as UTF-16.
  std::u16string png(const std::string& name, int w, int h, uint32_t rgb) {
    const std::string path = (folder / name).string();
    EXPECT_TRUE(write_png(path, w, h, [rgb](int, int) { return rgb; }));
    return std::u16string(path.begin(), path.end());
  }
  std::vector<int32_t> child_ids(Instance* parent) const {
    std::vector<int32_t> ids;
    for (Instance* c = parent->container->first_child; c; c = c->next)
      if (!c->container || !(c->container->flags & kContainerDeleted)) ids.push_back(get_instance_id(c));
    return ids;
  }
  Instance* tip = nullptr;
  TipData* data = nullptr;
  fs::path folder;
};

TEST_F(TipTest, CreatedHiddenWithItsTextAndShadowPieces) {
  EXPECT_EQ(get_instance_id(tip), 0xFFFF);
  EXPECT_EQ(get_parent(tip), root());
  EXPECT_FALSE(is_visible(tip));
  int32_t x = 0, y = 0;
  get_position(tip, &x, &y);
  EXPECT_EQ(x, 80);
  EXPECT_EQ(y, 85);
  EXPECT_EQ(child_ids(tip), (std::vector<int32_t>{1, 5, 8, 9, 10, 11}));
  EXPECT_EQ(data->text_object, find_child(tip, 1));
  EXPECT_TRUE(field(data->text_object)->box.no_background);
  // Pieces: corners 3 x 3 (scale 1/2 of the 6 x 6 class), edges 6 x 6.
  const Instance* corner = find_child(tip, 5);
  EXPECT_EQ(corner->matrix.sx, 0x8000);
  EXPECT_EQ(corner->content_matrix.ty, 6 * 20);  // corner 1: band at row 6
  EXPECT_EQ(find_child(tip, 9)->content_matrix.ty, 43 * 20);  // edge 3: row 43
  EXPECT_EQ(find_child(tip, 9)->content_matrix.sy, 0x10000 + 0x30000);
  EXPECT_EQ(find_child(tip, 8)->content_matrix.ty, 36 * 20);  // edge 2: row 36
  EXPECT_EQ(find_child(tip, 10)->content_matrix.ty, 12 * 20);
  EXPECT_EQ(find_child(tip, 11)->content_matrix.ty, 18 * 20);
}

TEST_F(TipTest, ATextInItsOctagonWithAShadowInFrontOfEverything) {
  const std::u16string text = u"Must between 0~12!";
  Instance* later = create(u"normalSprite", root(), 0, 0, 0x4100);  // created after the popup
  tip_message(TIP_MOVE, 200, 200);
  tip_message(TIP_SET_TEXT, reinterpret_cast<intptr_t>(text.c_str()));
  tip_message(TIP_SHOW, 1);
  frame();
  EXPECT_EQ(text_of(data->text_object), text);
  const int32_t w = 18 * 7 + 2, h = 13 + 2;
  // The root's last child, in front of the page and of what came after it.
  Instance* last = nullptr;
  for (Instance* c = root()->container->first_child; c; c = c->next) last = c;
  EXPECT_EQ(last, tip);
  const std::vector<int32_t> order = child_ids(root());
  mark_dirty(later);
  tip_message(TIP_SHOW, 1);  // already shown: nothing moves
  EXPECT_EQ(child_ids(root()), order);

  // The octagon against cairo: fill inside, the line on its outline.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, w + 4, h + 4);
  cairo_t* cr = cairo_create(s);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  const double pts[][2] = {{2, 0}, {w - 1., 0}, {double(w), 1}, {double(w), h - 2.}, {w - 2., double(h)},
                           {1, double(h)}, {0, h - 1.}, {0, 2}};
  cairo_move_to(cr, pts[0][0], pts[0][1]);
  for (const auto& p : pts) cairo_line_to(cr, p[0], p[1]);
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_surface_flush(s);
  const uint8_t* mask = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x < w + 4 && y < h + 4 && mask[y * stride + x]; };
  int interior = 0, ink = 0;
  for (int y = 0; y < h + 4; ++y)
    for (int x = 0; x < w + 4; ++x) {
      bool deep = true;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) deep = deep && inside(x + dx, y + dy);
      if (!deep) continue;
      const uint32_t c = pixel(200 + x, 200 + y);
      if (c == 0x000000) {
        ++ink;  // the text's own glyphs
        continue;
      }
      ++interior;
      ASSERT_EQ(c, kFill) << x << "," << y;
    }
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  EXPECT_GT(interior, w * h / 2);
  EXPECT_GT(ink, 18 * 20);
  EXPECT_EQ(pixel(200 + 50, 200), kLine);  // top edge
  EXPECT_EQ(pixel(200, 200 + 5), kLine);   // left edge
  // The right and bottom edges lie under the shadow's first column and row.
  EXPECT_TRUE(darker(pixel(200 + w, 200 + 5), kLine));
  EXPECT_TRUE(darker(pixel(200 + 50, 200 + h), kLine));
  EXPECT_EQ(pixel(200, 200), 0xFFFFFFu);       // the cut corner
  // The shadow right and below: darker than the page, nothing above the box.
  EXPECT_LT(pixel(200 + 50, 200 + h + 2) & 0xFF, 0xFFu);
  EXPECT_LT(pixel(200 + w + 2, 200 + 7) & 0xFF, 0xFFu);
  EXPECT_EQ(pixel(200 + 50, 198), 0xFFFFFFu);
  EXPECT_EQ(find_child(tip, 8)->matrix.sx, (w - 2) * 0x10000 / 6);
  save_back_buffer(kv::test::picture_path("controls_tip.png"));

  tip_message(TIP_SHOW, 0);
  frame();
  EXPECT_EQ(pixel(200 + 50, 200), 0xFFFFFFu);
  tip_message(TIP_SHOW, 0);
  EXPECT_FALSE(is_visible(tip));
}

TEST_F(TipTest, TheComboIconMarkupScalesItsPicture) {
  const std::u16string file = png("a.png", 32, 32, 0xC03020);
  const std::u16string text = u"18,18,{<width=16,height=16,xpos=1,ypos=1,\"" + file + u"\">}";
  tip_message(TIP_MOVE, 300, 300);
  markup(text);
  tip_message(TIP_SHOW, 1);
  frame();
  ASSERT_NE(data->markup, nullptr);
  EXPECT_EQ(data->markup_mode, 1);
  EXPECT_FALSE(is_visible(data->text_object));
  EXPECT_EQ(child_ids(data->markup), (std::vector<int32_t>{1}));
  Instance* image = find_child(data->markup, 1);
  EXPECT_EQ(image->class_record->id, 0x4401);
  int32_t x = 0, y = 0;
  get_position(image, &x, &y);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 1);
  EXPECT_EQ(image->matrix.kind, kMatrixScale);
  EXPECT_EQ(image->matrix.sx, 0x4000);
  EXPECT_EQ(image->matrix.sy, 0x4000);
  EXPECT_EQ(image->content_matrix.kind, kMatrixScale);
  EXPECT_EQ(image->content_matrix.sx, 0x8000);
  EXPECT_EQ(image->content_matrix.sy, 0x8000);
  // The box is 18 x 18; the picture fills 16 x 16 from (1, 1).
  EXPECT_EQ(pixel(300 + 9, 300), kLine);
  EXPECT_EQ(pixel(300, 300 + 9), kLine);
  EXPECT_TRUE(darker(pixel(300 + 18, 300 + 9), kLine));
  for (int32_t py : {2, 9, 16})
    for (int32_t px : {2, 9, 16}) EXPECT_EQ(pixel(300 + px, 300 + py), 0xC03020u) << px << "," << py;
  EXPECT_EQ(pixel(300 + 17, 300 + 9), kFill);

  // '\\' separates a path's folders as '/' does.
  const std::u16string other = png("b.png", 16, 16, 0x20A040);
  std::u16string other_windows = other;
  std::replace(other_windows.begin(), other_windows.end(), u'/', u'\\');
  markup(u"18,18,{<width=16,height=16,xpos=1,ypos=1,\"" + other_windows + u"\">}");
  frame();
  ASSERT_NE(data->markup, nullptr);
  EXPECT_EQ(find_child(data->markup, 1)->content_matrix.kind, kMatrixTranslate);  // 16 x 16 read from the file
  EXPECT_EQ(pixel(300 + 9, 300 + 9), 0x20A040u);

  // Message 1 goes back to the text.
  const std::u16string plain = u"plain";
  tip_message(TIP_SET_TEXT, reinterpret_cast<intptr_t>(plain.c_str()));
  EXPECT_EQ(data->markup, nullptr);
  EXPECT_EQ(data->markup_mode, 0);
  EXPECT_TRUE(is_visible(data->text_object));
  EXPECT_EQ(child_ids(tip), (std::vector<int32_t>{1, 5, 8, 9, 10, 11}));
}

TEST_F(TipTest, MarkupTextsTakeTheirStyles) {
  markup(u"30,30,{[r=300,bold,\"x\"]}");
  ASSERT_NE(data->markup, nullptr);
  Instance* t = find_child(data->markup, 1);
  ASSERT_NE(t, nullptr);
  TextField* f = field(t);
  const TextStyle* s = current_text_style(&f->buffer);
  EXPECT_EQ(s->bold, 1);
  EXPECT_EQ(s->italic, 0);
  EXPECT_EQ(rgb(s->colour), 0x2C0000u);  // 300 keeps its low byte: 44
  EXPECT_EQ(std::u16string(s->face), u"arial");
  EXPECT_EQ(s->size, 12);
  EXPECT_EQ(text_of(t), u"x");
  EXPECT_TRUE(f->box.no_background);

  // Without header numbers: a 100 x 100 box; a black 12 px text at (5, 5);
  // a blank before the closing brace changes nothing.
  markup(u"{[xpos=5,ypos=5,\"hello\"] }");
  Instance* hello = find_child(data->markup, 1);
  int32_t x = 0, y = 0;
  get_position(hello, &x, &y);
  EXPECT_EQ(x, 5);
  EXPECT_EQ(y, 5);
  EXPECT_EQ(rgb(current_text_style(&field(hello)->buffer)->colour), 0u);
  EXPECT_EQ(tip->container->paths->bounds, box_bounds(100, 100));

  // Nothing between the braces: box and shadow, nothing built.
  markup(u"30,30,{}");
  EXPECT_EQ(data->markup, nullptr);
  EXPECT_TRUE(is_visible(data->text_object));
  EXPECT_EQ(tip->container->paths->bounds, box_bounds(30, 30));
  int32_t cx = 0, cy = 0;
  get_position(find_child(tip, 5), &cx, &cy);
  EXPECT_EQ(cx, 30);
  EXPECT_EQ(cy, 30);

  // No '{': the text object comes back with its text; box and shadow stay.
  markup(u"10,10,{[\"t\"]}");
  ASSERT_NE(data->markup, nullptr);
  markup(u"no braces at all");
  EXPECT_EQ(data->markup, nullptr);
  EXPECT_TRUE(is_visible(data->text_object));
  EXPECT_EQ(tip->container->paths->bounds, box_bounds(10, 10));
}

TEST_F(TipTest, FiveImagesAtMostAndAnUnreadableOneStopsTheBuilding) {
  const std::u16string a = png("one.png", 64, 64, 0x102030);
  std::u16string six = u"200,80,{[\"title\"]";
  for (int i = 0; i < 6; ++i) six += u"<xpos=" + std::u16string(1, char16_t(u'0' + i)) + u"0,\"" + a + u"\">";
  six += u"}";
  markup(six);
  ASSERT_NE(data->markup, nullptr);
  EXPECT_EQ(child_ids(data->markup), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
  for (int32_t i = 0; i < 5; ++i) {
    Instance* image = find_child(data->markup, 2 + i);
    EXPECT_EQ(image->class_record->id, 0x4401 + i);
    EXPECT_EQ(image->matrix.kind, kMatrixTranslate);  // 64 x 64: no scaling
    EXPECT_EQ(image->content_matrix.kind, kMatrixTranslate);  // the file is 64 x 64 too
  }
  // An unreadable picture: what is built stays, later images are not built.
  const std::u16string broken = u"<\"" + (folder / "missing.png").u16string() + u"\">";
  markup(u"50,50,{<\"" + a + u"\">" + broken + u"<\"" + a + u"\">}");
  EXPECT_EQ(child_ids(data->markup), (std::vector<int32_t>{1, 2}));
  // A picture whose file claims 0 pixels is unreadable as well.
  const std::string empty = (folder / "empty.png").string();
  std::vector<uint8_t> bytes(33, 0);
  const uint8_t header[] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 0, 0, 0, 0, 0};
  std::copy(std::begin(header), std::end(header), bytes.begin());
  FILE* out = std::fopen(empty.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
  markup(u"50,50,{<\"" + std::u16string(empty.begin(), empty.end()) + u"\"><\"" + a + u"\">}");
  EXPECT_EQ(child_ids(data->markup), (std::vector<int32_t>{1}));
}

// The element grammar straight on the parser.
TEST(SpriteMarkup, ElementsKeysAndBounds) {
  DynArray texts, images;
  array_init(&texts, sizeof(MarkupText));
  array_init(&images, sizeof(MarkupImage));
  std::u16string held;  // the records point into the parsed text: it lives until the next parse
  auto parse = [&](std::u16string s) {
    held = std::move(s);
    parse_sprite_markup(held.data(), held.data() + held.size(), &texts, &images);
  };
  auto text_at = [&](int i) { return *static_cast<MarkupText*>(array_at(&texts, i, sizeof(MarkupText))); };
  auto image_at = [&](int i) { return *static_cast<MarkupImage*>(array_at(&images, i, sizeof(MarkupImage))); };

  const std::u16string tree =
      u"<width=12,height=9,xpos=16,ypos=16,\"a\\menu-parent.png\">[r=0,g=0,b=255,xpos=26,ypos=16,bold,\"Item\"]"
      u"<width=120,height=120,xpos=16,ypos=35,\"a\\b.png\">";
  parse(tree);
  ASSERT_EQ(array_count(&images), 2);
  ASSERT_EQ(array_count(&texts), 1);
  EXPECT_EQ(image_at(0).width, 12);
  EXPECT_EQ(image_at(0).height, 9);
  EXPECT_EQ(std::u16string(image_at(0).path, size_t(image_at(0).path_length)), u"a\\menu-parent.png");
  EXPECT_EQ(image_at(1).ypos, 35);
  const MarkupText item = text_at(0);
  EXPECT_EQ(item.b, 255);
  EXPECT_EQ(item.bold, 1);
  EXPECT_EQ(item.xpos, 26);
  EXPECT_EQ(item.height, 12);
  EXPECT_EQ(std::u16string(item.text, size_t(item.text_length)), u"Item");

  // Defaults; unknown keys skipped with their values; a value without a
  // following ',' ends at the bracket; brackets of the same kind nest inside
  // the string; the string runs to the last quote before the bracket.
  parse(u"[colour=7,italic,height=20]<width=5><\"x<y>z\"w\">[\"a\"b\"]");
  ASSERT_EQ(array_count(&texts), 2);
  ASSERT_EQ(array_count(&images), 2);
  EXPECT_EQ(text_at(0).italic, 1);
  EXPECT_EQ(text_at(0).height, 20);
  EXPECT_EQ(text_at(0).xpos, 1);
  EXPECT_EQ(text_at(0).a, 255);
  EXPECT_EQ(text_at(0).text, nullptr);
  EXPECT_EQ(image_at(0).width, 5);
  EXPECT_EQ(image_at(0).height, 64);
  EXPECT_EQ(std::u16string(image_at(1).path, size_t(image_at(1).path_length)), u"x<y>z\"w");
  EXPECT_EQ(std::u16string(text_at(1).text, size_t(text_at(1).text_length)), u"a\"b");

  // A missing closing quote or bracket ends the parse, keeping what was built.
  parse(u"[\"kept\"][\"open]");
  EXPECT_EQ(array_count(&texts), 1);
  parse(u"<width=3,\"kept\"><width=4");
  EXPECT_EQ(array_count(&images), 1);
  EXPECT_EQ(image_at(0).width, 3);

  // Paths and numbers are bounded.
  const std::u16string long_path(400, u'p');
  parse(u"<\"" + long_path + u"\">");
  EXPECT_EQ(image_at(0).path_length, kMarkupPathUnits - 1);
  const std::u16string digits = u"1234567890123456789012345678901234567890123456789012345678901234567890999";
  EXPECT_EQ(markup_atoi(digits.data(), digits.data() + digits.size()), -1);  // saturated, low 32 bits
  const std::u16string small = u"  -42,";
  EXPECT_EQ(markup_atoi(small.data(), small.data() + small.size()), -42);
  const std::u16string big = u"4294967340";  // 2^32 + 44
  EXPECT_EQ(markup_atoi(big.data(), big.data() + big.size()), 44);
  int32_t w = 0, h = 0;
  const std::u16string header = u"w150 h 170 x";
  parse_markup_size(header.data(), header.data() + header.size(), &w, &h);
  EXPECT_EQ(w, 150);
  EXPECT_EQ(h, 170);
  const std::u16string one = u"7";
  parse_markup_size(one.data(), one.data() + 1, &w, &h);
  EXPECT_EQ(w, 7);
  EXPECT_EQ(h, 100);
  array_free(&texts);
  array_free(&images);
}

TEST(GoldenWrapWidth, SinglePrecisionApproximation) {
  EXPECT_EQ(golden_wrap_width(100, 20), 57);
  EXPECT_EQ(golden_wrap_width(300, 15), 87);
  EXPECT_NEAR(approx_sqrt(3236.0f), 57.14f, 0.01f);
  EXPECT_NEAR(approx_sqrt(100.0f * 20.0f * 1.618f), 57.14f, 0.01f);
  EXPECT_NEAR(approx_sqrt(300.0f * 15.0f * 1.618f), 87.59f, 0.01f);
  // Bit for bit: a = bits (u >> 1) + 0x1FBCF800, b = bits 0x5F3759DF - (u >> 1).
  const float x = 7281.0f;
  const uint32_t u = std::bit_cast<uint32_t>(x);
  const float a = std::bit_cast<float>((u >> 1) + 0x1FBCF800u), b = std::bit_cast<float>(0x5F3759DFu - (u >> 1));
  EXPECT_EQ(std::bit_cast<uint32_t>(approx_sqrt(x)), std::bit_cast<uint32_t>((x * b + a) * 0.5f));
  int32_t r = 0;
  golden_wrap_width(100, 20, &r);
  EXPECT_EQ(r, 57);
}

TEST_F(TipTest, WrappingAtTheGoldenWidth) {
  const std::u16string text = u"one two three four five six seven eight nine ten";
  tip_message(TIP_SET_TEXT, reinterpret_cast<intptr_t>(text.c_str()));
  TextField* f = field(data->text_object);
  int32_t w = 0, h = 0;
  get_text_extent(f, &w, &h);
  EXPECT_EQ(w, int32_t(text.size()) * 7);
  const int32_t golden = golden_wrap_width(w, h);
  tip_message(TIP_WRAP_BALANCED);
  get_text_extent(f, &w, &h);
  EXPECT_LE(w, golden);
  EXPECT_GT(get_line_count(f), 1);
  EXPECT_EQ(tip->container->paths->bounds, box_bounds(w + 2, h + 2));
  const uint8_t red[4] = {255, 0, 0, 255};
  tip_message(TIP_SET_COLOR, reinterpret_cast<intptr_t>(red));
  EXPECT_EQ(rgb(current_text_style(&f->buffer)->colour), 0xFF0000u);
}

}  // namespace
}  // namespace kv::ui::test
