// Skin definition files: the reader's lines, groups, keys and messages, the
// skin properties, and the class definitions built from them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "image_fixtures.h"
#include "libplenzo/core/context/context.h"
#include "libplenzo/core/images/images.h"
#include "libplenzo/core/skin/skin.h"
#include "libplenzo/host/host.h"

namespace kv::ui {
namespace {

// Fixture for the skin tests. Each test gets a fresh stage and a reset bitmap registry, plus a
// scratch folder for the .def files it writes. Classes are looked up on `stage`, which SetUp takes
// from the stage it has just initialised.
class SkinTest : public ::testing::Test {
 protected:
  // current_stage is read only after stage_init, so `stage` points at this test's stage. The
  // registry is reset so each test starts with an empty one.
  void SetUp() override {
    stage_init();
    stage = current_stage();
    reset_bitmap_registry();
  }
  // Undoes SetUp in reverse order: the bitmap registry is freed before the stage goes away.
  void TearDown() override {
    free_bitmap_registry();
    stage_exit();
  }
  // Loads the text as a .def file; the standard output it printed.
  int32_t load(const std::string& text, SkinProperty* out, std::string* printed = nullptr) {
    // Every call rewrites the same skin.def, so each load sees only the text passed to it.
    const std::string path = dir.path("skin.def");
    test::write_file(path, test::Bytes(text.begin(), text.end()));
    ::testing::internal::CaptureStdout();
    // The capture wraps only load_def_file, so `printed` holds just the reader's messages.
    // GetCapturedStdout runs even when `printed` is null, which ends the capture before the next
    // load.
    const int32_t r = load_def_file(path.c_str(), out);
    const std::string o = ::testing::internal::GetCapturedStdout();
    if (printed) *printed = o;
    return r;
  }
  // Returns null both for a missing id and for a record of another kind, so one comparison checks
  // that no shape exists.
  const ShapeDefinition* shape(int32_t id) {
    const ClassRecord* r = get_class_record(stage, id);
    return r && r->kind == kClassShape ? static_cast<const ShapeDefinition*>(r->definition) : nullptr;
  }
  // Collects records in order: next_shape_record advances `block` and `index` across chained
  // blocks and returns null after the last record.
  std::vector<ShapeRecord> records(int32_t id) {
    std::vector<ShapeRecord> out;
    const ShapeDefinition* def = shape(id);
    if (!def) return out;
    const ShapeCmd* block = def->first;
    int index = 0;
    while (const ShapeRecord* r = next_shape_record(&block, &index)) out.push_back(*r);
    return out;
  }
  test::Scratch dir;
  Context ui{{}};
  ContextScope scope{ui};
  Stage* stage = nullptr;
};

// Comments, spaces around '=' and trailing spaces are all accepted. A key with no '=' prints one
// message, yet the load still returns 0.
TEST_F(SkinTest, ColoursFontsAndOtherValues) {
  SkinProperty p{};
  std::string printed;
  EXPECT_EQ(load("# a comment\n"
                 "[PROPERTY]\n"
                 "height = 22\n"
                 "color=0,255,0,0\n"
                 "color=255,10,20,30\n"
                 "color = 128, 1, 2, 3   \n"
                 "font=Arial,12,0,1,255,9,8,7\n"
                 "font=A face longer than fifteen,9,1,0,255,0,0,0\n"
                 "other=1,2,3\n"
                 "other=4\n"
                 "unknown=5\n"
                 "key without value\n",
                 &p, &printed),
            0);
  EXPECT_EQ(printed, "load_config: missing '=' after key\n");
  EXPECT_EQ(p.height, 22);
  // Alpha 0 left slot 0 free, so the second line filled it.
  EXPECT_EQ(p.colors[0][0], 10);
  EXPECT_EQ(p.colors[0][1], 20);
  EXPECT_EQ(p.colors[0][2], 30);
  EXPECT_EQ(p.colors[0][3], 255);
  // The first value on a colour line is alpha, stored last: "128, 1, 2, 3" fills slot 1 with {1,
  // 2, 3, 128}.
  EXPECT_EQ(p.colors[1][3], 128);
  EXPECT_EQ(p.colors[1][2], 3);
  // Slot 2 was never filled, so its alpha keeps the zero from `p{}`.
  EXPECT_EQ(p.colors[2][3], 0);
  // Font values come in this order: face, size, italic, bold, alpha, red, green, blue.
  EXPECT_STREQ(p.fonts[0].face, "Arial");
  EXPECT_EQ(p.fonts[0].size, 12);
  EXPECT_EQ(p.fonts[0].italic, 0);
  EXPECT_EQ(p.fonts[0].bold, 1);
  EXPECT_EQ(p.fonts[0].alpha, 255);
  EXPECT_EQ(p.fonts[0].red, 9);
  EXPECT_EQ(p.fonts[0].blue, 7);
  EXPECT_STREQ(p.fonts[1].face, "A face longer t");  // cut to 15 characters
  EXPECT_EQ(p.fonts[1].italic, 1);
  // The second `other` line overwrites only slot 0, so the values become {4, 2, 3}.
  EXPECT_EQ(p.other[0], 4);
  EXPECT_EQ(p.other[1], 2);
  EXPECT_EQ(p.other[2], 3);
}

// Nine colours and fonts and ten `other` values are given. The checks cover slots 0 to 7, each of
// which must hold the values from the matching line, i.e. 1 to 8.
TEST_F(SkinTest, NineColoursAndFontsKeepEight) {
  std::string text = "[PROPERTY]\n";
  for (int i = 1; i <= 9; ++i) {
    text += "color=255," + std::to_string(i) + ",0,0\n";
    text += "font=F" + std::to_string(i) + "," + std::to_string(i) + ",0,0,255,0,0,0\n";
  }
  text += "other=1,2,3,4,5,6,7,8,9,10\n";
  SkinProperty p{};
  std::memset(&p, 0, sizeof p);
  ASSERT_EQ(load(text, &p), 0);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(p.colors[i][0], i + 1);
    EXPECT_EQ(p.fonts[i].size, i + 1);
    EXPECT_EQ(p.other[i], i + 1);
  }
}

TEST_F(SkinTest, GroupsIdsAndMessages) {
  SkinProperty p{};
  std::string printed;
  ASSERT_EQ(load("top=level\n"
                 "[SHAPE] name = frame\n"
                 "id = 0x6101\n"
                 "width=30\n"
                 "height=40\n"
                 "[SHAPE]\n"
                 "id=6102\n"
                 "width=5\n"
                 "height=5\n"
                 "[SKETCH]\n"
                 "id=0x6103\n"
                 "width=9\n"
                 "[PROPERTY]\nheight=1\n"
                 "[PROPERTY]\nheight=2\n"
                 "[SHAPE\n"
                 "id=0x16104\n"
                 "width=1\nheight=1\n",
                 &p, &printed),
            0);
  // Only the unclosed "[SHAPE" prints a message. Every other line in the text loads silently.
  EXPECT_EQ(printed, "load_config: missing ']' after group\n");
  const ShapeDefinition* frame = shape(0x6101);
  ASSERT_NE(frame, nullptr);
  // Sizes are given in pixels and stored at 20 units each: 30 x 40 becomes 600 x 800.
  EXPECT_EQ(frame->bounds, (Rect{0, 0, 600, 800}));
  // "6102" lacks the 0x prefix: the id stays 0.
  ASSERT_NE(shape(0), nullptr);
  EXPECT_EQ(shape(0)->bounds, (Rect{0, 0, 100, 100}));
  EXPECT_EQ(shape(0x6103), nullptr);  // an unknown group defines nothing
  EXPECT_EQ(p.height, 2);             // the second PROPERTY group
  // "[SHAPE" without "]" takes the rest of the line as the name; only the
  // low 16 bits of the id count.
  ASSERT_NE(shape(0x6104), nullptr);
  EXPECT_EQ(shape(0x6104)->bounds, (Rect{0, 0, 20, 20}));
  // A file that cannot be opened: 1, nothing touched.
  SkinProperty untouched{};
  untouched.height = 77;
  // Called directly rather than through load(), which would create the file first.
  EXPECT_EQ(load_def_file(dir.path("none.def").c_str(), &untouched), 1);
  EXPECT_EQ(untouched.height, 77);
}

// The value sits after 3000 spaces and must still read as 45. The SHAPE group uses CR LF endings
// and has no final line feed, yet its 2 x 3 still gives 40 x 60.
TEST_F(SkinTest, LongLinesAreJoined) {
  std::string text = "[PROPERTY]\nheight=";
  text += std::string(3000, ' ');
  text += "45\n";
  text += "[SHAPE]\r\nid=0x10\r\nwidth=2\r\nheight=3";  // CR LF, and no line feed at the end
  SkinProperty p{};
  ASSERT_EQ(load(text, &p), 0);
  EXPECT_EQ(p.height, 45);
  ASSERT_NE(shape(0x10), nullptr);
  EXPECT_EQ(shape(0x10)->bounds, (Rect{0, 0, 40, 60}));
}

// 30 x 40 pixels gives bounds of 600 x 800, while class_width answers in pixels. The eight records
// are a style table, a move, a select, four sides and an end.
TEST_F(SkinTest, RectangleShapeRecords) {
  define_rect_shape(stage, 0x300, 30, 40);
  ASSERT_NE(shape(0x300), nullptr);
  EXPECT_EQ(shape(0x300)->bounds, (Rect{0, 0, 600, 800}));
  EXPECT_EQ(class_width(0x300), 30);
  const std::vector<ShapeRecord> r = records(0x300);
  ASSERT_EQ(r.size(), 8u);
  EXPECT_EQ(r[0].type, kShapeStyles);
  EXPECT_EQ(r[0].class_id, 0x300);
  ASSERT_NE(r[0].fills, nullptr);
  EXPECT_EQ(r[0].fills[0].kind, kShapeFillSolid);
  EXPECT_EQ(r[0].fills[0].red, 255);
  EXPECT_EQ(r[0].fills[0].alpha, 255);
  ASSERT_NE(r[0].lines, nullptr);
  EXPECT_EQ(r[0].lines[0].width, 20);
  EXPECT_EQ(r[1].type, kShapeMoveTo);
  EXPECT_EQ(r[2].type, kShapeSelect);
  // The select uses fill 1 alone: -1 leaves fill0 and the line unset.
  EXPECT_EQ(r[2].fill0, -1);
  EXPECT_EQ(r[2].fill1, 1);
  EXPECT_EQ(r[2].line, -1);
  const int16_t sides[4] = {kShapeHLine, kShapeVLine, kShapeHLine, kShapeVLine};
  // The sides run right, down, left and up by the full bounds, ending at the start point.
  const int32_t lengths[4] = {600, 800, -600, -800};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(r[3 + i].type, sides[i]);
    EXPECT_EQ(sides[i] == kShapeHLine ? r[3 + i].x : r[3 + i].y, lengths[i]);
  }
  EXPECT_EQ(r[7].type, kShapeEnd);
}

// Forty records are added to the eight of the rectangle, more than one block holds. records() must
// still return all 48 in order, the last with x 39.
TEST_F(SkinTest, RecordBlocksChainPast32) {
  define_rect_shape(stage, 0x301, 1, 1);
  auto* def = const_cast<ShapeDefinition*>(shape(0x301));
  for (int i = 0; i < 40; ++i) {
    ShapeRecord r{};
    r.type = kShapeLine;
    r.x = i;
    ASSERT_TRUE(append_shape_record(stage, def, r));
  }
  // The full block's first word is the next block's address.
  EXPECT_GT(def->first->word, uintptr_t{32});
  EXPECT_EQ(reinterpret_cast<const ShapeCmd*>(def->first->word)->word, uintptr_t{16});
  const std::vector<ShapeRecord> r = records(0x301);
  ASSERT_EQ(r.size(), 48u);
  EXPECT_EQ(r[47].x, 39);
  // The block link is stored in `word`, so that field must be as wide as a pointer.
  static_assert(sizeof(ShapeCmd::word) == sizeof(void*));
}

TEST_F(SkinTest, BitmapClassesTakeTheImageSize) {
  // The image lies under the program's folder, named the skins' way.
  char folder[256];
  kv::host::exe_directory_ansi(folder, sizeof folder);
  // The process id keeps the folder name apart from other test processes running at the same time.
  const std::string sub = "render_skin_" + std::to_string(::getpid());
  std::filesystem::create_directories(std::string(folder) + sub);
  test::PngLayout png;
  png.width = 7;
  png.height = 3;
  // 21 bytes per row: three bytes for each of the 7 pixels.
  for (int y = 0; y < 3; ++y) png.rows.push_back(test::Bytes(21, 0x40));
  test::write_png(std::string(folder) + sub + "/b.png", png);
  SkinProperty p{};
  // The path is written with ".\\" and backslashes, as the test expects skin files to give it.
  const std::string rel = ".\\" + sub + "\\b.png";
  ASSERT_EQ(load("[BITMAP]\nid = 0x6201\npath = " + rel + "\n"
                 "[BITMAP]\nid=0x6202\npath=" + rel + "\nwidth=20\nheight=0\n"
                 "[BITMAP]\nid=0x6203\npath=" + rel + "\nwidth=20\nheight=10\n",
                 &p),
            0);
  // The folder is removed before any check, so a failing assertion does not leave it behind.
  std::filesystem::remove_all(std::string(folder) + sub);
  // With no size given, the image's 7 x 3 pixels give 140 x 60.
  EXPECT_EQ(shape(0x6201)->bounds, (Rect{0, 0, 140, 60}));
  EXPECT_EQ(shape(0x6202)->bounds, (Rect{0, 0, 140, 60}));  // both sides must be given
  // 20 x 10 pixels given explicitly override the image size: 400 x 200.
  EXPECT_EQ(shape(0x6203)->bounds, (Rect{0, 0, 400, 200}));
  // Image classes count up from 0xF000 and hold the path as written after the folder.
  const ClassRecord* image = get_class_record(stage, 0xF000);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->kind, kClassImage);
  const auto* def = static_cast<const ImageDefinition*>(image->definition);
  const std::string want = std::string(folder) + rel;
  EXPECT_EQ(std::u16string(def->path), std::u16string(want.begin(), want.end()));
  EXPECT_EQ(def->width, 7);
  EXPECT_EQ(def->height, 3);
  // Each of the three BITMAP groups added an image class, so the third has id 0xF002.
  EXPECT_NE(get_class_record(stage, 0xF002), nullptr);
  const std::vector<ShapeRecord> r = records(0x6201);
  ASSERT_EQ(r.size(), 8u);
  ASSERT_NE(r[0].fills, nullptr);
  // A bitmap shape has a fill but no line style.
  EXPECT_EQ(r[0].lines, nullptr);
  EXPECT_EQ(r[0].fills[0].kind, kShapeFillBitmap);
  EXPECT_EQ(r[0].fills[0].image_class, 0xF000);
  EXPECT_EQ(r[0].fills[0].image, image);
  EXPECT_EQ(r[0].fills[0].matrix, kIdentityMatrix);
}

TEST_F(SkinTest, TextClassesCopyWhatTheirFlagsName) {
  // Font aliases are set up before text classes are defined and freed at the end of the test.
  init_font_aliases();
  const int32_t words[7] = {1, 2, 3, 4, 5, 6, 7};
  const uint8_t colour[4] = {1, 2, 3, 4};
  // The id is cut to its low 16 bits (0x17001 becomes 0x7001). 50 x 20 pixels gives 1000 x 400.
  // Only the font and colour fields are copied, because only those flags are set.
  EXPECT_EQ(define_text_class(0x17001, 50, 20, kTextFont | kTextColour, words, 1, 240, u"Arial", 8, 9, 10, colour, 33),
            0x7001);
  const ClassRecord* r = get_class_record(stage, 0x7001);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->kind, kClassText);
  const auto* t = static_cast<const TextClass*>(r->definition);
  EXPECT_EQ(t->bounds, (Rect{0, 0, 1000, 400}));
  EXPECT_EQ(t->words[0], 0);  // not given
  EXPECT_EQ(t->font_size, 240);
  EXPECT_EQ(t->font_style, 1);
  EXPECT_EQ(std::u16string(t->face), u"Arial");
  EXPECT_EQ(t->face_unaliased, 0);
  EXPECT_EQ(t->color[3], 4);
  EXPECT_EQ(t->max_length, 0);
  EXPECT_EQ(t->extra_word0, 0);
  // class_height answers in pixels, not in the stored units.
  EXPECT_EQ(class_height(0x7001), 20);

  // Without the font and colour flags, `face` stays null and the colour stays zero. The other
  // flags copy the seven words, the 33 and two of the trailing values.
  define_text_class(0x7002, 1, 1, kTextSevenWords | kTextMaxLength | kTextWrap, words, 1, 240, u"Scans", 8, 9, 10,
                    colour, 33);
  const auto* u = static_cast<const TextClass*>(get_class_record(stage, 0x7002)->definition);
  EXPECT_EQ(u->words[6], 7);
  EXPECT_EQ(u->max_length, 33);
  EXPECT_EQ(u->extra_word1, 9);
  EXPECT_EQ(u->extra_value, 10);
  EXPECT_EQ(u->face, nullptr);  // no font flag
  EXPECT_EQ(u->face_unaliased, 1);
  EXPECT_EQ(u->color[0], 0);
  free_font_aliases();
}

TEST_F(SkinTest, PoolStringsAndUtf8) {
  char* copy = nullptr;
  pool_strdup("skin", &copy);
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, "skin");
  char out[32];
  // The last unit is a high surrogate with no partner, and only 4 units are encoded: 1 + 2 + 3 + 3
  // bytes plus the terminator fit in 32.
  const char16_t text[] = {u'A', 0xE9, 0x4E2D, 0xD83D, 0};
  encode_utf8(out, text, 4);
  EXPECT_STREQ(out, "A\xC3\xA9\xE4\xB8\xAD\xED\xA0\xBD");  // halves of a pair each by itself
}

}  // namespace
}  // namespace kv::ui
