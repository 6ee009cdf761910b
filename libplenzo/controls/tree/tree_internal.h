// What the tree's item model and its control share.
#pragma once
#include "libplenzo/controls/tree/tree_view.h"

namespace kv::ui::tree_detail {

// The width an item needs in the content: indent x (depth + 1) + 16 + 8 + text.
int32_t item_extent(const TreeView* tv, const TreeNode* item);
// The widest shown item again.
void recompute_content_width(TreeView* tv);
// Rows from the item's row down (not above the first visible row).
void rebuild_rows_from(TreeView* tv, const TreeNode* item);
// Forgets the row instances of the item (they are being removed).
void forget_row(TreeNode* item);
// Removes the on-screen row of an item and forgets it.
void remove_row(TreeView* tv, TreeNode* item);
// The item's focus look off.
void clear_focus_look(TreeView* tv, TreeNode* item);
// The box of an on-screen row: plus or minus as the item's state says.
void make_expander(TreeView* tv, TreeNode* item);
bool is_special(const TreeNode* p);
void hide_tree_tip(TreeView* tv);

}  // namespace kv::ui::tree_detail
