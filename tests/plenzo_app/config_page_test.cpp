// The configuration page in the window over the headless host: a new
// KESTRAVON A334 1.00.05 configuration with its tree, buttons and setting
// pages bound in place to scan's rows, the rule pages in the real tab
// panel, an incompatible revision, Apply's hidden page and Abort back to it,
// the configuration list dialog and the revision chooser.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "picture_file.h"
#include "libplenzo/controls/asciiinput/ascii_input.h"
#include "libplenzo/controls/basic/label.h"
#include "libplenzo/controls/button/button.h"
#include "libplenzo/controls/combo/combo_box.h"
#include "libplenzo/controls/dialog/dialog.h"
#include "libplenzo/controls/grid/grid.h"
#include "libplenzo/controls/messages.h"
#include "libplenzo/controls/panel/panel.h"
#include "libplenzo/controls/printdlg/print_dialog.h"
#include "libplenzo/controls/reader/reader.h"
#include "libplenzo/controls/tabpanel/tab_panel.h"
#include "libplenzo/controls/text/text_field.h"
#include "libplenzo/controls/textedit/text_edit.h"
#include "libplenzo/controls/tree/tree_view.h"
#include "libplenzo/core/handlers/handlers.h"
#include "plenzo/batchui/batch_page.h"
#include "plenzo/handlers/ui/grid_handler_view.h"
#include "plenzo/rules/batch_rules.h"
#include "plenzo/values/setting_rules.h"
#include "plenzo/app/app.h"
#include "plenzo/app/app_views.h"
#include "plenzo/app/config_page.h"
#include "plenzo/binding/scan_binding.h"
#include "plenzo/lookups/config_lookups.h"
#include "plenzo/page/document_state.h"
#include "plenzo/page/page_commands.h"
#include "plenzo/page/page_context.h"
#include "plenzo/page/tab_pages.h"
#include "plenzo/rules/setting_rows.h"
#include "plenzo/values/configuration.h"
#include "plenzo/values/setting_values.h"
#include "print/print.h"

using namespace kv::host;

namespace plenzo::test {
namespace {

using namespace kv::ui;

// The configuration page's top-left corner in window coordinates. The first test checks the page
// sits there, and press adds it to a child's page-relative position to reach the window point a
// click needs. For example, the button row at y 430 lies at window y 125 + 430 = 555.
constexpr int kPageX = 0, kPageY = 125;
// Every configuration open() makes is of this model and revision. Only the current configuration
// and the page title take open's own revision argument.
constexpr char16_t kModel[] = u"KESTRAVON A334";
constexpr char16_t kRevision[] = u"1.00.05";

// The program folder as UTF-16. Callers join names onto it directly (u"bin", u"img/A334.png"), the
// same way the fixture builds img/mask.bmp from it.
std::u16string exe_dir() {
  char16_t dir[4096];
  exe_directory(dir, 4096);
  return dir;
}

// Same walk as top_dialog, but it answers the Instance, so tests can send DIALOG_CLOSE with an OK
// or Cancel code. The last visible record in child order wins, and the answer is null when none is
// showing.
Instance* top_dialog_instance() {
  Instance* last = nullptr;
  for (Instance* c = dialog_layer()->container->first_child; c; c = c->next)
    if (dialog_record(c) && is_visible(c)) last = c;
  return last;
}

// Preorder texts of every node below the invisible root, the root itself left out. An empty tree,
// as an incompatible revision gives, yields an empty vector.
std::vector<std::u16string> tree_texts(TreeView* tv) {
  std::vector<std::u16string> out;
  for (TreeNode* n = tv->root->first_child; n; n = tree_next_preorder(n)) out.emplace_back(n->text);
  return out;
}

// The first node in preorder whose text matches exactly. With duplicate captions the earlier one
// wins, and the answer is null when nothing matches.
TreeNode* tree_item(TreeView* tv, std::u16string_view text) {
  for (TreeNode* n = tv->root->first_child; n; n = tree_next_preorder(n))
    if (text == n->text) return n;
  return nullptr;
}

// Tab key to index to name. A missing name becomes an empty string, so callers can assert the tab
// exists with ASSERT_FALSE(empty()).
std::u16string tab_name(const char16_t* key) {
  const char16_t* n = plenzo::tab_name_by_id(plenzo::tab_index(key));
  return n ? n : u"";
}

// Captions of the panel's pages, indices 0 to count-1. Tests compare this vector against the
// expected page order.
std::vector<std::u16string> page_titles(Instance* panel) {
  std::vector<std::u16string> out;
  const int count = tab_panel_data(panel)->count;
  for (int i = 0; i < count; ++i) out.emplace_back(tab_at(panel, i)->caption);
  return out;
}

// Text of a label's field. It is empty when the control has no text field, no characters or a
// non-positive length.
std::u16string label_text(Instance* l) {
  TextField* f = text_field_of(l);
  const char16_t* chars = nullptr;
  int32_t n = 0;
  if (f) get_text(f, &chars, &n);
  return chars && n > 0 ? std::u16string(chars, size_t(n)) : std::u16string();
}

// Near a colour: anti-aliased text keeps its colour in the glyph's core.
bool near(uint32_t px, uint32_t rgb, int tolerance) {
  for (int shift : {16, 8, 0})
    if (std::abs(int((px >> shift) & 0xFF) - int((rgb >> shift) & 0xFF)) > tolerance) return false;
  return true;
}

// Dialogs are closed on both sides of each test, so a box left by the fixture or by a test can't
// become top_dialog. After the base TearDown closes the page, no configuration page may remain.
class ConfigPage : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    close_dialogs();
  }
  void TearDown() override {
    close_dialogs();
    AppTest::TearDown();
    EXPECT_EQ(configuration_page(), nullptr);
  }
  // A new configuration shown as the documents show it.
  void open(const char16_t* revision = kRevision) {
    const auto& b = plenzo::scan_binding();
    ASSERT_NE(b.NewConfig, nullptr);
    const std::u16string folder = exe_dir() + u"bin";
    // The new configuration is always made for kRevision, whatever revision the caller passes. A
    // nonzero answer means the scan library refused it.
    ASSERT_EQ(b.NewConfig(plenzo::full_data_name(), kModel, kRevision, folder.c_str()), 0);
    // This order is needed: make the configuration current, refresh, load from the device (-1),
    // then clear the modified flags. Clearing last means tests that check modified_flag start from
    // zero rather than from the loads' writes.
    plenzo::set_current_configuration(kModel, revision);
    plenzo::refresh_after_load();
    plenzo::load_settings_from_device(-1);
    plenzo::clear_modified_flags();
    // The title is model, a space, then revision, e.g. "KESTRAVON A334 1.00.05", which the first
    // test reads back from the panel.
    ASSERT_NE(show_configuration_page(std::u16string(kModel) + u" " + revision), nullptr);
    pump();
  }
  TreeView* tv() { return tree_view_of(category_tree()); }
  // The tree's pick of an item, as a click on it raises it.
  void pick(std::u16string_view text) {
    TreeNode* n = tree_item(tv(), text);
    ASSERT_NE(n, nullptr) << u8(text);
    notify_listeners(tv()->control, NT_TREE_SELECTED, reinterpret_cast<intptr_t>(n), 0);
    pump();
  }
  // Clicks 20 px right of and 12 px below the button's top-left corner, offset by the page
  // position. The buttons are 97 by 24, so that point lies inside. For example, a button at (pb.x,
  // 430) is clicked at window (pb.x + 20, 567).
  void press(int id) {
    Instance* b = find_child(configuration_page(), id);
    ASSERT_NE(b, nullptr);
    int32_t x = 0, y = 0;
    get_position(b, &x, &y);
    app_host().click(kPageX + x + 20, kPageY + y + 12);
    pump();
  }
};

TEST_F(ConfigPage, NewA334ShowsItsTreeTheSevenButtonsAndNulvoDisabled) {
  open();
  Instance* page = configuration_page();
  ASSERT_NE(page, nullptr);
  int32_t x = -1, y = -1;
  get_position(page, &x, &y);
  EXPECT_EQ(x, kPageX);
  EXPECT_EQ(y, kPageY);
  // The page is a child of the operation page's main page, not a dialog.
  EXPECT_EQ(find_child(operation_page().main_page, kConfigPageId), page);
  // The tree of the revision's tab list (TREE-2D), in order.
  std::vector<std::u16string> expected;
  // Expected order comes from the revision's tab list, independent of the tree control.
  for (const plenzo::CategoryItem& i : plenzo::category_tree_items(plenzo::find_model_tab_list(kModel, kRevision)))
    expected.push_back(i.text);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(tree_texts(tv()), expected);
  EXPECT_NE(tree_item(tv(), u"Host Interface"), nullptr);
  // Panel title, tab panel, the seven buttons at y 430.
  EXPECT_EQ(u8(panel_data(find_child(page, kConfigPanelId))->title), "KESTRAVON A334 1.00.05");
  ASSERT_NE(find_tab_panel(), nullptr);
  for (const plenzo::PageButton& pb : plenzo::kPageButtons) {
    Instance* b = find_child(page, pb.id);
    ASSERT_NE(b, nullptr) << pb.id;
    get_position(b, &x, &y);
    EXPECT_EQ(x, pb.x);
    EXPECT_EQ(y, 430);
    EXPECT_EQ(button_record(b)->width, 97);
    EXPECT_EQ(button_record(b)->height, 24);
    // Only the Nulvo button starts disabled.
    EXPECT_EQ(button_record(b)->disabled, pb.id == kNulvoButtonId ? 1 : 0) << pb.id;
  }
  // Drawn: the buttons' row differs from the page background beside it.
  const uint32_t beside = app_host().pixel(20, kPageY + 442);
  // Samples dx = 2, 5, …, 92, which is 31 points per button and 217 over seven. More than 70 of
  // them must differ from the background, so each button needs about ten drawn points on average.
  int differing = 0;
  for (const plenzo::PageButton& pb : plenzo::kPageButtons)
    for (int dx = 2; dx < 95; dx += 3)
      if (app_host().pixel(pb.x + dx, kPageY + 430 + 12) != beside) ++differing;
  EXPECT_GT(differing, 7 * 10);
  app_host().save_png(KV_TEST_OUT_DIR "/config_page.png");
  // Enabling sets the flag directly. update_nulvo_button then recomputes it from the model's
  // access right, which this test setup lacks, so it returns to disabled.
  enable_nulvo_button(1);
  EXPECT_EQ(button_record(find_child(page, kNulvoButtonId))->disabled, 0);
  update_nulvo_button();  // no access right for the model here
  EXPECT_EQ(button_record(find_child(page, kNulvoButtonId))->disabled, 1);
}

// Picking another host on the host page stores its code with the entry as
// user text; picking the shown host again changes nothing.
TEST_F(ConfigPage, HostPickStoresTheHostCode) {
  open();
  pick(u"Host Interface");
  Instance* panel = find_tab_panel();
  Instance* grid = page_grid(panel, 0);
  ASSERT_NE(grid, nullptr);
  plenzo::BoundSettingRows rows;
  kv::scan::SettingCell* host = rows.row(rows.id_by_name(u"ID_HOSTINTERFACE"));
  ASSERT_NE(host, nullptr);
  const std::u16string shown(host->value_text);
  const std::vector<std::u16string> entries = plenzo::host_page_rows();
  ASSERT_GE(entries.size(), 3u);
  // The host entry's numeric code as UTF-16 digits. Copying char by char is enough because
  // std::to_string gives only ASCII.
  auto code_of = [](int row) {
    const std::string c = std::to_string(plenzo::host_entry_for_option(row));
    return std::u16string(c.begin(), c.end());
  };
  // A row whose code differs from the shown one.
  int target = -1;
  // Takes the first row whose code differs from the value shown, so the pick must really change
  // something.
  for (int row = 0; row < static_cast<int>(entries.size()); ++row) {
    const std::u16string code = code_of(row);
    if (code != shown) {
      target = row;
      break;
    }
  }
  ASSERT_GE(target, 0);
  // Cleared so the next check sees only the pick's effect. It is cleared again before the repeat
  // pick for the same reason.
  host->modified_flag = 0;
  // The grid's selection notification carries the row index, as the host page's listener expects.
  notify_listeners(grid, NT_SELECTED, target, 0);
  pump();
  EXPECT_EQ(std::u16string(host->value_text), code_of(target));
  EXPECT_EQ(std::u16string(host->display_text), entries[size_t(target)]);
  EXPECT_EQ(host->modified_flag, 1);
  // The same host again: nothing changes.
  host->modified_flag = 0;
  notify_listeners(grid, NT_SELECTED, target, 0);
  pump();
  EXPECT_EQ(host->modified_flag, 0);
}

// The batch tab opens the batch-reading page; its grids take ten ids.
TEST_F(ConfigPage, BatchTabOpensTheBatchPage) {
  open();
  Instance* panel = find_tab_panel();
  ASSERT_NE(panel, nullptr);
  // The grid id counter before the build. The batch page's grids advance it, and the check after
  // the build pins how far.
  const int32_t before = next_grid_id();
  // The answer is the new page's index, and it becomes the panel's last page (count == page + 1).
  const int page = build_grid_page(panel, plenzo::tab_index(u"TAB_BATCH"), -1);
  ASSERT_GE(page, 0);
  EXPECT_EQ(next_grid_id(), before + 11);
  EXPECT_EQ(tab_panel_data(panel)->count, page + 1);
  ASSERT_NE(plenzo::batch_page_grid(), nullptr);
  // A load removes the page; its code keeps no pointer to the controls that went.
  plenzo::BoundSettingRows rows;
  // The refresh removes the batch page. batch_page_grid must then answer null, not a pointer to
  // destroyed controls.
  plenzo::refresh_batch_tab(plenzo::configuration_tab_pages(), rows);
  pump();
  EXPECT_EQ(tab_panel_data(panel)->count, page);
  EXPECT_EQ(plenzo::batch_page_grid(), nullptr);
}

// The element editor's characters cell takes a user-defined value like any
// setting cell: "User Define" opens the ASCII input for four bytes.
TEST_F(ConfigPage, TheBatchCharactersCellOpensTheAsciiInput) {
  open();
  plenzo::BoundSettingRows rows;
  // One element, so row 0 exists on the batch page's grid.
  plenzo::set_batch_element_count(1);
  const int page = build_grid_page(find_tab_panel(), plenzo::tab_index(u"TAB_BATCH"), -1);
  ASSERT_GE(page, 0);
  Instance* grid = plenzo::batch_page_grid();
  ASSERT_NE(grid, nullptr);
  notify_listeners(grid, NT_CELL_CHANGED, 2, 0);  // row 0's open cell
  pump();
  ASSERT_NE(plenzo::batch_element_editor(), nullptr);
  // The element editor's grid is its child 1000. Row 3 holds the characters cell, whose editor in
  // column 1 is a combo.
  Instance* egrid = find_child(plenzo::batch_element_editor(), 1000);
  ASSERT_NE(egrid, nullptr);
  auto* chars = reinterpret_cast<GridRow*>(send_message(egrid, egrid, GRID_GET_ROW, 3, 0));
  ASSERT_NE(chars, nullptr);
  Instance* combo = chars->cell_editor[1];
  ASSERT_NE(combo, nullptr);
  // Selecting index 1 only moves the combo. The listener that opens the ASCII input runs on the
  // notification that follows.
  send_message(combo, combo, COMBO_SELECT_INDEX, 1, 0);
  notify_listeners(combo, NT_SELECTED, 1, 0);
  pump();
  Instance* input = plenzo::setting_ascii_input(egrid);
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(ascii_input_data(input)->max_bytes, 4);
  // Returns the element count to none and stores row 0 back through the bound rows before the test
  // ends.
  plenzo::set_batch_element_count(0);
  plenzo::store_batch_row(rows, 0);
}

TEST_F(ConfigPage, HostPageAndASettingPageBindScansRowsInPlace) {
  open();
  pick(u"Host Interface");
  Instance* panel = find_tab_panel();
  const std::u16string host = tab_name(u"TAB_HOST");
  ASSERT_EQ(page_titles(panel), std::vector<std::u16string>({host}));
  Instance* grid = page_grid(panel, 0);
  ASSERT_NE(grid, nullptr);
  // The host page is the first grid built after open, so it carries the first grid id.
  EXPECT_EQ(get_instance_id(grid), kFirstGridId);
  const GridRecord* r = grid_record(grid);
  ASSERT_EQ(r->column_count, 1);
  EXPECT_EQ(u8(r->columns[0].name), "Selected Options");
  EXPECT_EQ(r->columns[0].width, 535);
  // One row per entry of the version's HOST_AD list, each the entry itself.
  const std::vector<std::u16string> hosts = plenzo::host_page_rows();
  ASSERT_EQ(hosts.size(), 9u);
  ASSERT_EQ(r->row_count, 9);
  const kv::scan::HostName* list = plenzo::find_model_version_data(kModel, kRevision);
  int i = 0;
  for (GridRow* row = r->rows; row; row = row->next, ++i) {
    // Each row's text is checked against the version data's own list entry and against
    // host_page_rows.
    EXPECT_EQ(row->text[0], list[i]);
    EXPECT_EQ(std::u16string(row->text[0]), hosts[size_t(i)]);
  }

  // Another leaf: a row per cell of its tab in list order, bound to the row.
  const plenzo::CategoryItem* leaf = nullptr;
  // Picks the first leaf that isn't a group, isn't the host page and has at least three rows, so
  // the row loop checks more than one binding.
  const auto items = plenzo::current_category_tree();
  for (const plenzo::CategoryItem& it : items)
    if (!it.group && it.tab != plenzo::tab_index(u"TAB_HOST") && plenzo::setting_page_rows(it.tab).size() >= 3) {
      leaf = &it;
      break;
    }
  ASSERT_NE(leaf, nullptr);
  pick(leaf->text);
  // The second leaf opens as a second page and becomes current. The host page stays.
  ASSERT_EQ(tab_panel_data(panel)->count, 2);
  EXPECT_EQ(tab_panel_data(panel)->current, 1);
  Instance* g2 = page_grid(panel, 1);
  ASSERT_NE(g2, nullptr);
  EXPECT_EQ(get_instance_id(g2), kFirstGridId + 1);
  const GridRecord* r2 = grid_record(g2);
  ASSERT_EQ(r2->column_count, 2);
  EXPECT_EQ(u8(r2->columns[0].name), "Configurable Items");
  EXPECT_EQ(r2->columns[0].bold, 1);
  // RGBA 21, 66, 139, 255 is 0x15428B, fully opaque: the colour the pixel search below looks for
  // in the header.
  EXPECT_EQ(r2->columns[0].text_colour[0], 21);
  EXPECT_EQ(r2->columns[0].text_colour[1], 66);
  EXPECT_EQ(r2->columns[0].text_colour[2], 139);
  EXPECT_EQ(r2->columns[0].text_colour[3], 255);
  EXPECT_EQ(r2->columns[0].width, 250);
  EXPECT_EQ(r2->columns[0].min_width, 145);
  EXPECT_EQ(u8(r2->columns[1].name), "Selected Options");
  EXPECT_EQ(r2->columns[1].width, 285);
  plenzo::BoundSettingRows rows;
  const std::vector<int32_t> ids = plenzo::setting_page_rows(leaf->tab);
  ASSERT_EQ(r2->row_count, static_cast<int32_t>(ids.size()));
  i = 0;
  for (GridRow* row = r2->rows; row; row = row->next, ++i) {
    kv::scan::SettingCell* cell = rows.row(ids[size_t(i)]);
    EXPECT_EQ(row->text[0], cell->caption);
    EXPECT_EQ(row->text[1], cell->value_text);
    // The row points at the scan cell's own modified flag, so an edit in the grid marks the scan
    // row with no copy back.
    EXPECT_EQ(row->modified, &cell->modified_flag);
  }
  // The tree follows the tab panel back to the host page.
  send_message(panel, panel, TAB_SELECT, 0, 0);
  pump();
  ASSERT_NE(tree_get_selection(category_tree()), nullptr);
  EXPECT_EQ(u8(tree_get_selection(category_tree())->text), "Host Interface");
  // The bold blue title drawn in the grid's header.
  send_message(panel, panel, TAB_SELECT, 1, 0);
  pump();
  int blue = 0;
  // Scans a 250 by 40 band below the tab strip (window y 195 to 234) for pixels within 24 of the
  // title colour.
  for (int y = kPageY + 70; y < kPageY + 70 + 40; ++y)
    for (int x = 250; x < 500; ++x)
      if (near(app_host().pixel(x, y), 0x15428B, 24)) ++blue;
  EXPECT_GT(blue, 20);
  app_host().save_png(KV_TEST_OUT_DIR "/config_page_grid.png");
}

TEST_F(ConfigPage, RulePagesFollowTheCountInTheTabPanel) {
  open();
  const std::u16string dw = tab_name(u"TAB_DW_ST");
  ASSERT_FALSE(dw.empty());
  Instance* panel = find_tab_panel();
  // The item's fields are caption, tab index, -1 and false. A negative answer means the page did
  // not open.
  ASSERT_GE(plenzo::open_category_item(*plenzo::configuration_tab_pages(), {dw, plenzo::tab_index(u"TAB_DW_ST"), -1, false}), 0);
  const std::u16string r1 = tab_name(u"TAB_RULE1");
  const std::u16string r2 = plenzo::tab_name_by_id(plenzo::rule_tab(2));
  const std::u16string r3 = plenzo::tab_name_by_id(plenzo::rule_tab(3));
  // The combo text's number sets how many rule pages follow the data-formatting page: three here,
  // then trimmed to one, then grown again.
  plenzo::on_rule_count_changed(*plenzo::configuration_tab_pages(), u"Rule 3");
  EXPECT_EQ(page_titles(panel), std::vector<std::u16string>({dw, r1, r2, r3}));
  plenzo::on_rule_count_changed(*plenzo::configuration_tab_pages(), u"Rule 1");
  EXPECT_EQ(page_titles(panel), std::vector<std::u16string>({dw, r1}));
  plenzo::on_rule_count_changed(*plenzo::configuration_tab_pages(), u"Rule 3");
  ASSERT_EQ(page_titles(panel), std::vector<std::u16string>({dw, r1, r2, r3}));
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(tab_at(panel, i)->closable, 0) << i;
  // Every rule page's grid took the next id.
  EXPECT_EQ(get_instance_id(page_grid(panel, 3)), kFirstGridId + 5);
  // Closing the data-formatting page takes the rule pages with it.
  send_message(panel, panel, TAB_REMOVE, 0, 0);
  pump();
  EXPECT_TRUE(page_titles(panel).empty());
}

TEST_F(ConfigPage, AnIncompatibleRevisionGivesAnEmptyTreeAndTheBox) {
  // The configuration is made for 1.00.05 but made current as 9.99.99. The tree comes out empty
  // and the box opens.
  open(u"9.99.99");
  ASSERT_NE(configuration_page(), nullptr);
  EXPECT_TRUE(tree_texts(tv()).empty());
  DialogRecord* box = top_dialog();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(u8(box->text),
            "The configuration version is not compatible with your product's firmware . Please select the "
            "compatible one.\n");
}

TEST_F(ConfigPage, ApplyHidesThePageBehindTheDownloadPageAndCloseDestroysIt) {
  open();
  // Button 4 is Apply. Mode 8 is the download page, which hides the configuration page instead of
  // destroying it.
  press(4);
  EXPECT_EQ(operation_page().mode, 8);
  ASSERT_NE(configuration_page(), nullptr);
  EXPECT_FALSE(is_visible(configuration_page()));
  // Apply writes a temporary configuration whose path contains "_temp_.conf". Closing the page
  // clears it.
  const std::u16string temp = plenzo::temp_config();
  EXPECT_NE(temp.find(u"_temp_.conf"), std::u16string::npos);
  EXPECT_TRUE(return_to_configuration_page());
  EXPECT_TRUE(is_visible(configuration_page()));
  close_configuration_page(1);
  EXPECT_EQ(configuration_page(), nullptr);
  EXPECT_TRUE(plenzo::temp_config().empty());
}

TEST_F(ConfigPage, ListDialogShowsTheListAndPrintsIt) {
  open();
  // Button 5 opens the list dialog. Its labels, buttons (1010 to 1012), reader (1002) and print
  // dialog (1003) are found by child id.
  press(5);
  Instance* d = configuration_list_dialog();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(is_visible(d));
  EXPECT_EQ(dialog_record(d)->background_class, 0x5756);
  EXPECT_EQ(u8(dialog_record(d)->title), "All Configurations List");
  auto label = [&](int id) {
    Instance* l = find_child(d, id);
    return l ? u8(label_text(l)) : std::string("?");
  };
  EXPECT_EQ(label(1020), u8(plenzo::full_data_name()) + " KESTRAVON A334 Rev. 1.00.05");
  EXPECT_EQ(label(1001), "All Configurations List");
  EXPECT_EQ(label(1023), "File Name : ?");
  for (int id : {1010, 1011, 1012}) {
    int32_t x = 0, y = 0;
    ASSERT_NE(find_child(d, id), nullptr);
    get_position(find_child(d, id), &x, &y);
    EXPECT_EQ(y, 430);
  }
  Instance* reader = find_child(d, 1002);
  ASSERT_NE(reader, nullptr);
  const char16_t* text = nullptr;
  int32_t length = 0;
  send_message(reader, reader, READER_GET_TEXT, reinterpret_cast<intptr_t>(&text), reinterpret_cast<intptr_t>(&length));
  const std::u16string list(text, size_t(length));
  const auto items = plenzo::current_category_tree();
  std::u16string first_tab;
  for (const auto& it : items)
    if (!it.group) {
      first_tab = it.text;
      break;
    }
  // rfind(x, 0) == 0 tests a prefix: the list must begin with the first leaf's caption followed by
  // a newline.
  EXPECT_EQ(list.rfind(first_tab + u"\n", 0), 0u) << u8(list.substr(0, 80));
  EXPECT_NE(list.find(u"\n  - "), std::u16string::npos);
  EXPECT_NE(list.find(u"Host Interface"), std::u16string::npos);
  app_host().save_png(KV_TEST_OUT_DIR "/config_list.png");
  // Print hands the text to the print dialog and keeps the list open.
  app_host().click(100 + 15 + 20, 75 + 430 + 12);
  pump();
  const PrintDialogData* p = print_dialog_data(find_child(d, 1003));
  ASSERT_NE(p, nullptr);
  // The print dialog gets the reader's whole text, with the same length.
  EXPECT_EQ(p->print_length, length);
  EXPECT_EQ(configuration_list_dialog(), d);
  // Closes the print dialog if one opened, so it can't become the top dialog for the Quit click.
  if (p->dialog) send_message(p->dialog, p->dialog, DIALOG_SHOW, 0, 0);
  pump();
  // Quit closes it.
  app_host().click(100 + 555 + 20, 75 + 430 + 12);
  pump();
  EXPECT_EQ(configuration_list_dialog(), nullptr);
}

TEST_F(ConfigPage, PrintedPageHeadersCarryTheLoadedConfiguration) {
  open();
  // The name is read into `texts` at once and cleared straight after, so later tests start with no
  // document. The header keeps only the file name, "front desk.conf".
  plenzo::set_document_name(u"/home/user/Configs/front desk.conf");
  const kv::print::PrintHeaderTexts texts = plenzo::printed_header_texts();
  plenzo::set_document_name(u"");
  ASSERT_FALSE(std::u16string(plenzo::full_data_name()).empty());
  EXPECT_EQ(u8(texts.family), u8(plenzo::full_data_name()));
  EXPECT_EQ(u8(texts.model), u8(kModel));
  EXPECT_EQ(u8(texts.revision), u8(kRevision));
  EXPECT_EQ(u8(texts.product_text), u8(plenzo::full_data_product_name()));
  EXPECT_EQ(u8(kv::print::generated_by_line(texts.product_text)),
            u8(plenzo::generated_by_text(plenzo::full_data_product_name())));
  EXPECT_EQ(u8(texts.document_name), "front desk.conf");
  EXPECT_FALSE(texts.printed_at.empty());
  close_configuration_page(1);
}

TEST_F(ConfigPage, RevisionChooserListsRevisionsAndGivesThePick) {
  std::vector<RevisionPick> picks;
  int cancels = 0;
  // The callback gets the pick, or null on cancel. This test counts both, to show OK gives exactly
  // one pick and no cancel.
  Instance* d = show_revision_chooser([&](const RevisionPick* p) {
    if (p)
      picks.push_back(*p);
    else
      ++cancels;
    return 0;
  });
  ASSERT_NE(d, nullptr);
  pump();
  EXPECT_EQ(dialog_record(d)->background_class, 0x5755);
  Instance* tree = find_child(d, 1003);
  ASSERT_NE(tree, nullptr);
  TreeView* t = tree_view_of(tree);
  // The model's leaf caption begins with a space, and the picked caption and field text keep it.
  TreeNode* a334 = tree_item(t, u" A334");
  ASSERT_NE(a334, nullptr);
  EXPECT_EQ(tree_item(t, u"hide"), nullptr);
  // The model picture's tip: '/' paths under the program's img folder.
  ASSERT_NE(a334->tip, nullptr);
  const std::string tip = u8(a334->tip);
  // The tooltip path uses '/' throughout and points under the program folder's img directory.
  EXPECT_NE(tip.find(u8(exe_dir()) + "img/A334.png"), std::string::npos) << tip;
  EXPECT_EQ(tip.find('\\'), std::string::npos);
  // The node is selected and then the notification is raised. The notification is what fills the
  // revision grid.
  tree_select_node(t, a334);
  notify_listeners(tree, NT_TREE_SELECTED, reinterpret_cast<intptr_t>(a334), 0);
  pump();
  Instance* grid = find_child(d, 1001);
  const GridRecord* g = grid_record(grid);
  std::vector<std::u16string> rows;
  for (GridRow* r = g->rows; r; r = r->next) rows.emplace_back(r->text[0]);
  ASSERT_GE(rows.size(), 1u);
  for (const auto& r : rows) EXPECT_EQ(r.rfind(u"Revision ", 0), 0u);
  // After the leaf is picked, the grid selects its last row and the text field names it.
  EXPECT_EQ(send_message(grid, grid, GRID_GET_SELECTED_INDEX, 0, 0), static_cast<intptr_t>(rows.size() - 1));
  char16_t text[256] = {};
  Instance* field = find_child(d, 1002);
  send_message(field, field, TEXTEDIT_GET_TEXT, reinterpret_cast<intptr_t>(text), 256);
  EXPECT_EQ(std::u16string(text), u" A334 " + rows.back());
  // A click on the first row names it.
  send_message(grid, grid, GRID_SELECT_ROW, 0, 0);
  // The notification carries the new row (0) and the previously selected one (the last). The field
  // follows the new row.
  notify_listeners(grid, NT_SELECTED, 0, static_cast<intptr_t>(rows.size() - 1));
  send_message(field, field, TEXTEDIT_GET_TEXT, reinterpret_cast<intptr_t>(text), 256);
  EXPECT_EQ(std::u16string(text), u" A334 " + rows.front());
  // OK gives the model, the leaf and the row.
  send_message(d, d, DIALOG_CLOSE, 0, 0);
  pump();
  ASSERT_EQ(picks.size(), 1u);
  EXPECT_EQ(u8(picks[0].model), "KESTRAVON A334");
  EXPECT_EQ(u8(picks[0].caption), " A334");
  EXPECT_EQ(picks[0].row_text, rows.front());
  EXPECT_EQ(revision_chooser(), nullptr);
  EXPECT_EQ(cancels, 0);
}

TEST_F(ConfigPage, ChooserTogglePanelEmptiesTheRevisionsAndCancelGivesNull) {
  int cancels = 0;
  Instance* d = show_revision_chooser([&](const RevisionPick* p) {
    cancels += p ? 0 : 1;
    return 0;
  });
  ASSERT_NE(d, nullptr);
  Instance* tree = find_child(d, 1003);
  TreeNode* a334 = tree_item(tree_view_of(tree), u" A334");
  ASSERT_NE(a334, nullptr);
  tree_select_node(tree_view_of(tree), a334);
  notify_listeners(tree, NT_TREE_SELECTED, reinterpret_cast<intptr_t>(a334), 0);
  pump();
  app_host().save_png(KV_TEST_OUT_DIR "/revision_chooser.png");
  Instance* grid = find_child(d, 1001);
  ASSERT_GT(grid_record(grid)->row_count, 0);
  // Toggling control 1000 empties both the revision grid and the text field.
  notify_listeners(find_child(d, 1000), NT_TOGGLED, 1, 0);
  EXPECT_EQ(grid_record(grid)->row_count, 0);
  // The buffer is pre-filled with 'x', so a zero first character proves the field wrote an empty
  // string.
  char16_t text[64] = {u'x'};
  Instance* field = find_child(d, 1002);
  send_message(field, field, TEXTEDIT_GET_TEXT, reinterpret_cast<intptr_t>(text), 64);
  EXPECT_EQ(text[0], 0);
  send_message(d, d, DIALOG_CLOSE, 0, 2);  // Cancel
  pump();
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(revision_chooser(), nullptr);
}

TEST_F(ConfigPage, TheRuleCountsComboOpensRulePagesThroughItsListener) {
  open();
  Instance* panel = find_tab_panel();
  const std::u16string dw = tab_name(u"TAB_DW_ST");
  ASSERT_GE(plenzo::open_category_item(*plenzo::configuration_tab_pages(), {dw, plenzo::tab_index(u"TAB_DW_ST"), -1, false}), 0);
  plenzo::BoundSettingRows rows;
  kv::scan::SettingCell* rule = rows.row(rows.id_by_name(u"ID_DW_RULE"));
  ASSERT_NE(rule, nullptr);
  Instance* editor = nullptr;
  // The editor is found in the row whose column 1 shows the ID_DW_RULE cell's value text.
  for (GridRow* r = grid_record(page_grid(panel, 0))->rows; r; r = r->next)
    if (r->text[1] == rule->value_text) editor = r->cell_editor[1];
  ASSERT_NE(editor, nullptr);
  // The grid wrote the pick into the row before the page's listener runs.
  plenzo::set_current_text(*rule, u"Rule 2");
  notify_listeners(editor, NT_SELECTED, 2, 0);
  pump();
  EXPECT_EQ(page_titles(panel), std::vector<std::u16string>({dw, tab_name(u"TAB_RULE1"),
                                                              std::u16string(plenzo::tab_name_by_id(plenzo::rule_tab(2)))}));
  // A load keeps the data-formatting page but drops every rule page.
  plenzo::refresh_after_load();  // rule pages go with a load
  EXPECT_EQ(page_titles(panel), std::vector<std::u16string>({dw}));
}

TEST_F(ConfigPage, ResetAsksAndRestoresTheNewConfigurationsValues) {
  open();
  plenzo::BoundSettingRows rows;
  kv::scan::SettingCell* changed = nullptr;
  // Needs a combo cell on TAB_OPRA with at least two options, so a different option always exists
  // to change it to.
  for (int32_t id : plenzo::setting_page_rows(plenzo::tab_index(u"TAB_OPRA"))) {
    kv::scan::SettingCell* c = rows.row(id);
    if (c && c->control_type == kv::scan::kControlCombox && plenzo::option_fields(*c).size() >= 2) {
      changed = c;
      break;
    }
  }
  ASSERT_NE(changed, nullptr);
  const std::u16string original(plenzo::current_text(*changed));
  const std::vector<std::u16string_view> options = plenzo::option_fields(*changed);
  // Takes whichever of the first two options differs from the original.
  const std::u16string other(options[0] == original ? options[1] : options[0]);
  plenzo::set_current_text(*changed, other);
  // Button 6 is Reset. It first asks with a Warning box, and only OK restores the new
  // configuration's values.
  press(6);
  Instance* box = top_dialog_instance();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(u8(dialog_record(box)->text), u8(plenzo::kResetQuestion));
  EXPECT_EQ(u8(dialog_record(box)->title), "Warning");
  send_message(box, box, DIALOG_CLOSE, 0, 2);  // Cancel: nothing changes
  pump();
  EXPECT_EQ(std::u16string(plenzo::current_text(*changed)), other);
  press(6);
  box = top_dialog_instance();
  ASSERT_NE(box, nullptr);
  send_message(box, box, DIALOG_CLOSE, 0, 0);  // OK
  pump();
  EXPECT_EQ(std::u16string(plenzo::current_text(*changed)), original);
}

// The enabled button's command (sheet, viewer, watch) is the page logic's,
// tested with a recording host; here a click on the disabled button does
// nothing at all.
TEST_F(ConfigPage, ADisabledNulvoButtonIgnoresClicks) {
  open();
  // Clicking the disabled button must neither open a box nor show the operation page's cover.
  press(kNulvoButtonId);
  EXPECT_EQ(top_dialog(), nullptr);
  EXPECT_FALSE(operation_page().cover_shown);
}

// The whole window as drawn, row by row.
std::vector<uint32_t> window_picture() {
  // Row-major, so pixel (x, y) is at index y * kClientWidth + x.
  std::vector<uint32_t> out;
  out.reserve(size_t(kClientWidth) * kClientHeight);
  for (int y = 0; y < kClientHeight; ++y)
    for (int x = 0; x < kClientWidth; ++x) out.push_back(app_host().pixel(x, y));
  return out;
}

int pixels_differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  // Answers -1 on a size mismatch, so a comparison against 0 fails rather than reading past a
  // vector.
  if (a.size() != b.size()) return -1;
  int n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

// Abort on the download page of an applied configuration gives the page
// back as it was: nothing of the download page stays drawn, and where its
// controls were the pointer meets the configuration page alone.
TEST_F(ConfigPage, AbortAfterApplyGivesThePageBackAsItWas) {
  HeadlessHost& h = app_host();
  OperationPage& op = operation_page();
  open();
  // Where the download page puts its controls (the status text's scroll bar
  // lies over Quit).
  struct Spot {
    const char* name;
    int x, y;
  } const spots[] = {
      {"Download", 688 + 40, 176 + 12},
      {"Abort", 688 + 40, 209 + 12},
      {"AutoDetect", 690 + 40, 240 + 12},
      {"port box", 705 + 20, 273 + 12},
      {"port box arrow", 705 + 58, 273 + 12},
      {"progress bar", 68 + 200, 375 + 7},
      {"status text", 68 + 300, 490 + 40},
      {"scroll bar over Quit", 760, kPageY + 430 + 12},
  };
  std::vector<std::vector<uint32_t>> hovered;
  std::vector<int> cursors;
  // Each spot is hovered before Apply, recording the whole picture and cursor shape. After Abort,
  // the same spots must give the same pictures and cursors.
  for (const Spot& s : spots) {
    h.mouse_move(s.x, s.y);
    pump();
    hovered.push_back(window_picture());
    cursors.push_back(h.cursor_shape());
  }
  // The pointer leaves so that `before` shows no hover state.
  h.mouse_leave();
  pump();
  const std::vector<uint32_t> before = window_picture();
  h.save_png(kv::test::picture_path("abort_before.png"));

  press(4);  // Apply
  ASSERT_EQ(op.mode, 8);
  ASSERT_FALSE(is_visible(configuration_page()));
  // Lines enough for the status text's scroll bar, as failed tries add them.
  for (int i = 0; i < 8; ++i) add_operation_line(u"Connecting ...\n", 1);
  pump();
  h.save_png(kv::test::picture_path("abort_download.png"));
  // Spot 1 is Abort. It must bring the page back visible and set the mode back to 0.
  h.click(688 + 40, 209 + 12);  // Abort
  pump();
  ASSERT_TRUE(is_visible(configuration_page()));
  EXPECT_EQ(op.mode, 0);
  h.mouse_leave();
  pump();
  h.save_png(kv::test::picture_path("abort_after.png"));
  EXPECT_EQ(pixels_differing(window_picture(), before), 0);

  for (size_t i = 0; i < std::size(spots); ++i) {
    h.mouse_move(spots[i].x, spots[i].y);
    pump();
    EXPECT_EQ(pixels_differing(window_picture(), hovered[i]), 0) << spots[i].name;
    EXPECT_EQ(h.cursor_shape(), cursors[i]) << spots[i].name;
  }
  // Clicks where the download page's commands were run none of them.
  const size_t lines = op.lines.size();
  // Clicks only Download, AutoDetect, the port box and its arrow. None may start a download, open
  // a dialog or add a status line.
  for (const Spot& s : {spots[0], spots[2], spots[3], spots[4]}) {
    h.click(s.x, s.y);
    pump();
    EXPECT_FALSE(op.cover_shown) << s.name;
    EXPECT_EQ(auto_detect_dialog(), nullptr) << s.name;
    EXPECT_EQ(top_dialog(), nullptr) << s.name;
    EXPECT_EQ(op.lines.size(), lines) << s.name;
  }
  // Quit, under where the status text's scroll bar was, closes the page.
  h.click(spots[7].x, spots[7].y);
  pump();
  EXPECT_EQ(configuration_page(), nullptr);
  close_configuration_page(1);
}

}  // namespace
}  // namespace plenzo::test
