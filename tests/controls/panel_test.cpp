// "panel", "radio" and "progressBar" on the installed skins: the panel's
// title bar, label, icon height and fold button; radio and check-box
// presses with their notifications and masks; the progress fill measured
// in the back buffer, with the limits of max and value.
#include "controls_fixture.h"
#include "libplenzo/controls/panel/panel.h"
#include "libplenzo/controls/text/text_classes.h"
#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/core/skin/skin.h"

namespace kv::ui::test {
namespace {

using PanelTest = ControlsTest;

constexpr uint32_t kBody = 0xF0F5FC;        // panel.def colour 1
constexpr uint32_t kTitleMiddle = 0xC6D7EF;  // panel_title_middle.png, first band

// Sends a message from an instance to itself and returns the handler's result; p and n default to
// 0 for messages that need neither.
intptr_t msg(Instance* target, int32_t message, intptr_t p = 0, intptr_t n = 0) {
  return send_message(target, target, message, p, n);
}

TEST_F(PanelTest, TitleWithoutIconPutsTheLabelAfterTheMarginAndTheBodyBelowTheBar) {
  // The panel sits at (20, 30) on the root, so every pixel() check below adds those offsets to
  // panel-local coordinates.
  Instance* panel = create(u"panel", root(), 20, 30, 0x4001);
  ASSERT_NE(panel_data(panel), nullptr);
  // The size is set before the first frame so the body is drawn at 300 x 200; the last pixel check
  // depends on that height.
  msg(panel, MSG_SET_SIZE, 300, 200);
  msg(panel, PANEL_SET_TITLE, reinterpret_cast<intptr_t>(u"Folder"));
  // Renders into the back buffer; pixel() reads only what the last frame drew.
  frame();
  PanelData* d = panel_data(panel);
  // With no icon the bar is 23 pixels high; the next test shows an icon taller than that raising
  // it.
  EXPECT_EQ(d->title_height, 23);
  Instance* label = find_child(panel, kPanelTitleLabelId);
  ASSERT_NE(label, nullptr);
  int32_t x = 0, y = 0;
  get_position(label, &x, &y);
  // The label starts 9 pixels from the panel's left edge when there is no icon; with a 20-pixel
  // icon it moves to 29.
  EXPECT_EQ(x, 9);
  EXPECT_EQ(y, 4);
  EXPECT_EQ(text_of(label), u"Folder");
  // PANEL_GET_TITLE returns the stored title as a pointer packed into intptr_t; it is copied into
  // a string before comparing.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(msg(panel, PANEL_GET_TITLE))), u"Folder");
  // The bar's three pieces, then the body from the title height down.
  EXPECT_NE(find_child(panel, 1), nullptr);
  EXPECT_NE(find_child(panel, 2), nullptr);
  EXPECT_NE(find_child(panel, 3), nullptr);
  // Column 150 is the middle of the 300-pixel width; row 2 lies inside the bar, where the title's
  // middle piece is drawn.
  EXPECT_EQ(pixel(20 + 150, 30 + 2), kTitleMiddle);
  // Row 24 is past the 23-pixel bar, so it already shows the body colour.
  EXPECT_EQ(pixel(20 + 150, 30 + 24), kBody);
  EXPECT_EQ(pixel(20 + 150, 30 + 190), kBody);
  EXPECT_NE(pixel(20 + 150, 30 + 210), kBody);  // clipped to 300 x 200
}

TEST_F(PanelTest, ATallIconRaisesTheTitleHeightAndLongTitlesAreCut) {
  Stage* stage = current_stage();
  // Defines a 20 x 30 rectangle shape under the id the panel then takes as its icon.
  define_rect_shape(stage, 0x7A01, 20, 30);
  Instance* panel = create(u"panel", root(), 0, 0, 0x4001);
  msg(panel, PANEL_SET_ICON, 0x7A01);
  // The icon's 30 pixels exceed the 23 of a bare bar, so the title height follows the icon even
  // before any title is set.
  EXPECT_EQ(panel_data(panel)->title_height, 30);
  Instance* icon = find_child(panel, kPanelIconId);
  ASSERT_NE(icon, nullptr);
  msg(panel, PANEL_SET_TITLE, reinterpret_cast<intptr_t>(u"T"));
  // Adding a title afterwards keeps the height at the icon's 30.
  EXPECT_EQ(panel_data(panel)->title_height, 30);
  int32_t x = 0;
  get_position(find_child(panel, kPanelTitleLabelId), &x, nullptr);
  // 29 is the 9-pixel margin plus the icon's 20-pixel width.
  EXPECT_EQ(x, 29);  // after the icon's 20 px
  // An icon id of 0 removes the icon child rather than keeping an empty one.
  msg(panel, PANEL_SET_ICON, 0);
  EXPECT_EQ(find_child(panel, kPanelIconId), nullptr);

  // 400 characters exceed what the record keeps; the stored title is cut to its first 255.
  std::u16string long_title(400, u'x');
  msg(panel, PANEL_SET_TITLE, reinterpret_cast<intptr_t>(long_title.c_str()));
  EXPECT_EQ(std::u16string(panel_data(panel)->title).size(), 255u);
  msg(panel, PANEL_SET_TITLE, 0);  // ignored
  // The null title left the earlier 255-character title in place.
  EXPECT_EQ(std::u16string(panel_data(panel)->title).size(), 255u);
}

TEST_F(PanelTest, TheFoldButtonTogglesItsBandAndRaisesToggled) {
  // No size is sent, so the panel keeps the 400-pixel width that the fold button's expected x
  // assumes.
  Instance* panel = create(u"panel", root(), 10, 10, 0x4001);
  // Collects the panel's NT_TOGGLED notifications into notes.
  record(panel, NT_TOGGLED);
  msg(panel, PANEL_SET_FOLD_STATE, 1);  // no fold button yet: ignored
  EXPECT_EQ(msg(panel, PANEL_GET_FOLD_STATE), 0);
  msg(panel, PANEL_SET_FOLD, kRadioClass);  // any strip serves as fold image
  msg(panel, PANEL_SET_TITLE, reinterpret_cast<intptr_t>(u"Folder"));
  Instance* button = find_child(panel, kPanelFoldId);
  ASSERT_NE(button, nullptr);
  int32_t bx = 0, by = 0;
  get_position(button, &bx, &by);
  // The fold button is right-aligned: the strip class's width back from the 400-pixel edge, less
  // another 4 pixels.
  EXPECT_EQ(bx, 400 - class_width(kRadioClass) - 4);
  EXPECT_EQ(by, 4);
  Instance* image = find_child(button, 1);
  ASSERT_NE(image, nullptr);
  // Child 1 of the button is its image; a content offset of 0 shows the unfolded band.
  EXPECT_EQ(image->content_matrix.ty, 0);
  // Screen point 3 pixels inside the button: the panel's origin (10, 10) plus the button's offset.
  const int32_t px = 10 + bx + 3, py = 10 + by + 3;
  click(px, py);
  // Folded, the image content is shifted by one class width, converted to twips, which brings the
  // second band into view.
  EXPECT_EQ(image->content_matrix.ty, to_twips(class_width(kRadioClass)));
  EXPECT_EQ(msg(panel, PANEL_GET_FOLD_STATE), 1);
  click(px, py);
  EXPECT_EQ(image->content_matrix.ty, 0);
  // Exactly two notes for two presses, carrying the new fold state 1 and then 0 in p.
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0], (Note{NT_TOGGLED, panel, 1, 0}));
  EXPECT_EQ(notes[1], (Note{NT_TOGGLED, panel, 0, 0}));
  // By message: the band follows, no notification.
  msg(panel, PANEL_SET_FOLD_STATE, 1);
  EXPECT_EQ(image->content_matrix.ty, to_twips(class_width(kRadioClass)));
  // Still two notes: a state set by message raises no NT_TOGGLED.
  EXPECT_EQ(notes.size(), 2u);
  msg(panel, PANEL_SET_FOLD, 0);
  // A fold image of 0 removes the button again.
  EXPECT_EQ(find_child(panel, kPanelFoldId), nullptr);
}

TEST_F(PanelTest, RadioPressesSelectTheEntryUnderThePointer) {
  // The radio sits at (40, 50), so clicks add 40 to entry x offsets and aim at row 55 inside it.
  Instance* radio = create(u"radio", root(), 40, 50, 0x4001);
  ASSERT_NE(radio_data(radio), nullptr);
  record(radio, NT_SELECTED);
  // RADIO_ADD_AT_X takes the entry's x offset in p and its id in n; here the ids equal the
  // indices.
  msg(radio, RADIO_ADD_AT_X, 0, 0);
  msg(radio, RADIO_ADD_AT_X, 150, 1);
  frame();
  click(40 + 10, 55);
  EXPECT_EQ(radio_get_selection(radio), 0);
  click(40 + 14, 55);
  EXPECT_EQ(radio_get_selection(radio), 0);
  // Both presses land on entry 0, which leaves the selection at 0 and raises no NT_SELECTED.
  EXPECT_TRUE(notes.empty());
  // Offset 160 lies 10 pixels into the entry that starts at 150.
  click(40 + 160, 55);
  EXPECT_EQ(radio_get_selection(radio), 1);
  ASSERT_EQ(notes.size(), 1u);
  // p carries the new index 1; n is 0.
  EXPECT_EQ(notes[0], (Note{NT_SELECTED, radio, 1, 0}));
  // RADIO_GET_ID answers the id of the selected entry, 1 here as well.
  EXPECT_EQ(msg(radio, RADIO_GET_ID), 1);
  // The selected image shows its band from row 46.
  EXPECT_EQ(find_child(radio, 1)->content_matrix.ty, to_twips(kRadioSelectedRow));
  // Entry images are found by their entry ids; the unselected entry keeps its band at offset 0.
  EXPECT_EQ(find_child(radio, 0)->content_matrix.ty, 0);
  // By id, without notification; an unknown id changes nothing.
  msg(radio, RADIO_SELECT_ID, 0);
  EXPECT_EQ(radio_get_selection(radio), 0);
  msg(radio, RADIO_SELECT_ID, 77);
  // Id 77 matches no entry, so the selection stays 0.
  EXPECT_EQ(radio_get_selection(radio), 0);
  EXPECT_EQ(notes.size(), 1u);
  // A null radio answers 0.
  EXPECT_EQ(radio_get_selection(nullptr), 0);
}

TEST_F(PanelTest, VerticalRadioHitsAlongY) {
  Instance* radio = create(u"radio", root(), 0, 100, 0x4001);
  // RADIO_ADD_AT_Y places entries by y offset, so hits are judged along y while x stays at 5
  // inside the radio.
  msg(radio, RADIO_ADD_AT_Y, 0, 10);
  msg(radio, RADIO_ADD_AT_Y, 30, 11);
  click(5, 100 + 35);
  EXPECT_EQ(msg(radio, RADIO_GET_ID), 11);
  click(5, 100 + 20);  // between the entries
  // That press hit no entry, so id 11 stays selected.
  EXPECT_EQ(msg(radio, RADIO_GET_ID), 11);
}

TEST_F(PanelTest, CheckBoxModeTogglesAnUnsignedMaskOfThirtyTwoEntries) {
  Instance* radio = create(u"radio", root(), 0, 0, 0x4001);
  // Switches the radio to check-box mode, where the selection is a bit mask of checked entries
  // instead of an index.
  radio_set_multi(radio);
  // 822 pixels fit 41 entries 20 pixels apart, the last starting at 800.
  msg(radio, MSG_SET_SIZE, 822, 20);
  record(radio, NT_SELECTED);
  // Entry i sits at x = i * 20 with id 100 + i.
  for (int32_t i = 0; i < 41; ++i) msg(radio, RADIO_ADD_AT_X, i * 20, 100 + i);
  frame();
  // The radio is at (0, 0), so a press 5 pixels into slot index lands on that entry in screen
  // coordinates too.
  const auto hit = [&](int32_t index) { click(index * 20 + 5, 5); };
  hit(0);
  EXPECT_EQ(radio_get_selection(radio), 1);
  hit(2);
  // 5 = bit 0 | bit 2.
  EXPECT_EQ(radio_get_selection(radio), 5);
  hit(0);
  // A second press on entry 0 clears its bit: 5 becomes 4.
  EXPECT_EQ(radio_get_selection(radio), 4);
  // Each entry's child takes the checked or unchecked class to match its bit.
  EXPECT_EQ(find_child(radio, 102)->class_record->id, kRadioChecked);
  EXPECT_EQ(find_child(radio, 100)->class_record->id, kRadioUnchecked);
  // The selection 4 names entry 4 by chance; a mask that is no index answers -1.
  EXPECT_EQ(msg(radio, RADIO_GET_ID), 104);
  hit(31);
  // Bit 31 sets the sign of the int32 selection, so it is compared as unsigned.
  EXPECT_EQ(static_cast<uint32_t>(radio_get_selection(radio)), 0x80000004u);
  EXPECT_EQ(msg(radio, RADIO_GET_ID), -1);
  const size_t before = notes.size();
  // Entry 40 has no bit in a 32-bit mask: the press changes nothing and raises nothing.
  hit(40);
  EXPECT_EQ(static_cast<uint32_t>(radio_get_selection(radio)), 0x80000004u);
  EXPECT_EQ(notes.size(), before);
  // Four notes, one for each of the presses on entries 0, 2, 0 and 31.
  ASSERT_EQ(notes.size(), 4u);
  // p carries the whole mask, bit 31 included.
  EXPECT_EQ(notes[3], (Note{NT_SELECTED, radio, intptr_t{0x80000004}, 4}));

  // The record holds 128 entries: the 129th is refused.
  for (int32_t i = 41; i < 140; ++i) msg(radio, RADIO_ADD_AT_Y, i, i);
  // 41 + 99 entries were offered, but the count stops at kRadioEntries.
  EXPECT_EQ(radio_data(radio)->count, kRadioEntries);
}

class ProgressBarTest : public ControlsTest {
 protected:
  static constexpr uint32_t kFill = 0x48A05A;        // progress_fill.png
  static constexpr uint32_t kBackground = 0xECF1F8;  // progress_background.png
  static constexpr int32_t kX = 30, kY = 100;
  // Pixels of the fill colour along the middle row of the bar.
  int32_t filled() const {
    int32_t n = 0;
    // Row kY + 8 crosses the bar; 500 pixels cover the 470-pixel bar with room to spare, and each
    // comparison adds 1 or 0.
    for (int32_t x = kX; x < kX + 500; ++x) n += pixel(x, kY + 8) == kFill;
    return n;
  }
  // Offset of the first fill pixel from the bar's left edge, or -1 when none is drawn.
  int32_t first_filled() const {
    for (int32_t x = kX; x < kX + 500; ++x)
      if (pixel(x, kY + 8) == kFill) return x - kX;
    return -1;
  }
};

TEST_F(ProgressBarTest, TheFillCoversValueOverMaxOfTheInnerWidth) {
  Instance* bar = create(u"progressBar", root(), kX, kY, 0x4001);
  ASSERT_NE(progress_data(bar), nullptr);
  frame();
  // Before any message the fill is drawn full at about 98 pixels; setting the size then leaves it
  // empty.
  EXPECT_NEAR(filled(), 98, 1);  // full until the first message
  msg(bar, MSG_SET_SIZE, 470, 15);
  frame();
  EXPECT_LE(filled(), 1);
  EXPECT_EQ(pixel(kX + 100, kY + 8), kBackground);
  // 50 of 100 covers half of 470, that is 235 pixels, starting 2 pixels in.
  msg(bar, PROGRESS_SET_POS, 50, 100);
  frame();
  EXPECT_NEAR(filled(), 235, 1);
  EXPECT_EQ(first_filled(), 2);
  // Offset 242 is past the 2 + 235 end, so the background shows there.
  EXPECT_EQ(pixel(kX + 2 + 240, kY + 8), kBackground);
  msg(bar, PROGRESS_SET_POS, 150, 100);
  frame();
  // A value above max is held to the full 470 rather than 705.
  EXPECT_NEAR(filled(), 470, 1);
  EXPECT_EQ(first_filled(), 2);
}

TEST_F(ProgressBarTest, NoPositiveMaxOrANegativeValueShowsAnEmptyFill) {
  Instance* bar = create(u"progressBar", root(), kX, kY, 0x4001);
  msg(bar, MSG_SET_SIZE, 470, 15);
  const struct {
    int32_t value, max;
  } cases[] = {{5, 0}, {5, -10}, {-20, 100}, {0, 100}};
  for (const auto& c : cases) {
    // Each case starts from a full bar so an empty fill comes from the case itself.
    msg(bar, PROGRESS_SET_POS, 100, 100);
    frame();
    ASSERT_GT(filled(), 400);
    msg(bar, PROGRESS_SET_POS, c.value, c.max);
    frame();
    // The streamed value and max name the failing case.
    EXPECT_LE(filled(), 1) << c.value << "/" << c.max;
    EXPECT_EQ(progress_data(bar)->fill->matrix.sx & 1, 1);
  }
}

}  // namespace
}  // namespace kv::ui::test
