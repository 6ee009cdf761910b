// The tree view on the installed skins (rows 18 px, bars 16 px): the item
// model (insert positions, removal order and focus, expansion and its
// notifications, navigation codes, row numbers past 16 bits, reset), and
// the control (rows on screen, row layout, bars, scrolling by key, wheel
// and bar messages, clicks, focus look, hover tips, destroy).
#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "controls_fixture.h"
#include "libplenzo/controls/scrollbar/scroll_bar.h"
#include "libplenzo/controls/tip/tip_popup.h"
#include "libplenzo/controls/tree/tree_view.h"
#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/host/host.h"

namespace kv::ui::test {
namespace {

// The pixel checks read this colour one pixel inside an item's text box, where the focus item's
// background shows. It stays there after the control loses the keyboard focus.
constexpr uint32_t kFocusBackground = 0x6EA0E6;  // treeview.def colour 1

// Each test gets a white page under a 300 x 270 tree at (30, 40). `tv` is the model behind that
// control, and the helpers below build items and read back the order of siblings and of shown
// rows.
class TreeTest : public ControlsTest {
 protected:
  // These place the control on the root only. Clicks and pixel reads use window positions from
  // text_x and text_y, so they do not depend on these values.
  static constexpr int32_t kX = 30, kY = 40;
  // The base SetUp runs first. The page is then created before the tree, so the tree comes later
  // among the root's children and is drawn over the page.
  void SetUp() override {
    ControlsTest::SetUp();
    // A page under the tree, as the application has: frames repaint what changed over it.
    Instance* page = create(u"normalSprite", root(), 0, 0, 0x4000);
    // A white page lets every pixel check tell the tree's paint apart from the untouched
    // background 0xFFFFFF.
    draw_rect(page, 0, 0, 822, 610, Rgba{255, 255, 255, 255});
    // The height sets the rows: 270 / 18 = 15 full rows, which CreationRefusesUnusableParents
    // checks.
    control = create_tree_view(root(), kX, kY, 300, 270, 0, 0x4001);
    ASSERT_NE(control, nullptr);
    // The ASSERT ends the test before any helper can use a null model.
    tv = tree_view_of(control);
    ASSERT_NE(tv, nullptr);
  }

  // INT_MIN cannot be a real count, so insert leaves TREE_MASK_CHILDREN off for it. The item then
  // gets TREE_CHILDREN_UNKNOWN. The values -1, 0 and any positive count are mapped as
  // InsertRecordFields shows.
  static constexpr int32_t kNoChildren = INT_MIN;  // children not given
  // `after` is either a TREE_* position code or a node pointer cast to uintptr_t; tree_handle
  // makes either one a handle. The result is nullptr when the model refuses the record.
  TreeNode* insert(TreeNode* parent, const char16_t* text, uintptr_t after = TREE_LAST,
                   int32_t children = kNoChildren) {
    // Zero initialisation leaves every field the mask does not name empty.
    TreeInsert ins{};
    ins.parent = parent;
    ins.insert_after = tree_handle(after);
    // For example, children = 1 gives TEXT | CHILDREN, while the default gives TEXT alone.
    ins.mask = TREE_MASK_TEXT | (children != kNoChildren ? TREE_MASK_CHILDREN : 0);
    ins.text = text;
    ins.children = children;
    return tree_insert_item(tv, &ins);
  }
  // A null parent puts the item among the root's children.
  TreeNode* top_level(const char16_t* text, int32_t children = kNoChildren) {
    return insert(nullptr, text, TREE_LAST, children);
  }

  // Follows `next` from `first`, so it gives model order whether or not the parent is expanded.
  static std::vector<std::u16string> texts(TreeNode* first) {
    std::vector<std::u16string> out;
    for (TreeNode* n = first; n; n = n->next) out.emplace_back(n->text);
    return out;
  }
  // Shown items in row order, checking their numbers on the way.
  std::vector<std::u16string> shown_texts() {
    // Starts at the first top-level item and steps with tree_next_visible, so children of
    // collapsed items are skipped.
    std::vector<std::u16string> out;
    int32_t row = 0;
    for (TreeNode* n = tree_get_next_item(tv, nullptr, TREE_NEXT_ROOT); n; n = tree_next_visible(n), ++row) {
      // Each shown item's row_index must equal its place in the walk. The failure message narrows
      // each char16_t to char, which is enough for the ASCII texts used here.
      EXPECT_EQ(n->row_index, row) << std::string(n->text, n->text + std::char_traits<char16_t>::length(n->text));
      out.emplace_back(n->text);
    }
    // A shown_rows count left stale by an insert, removal or expansion fails here.
    EXPECT_EQ(tv->shown_rows, row);
    return out;
  }
  // The item shown in row slot s.
  TreeNode* slot_item(int32_t s) {
    // Slot s is the control's child with id s. The row's control_data holds the TreeNode it shows,
    // and a missing slot gives nullptr.
    Instance* row = find_child(control, s);
    return row ? static_cast<TreeNode*>(row->container->control_data) : nullptr;
  }
  // Counts consecutive ids from 0 and stops at the first gap.
  int32_t slots() {
    int32_t n = 0;
    while (find_child(control, n)) ++n;
    return n;
  }
  // Window position of an item's text.
  int32_t text_x(TreeNode* item) { return instance_screen_x(item->text_object); }
  int32_t text_y(TreeNode* item) { return instance_screen_y(item->text_object); }
  // Appends "Item 0" to "Item count-1" at the top level, in that order.
  void fill(int32_t count) {
    for (int32_t i = 0; i < count; ++i) top_level((u"Item " + to_u16(i)).c_str());
  }
  // Widens each character of the decimal string, which holds only ASCII digits and '-'.
  static std::u16string to_u16(int32_t v) {
    std::u16string s;
    for (char c : std::to_string(v)) s += char16_t(c);
    return s;
  }

  Instance* control = nullptr;
  TreeView* tv = nullptr;
};

// ---------------------------------------------------------------------------
// Items

TEST_F(TreeTest, InsertPositions) {
  // The first item becomes both the top row and the focus.
  TreeNode* a = insert(nullptr, u"A", TREE_SORT);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(tv->top, a);
  EXPECT_EQ(tv->focus, a);
  // As traced below, each TREE_SORT insert here lands in front of the others, so A, B, C read C,
  // B, A.
  insert(nullptr, u"B", TREE_SORT);
  insert(nullptr, u"C", TREE_SORT);
  EXPECT_EQ(texts(tv->root->first_child), (std::vector<std::u16string>{u"C", u"B", u"A"}));
  // Later inserts do not move the focus.
  EXPECT_EQ(tv->focus, a);  // the first item keeps the focus
  // TREE_ROOT as the parent acts like nullptr, so D is appended at the top level.
  insert(tree_handle(TREE_ROOT), u"D", TREE_LAST);
  insert(nullptr, u"E", TREE_FIRST);
  // After E went first, the second sibling is C.
  TreeNode* c = tv->root->first_child->next;
  TreeInsert after_c{};
  after_c.parent = nullptr;
  // A node as insert_after places F right after C.
  after_c.insert_after = c;
  after_c.mask = TREE_MASK_TEXT;
  after_c.text = u"F";
  tree_insert_item(tv, &after_c);
  // A sibling of another parent: at the end.
  TreeNode* child = insert(a, u"a1");
  // a1 is not among the top-level siblings, so G falls back to the end of the top level.
  after_c.insert_after = child;
  after_c.text = u"G";
  tree_insert_item(tv, &after_c);
  // Traced: C B A, then D last gives C B A D, E first gives E C B A D, F after C gives E C F B A
  // D, and G at the end closes the list.
  EXPECT_EQ(texts(tv->root->first_child),
            (std::vector<std::u16string>{u"E", u"C", u"F", u"B", u"A", u"D", u"G"}));
  // 8 = the seven top-level items plus a1.
  EXPECT_EQ(tv->item_count, 8);
  EXPECT_EQ(child->depth, 1);
  EXPECT_EQ(a->depth, 0);
  // a is collapsed, so a1 has no row.
  EXPECT_EQ(shown_texts(), (std::vector<std::u16string>{u"E", u"C", u"F", u"B", u"A", u"D", u"G"}));
}

TEST_F(TreeTest, InsertRecordFields) {
  TreeInsert ins{};
  // One bit outside the known mask bits makes the whole record refused.
  ins.mask = 0x100 | TREE_MASK_TEXT;
  ins.text = u"refused";
  EXPECT_EQ(tree_insert_item(tv, &ins), nullptr);
  // A null record or a null model is refused as well.
  EXPECT_EQ(tree_insert_item(tv, nullptr), nullptr);
  EXPECT_EQ(tree_insert_item(nullptr, &ins), nullptr);
  int marker = 0;
  ins = {};
  // Without TREE_MASK_TEXT the text becomes an empty string, as checked below. The tip is read
  // with TREE_MASK_PARAM.
  ins.mask = TREE_MASK_PARAM | TREE_MASK_STATE | TREE_MASK_IMAGE | TREE_MASK_SELECTED_IMAGE;
  ins.user_data = reinterpret_cast<intptr_t>(&marker);  // a pointer, full width
  ins.tip = u"tip";
  ins.state = 0xFF;
  // Only the state bits in state_mask are kept: 0xFF & 0x0F = 0x0F.
  ins.state_mask = 0x0F;
  ins.image = 0x6201;
  ins.selected_image = 0x6202;
  TreeNode* n = tree_insert_item(tv, &ins);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->user_data, reinterpret_cast<intptr_t>(&marker));
  EXPECT_EQ(std::u16string(n->text), u"");  // never null
  EXPECT_EQ(std::u16string(n->tip), u"tip");
  EXPECT_EQ(n->state, 0x0F);
  EXPECT_EQ(n->image, 0x6201);
  EXPECT_EQ(n->selected_image, 0x6202);
  // Without TREE_MASK_CHILDREN the kind stays unknown.
  EXPECT_EQ(n->children, TREE_CHILDREN_UNKNOWN);
  const struct {
    int32_t children;
    uint8_t kind;
  } kinds[] = {{-1, TREE_CHILDREN_LATER}, {0, TREE_CHILDREN_NONE}, {1, TREE_CHILDREN_YES}, {7, TREE_CHILDREN_YES}};
  for (const auto& k : kinds) EXPECT_EQ(top_level(u"k", k.children)->children, k.kind) << k.children;
  // An own font is copied with its face; its row text gets a style of its own.
  std::u16string face = u"arial";
  ins = {};
  ins.mask = TREE_MASK_TEXT | TREE_MASK_FONT;
  ins.text = u"Bold";
  // The size is given in twentieths of a point: 14 * 20 = 280.
  ins.font = {1, 14 * 20, face.data()};
  TreeNode* bold = tree_insert_item(tv, &ins);
  // Changing the caller's buffer after the insert leaves the node's face as "arial", so the face
  // was copied.
  face[0] = u'X';
  ASSERT_NE(bold->font, nullptr);
  EXPECT_EQ(std::u16string(bold->font->face), u"arial");
  EXPECT_EQ(bold->font->size, 280);
  ASSERT_NE(bold->text_object, nullptr);
  const TextStyle* style = current_text_style(&field(bold->text_object)->buffer);
  EXPECT_EQ(style->bold, 1);
  // The row's text style gets 280 / 20 = 14 and the bold flag, with black as its colour.
  EXPECT_EQ(style->size, 14);
  EXPECT_EQ(rgb(style->colour), 0u);
  tree_remove_node(tv, bold, 0);  // its font goes with it
}

TEST_F(TreeTest, NavigationCodes) {
  TreeNode* a = top_level(u"A");
  TreeNode* b = top_level(u"B");
  TreeNode* a1 = insert(a, u"a1");
  TreeNode* a2 = insert(a, u"a2");
  // Codes 8 and 9 return nullptr. A null item gives nullptr for every code except ROOT, CHILD and
  // TOP, which all give the first top-level item.
  const struct {
    TreeNode* item;
    int32_t code;
    TreeNode* expected;
  } cases[] = {
      {nullptr, TREE_NEXT_ROOT, a},  {b, TREE_NEXT_ROOT, a},         {a, TREE_NEXT_SIBLING, b},
      {b, TREE_NEXT_SIBLING, nullptr}, {a2, TREE_NEXT_PREVIOUS, a1}, {a1, TREE_NEXT_PREVIOUS, nullptr},
      {a1, TREE_NEXT_PARENT, a},     {a, TREE_NEXT_PARENT, nullptr}, {a, TREE_NEXT_CHILD, a1},
      {nullptr, TREE_NEXT_CHILD, a}, {nullptr, TREE_NEXT_TOP, a},     {a, TREE_NEXT_VISIBLE, b},
      {a, TREE_NEXT_PREVIOUS_VISIBLE, nullptr}, {b, TREE_NEXT_PREVIOUS_VISIBLE, a},
      {nullptr, TREE_NEXT_SIBLING, nullptr},    {nullptr, TREE_NEXT_PREVIOUS, nullptr},
      {nullptr, TREE_NEXT_PARENT, nullptr},     {nullptr, TREE_NEXT_VISIBLE, nullptr},
      {nullptr, TREE_NEXT_PREVIOUS_VISIBLE, nullptr}, {a, 8, nullptr}, {a, 9, nullptr},
  };
  // Streaming the code names the failing case.
  for (const auto& c : cases) EXPECT_EQ(tree_get_next_item(tv, c.item, c.code), c.expected) << c.code;
  // Depth first regardless of expansion.
  EXPECT_EQ(tree_next_preorder(a), a1);
  EXPECT_EQ(tree_next_preorder(a2), b);
  EXPECT_EQ(tree_next_preorder(b), nullptr);
  // Once A is expanded, visible navigation enters its children: A goes to a1, B goes back to a2,
  // and a1 goes back to A.
  tree_expand(tv, TREE_EXPAND, a, 0);
  EXPECT_EQ(tree_get_next_item(tv, a, TREE_NEXT_VISIBLE), a1);
  EXPECT_EQ(tree_get_next_item(tv, b, TREE_NEXT_PREVIOUS_VISIBLE), a2);
  EXPECT_EQ(tree_get_next_item(tv, a1, TREE_NEXT_PREVIOUS_VISIBLE), a);
}

TEST_F(TreeTest, ExpansionNotifications) {
  TreeNode* a = top_level(u"A");
  insert(a, u"a1");
  // record starts keeping these notifications from the control in `notes`.
  record(control, NT_TREE_FIRST_EXPANDED);
  record(control, NT_TREE_EXPANDED);
  // The first expansion raises first-expanded, then expanded, each with p = the item.
  EXPECT_EQ(tree_expand(tv, TREE_EXPAND, a, 0), 1);
  EXPECT_EQ(note_numbers(), (std::vector<int32_t>{NT_TREE_FIRST_EXPANDED, NT_TREE_EXPANDED}));
  EXPECT_EQ(notes[0].p, reinterpret_cast<intptr_t>(a));
  // Both state bits are set after the first expansion; together they read 0x60.
  EXPECT_EQ(a->state & (TREE_STATE_EXPANDED | TREE_STATE_EXPANDED_ONCE), 0x60);
  clear_notes();
  // A collapse raises neither notification.
  EXPECT_EQ(tree_expand(tv, TREE_COLLAPSE, a, 0), 1);
  EXPECT_TRUE(notes.empty());
  // 8 | TREE_EXPAND is taken as expand. The expanded-once bit is already set, so only
  // NT_TREE_EXPANDED follows.
  EXPECT_EQ(tree_expand(tv, 8 | TREE_EXPAND, a, 1), 1);  // only code AND 7 counts
  EXPECT_EQ(note_numbers(), (std::vector<int32_t>{NT_TREE_EXPANDED}));
  clear_notes();
  // Kind 2 cannot be expanded; an item without children is refused after
  // its first-expansion notification.
  TreeNode* none = top_level(u"none", 0);
  insert(none, u"child");
  // Kind 0 (none) is refused even with a child in place, and no notification comes.
  EXPECT_EQ(tree_expand(tv, TREE_EXPAND, none, 1), 0);
  EXPECT_FALSE(none->state & TREE_STATE_EXPANDED);
  TreeNode* leaf = top_level(u"leaf");
  // An unknown kind without children raises first-expanded and is then refused. That note is the
  // only one recorded since clear_notes.
  EXPECT_EQ(tree_expand(tv, TREE_EXPAND, leaf, 1), 0);
  EXPECT_EQ(note_numbers(), (std::vector<int32_t>{NT_TREE_FIRST_EXPANDED}));
}

// Listener for NT_TREE_FIRST_EXPANDED. The sender is the control and p is the item being expanded,
// as ExpansionNotifications shows. It inserts two children under that item from inside the
// notification.
intptr_t add_children_on_first_expansion(int32_t, Instance* sender, Instance*, intptr_t p, intptr_t) {
  TreeView* tv = tree_view_of(sender);
  TreeInsert ins{};
  ins.parent = reinterpret_cast<TreeNode*>(p);
  ins.insert_after = tree_handle(TREE_LAST);
  ins.mask = TREE_MASK_TEXT;
  for (const char16_t* t : {u"lazy 1", u"lazy 2"}) {
    ins.text = t;
    tree_insert_item(tv, &ins);
  }
  return 0;
}

TEST_F(TreeTest, ListenersAddChildrenWhenAnItemFirstExpands) {
  // Kind -1 lets Folder expand with no children yet, so the listener can supply them.
  TreeNode* folder = top_level(u"Folder", -1);
  top_level(u"After");
  add_listener(control, control, NT_TREE_FIRST_EXPANDED, &add_children_on_first_expansion);
  EXPECT_EQ(tree_expand(tv, TREE_EXPAND, folder, 0), 1);
  // The lazy children sit between Folder and After with correct row numbers, so the rows are
  // counted after the listener has run.
  EXPECT_EQ(shown_texts(), (std::vector<std::u16string>{u"Folder", u"lazy 1", u"lazy 2", u"After"}));
}

TEST_F(TreeTest, RemovalOrderFocusAndReset) {
  TreeNode* a = top_level(u"A");
  TreeNode* b = top_level(u"B");
  TreeNode* b1 = insert(b, u"b1");
  TreeNode* b2 = insert(b, u"b2");
  TreeNode* c = top_level(u"C");
  tree_expand(tv, TREE_EXPAND, b, 0);
  record(control, NT_TREE_REMOVED);
  // Removing the focus item b is what makes the focus move, as checked below.
  tree_select_node(tv, b);
  EXPECT_EQ(tree_remove_node(tv, b, 0), 1);
  // The children are removed first, in sibling order, then the item, each with its own
  // NT_TREE_REMOVED.
  EXPECT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[0].p, reinterpret_cast<intptr_t>(b1));
  EXPECT_EQ(notes[1].p, reinterpret_cast<intptr_t>(b2));
  EXPECT_EQ(notes[2].p, reinterpret_cast<intptr_t>(b));
  EXPECT_EQ(tree_get_selection(control), a);  // the shown item above
  EXPECT_EQ(shown_texts(), (std::vector<std::u16string>{u"A", u"C"}));
  tree_remove_node(tv, a, 0);
  // Nothing is shown above A, so the focus and the top row go to C below it.
  EXPECT_EQ(tree_get_selection(control), c);  // none above: the one below
  EXPECT_EQ(tv->top, c);
  // Flag 2 keeps the item and gives it the focus.
  insert(c, u"c1");
  tree_expand(tv, TREE_EXPAND, c, 0);
  tree_select_node(tv, c->first_child);
  // Only c's children go. c1 held the focus, so the focus passes to c.
  tree_remove_node(tv, c, TREE_REMOVE_CHILDREN);
  EXPECT_EQ(c->first_child, nullptr);
  EXPECT_EQ(tree_get_selection(control), c);
  // The last item: the tree is reset and a non-root parent is refused.
  tree_remove_node(tv, c, 0);
  EXPECT_EQ(tv->item_count, 0);
  EXPECT_EQ(tv->shown_rows, 0);
  EXPECT_EQ(tv->top, nullptr);
  EXPECT_EQ(tv->focus, nullptr);
  EXPECT_EQ(tv->content_width, 0);
  EXPECT_EQ(tv->root->first_child, nullptr);
  EXPECT_EQ(slots(), 0);
  EXPECT_EQ(insert(c, u"orphan"), nullptr);
  // After the reset, the first insert again takes both the top row and the focus.
  TreeNode* again = top_level(u"Again");
  EXPECT_EQ(tv->top, again);
  EXPECT_EQ(tv->focus, again);
}

TEST_F(TreeTest, RemovingTheLastShownTopItemGivesWayToThePreviousOne) {
  fill(20);
  TreeNode* last = tv->root->first_child;
  while (last->next) last = last->next;
  // 20 rows with 15 visible: the top row is limited to 20 - 15 = 5.
  tree_scroll_to_row(tv, 19, 1);
  ASSERT_EQ(tv->top->row_index, 5);  // the last rows stay at the bottom
  // Put the last item at the top by hand, as a caller scrolling past the end could.
  tv->top = last;
  // The removed item is the top one, so the top must pass to another item.
  tree_remove_node(tv, last, 0);
  // Item 18 took over, and the scroll limits then keep the last rows at the
  // bottom of the view.
  ASSERT_NE(tv->top, nullptr);
  // 19 items are left and 15 are visible, so the limit 19 - 15 = 4 makes "Item 4" the top row.
  EXPECT_EQ(std::u16string(tv->top->text), u"Item 4");
  EXPECT_EQ(tree_top_row(tv), tv->shown_rows - tv->visible_rows);
  // The rows are rebuilt from the new top: slot 0 shows it.
  EXPECT_EQ(slot_item(0), tv->top);
}

TEST_F(TreeTest, CollapseAndExpandAll) {
  std::vector<TreeNode*> parents;
  // Three parents, each with a middle item that has a leaf: 9 items in all.
  for (int32_t p = 0; p < 3; ++p) {
    TreeNode* parent = top_level((u"P" + to_u16(p)).c_str());
    parents.push_back(parent);
    TreeNode* mid = insert(parent, u"mid");
    insert(mid, u"leaf");
  }
  record(control, NT_TREE_FIRST_EXPANDED);
  tree_expand_all(control);
  EXPECT_EQ(tv->shown_rows, 9);
  EXPECT_EQ(slots(), 9);  // the rows are built once, at the end
  EXPECT_EQ(slot_item(1), parents[0]->first_child);
  // Row order is P0 mid leaf P1 mid leaf P2 mid leaf, so slot 8 is P2's leaf.
  EXPECT_EQ(slot_item(8), parents[2]->first_child->first_child);
  // Parents before children; leaves too get their one first-expansion note.
  ASSERT_EQ(notes.size(), 9u);
  EXPECT_EQ(notes[0].p, reinterpret_cast<intptr_t>(parents[0]));
  EXPECT_EQ(notes[1].p, reinterpret_cast<intptr_t>(parents[0]->first_child));
  tree_select_node(tv, parents[1]->first_child->first_child);
  tree_collapse_all(control);
  EXPECT_EQ(shown_texts(), (std::vector<std::u16string>{u"P0", u"P1", u"P2"}));
  // The focus sat inside P1's collapsed subtree, so it moves up to P1.
  EXPECT_EQ(tree_get_selection(control), parents[1]);  // the focus was inside it
  EXPECT_EQ(slots(), 3);
  EXPECT_EQ(slot_item(1), parents[1]);
  // The item keeps a pointer to the row instance that shows it.
  EXPECT_EQ(parents[1]->row, find_child(control, 1));
  frame();
  EXPECT_EQ(pixel(text_x(parents[1]) + 1, text_y(parents[1]) + 1), kFocusBackground);
  // Collapse-all also clears the middle items' expanded bit, not only the top-level ones.
  for (TreeNode* p : parents) EXPECT_FALSE(p->first_child->state & TREE_STATE_EXPANDED);
  // select_node opens the way down.
  TreeNode* deep = parents[2]->first_child->first_child;
  // Selecting the leaf expands its ancestors, so it gets a row number.
  tree_select_node(tv, deep);
  EXPECT_NE(deep->row_index, kTreeNotShown);
  EXPECT_EQ(tree_get_selection(control), deep);
}

TEST_F(TreeTest, RowNumbersAndWidthsGoPastSixteenBits) {
  TreeNode* parent = top_level(u"Many");
  constexpr int32_t kChildren = 70000;
  // 70,000 children, more than 65,535, each inserted first under the same parent.
  for (int32_t i = 0; i < kChildren; ++i) insert(parent, u"x", TREE_FIRST);
  TreeNode* after = top_level(u"After");
  tree_expand(tv, TREE_EXPAND, parent, 0);
  // +2 for "Many" and "After".
  EXPECT_EQ(tv->shown_rows, kChildren + 2);
  EXPECT_EQ(after->row_index, kChildren + 1);
  tree_select_node(tv, after);
  // Selecting the last row scrolls so it ends the view: top = 70,002 - visible_rows.
  EXPECT_EQ(tv->top->row_index, kChildren + 2 - tv->visible_rows);
  EXPECT_EQ(slot_item(tv->visible_rows - 1), after);
  // A text wider than 65,535 px.
  const std::u16string wide(10000, u'w');
  TreeNode* w = top_level(wide.c_str());
  EXPECT_GT(w->text_width, 65535);
  EXPECT_GT(tv->content_width, 65535);
  // INT32_MAX is clamped to content_width - view_width.
  tree_hscroll_to(tv, INT32_MAX, 1);
  EXPECT_EQ(tv->h_offset, tv->content_width - tv->view_width);
  EXPECT_GT(tv->h_offset, 65535);
}

// Random inserts (first, last, after a sibling) and removals, at the top
// level and under an expanded and a collapsed parent, keep the sibling
// order of a plain list and the row numbers: an end that moves by removal
// still takes the next TREE_LAST.
TEST_F(TreeTest, RandomInsertsAndRemovalsKeepTheOrderAndTheRows) {
  TreeNode* open = top_level(u"open");
  TreeNode* shut = top_level(u"shut");
  insert(open, u"seed");
  tree_expand(tv, TREE_EXPAND, open, 0);
  // These vectors mirror each sibling list; each step applies the same change to the tree and to
  // its mirror.
  std::vector<std::u16string> top = {u"open", u"shut"}, open_kids = {u"seed"}, shut_kids;
  // A fixed seed and a linear congruential step make the 600 steps the same on every run; (rng >>
  // 16) % n picks a value from 0 to n - 1.
  uint32_t rng = 12345;
  auto next = [&rng](uint32_t n) {
    rng = rng * 1103515245u + 12345u;
    return (rng >> 16) % n;
  };
  auto nth = [](TreeNode* first, size_t k) {
    while (k--) first = first->next;
    return first;
  };
  // The shown rows the model stands for.
  auto rows_of = [&](bool shut_expanded) {
    std::vector<std::u16string> rows;
    for (const std::u16string& t : top) {
      rows.push_back(t);
      if (t == u"open") rows.insert(rows.end(), open_kids.begin(), open_kids.end());
      if (t == u"shut" && shut_expanded) rows.insert(rows.end(), shut_kids.begin(), shut_kids.end());
    }
    return rows;
  };
  for (int32_t step = 0; step < 600; ++step) {
    const uint32_t which = next(3);
    TreeNode* parent = which == 0 ? nullptr : which == 1 ? open : shut;
    std::vector<std::u16string>& model = which == 0 ? top : which == 1 ? open_kids : shut_kids;
    TreeNode* first = which == 0 ? tv->root->first_child : parent->first_child;
    // Mostly the last one, the case that moves the end; the two parents stay.
    size_t victim = model.empty() ? 0 : next(2) ? model.size() - 1 : next(uint32_t(model.size()));
    // "open" and "shut" must stay. Setting victim to size() makes this step an insert instead.
    if (!model.empty() && (model[victim] == u"open" || model[victim] == u"shut")) victim = model.size();
    // A step removes with probability 2 in 5 when there is a victim.
    if (victim < model.size() && next(5) < 2) {
      tree_remove_node(tv, nth(first, victim), 0);
      model.erase(model.begin() + ptrdiff_t(victim));
    } else {
      const std::u16string text = u"i" + to_u16(step);
      const uint32_t how = next(4);
      // An empty list has no sibling to insert after, so it always appends.
      if (how == 0 || model.empty()) {
        insert(parent, text.c_str(), TREE_LAST);
        model.push_back(text);
      } else if (how == 1) {
        insert(parent, text.c_str(), TREE_FIRST);
        model.insert(model.begin(), text);
      } else {
        const size_t k = next(uint32_t(model.size()));
        // Inserted after the k-th sibling, so the mirror takes the text at k + 1.
        insert(parent, text.c_str(), reinterpret_cast<uintptr_t>(nth(first, k)));
        model.insert(model.begin() + ptrdiff_t(k) + 1, text);
      }
    }
    ASSERT_EQ(texts(tv->root->first_child), top) << "step " << step;
    ASSERT_EQ(texts(open->first_child), open_kids) << "step " << step;
    ASSERT_EQ(texts(shut->first_child), shut_kids) << "step " << step;
    // shut stays collapsed during the loop, so its children never show.
    ASSERT_EQ(shown_texts(), rows_of(false)) << "step " << step;
  }
  // Expanding shut at the end checks that its hidden children kept their order and get correct
  // rows.
  tree_expand(tv, TREE_EXPAND, shut, 0);
  EXPECT_EQ(shown_texts(), rows_of(true));
}

// ---------------------------------------------------------------------------
// The control

TEST_F(TreeTest, CreationRefusesUnusableParents) {
  EXPECT_EQ(create_tree_view(nullptr, 0, 0, 100, 100, 0, 0x4002), nullptr);
  // An image instance cannot hold a tree, so it is refused as a parent.
  Instance* shape = create_instance(kTreePlusImage, root(), 0, 0, kCreateVisible, 0x4003);
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(create_tree_view(shape, 0, 0, 100, 100, 0, 0x4002), nullptr);
  // The defaults: 18 px rows, 270 / 18 = 15 visible rows and a 19 px indent.
  EXPECT_EQ(tv->row_height, 18);
  EXPECT_EQ(tv->visible_rows, 15);
  EXPECT_EQ(tv->indent, 19);
  EXPECT_TRUE(tv->view_state & kTreeLayoutOn);
  EXPECT_NE(find_child(control, kTreeMeasureId), nullptr);
}

TEST_F(TreeTest, FifteenRowsFitAndTheSixteenthBringsTheVerticalBar) {
  // 15 rows fit exactly in 270 px, so no bar is made.
  fill(15);
  EXPECT_EQ(tv->vbar, nullptr);
  EXPECT_EQ(tv->view_width, 300);
  EXPECT_EQ(slots(), 15);
  top_level(u"Sixteen");
  ASSERT_NE(tv->vbar, nullptr);
  EXPECT_EQ(find_child(control, kTreeVBarId), tv->vbar);
  EXPECT_TRUE(tv->view_state & kTreeVBarShown);
  // The 16 px bar narrows the view to 284 and sits at x = 284.
  EXPECT_EQ(tv->view_width, 300 - 16);
  int32_t x = 0;
  get_position(tv->vbar, &x, nullptr);
  EXPECT_EQ(x, 284);
  ScrollInfo info{28, 0x17, 0, 0, 0, 0, 0};
  get_scroll_info(tv->vbar, SCROLL_BAR_VERTICAL, &info);
  // With 16 rows, max reads 15 and page reads the 15 visible rows.
  EXPECT_EQ(info.max, 15);
  EXPECT_EQ(info.page, 15);
  // Back to fifteen: the bar goes and the view widens again.
  tree_remove_node(tv, tv->root->first_child, 0);
  EXPECT_EQ(tv->vbar, nullptr);
  EXPECT_EQ(tv->view_width, 300);
  EXPECT_EQ(find_child(control, kTreeVBarId), nullptr);
}

TEST_F(TreeTest, RowLayoutOfATopLevelItemWithABox) {
  // Children = 1 gives the item an expand box.
  TreeNode* item = top_level(u"Symbologies", 1);
  frame();
  ASSERT_NE(item->row, nullptr);
  ASSERT_NE(item->plus_minus, nullptr);
  int32_t x = 0, y = 0;
  get_position(item->text_object, &x, &y);
  // A top-level text starts one indent in, at 19, and is centred in the 18 px row.
  EXPECT_EQ(x, 19);
  EXPECT_EQ(y, (18 - item->text_height) / 2);
  get_position(item->plus_minus, &x, &y);
  EXPECT_EQ(x, 2);
  EXPECT_EQ(y, 4);
  EXPECT_EQ(find_child(item->plus_minus, 1)->class_record->id, kTreePlusImage);
  EXPECT_EQ(item->x_start, 19);
  EXPECT_EQ(item->x_end, 19 + item->text_width);
  // 11 characters × 7 px = 77.
  EXPECT_EQ(item->text_width, 11 * 7);  // the fake font's advance
  EXPECT_FALSE(is_visible(item->roll_line));
  // Children one indent further; kind 2 has no box; an image moves the text.
  TreeNode* child = insert(item, u"child", TREE_LAST, 0);
  tree_expand(tv, TREE_EXPAND, item, 0);
  // Expanding swaps the plus image for the minus image.
  EXPECT_EQ(find_child(item->plus_minus, 1)->class_record->id, kTreeMinusImage);
  ASSERT_NE(child->row, nullptr);
  EXPECT_EQ(child->plus_minus, nullptr);
  get_position(child->text_object, &x, nullptr);
  EXPECT_EQ(x, 38);
  TreeInsert ins{};
  ins.mask = TREE_MASK_TEXT | TREE_MASK_IMAGE;
  ins.text = u"pic";
  ins.image = kTreePlusImage;
  TreeNode* pic = tree_insert_item(tv, &ins);
  ASSERT_NE(pic->image_holder, nullptr);
  get_position(pic->text_object, &x, nullptr);
  // An image is placed at 19 + 5, and the text follows one pixel after the image's width.
  EXPECT_EQ(x, 19 + 5 + class_width(kTreePlusImage) + 1);
  // x_start stays at 19 even though the text moved.
  EXPECT_EQ(pic->x_start, 19);
  // Undetermined children: the box comes with the first child.
  TreeNode* later = top_level(u"later", -1);
  EXPECT_EQ(later->plus_minus, nullptr);
  insert(later, u"first");
  ASSERT_NE(later->plus_minus, nullptr);
  EXPECT_EQ(find_child(later->plus_minus, 1)->class_record->id, kTreePlusImage);
  // The application changes the kind of an on-screen row.
  later->children = TREE_CHILDREN_NONE;
  tree_update_expander(later);
  EXPECT_EQ(later->plus_minus, nullptr);
  EXPECT_EQ(find_child(later->row, kTreePlusMinusId), nullptr);
}

TEST_F(TreeTest, ClickExpandsAndSelectsAndTheBoxToggles) {
  TreeNode* item = top_level(u"Folder", 1);
  insert(item, u"one");
  insert(item, u"two");
  TreeNode* other = top_level(u"Other");
  frame();
  record(control, NT_TREE_SELECTED);
  // A click on the text expands the item and selects it, raising one NT_TREE_SELECTED with p = the
  // item.
  click(text_x(item) + 5, text_y(item) + 5);
  EXPECT_TRUE(item->state & TREE_STATE_EXPANDED);
  EXPECT_EQ(tree_get_selection(control), item);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], (Note{NT_TREE_SELECTED, control, reinterpret_cast<intptr_t>(item), 0}));
  EXPECT_EQ(shown_texts(), (std::vector<std::u16string>{u"Folder", u"one", u"two", u"Other"}));
  click(text_x(item) + 5, text_y(item) + 5);
  EXPECT_TRUE(item->state & TREE_STATE_EXPANDED);  // a second click does not collapse
  // The second click on the text raised a second selected note.
  EXPECT_EQ(notes.size(), 2u);
  // These coordinates are 4 px inside the expand box.
  const int32_t bx = instance_screen_x(item->plus_minus) + 4, by = instance_screen_y(item->plus_minus) + 4;
  click(bx, by);
  EXPECT_FALSE(item->state & TREE_STATE_EXPANDED);
  EXPECT_EQ(shown_texts(), (std::vector<std::u16string>{u"Folder", u"Other"}));
  EXPECT_EQ(notes.size(), 2u);  // the tree had a focus item: no selection
  // A click on the box expands the item again; the focus stays on it.
  click(instance_screen_x(item->plus_minus) + 4, by);
  EXPECT_TRUE(item->state & TREE_STATE_EXPANDED);
  EXPECT_EQ(tree_get_selection(control), item);
  (void)other;
}

TEST_F(TreeTest, FocusLookWithAndWithoutKeyboardFocus) {
  TreeNode* a = top_level(u"Alpha");
  TreeNode* b = top_level(u"Beta");
  tree_select_node(tv, b);
  frame();
  // Not focused: the background, no dotted frame.
  EXPECT_EQ(tree_get_selection(control), b);
  // Without the keyboard focus, the focus item still shows its background but no dotted frame.
  EXPECT_EQ(pixel(text_x(b) + 1, text_y(b) + 1), kFocusBackground);
  EXPECT_NE(pixel(text_x(a) + 1, text_y(a) + 1), kFocusBackground);
  EXPECT_FALSE(is_visible(b->focus_frame));
  // With the keyboard focus, the dotted frame appears as well.
  set_focus(control);
  frame();
  EXPECT_TRUE(is_visible(b->focus_frame));
  // Losing the keyboard focus keeps the background.
  set_focus_container(current_stage(), nullptr);
  frame();
  EXPECT_FALSE(is_visible(b->focus_frame));
  EXPECT_EQ(pixel(text_x(b) + 1, text_y(b) + 1), kFocusBackground);
  // By message: the focus moves, nothing is raised.
  record(control, NT_TREE_SELECTED);
  // MSG_TREE_SELECT moves the focus without raising NT_TREE_SELECTED.
  send_message(control, control, MSG_TREE_SELECT, reinterpret_cast<intptr_t>(a), 0);
  frame();
  EXPECT_EQ(tree_get_selection(control), a);
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(pixel(text_x(a) + 1, text_y(a) + 1), kFocusBackground);
  // The old focus row's text box returns to no background.
  EXPECT_EQ(field(b->text_object)->box.no_background, 1);
  EXPECT_NE(pixel(text_x(b) + 1, text_y(b) + 1), kFocusBackground);
}

TEST_F(TreeTest, KeysMoveTheFocusAndScrollAtTheEdges) {
  fill(20);
  TreeNode* first = tv->root->first_child;
  // This click gives the control the keyboard focus. It comes before record, so its note is not
  // counted.
  click(text_x(first) + 2, text_y(first) + 2);  // focus the control
  ASSERT_EQ(tree_get_selection(control), first);
  record(control, NT_TREE_SELECTED);
  // Rows 0 to 14 are all visible, so 14 presses move the focus without scrolling, each raising one
  // note.
  for (int32_t i = 0; i < 14; ++i) key(kv::host::kKeyDown);
  EXPECT_EQ(tree_get_selection(control)->row_index, 14);  // the last visible row
  EXPECT_EQ(tree_top_row(tv), 0);
  EXPECT_EQ(notes.size(), 14u);
  // Row 15 is below the view, so the view scrolls by one row.
  key(kv::host::kKeyDown);
  EXPECT_EQ(tree_get_selection(control)->row_index, 15);
  EXPECT_EQ(tree_top_row(tv), 1);
  EXPECT_EQ(slot_item(14), tree_get_selection(control));
  EXPECT_TRUE(is_visible(tree_get_selection(control)->focus_frame));
  // The focus stops at the last row, 19, and the top row at 20 - 15 = 5.
  for (int32_t i = 0; i < 10; ++i) key(kv::host::kKeyDown);
  EXPECT_EQ(tree_get_selection(control)->row_index, 19);
  EXPECT_EQ(tree_top_row(tv), 5);
  const size_t before = notes.size();
  key(kv::host::kKeyDown);  // the last item: nothing
  EXPECT_EQ(notes.size(), before);
  EXPECT_EQ(tree_top_row(tv), 5);
  // 14 presses up reach row 5, the top row, without scrolling. The next press reaches row 4 and
  // scrolls.
  for (int32_t i = 0; i < 14; ++i) key(kv::host::kKeyUp);
  EXPECT_EQ(tree_top_row(tv), 5);
  key(kv::host::kKeyUp);
  EXPECT_EQ(tree_top_row(tv), 4);
  key(kv::host::kKeyLeft);  // other keys do nothing
  EXPECT_EQ(tree_get_selection(control)->row_index, 4);
}

TEST_F(TreeTest, WheelAndBarMessagesScroll) {
  fill(30);
  TreeNode* first = tv->root->first_child;
  click(text_x(first) + 2, text_y(first) + 2);
  // The wheel delta rides in the high 16 bits: -120 scrolls down one row and +120 scrolls up one
  // row.
  const int32_t down = int32_t(uint32_t(-120) << 16), up = 120 << 16;
  send(kv::host::kEventWheel, down, 0);
  EXPECT_EQ(tree_top_row(tv), 1);
  send(kv::host::kEventWheel, up, 0);
  // Two rows up from row 1 stop at 0.
  send(kv::host::kEventWheel, up, 0);
  EXPECT_EQ(tree_top_row(tv), 0);
  // Sends the bar's message to the control as the bar would, then reads the resulting top row.
  const auto vscroll = [&](int32_t code) {
    send_message(tv->vbar, control, MSG_VSCROLL, code, reinterpret_cast<intptr_t>(tv->vbar));
    return tree_top_row(tv);
  };
  // 30 rows with 15 visible: page down moves 0 to 14, and the next stops at the limit 30 - 15 =
  // 15.
  EXPECT_EQ(vscroll(SCROLL_PAGE_DOWN), 14);
  EXPECT_EQ(vscroll(SCROLL_PAGE_DOWN), 15);  // the last rows stay at the bottom
  EXPECT_EQ(get_scroll_pos(tv->vbar, SCROLL_BAR_VERTICAL), 15);
  EXPECT_EQ(vscroll(SCROLL_LINE_UP), 14);
  // From 14, page up reaches 0.
  EXPECT_EQ(vscroll(SCROLL_PAGE_UP), 0);
  EXPECT_EQ(slot_item(0), first);
  EXPECT_EQ(slots(), 16);  // the partly shown row too
  // A horizontal bar coming (and the vertical one made again) keeps the view where it was.
  vscroll(SCROLL_PAGE_DOWN);
  ASSERT_EQ(tree_top_row(tv), 14);
  // The wide caption makes a horizontal bar and the vertical bar is made again, yet the top row
  // stays at 14.
  top_level(u"A caption far wider than the three hundred pixels of this view");
  ASSERT_NE(tv->hbar, nullptr);
  EXPECT_EQ(tree_top_row(tv), 14);
  EXPECT_EQ(get_scroll_pos(tv->vbar, SCROLL_BAR_VERTICAL), 14);
}

TEST_F(TreeTest, HorizontalBarMovesTheRowsWithoutRebuildingThem) {
  TreeNode* wide = top_level(u"A rather long caption that does not fit at all");
  top_level(u"short");
  ASSERT_GT(tv->content_width, 300);
  ASSERT_NE(tv->hbar, nullptr);
  EXPECT_EQ(find_child(control, kTreeHBarId), tv->hbar);
  // The 16 px bar leaves 254 px: 14 full 18 px rows.
  EXPECT_EQ(tv->view_height, 270 - 16);
  EXPECT_EQ(tv->visible_rows, 14);
  Instance* row = wide->row;
  int32_t x = 0;
  get_position(row, &x, nullptr);
  EXPECT_EQ(x, 0);
  // One line step moves 8 px. The same row instance is only moved to -8, not rebuilt.
  send_message(tv->hbar, control, MSG_HSCROLL, SCROLL_LINE_DOWN, reinterpret_cast<intptr_t>(tv->hbar));
  EXPECT_EQ(wide->row, row);
  get_position(row, &x, nullptr);
  EXPECT_EQ(x, -8);
  EXPECT_EQ(tv->h_offset, 8);
  // The clip's right edge, in twips, moves out by the offset, so the view stays 300 px wide.
  EXPECT_EQ(row->container->clip.x1, to_twips(300 + 8));
  send_message(tv->hbar, control, MSG_HSCROLL, SCROLL_PAGE_DOWN, reinterpret_cast<intptr_t>(tv->hbar));
  // Two items need no vertical bar, so the view is 300 wide and the offset stops at content_width
  // - 300.
  EXPECT_EQ(tv->h_offset, tv->content_width - 300);  // clamped
  send_message(tv->hbar, control, MSG_HSCROLL, SCROLL_PAGE_UP, reinterpret_cast<intptr_t>(tv->hbar));
  send_message(tv->hbar, control, MSG_HSCROLL, SCROLL_LINE_UP, reinterpret_cast<intptr_t>(tv->hbar));
  EXPECT_EQ(tv->h_offset, 0);
  // Removing the wide item: the bar goes and the offset with it.
  send_message(tv->hbar, control, MSG_HSCROLL, SCROLL_LINE_DOWN, reinterpret_cast<intptr_t>(tv->hbar));
  // Without the wide item the content fits, so the bar and the offset go and the height returns to
  // 270.
  tree_remove_node(tv, wide, 0);
  EXPECT_EQ(tv->hbar, nullptr);
  EXPECT_EQ(tv->h_offset, 0);
  EXPECT_EQ(tv->view_height, 270);
}

// A text that runs past the view's right edge ends there in an ellipsis;
// scrolled sideways it shows whole again, and scrolling to a deep item
// brings its whole name into view.
TEST_F(TreeTest, ATextCutAtTheRightEdgeEndsInAnEllipsisUntilScrolledIntoView) {
  const std::u16string caption = u"Kestravon Dravelkit configurations";
  TreeNode* parent = top_level(u"short");
  TreeNode* deep = parent;
  // Nine levels down, the item at level 8 gets the caption, so its text starts far to the right.
  for (int32_t level = 0; level < 9; ++level) deep = insert(deep, level == 8 ? caption.c_str() : u"level");
  // Selecting the item expands its ancestors, so it gets a row.
  tree_select_node(tv, deep);
  ASSERT_NE(deep->row, nullptr);
  ASSERT_NE(tv->hbar, nullptr);
  ASSERT_GT(deep->x_end, tv->view_width);  // past the edge at offset 0
  const std::u16string cut = text_of(deep->text_object);
  ASSERT_GE(cut.size(), 1u);
  EXPECT_EQ(cut.back(), u'\u2026');
  // The cut text, without its ellipsis, is a prefix of the caption.
  EXPECT_EQ(caption.rfind(cut.substr(0, cut.size() - 1), 0), 0u);
  EXPECT_EQ(text_of(parent->text_object), u"short");  // what fits stays whole
  EXPECT_EQ(std::u16string(deep->text), caption);    // the item keeps its text

  // Returns 1 when it scrolled. The text then fits and is shown whole.
  EXPECT_EQ(tree_hscroll_to_item(tv, deep), 1);
  EXPECT_EQ(text_of(deep->text_object), caption);
  EXPECT_LE(deep->x_end - tv->h_offset, tv->view_width);
  EXPECT_GE(deep->x_start - tv->h_offset, 0);
  // Returns 0 when nothing needs to move.
  EXPECT_EQ(tree_hscroll_to_item(tv, deep), 0);  // already in view
  // Back to the left edge: cut again.
  send_message(tv->hbar, control, MSG_HSCROLL, SCROLL_PAGE_UP, reinterpret_cast<intptr_t>(tv->hbar));
  send_message(tv->hbar, control, MSG_HSCROLL, SCROLL_PAGE_UP, reinterpret_cast<intptr_t>(tv->hbar));
  EXPECT_EQ(tv->h_offset, 0);
  EXPECT_EQ(text_of(deep->text_object).back(), u'\u2026');
}

TEST_F(TreeTest, ExpandingNearTheBottomShowsTheChildrenButKeepsTheItem) {
  // 13 items put "Near the bottom" at row 13; its 5 children take rows 14 to 18.
  fill(13);
  TreeNode* near_bottom = top_level(u"Near the bottom");
  for (int32_t i = 0; i < 5; ++i) insert(near_bottom, u"child");
  top_level(u"Last");
  ASSERT_EQ(near_bottom->row_index, 13);
  tree_expand(tv, TREE_EXPAND, near_bottom, 1);
  EXPECT_EQ(tree_top_row(tv), 4);  // rows 13 .. 18 now end the view
  TreeNode* big = top_level(u"Big");
  for (int32_t i = 0; i < 40; ++i) insert(big, u"child");
  // big becomes the fourth row from the top.
  tree_scroll_to_row(tv, big->row_index - 3, 1);
  // Showing all 40 children would push big above the view, so the top row stops at big itself.
  tree_expand(tv, TREE_EXPAND, big, 1);
  EXPECT_EQ(tv->top, big);  // never past the item itself
}

TEST_F(TreeTest, HoverUnderlinesAndAWideTextShowsItsTip) {
  TreeNode* item = top_level(u"Hover me");
  const std::u16string long_text(60, u'L');
  TreeNode* wide = top_level(long_text.c_str());
  TreeInsert ins{};
  // TREE_MASK_PARAM carries the tip text.
  ins.mask = TREE_MASK_TEXT | TREE_MASK_PARAM;
  ins.text = u"With tip";
  ins.tip = u"The tip text";
  TreeNode* tipped = tree_insert_item(tv, &ins);
  frame();
  Instance* tip = get_tip_popup();
  // Hovering a text that fits underlines it and colours it 0x0066CC, with no tip.
  send(kv::host::kEventMouseMove, text_x(item) + 3, text_y(item) + 3);
  EXPECT_TRUE(is_visible(item->roll_line));
  EXPECT_EQ(rgb(current_text_style(&field(item->text_object)->buffer)->colour), 0x0066CCu);
  EXPECT_FALSE(is_visible(tip));
  // Moving to the wide item restores the first item's look. The tip opens over the wide text's
  // position with its full text.
  send(kv::host::kEventMouseMove, text_x(wide) + 3, text_y(wide) + 3);
  EXPECT_FALSE(is_visible(item->roll_line));
  EXPECT_EQ(rgb(current_text_style(&field(item->text_object)->buffer)->colour), 0x000000u);
  EXPECT_TRUE(is_visible(tip));
  int32_t x = 0, y = 0;
  get_position(tip, &x, &y);
  EXPECT_EQ(x, text_x(wide));
  EXPECT_EQ(y, text_y(wide));
  EXPECT_EQ(text_of(find_child(tip, 1)), long_text);
  // An item's own tip opens 100 px right of and 10 px below its text.
  send(kv::host::kEventMouseMove, text_x(tipped) + 3, text_y(tipped) + 3);
  EXPECT_TRUE(is_visible(tip));
  get_position(tip, &x, &y);
  EXPECT_EQ(x, text_x(tipped) + 100);
  EXPECT_EQ(y, text_y(tipped) + 10);
  EXPECT_EQ(text_of(find_child(tip, 1)), u"The tip text");
  // A pointer outside every row hides the tip.
  send(kv::host::kEventMouseMove, 700, 500);
  EXPECT_FALSE(is_visible(tip));
  // A press holds the hover look back on its own row, not on the next one.
  click(text_x(item) + 3, text_y(item) + 3);
  EXPECT_FALSE(is_visible(item->roll_line));
  send(kv::host::kEventMouseMove, text_x(item) + 4, text_y(item) + 3);
  EXPECT_FALSE(is_visible(item->roll_line));
  send(kv::host::kEventMouseMove, text_x(tipped) + 3, text_y(tipped) + 3);
  EXPECT_TRUE(is_visible(tipped->roll_line));
}

TEST_F(TreeTest, ATipWithBracesAndACommaIsShownAsMarkup) {
  const struct {
    const char16_t* tip;
    int32_t markup;
  } cases[] = {{u"60,20,{[\"Tip\"]}", 1}, {u"Only {braces}", 0}, {u"a, b", 0}};
  std::vector<TreeNode*> items;
  for (const auto& c : cases) {
    TreeInsert ins{};
    ins.mask = TREE_MASK_TEXT | TREE_MASK_PARAM;
    ins.text = u"Item";
    ins.tip = c.tip;
    items.push_back(tree_insert_item(tv, &ins));
  }
  frame();
  Instance* tip = get_tip_popup();
  for (size_t i = 0; i < items.size(); ++i) {
    // Moving away first hides the tip, so each hover opens it afresh.
    send(kv::host::kEventMouseMove, 700, 500);
    send(kv::host::kEventMouseMove, text_x(items[i]) + 2, text_y(items[i]) + 2);
    ASSERT_TRUE(is_visible(tip)) << i;
    EXPECT_EQ(static_cast<TipData*>(tip->container->control_data)->markup_mode, cases[i].markup) << i;
  }
}

TEST_F(TreeTest, DestroyRemovesEveryItemWithItsNotification) {
  TreeNode* a = top_level(u"A");
  TreeNode* a1 = insert(a, u"a1");
  TreeNode* b = top_level(u"B");
  tree_expand(tv, TREE_EXPAND, a, 0);
  record(control, NT_TREE_REMOVED);
  // Destroying the control removes every item: a1 before its parent a, then b, each raising
  // NT_TREE_REMOVED.
  remove_instance(&control);
  frame();
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[0].p, reinterpret_cast<intptr_t>(a1));
  EXPECT_EQ(notes[1].p, reinterpret_cast<intptr_t>(a));
  EXPECT_EQ(notes[2].p, reinterpret_cast<intptr_t>(b));
}

}  // namespace
}  // namespace kv::ui::test
