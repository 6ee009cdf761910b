// The tree view: a hierarchy of text items with optional images in one
// "TV_CTL" instance. Items are plain pool records (TreeNode) that the
// application walks directly; only the rows on screen exist as instances
// ("TV_CTL_ITEM" with a plus/minus box, image, text, hover underline and
// focus frame); a row's text cut at the view's right edge ends in an
// ellipsis. Two scroll bars come and go as the content needs them.
//
// Row indexes number the shown items (every ancestor expanded) depth first
// from 0; kTreeNotShown marks the others. Pixels throughout. Window thread.
#pragma once
#include <cstdint>

#include "libplenzo/core/paths/paths.h"
#include "libplenzo/core/skin/skin.h"
#include "libplenzo/core/stage/stage.h"

namespace kv::ui {

struct TreeView;

// Special values of TreeInsert's parent and insert-after fields.
constexpr uintptr_t TREE_ROOT = 0xFFFF0000u;
constexpr uintptr_t TREE_FIRST = 0xFFFF0001u;
constexpr uintptr_t TREE_LAST = 0xFFFF0002u;
constexpr uintptr_t TREE_SORT = 0xFFFF0003u;  // inserts first: no sorting takes place

// TreeNode state bits.
constexpr uint16_t TREE_STATE_EXPANDED = 0x20;
constexpr uint16_t TREE_STATE_EXPANDED_ONCE = 0x40;  // cleared by the application to get NT_TREE_FIRST_EXPANDED again

// TreeInsert mask bits; a mask with any bit above 0xFF is refused.
constexpr uint32_t TREE_MASK_TEXT = 0x1, TREE_MASK_IMAGE = 0x2, TREE_MASK_PARAM = 0x4, TREE_MASK_STATE = 0x8,
                   TREE_MASK_SELECTED_IMAGE = 0x20, TREE_MASK_CHILDREN = 0x40, TREE_MASK_FONT = 0x80;

// Children kinds.
constexpr uint8_t TREE_CHILDREN_UNKNOWN = 0;  // not given
constexpr uint8_t TREE_CHILDREN_YES = 1;      // a plus/minus box is always drawn
constexpr uint8_t TREE_CHILDREN_NONE = 2;     // cannot be expanded
constexpr uint8_t TREE_CHILDREN_LATER = 3;    // the box comes with the first child

// Style of create_tree_view: images of childless items take the box's place.
constexpr uint32_t TREE_STYLE_IMAGE_AT_BUTTON = 0x40;

// View state bits.
constexpr uint32_t kTreeHBarShown = 0x1, kTreeVBarShown = 0x2, kTreeLayoutOn = 0x10;

constexpr int32_t kTreeNotShown = -1;  // row index of an item that is not shown
constexpr int32_t kTreeRootDepth = -1;

// Skin classes and child ids.
constexpr int32_t kTreeTextClass = 0x6200, kTreePlusImage = 0x6201, kTreeMinusImage = 0x6202;
constexpr int32_t kTreeHBarId = 0x3FFF, kTreeVBarId = 0x3FFE, kTreeMeasureId = 0x3FFD;
constexpr int32_t kTreePlusMinusId = 1, kTreeImageId = 2, kTreeTextId = 3, kTreeFocusId = 4, kTreeRollLineId = 5;

// get_next_item codes.
enum TreeNextCode : int32_t {
  TREE_NEXT_ROOT = 0,
  TREE_NEXT_SIBLING = 1,
  TREE_NEXT_PREVIOUS = 2,
  TREE_NEXT_PARENT = 3,
  TREE_NEXT_CHILD = 4,
  TREE_NEXT_TOP = 5,
  TREE_NEXT_VISIBLE = 6,
  TREE_NEXT_PREVIOUS_VISIBLE = 7,
};

// tree_expand codes (only code AND 7 counts).
constexpr int32_t TREE_COLLAPSE = 1, TREE_EXPAND = 2;
// tree_remove_node flag: only the item's descendants.
constexpr int32_t TREE_REMOVE_CHILDREN = 2;

struct TreeItemFont {
  uint8_t flags;  // bit 0 bold, bit 1 italic
  uint16_t size;  // twips
  char16_t* face;
};

struct TreeNode {
  TreeNode* parent;  // the hidden root for top-level items
  TreeNode* next;    // next sibling
  TreeNode* first_child;
  TreeNode* last_child;  // appending at the end needs no walk along the siblings
  // The instances of the item's row while it is on screen, else null.
  Instance* row;
  Instance* plus_minus;
  Instance* image_holder;
  Instance* text_object;
  Instance* roll_line;
  Instance* focus_frame;
  int32_t x_start, x_end;  // extent in the row, set when it is built
  char16_t* text;          // never null
  uint16_t state;
  uint16_t image;           // class id, 0 none
  uint16_t selected_image;  // stored, not drawn
  TreeItemFont* font;       // or null
  int32_t text_width, text_height;  // measured when first shown; 0: not measured
  int32_t row_index;                // kTreeNotShown when not shown
  int32_t depth;                    // 0 top level
  uint8_t children;                 // TREE_CHILDREN_*
  intptr_t user_data;
  char16_t* tip;  // text or sprite markup, or null
  TreeView* tree;
};

struct TreeInsert {
  TreeNode* parent;        // null or TREE_ROOT: the top level
  TreeNode* insert_after;  // TREE_FIRST, TREE_LAST, TREE_SORT or a sibling
  uint32_t mask;
  uint32_t item;  // ignored
  uint32_t state, state_mask;
  const char16_t* text;
  int32_t text_capacity;  // ignored
  uint16_t image, selected_image;
  int32_t children;  // -1 later, 0 none, other has children
  intptr_t user_data;
  TreeItemFont font;    // TREE_MASK_FONT: copied with its face
  const char16_t* tip;  // TREE_MASK_PARAM
};

// The special values as the pointers the insert record carries.
inline TreeNode* tree_handle(uintptr_t value) { return reinterpret_cast<TreeNode*>(value); }

struct TreeView {
  Instance* control;  // "TV_CTL": the sender of every notification
  Instance* hbar;
  Instance* vbar;
  Instance* parent;
  Instance* measure;  // hidden text measuring item texts
  uint32_t style;
  uint32_t view_state;
  int32_t tip_shown;
  TreeNode* root;
  TreeNode* focus;
  int32_t class_tree, class_item, class_plus_minus, class_image, class_roll_line, class_focus;
  int32_t text_origin_x;
  int32_t image_width, image_height;
  int32_t row_height, indent;
  int32_t view_width, view_height;  // without the bars
  int32_t content_width;
  int32_t visible_rows;
  int32_t h_offset;
  int32_t shown_rows;
  int32_t item_count;
  TreeNode* top;  // the item in the first visible row
  // The item whose press holds the hover look back (tip-shown flag 1)
  // until the pointer leaves it or moves over another item.
  TreeNode* pressed;
};

// ---------------------------------------------------------------------------
// Items and structure

TreeNode* tree_insert_item(TreeView* tv, const TreeInsert* insert);
// Removes the item with its descendants (flag 2: only the descendants;
// null or TREE_ROOT: every item). 1.
int32_t tree_remove_node(TreeView* tv, TreeNode* item, int32_t flags);
TreeNode* tree_get_next_item(TreeView* tv, TreeNode* item, int32_t code);
TreeNode* tree_next_preorder(TreeNode* item);
TreeNode* tree_next_visible(TreeNode* item);
TreeNode* tree_prev_visible(TreeNode* item);
TreeNode* tree_get_selection(Instance* tree_view);
// Expands the ancestors, scrolls the item into view and gives it the
// focus; 1 when the view scrolled.
int32_t tree_select_node(TreeView* tv, TreeNode* item);
// 1 when done.
int32_t tree_expand(TreeView* tv, int32_t code, TreeNode* item, int32_t notify);
void tree_expand_all(Instance* tree_view);
void tree_collapse_all(Instance* tree_view);
// The plus/minus box of an on-screen row after the children kind changed.
void tree_update_expander(TreeNode* item);
// 1 when the view scrolled.
int32_t tree_scroll_into_view(TreeView* tv, TreeNode* item);
TreeView* tree_view_of(Instance* tree_view);

// ---------------------------------------------------------------------------
// The control

// Null when the parent is null or no component or text instance, or a
// class is missing.
Instance* create_tree_view(Instance* parent, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t style,
                           int32_t id);
// treeview.def: colour 0 hover, 1 focus background, 2 text; other value 1
// the row height; font 0 the row texts (class 0x6200).
void load_tree_skin(const SkinProperty* block);
void define_tree_text_style(const char* face, const Rgba& colour, int32_t italic, int32_t bold, int32_t size);

int32_t tree_view_create(int32_t event, Instance* instance, intptr_t x, intptr_t y);
int32_t tree_view_event(int32_t event, Instance* instance, intptr_t x, intptr_t y);
intptr_t tree_view_proc(int32_t message, Instance* sender, Instance* target, intptr_t p, intptr_t n);

// Rows: rebuilt from a y of the view down; every row; one row.
void tree_render_rows(TreeView* tv, int32_t y, int32_t height);
void tree_refresh_rows(TreeView* tv);
void tree_create_row(TreeView* tv, TreeNode* item, int32_t y, int32_t slot);
void tree_measure_item(TreeView* tv, TreeNode* item);
void tree_set_focus_item(TreeView* tv, TreeNode* item);
void tree_update_scroll_bars(TreeView* tv, int32_t redraw);
// 1 when the top row / the offset changed.
int32_t tree_scroll_to_row(TreeView* tv, int32_t row, int32_t redraw);
int32_t tree_hscroll_to(TreeView* tv, int32_t x, int32_t redraw);
// Scrolls sideways so an on-screen item shows whole, or from its start when
// it is wider than the view; 1 when it moved.
int32_t tree_hscroll_to_item(TreeView* tv, TreeNode* item);
// The first visible row (0 without items).
int32_t tree_top_row(const TreeView* tv);

}  // namespace kv::ui
