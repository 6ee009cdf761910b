// The grid on the headless host: columns, rows, moving, cell positions,
// icon columns, selection by pointer, keys and wheel, scrolling to the last
// row, dividers, tips, bound rows on scan's setting rows with their check
// boxes and in-place editors, and the bounds of every in-place write.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "controls_fixture.h"
#include "stage_cleanup.h"
#include "tip_spy.h"
#include "libplenzo/controls/combo/combo_box.h"
#include "libplenzo/controls/grid/grid.h"
#include "libplenzo/controls/scrollbar/scroll_bar.h"
#include "libplenzo/controls/textedit/text_edit.h"
#include "libplenzo/controls/tip/tip_popup.h"
#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/host/host.h"
#include "scan/config_tables.h"
#include "platform/text.h"

namespace kv::ui::test {
namespace {

using kv::scan::SettingCell;

constexpr int32_t kGridX = 20, kGridY = 30;  // where the grids stand in the window

void set_units(char16_t* dst, const std::u16string& s) {
  for (size_t i = 0; i < s.size(); ++i) dst[i] = s[i];
  dst[s.size()] = 0;
}

class GridTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    ASSERT_NE(get_tip_popup(), nullptr);
    start_tip_spy(&tips);
  }
  void TearDown() override {
    stop_tip_spy();
    remove_root_children();
    ControlsTest::TearDown();
  }

  Instance* make_grid(int32_t width, int32_t height, bool bound = false) {
    Instance* g = create(u"Grid", nullptr, kGridX, kGridY, 60);
    EXPECT_NE(grid_record(g), nullptr);
    msg(g, MSG_SET_SIZE, width, height);
    if (bound) msg(g, GRID_BIND_ROWS);
    for (int32_t n : {NT_SELECTED, NT_PRESSED, NT_CELL_CLICK, NT_CELL_RCLICK, NT_CELL_CHANGED}) record(g, n);
    return g;
  }
  static intptr_t msg(Instance* g, int32_t message, intptr_t p = 0, intptr_t n = 0) {
    return send_message(g, g, message, p, n);
  }
  static int32_t add_column(Instance* g, const char16_t* name, int32_t width) {
    return static_cast<int32_t>(msg(g, GRID_ADD_COLUMN, ptr(name), width));
  }
  // The texts of the body's labels, in object order.
  static std::vector<std::u16string> body_texts(Instance* g) {
    std::vector<std::u16string> out;
    const GridRecord* r = grid_record(g);
    for (int32_t id = kGridFirstBodyObject; id <= r->last_body_id; ++id) {
      Instance* child = find_child(r->body, id);
      if (child && child->kind == kClassText) out.push_back(text_of(child));
    }
    return out;
  }
  static int32_t body_class(Instance* g, int32_t id) {
    Instance* child = find_child(grid_record(g)->body, id);
    return child && child->class_record ? child->class_record->id & 0xFFFF : 0;
  }
  // Window point inside row `view_row` of the view, x pixels into the grid.
  static int32_t row_y(Instance* g, int32_t view_row) {
    const GridRecord* r = grid_record(g);
    return kGridY + r->header_height + view_row * r->row_height + r->row_height / 2;
  }
  std::vector<Note> notes_of(int32_t number) const {
    std::vector<Note> out;
    for (const Note& n : notes)
      if (n.notification == number) out.push_back(n);
    return out;
  }
  std::vector<TipCall> tips;
};

// ---------------------------------------------------------------------------
// Model

TEST_F(GridTest, ColumnsAreAddedUpToSixteenWithShortNames) {
  Instance* g = make_grid(500, 300);
  const GridRecord* r = grid_record(g);
  EXPECT_EQ(r->width, 500);
  EXPECT_EQ(r->row_height, 20);
  EXPECT_EQ(r->header_height, 24);
  EXPECT_EQ(r->single_select, 1);
  EXPECT_EQ(get_instance_id(r->header), kGridHeaderId);
  EXPECT_EQ(get_instance_id(r->body), kGridBodyId);
  EXPECT_EQ(add_column(g, u"Wide", 300), 0);
  EXPECT_EQ(r->columns[0].min_width, 150);
  EXPECT_EQ(add_column(g, u"Narrow", 80), 1);
  EXPECT_EQ(r->columns[1].min_width, 80);
  EXPECT_EQ(find_child(g, kGridDividerId), r->columns[0].divider);  // right of column 0
  EXPECT_EQ(add_column(g, nullptr, 50), 0);
  EXPECT_EQ(add_column(g, u"zero", 0), 0);
  const std::u16string name64(64, u'n'), name63(63, u'n');
  EXPECT_EQ(add_column(g, name64.c_str(), 50), kGridRefused);
  EXPECT_EQ(add_column(g, name63.c_str(), 50), 2);
  while (r->column_count < kGridMaxColumns) add_column(g, u"c", 20);
  EXPECT_EQ(add_column(g, u"17th", 20), kGridRefused);
  EXPECT_EQ(r->column_count, 16);
  // An ordinary grid takes no bound row, a bound grid no ordinary row.
  char16_t* texts[16] = {};
  uint8_t flags[2] = {};
  EXPECT_EQ(msg(g, GRID_ADD_BOUND_ROW, ptr(texts), ptr(flags)), 0);
  Instance* b = create(u"Grid", nullptr, 0, 0, 61);
  msg(b, GRID_BIND_ROWS);
  add_column(b, u"Name", 100);
  EXPECT_EQ(grid_add_row(b, nullptr, nullptr, {u"x"}), nullptr);
  EXPECT_EQ(msg(b, GRID_ADD_BOUND_ROW, 0, ptr(flags)), 0);
  char16_t name[] = u"bound";
  char16_t* one[1] = {name};
  EXPECT_NE(msg(b, GRID_ADD_BOUND_ROW, ptr(one), ptr(flags)), 0);
  EXPECT_EQ(msg(b, GRID_GET_ROW_COUNT), 1);
}

// Column setters act on a column in range with a usable value only; row
// messages act on one of the grid's own rows only (a row of another grid or
// a stray pointer is refused).
TEST_F(GridTest, SettersTakeOnlyTheirOwnColumnsAndRows) {
  Instance* g = make_grid(400, 200);
  GridRecord* r = grid_record(g);
  add_column(g, u"Name", 100);
  add_column(g, u"Value", 100);
  const uint8_t red[4] = {200, 10, 20, 255};
  const struct {
    const char* name;
    int32_t message;
    intptr_t column, n;
    int32_t GridColumn::*field;
    int32_t expected;  // the field of column 1 afterwards
  } columns[] = {
      {"width", GRID_SET_COLUMN_WIDTH, 1, 77, &GridColumn::width, 77},
      {"width 0 refused", GRID_SET_COLUMN_WIDTH, 1, 0, &GridColumn::width, 77},
      {"width of column 2 refused", GRID_SET_COLUMN_WIDTH, 2, 55, &GridColumn::width, 77},
      {"bold", GRID_SET_COLUMN_BOLD, 1, 0, &GridColumn::bold, 1},
      {"trailing image", GRID_SET_TRAILING_IMAGE, 1, 9, &GridColumn::trailing_image, 9},
      {"trailing image 0 refused", GRID_SET_TRAILING_IMAGE, 1, 0, &GridColumn::trailing_image, 9},
      {"value column", GRID_SET_VALUE_COLUMN, 1, 0, &GridColumn::value_column, 1},
      {"value column's image", GRID_SET_VALUE_COLUMN, 1, 0, &GridColumn::trailing_image, kGridValueImage},
      {"fixed width", GRID_SET_FIXED_WIDTH, 1, 3, &GridColumn::fixed_width, 1},
      {"fixed width off", GRID_SET_FIXED_WIDTH, 1, 0, &GridColumn::fixed_width, 0},
      {"fixed width of column -1 refused", GRID_SET_FIXED_WIDTH, -1, 1, &GridColumn::fixed_width, 0},
  };
  for (const auto& c : columns) {
    EXPECT_EQ(msg(g, c.message, c.column, c.n), 0) << c.name;
    EXPECT_EQ(r->columns[1].*c.field, c.expected) << c.name;
  }
  EXPECT_EQ(r->columns[0].bold, 0);
  EXPECT_EQ(r->columns[0].width, 100);
  msg(g, GRID_SET_COLUMN_COLOUR, 1, 0);  // no colour: refused
  EXPECT_EQ(r->columns[1].text_colour[0], 0);
  msg(g, GRID_SET_COLUMN_COLOUR, 1, ptr(red));
  EXPECT_EQ(std::vector<uint8_t>(r->columns[1].text_colour, r->columns[1].text_colour + 4),
            std::vector<uint8_t>(red, red + 4));
  EXPECT_EQ(r->flat_frame, 0);
  msg(g, GRID_FLAT_FRAME);
  EXPECT_EQ(r->flat_frame, 1);

  GridRow* row = grid_add_row(g, nullptr, nullptr, {u"a", u"b"});
  ASSERT_NE(row, nullptr);
  Instance* other = make_grid(300, 100);
  add_column(other, u"Name", 100);
  GridRow* foreign = grid_add_row(other, nullptr, nullptr, {u"f"});
  ASSERT_NE(foreign, nullptr);
  EXPECT_EQ(msg(g, GRID_GET_ROW, 0), ptr(row));
  EXPECT_EQ(msg(g, GRID_GET_ROW, 1), 0);
  EXPECT_EQ(msg(g, GRID_GET_ROW, -1), 0);
  EXPECT_EQ(msg(g, GRID_GET_ROW_EDITORS, ptr(row)), ptr(row->cell_editor));
  EXPECT_EQ(msg(g, GRID_GET_ROW_EDITORS, ptr(foreign)), 0);
  EXPECT_EQ(msg(g, GRID_GET_ROW_EDITORS, 0), 0);
  for (intptr_t n : {5, 0, 1}) {
    msg(g, GRID_SET_ROW_CHECKED, ptr(row), n);
    EXPECT_EQ(row->checked, n ? 1 : 0);
    EXPECT_EQ(msg(g, GRID_GET_ROW_CHECKED, ptr(row)), n ? 1 : 0);
    EXPECT_EQ(msg(g, GRID_GET_ROW_CHECKED, 0, 0x10000), n ? 1 : 0);  // by index, the high half ignored
  }
  msg(g, GRID_SET_ROW_CHECKED, ptr(foreign), 1);
  EXPECT_EQ(foreign->checked, 0);
  EXPECT_EQ(msg(g, GRID_GET_ROW_CHECKED, ptr(foreign)), 0);
  std::u16string tip = u"alt tip";
  msg(g, GRID_SET_ROW_TIP_ALT, ptr(row), ptr(tip.data()));
  EXPECT_EQ(msg(g, GRID_GET_ROW_TIP, ptr(row)), ptr(tip.data()));
  msg(g, GRID_SET_ROW_TIP_ALT, ptr(foreign), ptr(tip.data()));
  EXPECT_EQ(foreign->tip, nullptr);
  EXPECT_EQ(msg(g, GRID_GET_ROW_TIP, ptr(foreign)), 0);
  EXPECT_EQ(msg(g, GRID_GET_CELL_TEXT, ptr(foreign), 0), 0);
  EXPECT_EQ(msg(g, GRID_GET_CELL_TEXT, ptr(row), 2), 0);
  msg(g, GRID_SET_ROW_DATA, 0 | (1 << 16), 42);
  EXPECT_EQ(msg(g, GRID_GET_ROW_DATA, 0, 1), 42);
  msg(g, GRID_SET_ROW_DATA, 0 | (1 << 16), 0);  // 0 is refused
  EXPECT_EQ(row->data[1], 42);
  EXPECT_EQ(msg(g, GRID_SET_TIP_MARKUP, 3), 0);
  EXPECT_EQ(r->tip_markup, 3);
}

TEST_F(GridTest, MovingRowsAndCellPositions) {
  struct Case {
    int32_t from, to;
    const char16_t* order;
  };
  for (const Case& c : {Case{0, 2, u"BACD"}, Case{3, 1, u"ADBC"}, Case{1, 2, u"ABCD"}, Case{0, 4, u"BCDA"},
                        Case{2, 0, u"CABD"}, Case{0, 5, u"ABCD"}, Case{-1, 2, u"ABCD"}, Case{4, 0, u"ABCD"}}) {
    Instance* g = make_grid(300, 300);
    add_column(g, u"Name", 100);
    for (const char16_t* t : {u"A", u"B", u"C", u"D"}) grid_add_row(g, nullptr, nullptr, {t});
    msg(g, GRID_SELECT_ROW, 0);
    msg(g, GRID_MOVE_ROW, c.from, c.to);
    std::u16string order;
    for (int32_t i = 0; i < 4; ++i) order += grid_cell_text(g, i, 0);
    EXPECT_EQ(order, c.order) << c.from << " to " << c.to;
    EXPECT_EQ(body_texts(g), std::vector<std::u16string>({order.substr(0, 1), order.substr(1, 1), order.substr(2, 1),
                                                          order.substr(3, 1)}));
    // The row keeps its selection.
    EXPECT_EQ(reinterpret_cast<GridRow*>(msg(g, GRID_GET_SELECTED_ROW))->text[0], std::u16string_view(u"A"));
    Instance* ref = g;
    remove_instance(&ref);
    frame();
  }
  // Widths {100, 150}: x of column 2 is 250, y of row 3 is 3 x 20 + 24.
  Instance* g = make_grid(400, 224);
  add_column(g, u"One", 100);
  add_column(g, u"Two", 150);
  for (int i = 0; i < 12; ++i) grid_add_row(g, nullptr, nullptr, {u"r", u"s"});
  EXPECT_EQ(msg(g, GRID_GET_CELL_POSITION, 3, 2), 0x00FA0054);
  EXPECT_EQ(msg(g, GRID_GET_CELL_POSITION, 9, 0), 9 * 20 + 24);  // the last visible row
  EXPECT_EQ(msg(g, GRID_GET_CELL_POSITION, 10, 0), -1);
  msg(g, GRID_SELECT_ROW, 11);
  EXPECT_EQ(grid_record(g)->top_row, 2);
  EXPECT_EQ(msg(g, GRID_GET_CELL_POSITION, 1, 1), -1);
  EXPECT_EQ(msg(g, GRID_GET_CELL_POSITION, 11, 1), 100 * 65536 + 9 * 20 + 24);
  EXPECT_EQ(msg(g, GRID_GET_CELL_POSITION, 11, 3), -1);  // a column above the count
  // No whole row fits: selecting takes the row as the top one, no division.
  msg(g, MSG_SET_SIZE, 400, 30);
  msg(g, GRID_SELECT_ROW, 5);
  EXPECT_EQ(grid_record(g)->top_row, 5);
  EXPECT_EQ(msg(g, GRID_GET_CELL_POSITION, 5, 0), -1);
}

// A cell text wider than its cell ends in an ellipsis where it is cut; the
// row keeps it whole, and a text that fits shows unchanged.
TEST_F(GridTest, ACellTextWiderThanItsCellEndsInAnEllipsis) {
  Instance* g = make_grid(300, 200);
  add_column(g, u"Size", 60);
  add_column(g, u"Type", 80);
  const std::u16string whole = u"Configuration File of the Scanner";
  grid_add_row(g, nullptr, nullptr, {u"12 KB", whole.c_str()});
  frame();
  const std::vector<std::u16string> shown = body_texts(g);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], u"12 KB");
  ASSERT_GT(shown[1].size(), 1u);
  EXPECT_EQ(shown[1].back(), u'\u2026');
  EXPECT_LT(shown[1].size(), whole.size());
  EXPECT_EQ(whole.rfind(shown[1].substr(0, shown[1].size() - 1), 0), 0u);
  EXPECT_EQ(std::u16string(grid_cell_text(g, 0, 1)), whole);
}

TEST_F(GridTest, OwnedTextsGrowAndBorrowedPointersAreNeverFreed) {
  Instance* g = make_grid(400, 300);
  add_column(g, u"Name", 100);
  add_column(g, u"Value", 100);
  msg(g, GRID_SET_VALUE_COLUMN, 1);
  GridRow* row = grid_add_row(g, nullptr, u"t", {u"a", u"b"});
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->capacity[1], 2);
  const std::u16string longer = u"a text much longer than the one before";
  grid_set_cell_text(g, longer.c_str(), 0, 1);
  EXPECT_EQ(std::u16string(grid_cell_text(g, 0, 1)), longer);
  msg(g, GRID_SET_ROW_TIP_TEXT, ptr(row), ptr(longer.c_str()));
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(msg(g, GRID_GET_ROW_TIP, ptr(row)))), longer);
  // Caller pointers stored by 17 and 21 stay the caller's.
  std::u16string tip = u"caller tip", value = u"caller value";
  msg(g, GRID_SET_ROW_TIP, ptr(row), ptr(tip.data()));
  msg(g, GRID_SET_VALUE_TEXT, ptr(row), ptr(value.data()));
  EXPECT_EQ(msg(g, GRID_GET_CELL_TEXT, ptr(row), 1), ptr(value.data()));
  EXPECT_EQ(body_texts(g), std::vector<std::u16string>({u"a", u"caller value"}));
  msg(g, GRID_REMOVE_ROW, 0);
  EXPECT_EQ(msg(g, GRID_GET_ROW_COUNT), 0);
  EXPECT_EQ(tip, u"caller tip");
  EXPECT_EQ(value, u"caller value");
  // Image-cell bytes: a copied cell grows to take them.
  GridRow* bytes_row = grid_add_row(g, nullptr, nullptr, {u"x", 0});
  const uint8_t list[] = {3, 1, 2, 3};
  grid_copy_cell_bytes(g, 1, 0, list, 4);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(bytes_row->text[1])[3], 3);
  // Out of range: nothing happens.
  grid_set_cell_text(g, u"zz", 0, 5);
  grid_set_cell_text(g, u"zz", 7, 0);
  EXPECT_EQ(grid_cell_text(g, 0, 5), nullptr);
  EXPECT_EQ(msg(g, GRID_GET_ROW_DATA, 0, 16), 0);
  msg(g, GRID_SET_ROW_DATA, 0 | (17 << 16), 5);
  EXPECT_EQ(grid_column_width(g, 2), -1);
  msg(g, GRID_ENABLE_ROW_CHECK, ptr(bytes_row));  // an ordinary row has no keep byte
  EXPECT_EQ(bytes_row->has_check, 0);
  // Message 24 on an ordinary row shows the new text.
  msg(g, GRID_SET_ROW_VALUE, ptr(bytes_row), ptr(u"y"));
  EXPECT_EQ(body_texts(g), std::vector<std::u16string>({u"x", u"y"}));
  // A bound grid without columns: no check box, and a press toggles nothing.
  Instance* b = create(u"Grid", nullptr, 0, 300, 61);
  msg(b, GRID_BIND_ROWS);
  char16_t* none[1] = {};
  uint8_t flags[2] = {0, 1};
  auto* bound = reinterpret_cast<GridRow*>(msg(b, GRID_ADD_BOUND_ROW, ptr(none), ptr(flags)));
  ASSERT_NE(bound, nullptr);
  msg(b, GRID_ENABLE_ROW_CHECK, ptr(bound));
  EXPECT_EQ(bound->has_check, 0);
  click(395, 300 + 24 + 10);
  EXPECT_EQ(flags[1], 1);
}

// ---------------------------------------------------------------------------
// Icon columns

TEST_F(GridTest, StateColumnsShowTheirImagesAndTogglePerPress) {
  Instance* g = make_grid(400, 300);
  add_column(g, u"", 50);
  add_column(g, u"St", 60);
  add_column(g, u"Name", 200);
  grid_set_column_icons(g, 0, 1);
  grid_set_column_icons(g, 1, 1);
  EXPECT_EQ(grid_set_column_icons(g, 5, 1), 0);
  const GridRecord* r = grid_record(g);
  EXPECT_EQ(r->columns[0].width, 24);
  EXPECT_EQ(r->columns[0].fixed_width, 1);
  EXPECT_EQ(r->columns[1].width, 60);  // named: keeps its width
  GridRow* first = grid_add_row(g, nullptr, nullptr, {0, 0, u"a"});
  grid_add_row(g, nullptr, nullptr, {1, 1, u"b"});
  // Header: the unnamed column shows entry 0; the named one its label.
  Instance* header_image = find_child(r->header, kGridFirstHeaderObject);
  ASSERT_NE(header_image, nullptr);
  EXPECT_EQ(header_image->class_record->id & 0xFFFF, 0x5208);
  // Objects go per column, then per row: unnamed 0x5205 / 0x5207, named 0x5208 / 0x5205.
  EXPECT_EQ(body_class(g, 10), 0x5205);
  EXPECT_EQ(body_class(g, 11), 0x5207);
  EXPECT_EQ(body_class(g, 12), 0x5208);
  EXPECT_EQ(body_class(g, 13), 0x5205);
  EXPECT_EQ(grid_get_cell_value(g, 1, 0), 1);
  EXPECT_EQ(grid_get_cell_value(g, 1, 2), 0);  // not an image column
  // A press toggles the state and reports it, in an ordinary grid too.
  click(kGridX + 5, row_y(g, 0));
  EXPECT_EQ(grid_get_cell_value(g, 0, 0), 1);
  EXPECT_EQ(body_class(g, 10), 0x5207);
  EXPECT_EQ(note_numbers(), std::vector<int32_t>({NT_CELL_CLICK, NT_CELL_CHANGED}));
  EXPECT_EQ(notes[1].p, 0);
  EXPECT_EQ(notes[1].n, ptr(first));
  clear_notes();
  click(kGridX + 30, row_y(g, 1));  // row 1, column 1: 1 becomes 0
  EXPECT_EQ(grid_get_cell_value(g, 1, 1), 0);
  ASSERT_EQ(notes_of(NT_CELL_CHANGED).size(), 1u);
  EXPECT_EQ(notes_of(NT_CELL_CHANGED)[0].p, 1 * 65536 + 1);
  EXPECT_EQ(grid_record(g)->rows->selected, 0);  // nothing else happened
  // A caller's table and a state beyond a built-in table.
  static const int32_t table[] = {0x5206, 0x5207};
  grid_set_column_icons(g, 1, ptr(table));
  msg(g, GRID_REBUILD);
  EXPECT_EQ(body_class(g, 13), 0x5206);
  grid_set_column_state(g, 0, 200);
  EXPECT_EQ(body_class(g, 10), 0);  // no image for it, no read past the table
  // A list column: byte 0 the count, then indices; unnamed, index i is entry i.
  static const int32_t icons[] = {0x5205, 0x5206, 0x5207};
  grid_set_column_image_list(g, 1, icons);
  const uint8_t list[] = {2, 2, 0};
  grid_copy_cell_bytes(g, 1, 0, list, 3);
  msg(g, GRID_REBUILD);
  Instance* holder = find_child(grid_record(g)->body, 12);
  ASSERT_NE(holder, nullptr);
  ASSERT_NE(find_child(holder, 1), nullptr);
  EXPECT_EQ(find_child(holder, 1)->class_record->id & 0xFFFF, 0x5206);  // named column: entry i - 1
  EXPECT_EQ(find_child(holder, 2), nullptr);  // index 0 names no entry
  int32_t x = 0, y = 0;
  get_position(find_child(holder, 1), &x, &y);
  EXPECT_EQ(x, 1);
}

// ---------------------------------------------------------------------------
// Selection and scrolling

TEST_F(GridTest, KeysWheelAndPressesSelectRows) {
  Instance* g = make_grid(400, 224);
  add_column(g, u"Name", 200);
  for (int i = 0; i < 6; ++i) grid_add_row(g, nullptr, nullptr, {u"row"});
  msg(g, GRID_SELECT_ROW, 3);
  set_focus(g);
  clear_notes();
  key(kv::host::kKeyUp);
  key(kv::host::kKeyDown);
  EXPECT_EQ(notes, std::vector<Note>({{NT_SELECTED, g, 2, 3}, {NT_SELECTED, g, 3, 2}}));
  clear_notes();
  send(kv::host::kEventWheel, -120 * 65536, 0);  // towards the user: the next row
  EXPECT_EQ(notes, std::vector<Note>({{NT_SELECTED, g, 4, 3}}));
  EXPECT_EQ(msg(g, GRID_GET_SELECTED_INDEX), 4);
  clear_notes();
  // A press below the last row raises nothing and changes nothing.
  click(kGridX + 50, row_y(g, 7));
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(msg(g, GRID_GET_SELECTED_INDEX), 4);
  // A press on a row: the click, then the selection.
  click(kGridX + 50, row_y(g, 1));
  EXPECT_EQ(note_numbers(), std::vector<int32_t>({NT_CELL_CLICK, NT_SELECTED}));
  EXPECT_EQ(notes[0].p, 1 * 65536 + 0);
  EXPECT_EQ(notes[0].n, 50 * 65536 + (row_y(g, 1) - kGridY));
  EXPECT_EQ(notes[1], (Note{NT_SELECTED, g, 1, 4}));
  // The right button: NT_CELL_RCLICK.
  clear_notes();
  send(kv::host::kEventRightDown, kGridX + 50, row_y(g, 0));
  send(kv::host::kEventRightUp, kGridX + 50, row_y(g, 0));
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes[0], (Note{NT_CELL_RCLICK, g, 0, intptr_t{50} * 65536 + (row_y(g, 0) - kGridY)}));
  // Single selection: Control and a press select the row alone.
  key_down(kv::host::kKeyControl);
  click(kGridX + 50, row_y(g, 2));
  key_up(kv::host::kKeyControl);
  EXPECT_EQ(msg(g, GRID_GET_SELECTION), 1);
  // Multiple selection.
  msg(g, GRID_MULTI_SELECT);
  clear_notes();
  key_down(kv::host::kKeyControl);
  click(kGridX + 50, row_y(g, 4));
  click(kGridX + 50, row_y(g, 2));
  key_up(kv::host::kKeyControl);
  EXPECT_EQ(notes_of(NT_SELECTED), std::vector<Note>({{NT_SELECTED, g, 4, -1}, {NT_SELECTED, g, 2, -1}}));
  int32_t selection[6] = {};
  EXPECT_EQ(msg(g, GRID_GET_SELECTION, ptr(selection)), 1);
  EXPECT_EQ(selection[0], 4);
  clear_notes();
  send(kv::host::kEventWheel, -120 * 65536, 0);
  send(kv::host::kEventWheel, 120 * 65536, 0);
  key(kv::host::kKeyDown);
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(msg(g, GRID_GET_SELECTED_INDEX), 4);
  msg(g, GRID_CLEAR_SELECTION);
  EXPECT_EQ(notes, std::vector<Note>({{NT_SELECTED, g, -1, -1}}));
  EXPECT_EQ(msg(g, GRID_GET_SELECTED_ROW), 0);
  // A double click reports the row.
  clear_notes();
  send(kv::host::kEventDoubleClick, kGridX + 50, row_y(g, 5));
  ASSERT_EQ(notes_of(NT_PRESSED).size(), 1u);
  EXPECT_EQ(notes_of(NT_PRESSED)[0].p, msg(g, GRID_GET_ROW, 5));
  EXPECT_EQ(notes_of(NT_PRESSED)[0].n, 5);
}

TEST_F(GridTest, TheLastRowShowsAndTakesAPress) {
  // Body 200 with rows of 20: ten whole rows.
  Instance* g = make_grid(400, 224);
  add_column(g, u"Name", 300);
  for (int i = 0; i < 12; ++i) grid_add_row(g, nullptr, nullptr, {(u"r" + std::u16string(1, char16_t(u'a' + i))).c_str()});
  const GridRecord* r = grid_record(g);
  ASSERT_NE(r->scroll_bar, nullptr);
  EXPECT_TRUE(is_visible(r->scroll_bar));
  EXPECT_EQ(body_texts(g).size(), 10u);
  EXPECT_EQ(body_texts(g).back(), u"rj");
  set_focus(g);
  key(kv::host::kKeyPageDown);
  EXPECT_EQ(r->top_row, 2);  // at the end: rows 2 .. 11
  EXPECT_EQ(get_scroll_pos(r->scroll_bar, SCROLL_BAR_OWN), 2);
  EXPECT_EQ(body_texts(g).size(), 10u);
  EXPECT_EQ(body_texts(g).back(), u"rl");
  clear_notes();
  click(kGridX + 50, row_y(g, 9));
  ASSERT_EQ(notes_of(NT_CELL_CLICK).size(), 1u);
  EXPECT_EQ(notes_of(NT_CELL_CLICK)[0].p, 11 * 65536);
  EXPECT_EQ(msg(g, GRID_GET_SELECTED_INDEX), 11);
  // The scroll bar's down arrow moves one row; the list cannot pass its end.
  msg(g, MSG_VSCROLL, SCROLL_LINE_UP, ptr(r->scroll_bar));
  EXPECT_EQ(r->top_row, 1);
  msg(g, MSG_VSCROLL, SCROLL_PAGE_DOWN, ptr(r->scroll_bar));
  EXPECT_EQ(r->top_row, 2);
  key(kv::host::kKeyPageUp);
  EXPECT_EQ(r->top_row, 0);
  // Up from row 0 ... Down scrolls once the row passes the visible count.
  msg(g, GRID_SELECT_ROW, 9);
  EXPECT_EQ(r->top_row, 0);
  msg(g, GRID_SELECT_ROW, 10);
  EXPECT_EQ(r->top_row, 2);  // (10 / 10) x 10, brought into range
  // Few rows: a page keeps the top row at 0, and no scroll bar shows.
  Instance* few = create(u"Grid", nullptr, 450, 30, 62);
  send_message(few, few, MSG_SET_SIZE, 300, 224);
  add_column(few, u"Name", 100);
  for (int i = 0; i < 3; ++i) grid_add_row(few, nullptr, nullptr, {u"x"});
  set_focus(few);
  key(kv::host::kKeyPageDown);
  EXPECT_EQ(grid_record(few)->top_row, 0);
  EXPECT_FALSE(is_visible(grid_record(few)->scroll_bar));
  // Removing rows keeps the view in range; clearing empties it.
  for (int i = 0; i < 3; ++i) msg(g, GRID_REMOVE_ROW, 0);
  EXPECT_EQ(msg(g, GRID_GET_ROW_COUNT), 9);
  EXPECT_FALSE(is_visible(r->scroll_bar));
  EXPECT_EQ(body_texts(g).size(), 9u);
  msg(g, GRID_CLEAR);
  EXPECT_EQ(msg(g, GRID_GET_ROW_COUNT), 0);
  EXPECT_TRUE(body_texts(g).empty());
}

TEST_F(GridTest, ADividerDraggedPastTheRightLimitLeavesTheOthersAtTheirMinimum) {
  Instance* g = make_grid(400, 200);
  add_column(g, u"A", 100);
  add_column(g, u"B", 100);
  add_column(g, u"C", 100);
  msg(g, GRID_SET_MIN_WIDTH, 1, 50);
  msg(g, GRID_SET_MIN_WIDTH, 2, 60);
  const GridRecord* r = grid_record(g);
  press(kGridX + 100, kGridY + 5);
  ASSERT_EQ(grid_dragged_divider(), r->columns[0].divider);
  move(kGridX + 390, kGridY + 5);
  release(kGridX + 390, kGridY + 5);
  EXPECT_EQ(grid_dragged_divider(), nullptr);
  EXPECT_EQ(r->columns[0].width, 400 - 100 - 50);
  EXPECT_EQ(r->columns[1].width, 50);
  EXPECT_EQ(r->columns[2].width, 60);
  // Within the limits the column takes the pointer's x; the second-last
  // divider gives the rest to the last column.
  int32_t x = 0, y = 0;
  get_position(r->columns[1].divider, &x, &y);
  EXPECT_EQ(x, 300);
  press(kGridX + 300, kGridY + 5);
  move(kGridX + 330, kGridY + 5);
  get_position(r->columns[1].divider, &x, &y);
  EXPECT_EQ(x, 330);  // follows while dragged
  release(kGridX + 330, kGridY + 5);
  EXPECT_EQ(r->columns[1].width, 80);
  EXPECT_EQ(r->columns[2].width, 400 - 250 - 80);
  // A fixed-width column does not move.
  msg(g, GRID_SET_FIXED_WIDTH, 0, 1);
  press(kGridX + 250, kGridY + 5);
  move(kGridX + 200, kGridY + 5);
  release(kGridX + 200, kGridY + 5);
  EXPECT_EQ(r->columns[0].width, 250);
}

// ---------------------------------------------------------------------------
// Bound rows on scan's setting cells

class BoundGridTest : public GridTest {
 protected:
  static SettingCell* cells() {
    static SettingCell storage[4];
    return storage;
  }
  void SetUp() override {
    GridTest::SetUp();
    for (int i = 0; i < 4; ++i) {
      cells()[i] = SettingCell{};
      set_units(cells()[i].caption, u"Setting " + std::u16string(1, char16_t(u'0' + i)));
      set_units(cells()[i].value_text, u"5");
      set_units(cells()[i].display_text, u"Tip of setting " + std::u16string(1, char16_t(u'0' + i)));
    }
    grid = make_grid(535, 224, true);
    add_column(grid, u"Name", 250);
    add_column(grid, u"Value", 285);
  }
  GridRow* bind(SettingCell& cell, Instance* editor = nullptr) {
    char16_t* texts[2] = {cell.caption, cell.value_text};
    const int32_t capacities[2] = {64, 256};
    GridRow* row = grid_add_bound_row(grid, texts, capacities, &cell.modified_flag);
    grid_set_row_tip(grid, row, cell.display_text, 1024);
    Instance* editors[2] = {nullptr, editor};
    msg(grid, GRID_SET_ROW_EDITORS, ptr(row), ptr(editors));
    msg(grid, GRID_ENABLE_ROW_CHECK, ptr(row));
    return row;
  }
  static std::u16string value_of(const SettingCell& c) { return c.value_text; }
  static std::u16string field(Instance* date, int32_t k) { return text_of(text_edit_box(find_child(date, k))); }
  Instance* grid = nullptr;
};

TEST_F(BoundGridTest, ACheckedRowUnchecksInItsCheckAreaAndOpensNoEditor) {
  static_assert(offsetof(SettingCell, keep_flag) == offsetof(SettingCell, modified_flag) + 1);
  cells()[0].keep_flag = 1;
  Instance* editor = reinterpret_cast<Instance*>(msg(grid, GRID_NEW_TEXT_EDITOR, 100, ptr(u"")));
  ASSERT_NE(editor, nullptr);
  GridRow* row = bind(cells()[0], editor);
  bind(cells()[1]);
  EXPECT_EQ(row->checked, 1);
  EXPECT_EQ(msg(grid, GRID_GET_ROW_DATA, 0, 1), kGridChecked);
  EXPECT_EQ(msg(grid, GRID_GET_ROW_CHECKED, 0, 0), 1);
  // A press elsewhere on a checked row opens nothing.
  click(kGridX + 300, row_y(grid, 0));
  EXPECT_FALSE(is_visible(editor));
  // The check area: x > usable width - 26.
  const int32_t usable = 535;  // two rows: no scroll bar
  tips.clear();
  move(kGridX + usable - 25, row_y(grid, 0));
  ASSERT_GE(tips.size(), 3u);
  EXPECT_EQ(tips[0].message, TIP_SET_TEXT);
  EXPECT_EQ(tips[0].text, u"Unchange");
  EXPECT_EQ(tips[1].message, TIP_MOVE);
  EXPECT_EQ(tips[1].p, kGridX + usable - 25 - 35);
  EXPECT_EQ(tips[1].n, row_y(grid, 0) + 15);
  EXPECT_EQ(tips[2].p, 1);
  // Just left of the area: the row's own tip, below right of the pointer.
  tips.clear();
  move(kGridX + usable - 26, row_y(grid, 0));
  ASSERT_GE(tips.size(), 3u);
  EXPECT_EQ(tips[0].text, u"Tip of setting 0");
  EXPECT_EQ(tips[1].p, kGridX + usable - 26 + 15);
  clear_notes();
  click(kGridX + usable - 25, row_y(grid, 0));
  EXPECT_EQ(cells()[0].keep_flag, 0);
  EXPECT_EQ(row->checked, 0);
  EXPECT_EQ(msg(grid, GRID_GET_ROW_DATA, 0, 1), kGridUnchecked);
  ASSERT_EQ(notes_of(NT_CELL_CHANGED).size(), 1u);
  EXPECT_EQ(notes_of(NT_CELL_CHANGED)[0].p, 0 * 65536 + 1);
  EXPECT_EQ(notes_of(NT_CELL_CHANGED)[0].n, ptr(row));
  EXPECT_FALSE(is_visible(editor));
  EXPECT_EQ(cells()[0].modified_flag, 0);
  // The row without a tip hides it; outside the rows it hides too.
  cells()[1].display_text[0] = 0;
  tips.clear();
  move(kGridX + 100, row_y(grid, 1));
  ASSERT_EQ(tips.size(), 1u);
  EXPECT_EQ(tips[0].message, TIP_SHOW);
  EXPECT_EQ(tips[0].p, 0);
  // Markup tips go to the popup as markup.
  msg(grid, GRID_SET_TIP_MARKUP, 1);
  tips.clear();
  move(kGridX + 100, row_y(grid, 0));
  ASSERT_GE(tips.size(), 1u);
  EXPECT_EQ(tips[0].message, TIP_SET_MARKUP);
  EXPECT_EQ(tips[0].text, u"Tip of setting 0");
  // The scanner's keep byte and a value changed behind the grid: showing
  // reloads the check and re-sends the modified row's text.
  cells()[1].keep_flag = 1;
  set_units(cells()[0].value_text, u"changed");
  cells()[0].modified_flag = 1;
  msg(grid, MSG_SHOW);
  EXPECT_EQ(msg(grid, GRID_GET_ROW_CHECKED, 0, 1), 1);
  EXPECT_EQ(msg(grid, GRID_GET_ROW_DATA, 1, 1), kGridChecked);
  EXPECT_EQ(body_texts(grid)[2], u"changed");
}

TEST_F(BoundGridTest, TextAndNumberEditorsWriteTheCellInPlace) {
  Instance* text = reinterpret_cast<Instance*>(msg(grid, GRID_NEW_TEXT_EDITOR, 100, ptr(u"")));
  Instance* number = reinterpret_cast<Instance*>(msg(grid, GRID_NEW_NUMBER_EDITOR, 101, ptr(u"")));
  Instance* digits = reinterpret_cast<Instance*>(msg(grid, GRID_NEW_DIGITS_EDITOR, 102, ptr(u"")));
  EXPECT_EQ(msg(grid, GRID_NEW_TEXT_EDITOR, 103, 0), 0);
  EXPECT_EQ(msg(grid, GRID_NEW_NOTHING, 104, ptr(u"")), 0);
  ASSERT_TRUE(text && number && digits);
  EXPECT_FALSE(is_visible(text));
  send_message(grid, number, NUMEDIT_SET_RANGE, 1, 16);
  GridRow* row0 = bind(cells()[0], text);
  bind(cells()[1], number);
  bind(cells()[2], digits);
  EXPECT_EQ(msg(grid, GRID_ROW_OF_EDITOR, ptr(text)), ptr(row0));
  EXPECT_EQ(msg(grid, GRID_GET_INSTANCE_ID, ptr(number)), 101);
  // Text: the cell's text, all selected; the typed text lands in value_text.
  click(kGridX + 300, row_y(grid, 0));
  ASSERT_TRUE(is_visible(text));
  int32_t x = 0, y = 0;
  get_position(text, &x, &y);
  EXPECT_EQ(x, 250 + 10 - 9);
  EXPECT_EQ(y, 24 + 1);
  type(u"hello");
  key(kv::host::kKeyReturn);
  EXPECT_FALSE(is_visible(text));
  EXPECT_EQ(value_of(cells()[0]), u"hello");
  EXPECT_EQ(cells()[0].modified_flag, 1);
  EXPECT_EQ(get_focus(current_stage()), grid->container);
  EXPECT_EQ(body_texts(grid)[3], u"hello");  // column 0 of the three rows, then column 1
  // Number out of range at Enter: the cell and its byte stay.
  click(kGridX + 300, row_y(grid, 1));
  ASSERT_TRUE(is_visible(number));
  type(u"99");
  key(kv::host::kKeyReturn);
  EXPECT_FALSE(is_visible(number));
  EXPECT_EQ(value_of(cells()[1]), u"5");
  EXPECT_EQ(cells()[1].modified_flag, 0);
  // In range it is written as a number; Escape cancels.
  click(kGridX + 300, row_y(grid, 1));
  type(u"12");
  key(kv::host::kKeyReturn);
  EXPECT_EQ(value_of(cells()[1]), u"12");
  EXPECT_EQ(cells()[1].modified_flag, 1);
  click(kGridX + 300, row_y(grid, 1));
  type(u"7");
  key(kv::host::kKeyEscape);
  EXPECT_FALSE(is_visible(number));
  EXPECT_EQ(value_of(cells()[1]), u"12");
  // Digits only: letters are refused; the same text commits nothing.
  click(kGridX + 300, row_y(grid, 2));
  type(u"4a2");
  key(kv::host::kKeyReturn);
  EXPECT_EQ(value_of(cells()[2]), u"42");
  cells()[2].modified_flag = 0;
  click(kGridX + 300, row_y(grid, 2));
  key(kv::host::kKeyReturn);
  EXPECT_EQ(cells()[2].modified_flag, 0);
  // A press elsewhere commits through the focus the editor loses.
  click(kGridX + 300, row_y(grid, 0));
  type(u"bye");
  click(kGridX + 100, row_y(grid, 2));
  EXPECT_FALSE(is_visible(text));
  EXPECT_EQ(value_of(cells()[0]), u"bye");
}

TEST_F(BoundGridTest, InPlaceWritesStopAtTheBorrowedCapacity) {
  // A value text of capacity 8 with canaries after it, and one allocated
  // to exactly 8 units (the sanitizer sees any unit past it).
  std::vector<char16_t> with_canaries(12, u'#');
  set_units(with_canaries.data(), u"ab");
  auto* exact = static_cast<char16_t*>(std::malloc(8 * sizeof(char16_t)));
  set_units(exact, u"cd");
  uint8_t flags[2][2] = {};
  char16_t caption[] = u"c";
  const int32_t capacities[2] = {64, 8};
  char16_t* texts0[2] = {caption, with_canaries.data()};
  char16_t* texts1[2] = {caption, exact};
  GridRow* row0 = grid_add_bound_row(grid, texts0, capacities, flags[0]);
  GridRow* row1 = grid_add_bound_row(grid, texts1, capacities, flags[1]);
  const std::u16string twenty = u"ABCDEFGHIJKLMNOPQRST";
  msg(grid, GRID_SET_ROW_VALUE, ptr(row0), ptr(twenty.c_str()));
  msg(grid, GRID_SET_ROW_VALUE, ptr(row1), ptr(twenty.c_str()));
  EXPECT_EQ(std::u16string(with_canaries.data()), u"ABCDEFG");
  for (int i = 8; i < 12; ++i) EXPECT_EQ(with_canaries[size_t(i)], u'#') << i;
  EXPECT_EQ(std::u16string(exact), u"ABCDEFG");
  EXPECT_EQ(flags[0][0], 1);
  // The other writers: the cell text function, raw bytes, and an editor's commit.
  grid_set_cell_text(grid, u"0123456789", 1, 1);
  EXPECT_EQ(std::u16string(exact), u"0123456");
  const uint8_t bytes[32] = {};
  grid_copy_cell_bytes(grid, 1, 1, bytes, 32);
  EXPECT_EQ(exact[7], 0);
  set_units(exact, u"x");
  Instance* editor = reinterpret_cast<Instance*>(msg(grid, GRID_NEW_TEXT_EDITOR, 100, ptr(u"")));
  Instance* editors[2] = {nullptr, editor};
  msg(grid, GRID_SET_ROW_EDITORS, ptr(row1), ptr(editors));
  click(kGridX + 300, row_y(grid, 1));
  type(u"a long typed value");
  key(kv::host::kKeyReturn);
  EXPECT_EQ(std::u16string(exact), u"a long ");
  EXPECT_EQ(flags[1][0], 1);
  // A borrowed tip of capacity 4.
  char16_t tip[4] = {u't', 0, 0, 0};
  grid_set_row_tip(grid, row0, tip, 4);
  msg(grid, GRID_SET_ROW_TIP_TEXT, ptr(row0), ptr(twenty.c_str()));
  EXPECT_EQ(std::u16string(tip, 3), u"ABC");
  EXPECT_EQ(tip[3], 0);
  // Message 24 without a column-1 text does nothing.
  char16_t* no_value[2] = {caption, nullptr};
  GridRow* row2 = grid_add_bound_row(grid, no_value, capacities, flags[0]);
  flags[0][0] = 0;
  msg(grid, GRID_SET_ROW_VALUE, ptr(row2), ptr(twenty.c_str()));
  EXPECT_EQ(flags[0][0], 0);
  msg(grid, GRID_CLEAR);
  std::free(exact);
}

TEST_F(BoundGridTest, ComboOptionsAndTheDateEditor) {
  auto* combo = reinterpret_cast<Instance*>(msg(grid, GRID_NEW_COMBO_EDITOR, 100, ptr(u"A|B\\help|C")));
  ASSERT_NE(combo_record(combo), nullptr);
  const ComboBox* c = combo_record(combo);
  EXPECT_EQ(c->count, 3);
  char16_t item[8];
  for (int32_t i = 0; i < 3; ++i) {
    ASSERT_EQ(get_editable_combo_item_text(combo, i, item, 8), 1);
    EXPECT_EQ(item[0], u"ABC"[i]);
  }
  ASSERT_NE(c->tip_table, nullptr);
  EXPECT_EQ(c->tip_table[0], 1);
  EXPECT_EQ(std::u16string(c->tip_table + 1), u"help");
  EXPECT_EQ(c->tip_table[1 + kComboTipEntryUnits], 0);
  EXPECT_FALSE(is_visible(combo));
  // An option text is read to 1023 units at most.
  auto* options = static_cast<char16_t*>(std::malloc(kGridOptionUnits * sizeof(char16_t)));
  for (int32_t i = 0; i < kGridOptionUnits; ++i) options[i] = i % 2 ? u'|' : u'a';
  auto* many = reinterpret_cast<Instance*>(msg(grid, GRID_NEW_COMBO_EDITOR, 101, ptr(options)));
  EXPECT_EQ(combo_record(many)->count, 512);
  std::free(options);

  Instance* date = reinterpret_cast<Instance*>(msg(grid, GRID_NEW_DATE_EDITOR, 102, ptr(u"")));
  ASSERT_NE(date, nullptr);
  EXPECT_FALSE(is_visible(date));
  set_units(cells()[0].value_text, u"2024/01/15 10:30");
  bind(cells()[0], date);
  click(kGridX + 300, row_y(grid, 0));
  ASSERT_TRUE(is_visible(date));
  EXPECT_EQ((std::vector<std::u16string>{field(date, 1), field(date, 2), field(date, 3), field(date, 4),
                                         field(date, 5)}),
            (std::vector<std::u16string>{u"2024", u"01", u"15", u"10", u"30"}));
  EXPECT_EQ(get_focus(current_stage()), text_edit_box(find_child(date, 1))->container);
  key(kv::host::kKeyEscape);
  EXPECT_FALSE(is_visible(date));
  set_units(cells()[0].value_text, u"2024/00/00 00:00");
  click(kGridX + 300, row_y(grid, 0));
  EXPECT_EQ((std::vector<std::u16string>{field(date, 1), field(date, 2), field(date, 3), field(date, 4),
                                         field(date, 5)}),
            (std::vector<std::u16string>{u"2024", u"0", u"0", u"0", u"0"}));
  key(kv::host::kKeyEscape);
  EXPECT_EQ(value_of(cells()[0]), u"2024/00/00 00:00");
  EXPECT_EQ(cells()[0].modified_flag, 0);
  // The day emptied: "0" without leading zeros elsewhere.
  set_units(cells()[0].value_text, u"2024/01/15 10:30");
  click(kGridX + 300, row_y(grid, 0));
  Instance* day = find_child(date, 3);
  set_focus(day);
  send_message(grid, day, TEXTEDIT_SELECT_ALL, 0, 0);
  key(kv::host::kKeyBackspace);
  EXPECT_EQ(field(date, 3), u"");
  key(kv::host::kKeyReturn);
  EXPECT_FALSE(is_visible(date));
  EXPECT_EQ(value_of(cells()[0]), u"2024/01/0 10:30");
  EXPECT_EQ(cells()[0].modified_flag, 1);
  // Month 13 fails its check: the tip, the digits kept, no commit.
  cells()[0].modified_flag = 0;
  set_units(cells()[0].value_text, u"2024/01/15 10:30");
  click(kGridX + 300, row_y(grid, 0));
  Instance* month = find_child(date, 2);
  set_focus(month);
  send_message(grid, month, TEXTEDIT_SELECT_ALL, 0, 0);
  tips.clear();
  type(u"13");
  EXPECT_EQ(field(date, 2), u"13");
  bool shown = false;
  for (const TipCall& t : tips) shown |= t.message == TIP_SET_TEXT && t.text == u"Must between 0~12!";
  EXPECT_TRUE(shown);
  EXPECT_EQ(tips.back().message, TIP_SHOW);
  EXPECT_EQ(tips.back().p, 1);
  key(kv::host::kKeyReturn);
  press(kGridX + 100, kGridY + 150);  // a press elsewhere does not commit it either
  release(kGridX + 100, kGridY + 150);
  EXPECT_TRUE(is_visible(date));
  EXPECT_EQ(field(date, 2), u"13");
  EXPECT_EQ(value_of(cells()[0]), u"2024/01/15 10:30");
  EXPECT_EQ(cells()[0].modified_flag, 0);
  set_focus(month);
  key(kv::host::kKeyEscape);
  EXPECT_FALSE(is_visible(date));
  EXPECT_EQ(value_of(cells()[0]), u"2024/01/15 10:30");
  // A full field moves on: four year digits go to the month.
  click(kGridX + 300, row_y(grid, 0));
  type(u"2025");
  EXPECT_EQ(get_focus(current_stage()), text_edit_box(month)->container);
  type(u"12");
  EXPECT_EQ(get_focus(current_stage()), text_edit_box(day)->container);
  key(kv::host::kKeyReturn);
  EXPECT_EQ(value_of(cells()[0]), u"2025/12/15 10:30");
}

TEST_F(BoundGridTest, ADateEditorAFailedCheckKeepsOpenKeepsTheKeyboard) {
  Instance* date = reinterpret_cast<Instance*>(msg(grid, GRID_NEW_DATE_EDITOR, 102, ptr(u"")));
  ASSERT_NE(date, nullptr);
  set_units(cells()[0].value_text, u"2024/01/15 10:30");
  bind(cells()[0], date);
  bind(cells()[1]);
  Instance* month = find_child(date, 2);
  const auto fail_month = [&] {
    click(kGridX + 300, row_y(grid, 0));
    ASSERT_TRUE(is_visible(date));
    set_focus(month);
    send_message(grid, month, TEXTEDIT_SELECT_ALL, 0, 0);
    type(u"13");
    ASSERT_EQ(field(date, 2), u"13");
  };
  // A press on another row or on the empty grid leaves the editor open with the keyboard in the failed field.
  for (const int32_t y : {row_y(grid, 1), kGridY + 150}) {
    fail_month();
    click(kGridX + 100, y);
    EXPECT_TRUE(is_visible(date)) << y;
    EXPECT_EQ(get_focus(current_stage()), text_edit_box(month)->container) << y;
    key(kv::host::kKeyEscape);  // reaches the editor without a click back into it
    EXPECT_FALSE(is_visible(date)) << y;
    EXPECT_EQ(value_of(cells()[0]), u"2024/01/15 10:30");
  }
  // Corrected after the press, Return commits.
  fail_month();
  click(kGridX + 100, kGridY + 150);
  type(u"12");
  key(kv::host::kKeyReturn);
  EXPECT_FALSE(is_visible(date));
  EXPECT_EQ(value_of(cells()[0]), u"2024/12/15 10:30");
}

// ---------------------------------------------------------------------------
// End to end: scan's own rows

class ScanRowsGridTest : public BoundGridTest {};

TEST_F(ScanRowsGridTest, AComboPickLandsInScansSettingRow) {
  const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "grid_param_map";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(KV_PARAM_MAP, folder / "param.map");
  const std::u16string map = kv::text::from_utf8((folder / "param.map").string());
  ASSERT_EQ(InitDLLConfig(map.c_str()), 0);
  SettingCell* settings = GetSettingData();
  const int32_t tab = GetTabIDByName(u"TAB_OPRA");
  ASSERT_GE(tab, 0);
  const kv::scan::ConfTab& page = GetConfTabData()[tab];
  // The page's cells, bound in place with an editor by type.
  std::vector<GridRow*> rows;
  int32_t combo_row = -1;
  for (int32_t i = 0; i < 64 && page.cells[i] != 0; ++i) {
    SettingCell& cell = settings[page.cells[i] - 1000];
    Instance* editor = nullptr;
    const int32_t id = 200 + i;
    switch (cell.control_type) {
      case kv::scan::kControlCombox:
        editor = reinterpret_cast<Instance*>(msg(grid, GRID_NEW_COMBO_EDITOR, id, ptr(cell.options)));
        break;
      case kv::scan::kControlNumInput:
        editor = reinterpret_cast<Instance*>(msg(grid, GRID_NEW_NUMBER_EDITOR, id, ptr(cell.options)));
        break;
      default:
        editor = reinterpret_cast<Instance*>(msg(grid, GRID_NEW_TEXT_EDITOR, id, ptr(cell.options)));
        break;
    }
    rows.push_back(bind(cell, editor));
    if (combo_row < 0 && cell.control_type == kv::scan::kControlCombox && cell.keep_flag == 0) combo_row = i;
  }
  ASSERT_GE(combo_row, 0);
  ASSERT_LT(combo_row, 10);
  SettingCell& cell = settings[page.cells[combo_row] - 1000];
  EXPECT_EQ(body_texts(grid)[size_t(combo_row)], std::u16string(cell.caption));
  Instance* combo = rows[size_t(combo_row)]->cell_editor[1];
  click(kGridX + 300, row_y(grid, combo_row));
  ASSERT_TRUE(is_visible(combo));
  const ComboBox* c = combo_record(combo);
  ASSERT_TRUE(is_visible(c->list_panel));
  ASSERT_GE(c->count, 2);
  // Pick an item other than the cell's value, with a press on its row.
  char16_t item[256];
  int32_t pick = 0;
  for (; pick < c->count; ++pick) {
    get_editable_combo_item_text(combo, pick, item, 256);
    if (std::u16string(item) != std::u16string(cell.value_text)) break;
  }
  ASSERT_LT(pick, 10);
  const int32_t y = instance_screen_y(c->list_panel) + c->list_margin + pick * (c->row_height + c->row_gap) + 5;
  click(instance_screen_x(c->list_panel) + 20, y);
  EXPECT_FALSE(is_visible(combo));
  EXPECT_EQ(std::u16string(GetSettingData()[page.cells[combo_row] - 1000].value_text), std::u16string(item));
  EXPECT_EQ(GetSettingData()[page.cells[combo_row] - 1000].modified_flag, 1);
  EXPECT_EQ(body_texts(grid)[size_t(rows.size() + combo_row)], std::u16string(item));
  // A list closed without a pick leaves the cell and hands the focus back.
  click(kGridX + 300, row_y(grid, combo_row));
  ASSERT_TRUE(is_visible(c->list_panel));
  send_message(combo, combo, MSG_HIDE, 0, 0);
  EXPECT_EQ(std::u16string(cell.value_text), std::u16string(item));
  msg(grid, GRID_CLEAR);
  std::filesystem::remove_all(folder);
}

// ---------------------------------------------------------------------------
// A picture to look at

class GridPictureTest : public FreeTypeControlsTest {
 protected:
  void TearDown() override {
    remove_root_children();
    FreeTypeControlsTest::TearDown();
  }
};

TEST_F(GridPictureTest, APageOfBoundSettings) {
  static SettingCell settings[14];
  Instance* g = create(u"Grid", nullptr, 20, 40, 60);
  send_message(g, g, MSG_SET_SIZE, 535, 264);
  send_message(g, g, GRID_BIND_ROWS, 0, 0);
  send_message(g, g, GRID_ADD_COLUMN, ptr(u"Setting"), 250);
  send_message(g, g, GRID_ADD_COLUMN, ptr(u"Value"), 285);
  Instance* open = nullptr;
  for (int i = 0; i < 14; ++i) {
    SettingCell& s = settings[i];
    s = SettingCell{};
    set_units(s.caption, u"Setting number " + std::u16string(1, char16_t(u'A' + i)));
    set_units(s.value_text, i % 3 == 0 ? u"On" : u"Continuous");
    s.keep_flag = i == 2 ? 1 : 0;
    char16_t* texts[2] = {s.caption, s.value_text};
    const int32_t capacities[2] = {64, 256};
    GridRow* row = grid_add_bound_row(g, texts, capacities, &s.modified_flag);
    auto* editor = reinterpret_cast<Instance*>(
        send_message(g, g, GRID_NEW_COMBO_EDITOR, 100 + i, ptr(u"Off|On|Continuous|Level")));
    if (i == 4) open = editor;
    Instance* editors[2] = {nullptr, editor};
    send_message(g, g, GRID_SET_ROW_EDITORS, ptr(row), ptr(editors));
    send_message(g, g, GRID_ENABLE_ROW_CHECK, ptr(row), 0);
  }
  ASSERT_NE(open, nullptr);
  click(20 + 300, 40 + 24 + 4 * 20 + 10);
  EXPECT_TRUE(is_visible(open));
  frame();
  const std::string path = kv::test::picture_path("grid_bound_page.png");
  EXPECT_TRUE(save_back_buffer(path));
  // The checked row's mark, the selected row's fill and the scroll bar.
  EXPECT_TRUE(is_visible(grid_record(g)->scroll_bar));
  EXPECT_EQ(pixel(20 + 100, 40 + 24 + 4 * 20 + 3), rgb(grid_skin().colors[3]));
  EXPECT_EQ(pixel(20 + 100, 40 + 24 + 1 * 20 + 3), rgb(grid_skin().colors[4]));
}

TEST_F(GridPictureTest, ADateEditorWithAFailedMonth) {
  static SettingCell settings[3];
  Instance* g = create(u"Grid", nullptr, 20, 40, 60);
  send_message(g, g, MSG_SET_SIZE, 535, 124);
  send_message(g, g, GRID_BIND_ROWS, 0, 0);
  send_message(g, g, GRID_SHOW_ROW_NUMBERS, 0, 0);
  send_message(g, g, GRID_ADD_COLUMN, ptr(u"Setting"), 250);
  send_message(g, g, GRID_ADD_COLUMN, ptr(u"Value"), 260);
  Instance* date = reinterpret_cast<Instance*>(send_message(g, g, GRID_NEW_DATE_EDITOR, 100, ptr(u"")));
  for (int i = 0; i < 3; ++i) {
    SettingCell& s = settings[i];
    s = SettingCell{};
    set_units(s.caption, i == 1 ? u"Date and time" : u"Other setting");
    set_units(s.value_text, u"2024/01/15 10:30");
    char16_t* texts[2] = {s.caption, s.value_text};
    const int32_t capacities[2] = {64, 256};
    GridRow* row = grid_add_bound_row(g, texts, capacities, &s.modified_flag);
    Instance* editors[2] = {nullptr, i == 1 ? date : nullptr};
    send_message(g, g, GRID_SET_ROW_EDITORS, ptr(row), ptr(editors));
  }
  click(20 + 300, 40 + 24 + 20 + 10);
  ASSERT_TRUE(is_visible(date));
  Instance* month = find_child(date, 2);
  set_focus(month);
  send_message(g, month, TEXTEDIT_SELECT_ALL, 0, 0);
  type(u"13");
  frame();
  EXPECT_TRUE(save_back_buffer(kv::test::picture_path("grid_date_editor.png")));
  EXPECT_TRUE(is_visible(get_tip_popup()));
}

}  // namespace
}  // namespace kv::ui::test
