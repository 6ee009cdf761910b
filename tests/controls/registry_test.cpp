// The control registry on the installed skins: class ids by name, the skin
// inventory (every class at its size, every picture decodable, one flat
// colour per band a control selects), the skin blocks the families keep,
// the fixed text classes, and start-up with a skin file missing.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>

#include "controls_fixture.h"
#include "libplenzo/controls/dialog/dialog.h"
#include "libplenzo/controls/text/text_classes.h"
#include "libplenzo/controls/tip/tip_popup.h"
#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/core/images/images.h"
#include "libplenzo/core/skin/skin.h"
#include "libplenzo/host/host.h"
#include "raster/bitmap.h"

namespace kv::ui::test {
namespace {

namespace fs = std::filesystem;

using RegistryTest = ControlsTest;

TEST_F(RegistryTest, ClassesAreFoundByTheirExactNames) {
  const char16_t* names[] = {u"TabPanel", u"Grid", u"menuList", u"combox", u"ecombox", u"normalSprite", u"numEdit",
                             u"textEdit", u"dialog", u"progressBar", u"complexEditor", u"complexReader",
                             u"complexReaderBlue", u"assicInputPlug", u"printDlg", u"panel", u"barcodepanel",
                             u"radio", u"BT_CTL", u"BT_CTL_BG", u"BT_CTL_FOCUS", u"SB_CTL", u"SB_CTL_UP",
                             u"SB_CTL_DOWN", u"SB_CTL_BLOCK", u"SB_CTL_FRAME", u"TV_CTL", u"TV_CTL_ITEM",
                             u"TV_CTL_PLUSMINUS", u"TV_CTL_IMAGE", u"TV_CTL_ROLLLINE", u"TV_CTL_FOCUS"};
  ASSERT_EQ(control_class_count(), 32);
  for (int32_t i = 0; i < 32; ++i) {
    EXPECT_EQ(find_control_class(names[i]), 0x8000 + i) << i;
    EXPECT_EQ(control_class_at(i), 0x8000 + i);
  }
  EXPECT_EQ(find_control_class(u"dialog"), 0x8008);
  EXPECT_EQ(find_control_class(u"Grid"), 0x8001);
  EXPECT_EQ(find_control_class(u"TV_CTL_FOCUS"), 0x801F);
  EXPECT_EQ(find_control_class(u"Dialog"), 0);
  EXPECT_EQ(find_control_class(u"dialog "), 0);
  EXPECT_EQ(find_control_class(u""), 0);
  EXPECT_EQ(find_control_class(nullptr), 0);
}

// The dialog layer and the tip popup are the installed context's: another
// context starts without them, and what is set there stays there.
TEST_F(RegistryTest, TheDialogLayerAndTheTipPopupBelongToTheirContext) {
  ASSERT_EQ(dialog_layer(), dialogs);
  Instance* popup = get_tip_popup();
  ASSERT_NE(popup, nullptr);
  {
    Context other({.host = &host});
    ContextScope in_other(other);
    EXPECT_EQ(dialog_layer(), nullptr);
    EXPECT_EQ(get_tip_popup(), nullptr);
    EXPECT_EQ(send_tip(TIP_SHOW, 1), 0);
    set_dialog_layer(popup);
    EXPECT_EQ(dialog_layer(), popup);
  }
  EXPECT_EQ(dialog_layer(), dialogs);
  EXPECT_EQ(get_tip_popup(), popup);
}

TEST_F(RegistryTest, InstancesAnswerForTheirOwnClassOnly) {
  EXPECT_EQ(is_control_class(nullptr, u"Grid"), 0);
  Instance* grid = create_instance(0x8001, root(), 10, 10, kCreateVisible, 0x4001);
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(is_control_class(grid, u"Grid"), 1);
  EXPECT_EQ(is_control_class(grid, u"menuList"), 0);
  EXPECT_EQ(is_control_class(grid, u"NoSuchClass"), 0);
  EXPECT_EQ(is_control_class(grid, nullptr), 0);
  // Classes whose control is not built yet are plain containers meanwhile.
  Instance* sprite = create(u"normalSprite", root(), 0, 0, 0x4002);
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(is_control_class(sprite, u"normalSprite"), 1);
  EXPECT_NE(sprite->container, nullptr);
}

struct ClassSize {
  int32_t id;
  int32_t width, height;
  int32_t image_width, image_height;  // the picture behind it (0: the class size)
};

// The image class behind a bitmap shape and its picture's size.
bool picture_of(int32_t shape_id, int32_t* image_class, int32_t* w, int32_t* h) {
  const ClassRecord* r = get_class_record(current_stage(), shape_id);
  if (!r || r->kind != kClassShape) return false;
  const auto* def = static_cast<const ShapeDefinition*>(r->definition);
  const ShapeCmd* block = def->first;
  int index = 0;
  while (const ShapeRecord* rec = next_shape_record(&block, &index)) {
    if (rec->type != kShapeStyles || !rec->fills || rec->fills[0].kind != kShapeFillBitmap) continue;
    *image_class = rec->fills[0].image_class;
    return bitmap_size(*image_class, w, h);
  }
  return false;
}

TEST_F(RegistryTest, EverySkinClassExistsAtItsSizeOverItsPicture) {
  std::vector<ClassSize> sizes = {
      // scrollbar.def
      {0x6000, 16, 16, 0, 0}, {0x6001, 16, 16, 0, 0}, {0x6002, 16, 16, 0, 0}, {0x6003, 16, 16, 0, 0},
      {0x6004, 16, 16, 0, 0}, {0x6005, 16, 16, 0, 0}, {0x6006, 16, 16, 0, 0}, {0x6007, 16, 16, 0, 0},
      // button.def
      {0x6101, 13, 13, 0, 0}, {0x6102, 13, 13, 0, 0}, {0x6103, 3, 24, 3, 288}, {0x6104, 2, 1, 0, 0},
      {0x6105, 1, 2, 0, 0},
      // tab.def
      {0x5102, 92, 24, 0, 0}, {0x5103, 92, 24, 0, 0}, {0x5105, 12, 12, 0, 0}, {0x5106, 16, 22, 0, 0},
      {0x5107, 16, 22, 0, 0},
      // grid.def
      {0x5200, 822, 23, 0, 0}, {0x5202, 12, 12, 0, 0}, {0x5205, 12, 12, 0, 0}, {0x5206, 12, 12, 0, 0},
      {0x5207, 12, 12, 0, 0}, {0x5208, 12, 12, 0, 0}, {0x520A, 216, 26, 0, 0},
      // combox.def, menuList.def, treeview.def, shade.def
      {0x4000, 11, 20, 33, 20}, {0x4201, 221, 26, 0, 0}, {0x6201, 9, 9, 0, 0}, {0x6202, 9, 9, 0, 0},
      {0x4700, 6, 6, 6, 49},
      // dlg.def
      {0x5309, 15, 15, 15, 30}, {0x5310, 32, 32, 0, 0}, {0x5311, 32, 32, 0, 0}, {0x5312, 32, 32, 0, 0},
      {0x5313, 32, 32, 0, 0},
      // edit.def, processBar.def, assic_input.def
      {0x4301, 95, 18, 0, 0}, {0x4900, 98, 19, 0, 0}, {0x4901, 98, 19, 0, 0}, {0x4500, 13, 13, 13, 26},
      {0x4502, 3, 23, 3, 69},
      // panel.def
      {0x5401, 4, 23, 4, 47}, {0x5402, 4, 23, 4, 47}, {0x5403, 600, 23, 600, 47}, {0x5429, 13, 13, 13, 59},
      {0x575B, 13, 13, 0, 0},
      // jc_tip.def
      {0x4401, 64, 64, 0, 0}, {0x4402, 64, 64, 0, 0}, {0x4403, 64, 64, 0, 0}, {0x4404, 64, 64, 0, 0},
      {0x4405, 64, 64, 0, 0}};
  for (const ClassSize& c : sizes) {
    SCOPED_TRACE(testing::Message() << std::hex << "class 0x" << c.id);
    EXPECT_EQ(class_width(c.id), c.width);
    EXPECT_EQ(class_height(c.id), c.height);
    int32_t image = 0, w = 0, h = 0;
    ASSERT_TRUE(picture_of(c.id, &image, &w, &h));
    EXPECT_EQ(w, c.image_width ? c.image_width : c.width);
    EXPECT_EQ(h, c.image_height ? c.image_height : c.height);
  }
  // The tab pages exist; the dialog's frame pieces are all of different sizes.
  for (int32_t id : {0x5100, 0x5101, 0x5104}) EXPECT_GT(class_width(id), 600) << std::hex << id;
  std::set<std::pair<int32_t, int32_t>> frame_sizes;
  for (int32_t id = 0x5301; id <= 0x5308; ++id) {
    EXPECT_GT(class_width(id), 0) << std::hex << id;
    frame_sizes.insert({class_width(id), class_height(id)});
  }
  EXPECT_EQ(frame_sizes.size(), 8u);
  // Edges long enough to frame a dialog as large as the window.
  EXPECT_GE(class_height(0x5305), 610);
  EXPECT_GE(class_height(0x5306), 610);
  EXPECT_GE(class_width(0x5307), 822);
  EXPECT_GE(class_width(0x5308), 822);
}

TEST_F(RegistryTest, EveryPictureDecodes) {
  Stage* stage = current_stage();
  const int32_t count = stage->next_image_class_id - kFirstImageClassId;
  EXPECT_GE(count, 60);
  for (int32_t id = kFirstImageClassId; id < stage->next_image_class_id; ++id) {
    const raster::Bitmap* b = get_bitmap(id);
    ASSERT_NE(b, nullptr) << std::hex << id;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(bitmap_size(id, &w, &h));
    EXPECT_EQ(b->width, w);
    EXPECT_EQ(b->height, h);
  }
}

// 0xAARRGGBB of a decoded picture's pixel (32-bit pixels, blue first).
uint32_t picture_pixel(const raster::Bitmap* b, int32_t x, int32_t y) {
  const uint8_t* p = static_cast<const uint8_t*>(b->pixels) + size_t(y) * b->stride + 4 * size_t(x);
  return uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
}

struct Band {
  int32_t x, y, w, h;
};

TEST_F(RegistryTest, EveryLookAStripSelectsIsALookOfItsOwn) {
  struct Strip {
    int32_t id;
    std::vector<Band> bands;
    bool flat;  // a band of one colour; drawn looks (arrows, radios) only differ
  };
  auto rows = [](int32_t w, int32_t h, std::initializer_list<int32_t> tops) {
    std::vector<Band> out;
    for (int32_t top : tops) out.push_back({0, top, w, h});
    return out;
  };
  std::vector<Band> shadow;
  for (int32_t k = 0; k < 8; ++k) shadow.push_back({0, 6 * k, 6, 6});
  const std::vector<Strip> strips = {
      {0x6103, rows(3, 24, {0, 24, 48, 72, 96, 120, 144, 168, 192, 216, 240, 264}), false},
      {0x4000, {{0, 0, 11, 20}, {11, 0, 11, 20}, {22, 0, 11, 20}}, false},
      {0x4700, shadow, true},
      {0x4500, rows(13, 13, {0, 13}), false},
      {0x4502, rows(3, 23, {0, 23, 46}), false},
      {0x5401, rows(4, 23, {0, 24}), true},
      {0x5402, rows(4, 23, {0, 24}), true},
      {0x5403, rows(600, 23, {0, 24}), true},
      {0x5429, rows(13, 13, {0, 23, 46}), false},
  };
  for (const Strip& s : strips) {
    SCOPED_TRACE(testing::Message() << std::hex << "class 0x" << s.id);
    int32_t image = 0, w = 0, h = 0;
    ASSERT_TRUE(picture_of(s.id, &image, &w, &h));
    const raster::Bitmap* b = get_bitmap(image);
    ASSERT_NE(b, nullptr);
    std::set<std::vector<uint32_t>> looks;
    for (const Band& band : s.bands) {
      std::vector<uint32_t> look;
      for (int32_t y = band.y; y < band.y + band.h; ++y)
        for (int32_t x = band.x; x < band.x + band.w; ++x) look.push_back(picture_pixel(b, x, y));
      if (s.flat) {
        for (uint32_t c : look) ASSERT_EQ(c, look[0]);
      }
      looks.insert(look);
    }
    EXPECT_EQ(looks.size(), s.bands.size());
  }
  // What the controls stretch across (the highlight's middle, the progress
  // bands, the push buttons' middles) is the same along each row, so stretching smears nothing.
  struct Stretched {
    int32_t id, top, w, h;
  };
  for (const Stretched& s : {Stretched{0x4502, 46, 3, 23}, {0x4900, 0, 98, 19}, {0x4901, 0, 98, 19},
                             {0x6103, 48, 3, 24}, {0x6103, 120, 3, 24}, {0x6103, 144, 3, 24}, {0x6103, 216, 3, 24}}) {
    SCOPED_TRACE(testing::Message() << std::hex << "class 0x" << s.id);
    int32_t image = 0, w = 0, h = 0;
    ASSERT_TRUE(picture_of(s.id, &image, &w, &h));
    const raster::Bitmap* b = get_bitmap(image);
    for (int32_t y = s.top; y < s.top + s.h; ++y)
      for (int32_t x = 1; x < s.w; ++x) ASSERT_EQ(picture_pixel(b, x, y), picture_pixel(b, 0, y)) << x << ", " << y;
  }
  // The close box: its two rows differ at every corner.
  int32_t image = 0, w = 0, h = 0;
  ASSERT_TRUE(picture_of(0x5309, &image, &w, &h));
  const raster::Bitmap* close = get_bitmap(image);
  EXPECT_NE(picture_pixel(close, 0, 0), picture_pixel(close, 0, 15));
  // The shadow is translucent, the button slices opaque.
  ASSERT_TRUE(picture_of(0x4700, &image, &w, &h));
  const uint32_t alpha = picture_pixel(get_bitmap(image), 0, 0) >> 24;
  EXPECT_GT(alpha, 0u);
  EXPECT_LT(alpha, 255u);
}

TEST_F(RegistryTest, FamiliesKeepTheirSkinBlocks) {
  EXPECT_EQ(skin_block(kSkinButton).height, 24);
  EXPECT_EQ(skin_block(kSkinGrid).height, 20);
  EXPECT_EQ(skin_block(kSkinGrid).other[0], 24);
  EXPECT_EQ(skin_block(kSkinScrollBar).other[0], 16);
  EXPECT_EQ(skin_block(kSkinScrollBar).other[1], 16);
  EXPECT_EQ(skin_block(kSkinScrollBar).other[2], 16);
  EXPECT_EQ(skin_block(kSkinCombo).height, 22);
  EXPECT_EQ(skin_block(kSkinTree).other[0], 0);
  EXPECT_EQ(skin_block(kSkinTree).other[1], 18);
  EXPECT_EQ(skin_block(kSkinDialog).other[0], 70);
  EXPECT_EQ(skin_block(kSkinPanel).height, 23);
  // Colours: as many as each family reads, opaque but for the dialog's shade.
  const std::pair<SkinFamily, int> counts[] = {{kSkinScrollBar, 5}, {kSkinGrid, 6}, {kSkinCombo, 6},
                                                {kSkinTree, 3},      {kSkinEdit, 5}, {kSkinPanel, 2}};
  for (auto [family, n] : counts)
    for (int i = 0; i < n; ++i) EXPECT_EQ(skin_block(family).colors[i][3], 255) << skin_file_name(family) << " " << i;
  const uint8_t shade_alpha = skin_block(kSkinDialog).colors[0][3];
  EXPECT_GT(shade_alpha, 0);
  EXPECT_LT(shade_alpha, 255);
  // Fonts: button 0 and 1, grid 0 to 3, edit 0 and 1.
  EXPECT_STREQ(skin_block(kSkinButton).fonts[0].face, "arial");
  EXPECT_EQ(skin_block(kSkinButton).fonts[0].size, 12);
  EXPECT_NE(std::memcmp(&skin_block(kSkinButton).fonts[0].red, &skin_block(kSkinButton).fonts[1].red, 3), 0);
  for (int i = 0; i < 4; ++i) EXPECT_GT(skin_block(kSkinGrid).fonts[i].size, 0) << i;
  EXPECT_STREQ(skin_block(kSkinEdit).fonts[0].face, "arial");
  EXPECT_EQ(skin_block(kSkinEdit).fonts[0].size, 12);
  EXPECT_GT(skin_block(kSkinEdit).fonts[1].size, 0);
  // A file without PROPERTY passes the previous block on.
  EXPECT_EQ(std::memcmp(&skin_block(kSkinTab), &skin_block(kSkinButton), sizeof(SkinProperty)), 0);
  EXPECT_EQ(std::memcmp(&skin_block(kSkinTip), &skin_block(kSkinPanel), sizeof(SkinProperty)), 0);
  // The shade has a block of its own.
  EXPECT_NE(std::memcmp(&skin_block(kSkinShade), &skin_block(kSkinTree), sizeof(SkinProperty)), 0);
}

TEST_F(RegistryTest, FixedTextClassesTakeTheirBoxesAndFlags) {
  struct Expect {
    int32_t id;
    uint32_t flags;
    int32_t width, height;
    int32_t size;
    uint32_t colour;
  };
  const Expect expected[] = {
      {0x4400, 0x1B0, 0, 0, 12, 0x000000},     {0x4100, 0xB0, 100, 15, 12, 0x000000},
      {0x4200, 0xB0, 0, 0, 11, 0x000000},      {0x4501, 0x2B0, 50, 24, 12, 0x000000},
      {0x4600, 0x2B0, 260, 20, 12, 0x000000},  {0x4021, 0x2A0, 320, 240, 12, 0x000000},
      {0x4020, 0xB0, 320, 240, 12, 0x000000},  {0x4022, 0xB0, 320, 240, 12, 0x073F8D},
      {0x4300, 0xA0, 0, 0, 12, 0x000000},
  };
  for (const Expect& e : expected) {
    SCOPED_TRACE(testing::Message() << std::hex << "class 0x" << e.id);
    const ClassRecord* r = get_class_record(current_stage(), e.id);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->kind, kClassText);
    const auto* tc = static_cast<const TextClass*>(r->definition);
    EXPECT_EQ(tc->flags, e.flags);
    EXPECT_EQ(class_width(e.id), e.width);
    EXPECT_EQ(class_height(e.id), e.height);
    EXPECT_EQ(tc->font_size, 20 * e.size);
    EXPECT_EQ(rgb(tc->color), e.colour);
    EXPECT_EQ(tc->color[3], 255);
    ASSERT_NE(tc->face, nullptr);
    EXPECT_EQ(std::u16string(tc->face), u"arial");
  }
  const auto* wrapped = static_cast<const TextClass*>(get_class_record(current_stage(), 0x4501)->definition);
  EXPECT_EQ(wrapped->extra_word0, 100);
  EXPECT_EQ(wrapped->extra_word1, -1);
  EXPECT_EQ(wrapped->extra_value, 100);
}

// A copy of the skin files without dlg.def.
// Start-up on a copy of the skin folder that lacks one file.
class MissingSkinTest : public ControlsTest {
 protected:
  virtual std::string missing() const = 0;
  void SetUp() override {
    char16_t bin[256] = {};
    kv::host::exe_directory(bin, 256);
    const fs::path from = kv::host::native_path(bin);
    folder_ = fs::temp_directory_path() / ("kv_skins_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    for (int32_t f = 0; f < kSkinFamilies; ++f) {
      const std::string name = skin_file_name(static_cast<SkinFamily>(f));
      if (name != missing()) fs::copy_file(from / name, folder_ / name, fs::copy_options::overwrite_existing);
    }
    const std::u16string wide = (folder_.u16string() + u"/");
    set_skin_folder(wide.c_str());
    testing::internal::CaptureStderr();
    ControlsTest::SetUp();
    errors_ = testing::internal::GetCapturedStderr();
  }
  void TearDown() override {
    ControlsTest::TearDown();
    fs::remove_all(folder_);
  }
  fs::path folder_;
  std::string errors_;
};

class MissingDialogSkinTest : public MissingSkinTest {
  std::string missing() const override { return "dlg.def"; }
};

class MissingShadeSkinTest : public MissingSkinTest {
  std::string missing() const override { return "shade.def"; }
};

TEST_F(MissingDialogSkinTest, TheDialogTakesTheShadeBlockAndStartUpGoesOn) {
  EXPECT_EQ(std::memcmp(&skin_block(kSkinDialog), &skin_block(kSkinShade), sizeof(SkinProperty)), 0);
  EXPECT_NE(errors_.find("dlg.def"), std::string::npos) << errors_;
  EXPECT_EQ(std::count(errors_.begin(), errors_.end(), '\n'), 1) << errors_;
  EXPECT_EQ(get_class_record(current_stage(), 0x5301), nullptr);
  EXPECT_EQ(control_class_count(), 32);
  EXPECT_EQ(find_control_class(u"dialog"), 0x8008);
  // The other files loaded from the copy.
  EXPECT_EQ(skin_block(kSkinEdit).fonts[0].size, 12);
  EXPECT_EQ(class_width(0x6103), 3);
}

// Without dlg.def a message box still opens, lays out and closes: its frame
// pieces and icon are missing, its values are those the block kept.
TEST_F(MissingDialogSkinTest, AMessageBoxStillOpensAndCloses) {
  Instance* box = show_message_box(u"No frame", u"Title", kDialogOkCancel);
  ASSERT_NE(box, nullptr);
  frame();
  const int32_t bw = dialog_button_width();
  EXPECT_EQ(bw, skin_block(kSkinDialog).other[0] ? skin_block(kSkinDialog).other[0] : 70);
  EXPECT_EQ(dialog_record(box)->width, std::max(8 * 7 + 100, 2 * (bw + 3) + 15));
  EXPECT_EQ(find_child(find_child(box, 14), 1), nullptr);  // an empty holder: no corner class
  EXPECT_EQ(find_child(box, 60), nullptr);
  send_message(box, box, DIALOG_CLOSE, 0, 0);
  frame();
  EXPECT_EQ(find_child(dialogs, 1), nullptr);
}

// Without shade.def the shadow class 0x4700 is missing and no piece is made;
// a class of size 0 in its place (a skin whose picture has no size) gives
// pieces that keep the scale 1.0 instead of dividing by 0.
TEST_F(MissingShadeSkinTest, ShadowPiecesKeepTheScaleOne) {
  Instance* holder = create(u"normalSprite", root(), 10, 10, 0x4000);
  EXPECT_EQ(create_shadow_corner(holder, 0, 0, kCreateVisible, 1, 3, 3, 1), nullptr);
  const std::u16string text = u"Tip";
  send_tip(TIP_SET_TEXT, reinterpret_cast<intptr_t>(text.c_str()));
  send_tip(TIP_SHOW, 1);
  frame();
  EXPECT_TRUE(is_visible(get_tip_popup()));

  define_rect_shape(current_stage(), kShadowClass, 0, 0);
  ASSERT_EQ(class_width(kShadowClass), 0);
  Instance* corner = create_shadow_corner(holder, 0, 0, kCreateVisible, 1, 3, 3, 1);
  Instance* edge = create_shadow_edge(holder, 0, 0, kCreateVisible, 2, 40, 3, 3);
  for (Instance* piece : {corner, edge}) {
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->matrix.sx, 0x10000);
    EXPECT_EQ(piece->matrix.sy, 0x10000);
  }
  EXPECT_EQ(edge->content_matrix.sy, 0x10000 + 0x30000);  // the outer edge's stretch still applies
  frame();
}

}  // namespace
}  // namespace kv::ui::test
