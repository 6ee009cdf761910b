// The tree's item model: insertion, removal, expansion, shown rows and
// their numbers, the focus item and the notifications.
#include <algorithm>
#include <vector>

#include "libplenzo/controls/messages.h"
#include "libplenzo/controls/tree/tree_internal.h"
#include "libplenzo/core/handlers/handlers.h"

namespace kv::ui {

using namespace tree_detail;

namespace {

// Only the expanded bit is tested, so an expanded item with no children still counts as expanded.
// For that reason, walks over shown rows also check first_child or last_child.
bool expanded(const TreeNode* n) { return (n->state & TREE_STATE_EXPANDED) != 0; }
// kTreeNotShown marks the root, items under a collapsed ancestor and items not yet placed. Every
// other item holds its zero-based shown row.
bool shown(const TreeNode* n) { return n->row_index != kTreeNotShown; }

// A null source becomes an empty string, so a successful copy is never null. The result is null
// only if pool_wcsdup leaves out unset, which tree_insert_item treats as a failed insertion.
char16_t* copy_text(const char16_t* s) {
  char16_t* out = nullptr;
  pool_wcsdup(s ? s : u"", &out);
  return out;
}

// The item pointer travels as the notification's first integer argument; the second is always 0.
void notify(TreeView* tv, int32_t notification, TreeNode* item) {
  notify_listeners(tv->control, notification, reinterpret_cast<intptr_t>(item), 0);
}

// Walks the parent's child list from the front, so it costs time linear in the item's position.
// The root has no parent and answers null.
TreeNode* previous_sibling(const TreeNode* n) {
  if (!n->parent) return nullptr;
  TreeNode* p = n->parent->first_child;
  if (p == n) return nullptr;
  while (p && p->next != n) p = p->next;
  return p;
}

// The last shown item of the item's subtree (itself when collapsed).
TreeNode* last_shown(TreeNode* n) {
  while (expanded(n) && n->last_child) n = n->last_child;
  return n;
}

// The first item after the item's subtree in depth-first order.
TreeNode* after_subtree(const TreeNode* n) {
  // Climbs until some level has a next sibling. The climb stops at the root, which has no parent,
  // so the root's own next is never read. For the last child of the last top-level item the answer
  // is null.
  for (const TreeNode* a = n; a && a->parent; a = a->parent)
    if (a->next) return a->next;
  return nullptr;
}

// Like after_subtree, but the climb stops at top, so the walk never leaves top's subtree. It
// ignores expanded bits and so also visits hidden items.
TreeNode* next_in_subtree(TreeNode* n, const TreeNode* top) {
  if (n->first_child) return n->first_child;
  for (TreeNode* a = n; a && a != top; a = a->parent)
    if (a->next) return a->next;
  return nullptr;
}

// The root carries the expanded bit and collapse_item refuses it, so only real items can hide a
// descendant.
bool ancestors_expanded(const TreeNode* n) {
  for (const TreeNode* a = n->parent; a; a = a->parent)
    if (!expanded(a)) return false;
  return true;
}

// Numbers the shown items from `from` on; answers the number of shown rows.
int32_t renumber(TreeNode* from, int32_t index) {
  // Numbering runs on to the very last shown item, so the return value is the total row count. For
  // example, starting at row 4 with six shown items after it answers 11.
  for (TreeNode* n = from; n; n = tree_next_visible(n)) n->row_index = index++;
  return index;
}

// Frees only the item's own strings, font and record. Links and rows are untouched, so callers
// must unlink the item and drop its row first.
void free_node(TreeNode* n) {
  MemoryPool* pool = stage_pool();
  pool_free(pool, n->text);
  pool_free(pool, n->tip);
  if (n->font) {
    pool_free(pool, n->font->face);
    pool_free(pool, n->font);
  }
  pool_free(pool, n);
}

// One item whose descendants are gone or hidden.
void delete_one(TreeView* tv, TreeNode* n) {
  // Listeners hear of the removal while the item is still linked and its fields are intact.
  notify(tv, NT_TREE_REMOVED, n);
  TreeNode* before = nullptr;
  TreeNode* after = nullptr;
  if (shown(n)) {
    // Both neighbours are taken before unlinking, because tree_prev_visible walks the sibling list
    // and would no longer find the item.
    before = tree_prev_visible(n);
    after = tree_next_visible(n);
  }
  TreeNode* prev = previous_sibling(n);
  if (prev)
    prev->next = n->next;
  else if (n->parent)
    n->parent->first_child = n->next;
  // prev is null for a first child, so removing an only child leaves last_child null as well.
  if (n->parent && n->parent->last_child == n) n->parent->last_child = prev;
  --tv->item_count;
  if (shown(n)) {
    // Every later row moves up by one: with the item at row 5, the item after it (row 6) becomes
    // 5, and so on.
    if (after) renumber(after, n->row_index);
    --tv->shown_rows;
    // A top item without a shown item after it gives way to the one before.
    if (tv->top == n) tv->top = after ? after : before;
    remove_row(tv, n);
    // Only an item at least as wide as the content can have set the width, so only then is every
    // shown item measured again.
    if (item_extent(tv, n) >= tv->content_width) recompute_content_width(tv);
  }
  if (tv->focus == n) tv->focus = nullptr;
  if (tv->pressed == n) tv->pressed = nullptr;
  // Reached when neither neighbour existed, so top never keeps pointing at the freed item.
  if (tv->top == n) tv->top = nullptr;
  free_node(n);
}

void reset_tree(TreeView* tv) {
  // Runs once the last item is gone, returning counters, scroll offset and the root's links to
  // their state right after creation.
  tv->shown_rows = 0;
  tv->item_count = 0;
  tv->top = nullptr;
  tv->focus = nullptr;
  tv->content_width = 0;
  tv->h_offset = 0;
  tv->root->first_child = tv->root->last_child = nullptr;
  tv->root->state = TREE_STATE_EXPANDED;
}

// Answers 0 for the root and for an item that is already collapsed, otherwise 1. Collapsing also
// sends NT_TREE_EXPANDED.
int32_t collapse_item(TreeView* tv, TreeNode* item, int32_t notify_on) {
  if (item == tv->root || !expanded(item)) return 0;
  item->state &= ~TREE_STATE_EXPANDED;
  // An item without a row only changes its bit, since none of its descendants had rows either.
  if (!shown(item)) {
    if (notify_on) notify(tv, NT_TREE_EXPANDED, item);
    return 1;
  }
  const TreeNode* end = after_subtree(item);
  bool widest_gone = false;
  // The bit is already cleared, but the walk starts at the first child. It follows
  // tree_next_visible through expanded descendants and stops at end, so it visits exactly the rows
  // that disappear.
  for (TreeNode* n = item->first_child; n && n != end; n = tree_next_visible(n)) {
    n->row_index = kTreeNotShown;
    // A single row as wide as the content is enough to require measuring everything again after
    // the loop.
    if (item_extent(tv, n) >= tv->content_width) widest_gone = true;
    if (tv->focus == n) {
      clear_focus_look(tv, n);
      tv->focus = nullptr;
    }
  }
  // Renumbers from the item itself. Because it is now collapsed, the next row after it is the
  // first item after its subtree.
  tv->shown_rows = renumber(item, item->row_index);
  if (widest_gone) recompute_content_width(tv);
  tree_update_scroll_bars(tv, 1);
  // A scroll builds the rows itself; otherwise rows are built again from the item's slot down.
  if (!tree_scroll_into_view(tv, item)) rebuild_rows_from(tv, item);
  if (notify_on) notify(tv, NT_TREE_EXPANDED, item);
  return 1;
}

int32_t expand_item(TreeView* tv, TreeNode* item, int32_t notify_on) {
  // The first expansion lets listeners supply children before the check below, and it forces the
  // notification whatever the caller asked.
  if (!(item->state & TREE_STATE_EXPANDED_ONCE)) {
    item->state |= TREE_STATE_EXPANDED_ONCE;
    notify(tv, NT_TREE_FIRST_EXPANDED, item);  // listeners may add the children now
    notify_on = 1;
  }
  // An item still without children answers 0 and stays collapsed, though it keeps the
  // expanded-once bit.
  if (!item->first_child) return 0;
  if (expanded(item)) return 1;
  item->state |= TREE_STATE_EXPANDED;
  if (!shown(item)) {
    if (notify_on) notify(tv, NT_TREE_EXPANDED, item);
    return 1;
  }
  const int32_t row = item->row_index;
  const TreeNode* end = after_subtree(item);
  int32_t count = 0, widest = tv->content_width;
  // Counts every row the expansion adds, including rows under descendants that were already
  // expanded, and measures any of them never measured.
  for (TreeNode* n = item->first_child; n && n != end; n = tree_next_visible(n)) {
    ++count;
    if (n->text_width == 0) tree_measure_item(tv, n);
    widest = std::max(widest, item_extent(tv, n));
  }
  tv->shown_rows = renumber(item, row);
  tv->content_width = widest;
  tree_update_scroll_bars(tv, 1);
  // last is the index of the last fully visible row.
  const int32_t top = tree_top_row(tv), last = top + tv->visible_rows - 1;
  bool rebuilt = false;
  if (row + count > last) {
    // Show the new rows, but never scroll the item itself off the top.
    const int32_t new_top = std::min(top + (row + count - last), row);
    // Only a scroll that actually moved rebuilds the rows; otherwise the rebuild below does it.
    if (new_top != top) rebuilt = tree_scroll_to_row(tv, new_top, 1) != 0;
  } else if (row < top) {
    // The item lies above the view, so it becomes the top row.
    tree_scroll_to_row(tv, row, 1);
    return 1;
  }
  if (!rebuilt) rebuild_rows_from(tv, item);
  if (notify_on) notify(tv, NT_TREE_EXPANDED, item);
  return 1;
}

}  // namespace

namespace tree_detail {

// Handle constants from TREE_ROOT to TREE_SORT are compared by value and never dereferenced.
bool is_special(const TreeNode* p) {
  const auto v = reinterpret_cast<uintptr_t>(p);
  return v >= TREE_ROOT && v <= TREE_SORT;
}

// With indent 19, depth 1 and text 50 wide, the extent is 19 × 2 + 16 + 8 + 50 = 112.
int32_t item_extent(const TreeView* tv, const TreeNode* item) {
  return tv->indent * (item->depth + 1) + 16 + 8 + item->text_width;
}

// Walks only shown items, so hidden items never widen the content. With no shown items the width
// becomes 0.
void recompute_content_width(TreeView* tv) {
  int32_t widest = 0;
  for (TreeNode* n = tv->root->first_child; n; n = tree_next_visible(n)) widest = std::max(widest, item_extent(tv, n));
  tv->content_width = widest;
}

}  // namespace tree_detail

TreeView* tree_view_of(Instance* tree_view) {
  // The tree state hangs off the control's container; an instance without a container gives null.
  return tree_view && tree_view->container ? static_cast<TreeView*>(tree_view->container->control_data) : nullptr;
}

TreeNode* tree_next_visible(TreeNode* item) {
  if (!item) return nullptr;
  // A collapsed item, or an expanded one without children, continues after its subtree.
  if (expanded(item) && item->first_child) return item->first_child;
  return after_subtree(item);
}

TreeNode* tree_prev_visible(TreeNode* item) {
  if (!item || !item->parent) return nullptr;
  if (TreeNode* prev = previous_sibling(item)) return last_shown(prev);
  // A top-level item's parent is the root, whose parent is null, so such an item has no previous
  // row unless a sibling precedes it.
  return item->parent->parent ? item->parent : nullptr;  // the root is no item
}

// Works like tree_next_visible but ignores expanded bits, so it reaches every item, hidden ones
// included.
TreeNode* tree_next_preorder(TreeNode* item) {
  if (!item) return nullptr;
  if (item->first_child) return item->first_child;
  return after_subtree(item);
}

TreeNode* tree_insert_item(TreeView* tv, const TreeInsert* ins) {
  // Any mask bit above the low eight makes the insertion fail.
  if (!tv || !ins || (ins->mask & ~0xFFu)) return nullptr;
  TreeNode* parent = ins->parent;
  // A null or special parent means the top level.
  const bool at_root = !parent || is_special(parent);
  if (at_root)
    parent = tv->root;
  else if (tv->item_count == 0)
    return nullptr;  // no such parent in an empty tree
  auto* node = static_cast<TreeNode*>(pool_calloc(stage_pool(), sizeof(TreeNode)));
  if (!node) return nullptr;
  node->tree = tv;
  node->row_index = kTreeNotShown;
  // Without the text flag the item gets an empty string.
  node->text = copy_text(ins->mask & TREE_MASK_TEXT ? ins->text : nullptr);
  if ((ins->mask & TREE_MASK_PARAM) && ins->tip) node->tip = copy_text(ins->tip);
  if (!node->text) {
    free_node(node);
    return nullptr;
  }
  // The first top-level item of an empty view becomes its top row.
  if (at_root && !tv->top) tv->top = node;

  const bool first_child = parent->first_child == nullptr;
  const TreeNode* after = ins->insert_after;
  node->parent = parent;
  TreeNode* anchor = nullptr;  // the sibling before the item
  // TREE_SORT inserts at the front just like TREE_FIRST, and no ordering takes place. The very
  // first child of a parent also always goes in front.
  if (first_child || after == tree_handle(TREE_FIRST) || after == tree_handle(TREE_SORT)) {
    node->next = parent->first_child;
    parent->first_child = node;
    if (!parent->last_child) parent->last_child = node;
    // Only front insertions pick a focus item, and only when none is set.
    if (!tv->focus) tv->focus = node;
  } else {
    // An insert_after naming no child of this parent falls back to the end.
    if (!is_special(after))
      for (TreeNode* c = parent->first_child; c && !anchor; c = c->next)
        if (c == after) anchor = c;
    if (!anchor) anchor = parent->last_child;  // TREE_LAST, or no child of this parent
    node->next = anchor->next;
    anchor->next = node;
    if (parent->last_child == anchor) parent->last_child = node;
  }

  node->depth = parent->depth + 1;
  if (ins->mask & TREE_MASK_IMAGE) node->image = ins->image;
  if (ins->mask & TREE_MASK_SELECTED_IMAGE) node->selected_image = ins->selected_image;
  if (ins->mask & TREE_MASK_PARAM) node->user_data = ins->user_data;
  // Only the state bits named in state_mask are kept.
  if (ins->mask & TREE_MASK_STATE) node->state = static_cast<uint16_t>(ins->state & ins->state_mask);
  if (ins->mask & TREE_MASK_FONT) {
    // If the font record cannot be allocated, the item keeps the default font.
    if (auto* font = static_cast<TreeItemFont*>(pool_calloc(stage_pool(), sizeof(TreeItemFont)))) {
      font->flags = ins->font.flags;
      font->size = ins->font.size;
      font->face = copy_text(ins->font.face);
      node->font = font;
    }
  }
  // -1 announces children for later, 0 none, and any other value some.
  if (ins->mask & TREE_MASK_CHILDREN)
    node->children = ins->children == -1 ? TREE_CHILDREN_LATER
                     : ins->children == 0 ? TREE_CHILDREN_NONE
                                          : TREE_CHILDREN_YES;
  ++tv->item_count;
  // Without a vertical bar the view cannot scroll, so an item inserted just before the top item
  // becomes the new top.
  if (node->next && node->next == tv->top && !tv->vbar) tv->top = node;

  // An item under a collapsed ancestor keeps kTreeNotShown and gets no row; at most its parent's
  // box changes.
  if (!ancestors_expanded(node)) {
    // The first child of a parent whose children were announced for later brings that parent its
    // box, once the parent has a row.
    if (first_child && parent->row && parent->children == TREE_CHILDREN_LATER) make_expander(tv, parent);
    return node;
  }
  // The shown item before it: tree_prev_visible without the walk to the
  // previous sibling.
  TreeNode* prev = anchor ? last_shown(anchor) : parent->parent ? parent : nullptr;
  // An anchor at row 3 with a collapsed subtree gives row 4. A front child of a shown parent at
  // row 7 gets 8. A front top-level item gets 0, and renumbering shifts every row after it.
  node->row_index = prev ? prev->row_index + 1 : 0;
  tv->shown_rows = renumber(node, node->row_index);
  // Measured before the width and scroll bars read text_width.
  tree_measure_item(tv, node);
  tv->content_width = std::max(tv->content_width, item_extent(tv, node));
  tree_update_scroll_bars(tv, 1);
  rebuild_rows_from(tv, node);
  // A parent whose first child just arrived gets its box, or has an existing box refreshed.
  if (first_child && parent->row && (parent->plus_minus || parent->children == TREE_CHILDREN_LATER))
    make_expander(tv, parent);
  return node;
}

// A null or special item means everything below the root; the root itself is never freed here.
// Every path answers 1.
int32_t tree_remove_node(TreeView* tv, TreeNode* item, int32_t flags) {
  if (!tv) return 1;
  if (!item || is_special(item)) item = tv->root;
  const bool all = item == tv->root;
  if (all) flags |= TREE_REMOVE_CHILDREN;
  // When removing everything, the view had rows if anything was shown; otherwise the item's own
  // row decides.
  const bool had_row = all ? tv->shown_rows > 0 : shown(item);
  TreeNode* future = nullptr;
  if (all) {
    // Every on-screen row goes before deletion starts, so delete_one then meets only items that
    // are not shown and does no renumbering.
    for (TreeNode* n = tv->root->first_child; n; n = tree_next_visible(n)) {
      remove_row(tv, n);
      n->row_index = kTreeNotShown;
    }
    tv->shown_rows = 0;
    tv->top = nullptr;
  } else {
    // Collapsing first hides all descendants, so the deletions below touch at most one shown row,
    // the item's own.
    collapse_item(tv, item, 0);
    if (!(flags & TREE_REMOVE_CHILDREN)) {
      // The focus candidate is the shown row above the item, or else the one below. It is taken
      // now, while the item is still linked.
      future = tree_prev_visible(item);
      if (!future) future = tree_next_visible(item);
      if (future && !shown(future)) future = nullptr;
    }
  }
  // Depth first: every child before its parent.
  for (TreeNode* n = item->first_child; n;) {
    while (n->first_child) n = n->first_child;
    // With item holding A (which holds A1 and A2) and then B, the order is A1, A2, A, B. Once A2
    // is gone, A has no children left, so A comes next.
    TreeNode* next = n->next ? n->next : (n->parent != item ? n->parent : nullptr);
    delete_one(tv, n);
    n = next;
  }
  if (!(flags & TREE_REMOVE_CHILDREN)) delete_one(tv, item);
  // delete_one clears a focus that pointed at a removed item, so null here means the focus was
  // inside the removed part.
  if (!tv->focus || tv->focus == item) {
    if (!(flags & TREE_REMOVE_CHILDREN)) {
      if (future) tree_set_focus_item(tv, future);
    } else if (!all) {
      // Removing only the children moves the focus to the item that stays.
      tree_set_focus_item(tv, item);
    }
  }
  // With the last item gone, counters, top and width are reset.
  if (tv->item_count == 0) reset_tree(tv);
  if (had_row || tv->item_count == 0) {
    tree_update_scroll_bars(tv, 1);
    tree_refresh_rows(tv);
  }
  return 1;
}

TreeNode* tree_get_next_item(TreeView* tv, TreeNode* item, int32_t code) {
  if (!tv) return nullptr;
  // A special handle with TREE_NEXT_CHILD asks for the first top-level item.
  if (is_special(item)) item = code == TREE_NEXT_CHILD ? nullptr : item;
  switch (code) {
    case TREE_NEXT_ROOT:
      return tv->root->first_child;
    case TREE_NEXT_SIBLING:
      return item ? item->next : nullptr;
    case TREE_NEXT_PREVIOUS:
      return item ? previous_sibling(item) : nullptr;
    case TREE_NEXT_PARENT:
      // A top-level item's parent is the root, which is not an item, so it answers null.
      return item && item->parent != tv->root ? item->parent : nullptr;
    case TREE_NEXT_CHILD:
      return item ? item->first_child : tv->root->first_child;
    case TREE_NEXT_TOP:
      return tv->top;
    case TREE_NEXT_VISIBLE:
      return item ? tree_next_visible(item) : nullptr;
    case TREE_NEXT_PREVIOUS_VISIBLE:
      return item ? tree_prev_visible(item) : nullptr;
    default:
      return nullptr;
  }
}

TreeNode* tree_get_selection(Instance* tree_view) {
  TreeView* tv = tree_view_of(tree_view);
  return tv ? tv->focus : nullptr;
}

int32_t tree_expand(TreeView* tv, int32_t code, TreeNode* item, int32_t notify_on) {
  // Items declared childless never expand or collapse. Only the low three bits of code are used.
  if (!tv || !item || is_special(item) || item->children == TREE_CHILDREN_NONE) return 0;
  switch (code & 7) {
    case TREE_EXPAND:
      return expand_item(tv, item, notify_on);
    case TREE_COLLAPSE:
      return collapse_item(tv, item, notify_on);
    default:
      return 0;
  }
}

int32_t tree_scroll_into_view(TreeView* tv, TreeNode* item) {
  // 0 also means the item was already fully in view.
  if (!tv || !item || !shown(item)) return 0;
  const int32_t top = tree_top_row(tv);
  if (item->row_index < top) return tree_scroll_to_row(tv, item->row_index, 1);
  // Below the view, the item becomes the last visible row: with top 10, eight rows and the item at
  // 20, the new top is 13.
  if (item->row_index > top + tv->visible_rows - 1)
    return tree_scroll_to_row(tv, item->row_index - tv->visible_rows + 1, 1);
  return 0;
}

int32_t tree_select_node(TreeView* tv, TreeNode* item) {
  if (!tv || !item || is_special(item) || item == tv->root) return 0;
  std::vector<TreeNode*> ancestors;
  // Ancestors are collected from the inside out, then expanded from the outermost down.
  for (TreeNode* a = item->parent; a && a != tv->root; a = a->parent) ancestors.push_back(a);
  for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it)
    if (!expanded(*it)) tree_expand(tv, TREE_EXPAND, *it, 1);
  // The answer says whether the view scrolled, not whether the focus moved.
  const int32_t scrolled = tree_scroll_into_view(tv, item);
  tree_set_focus_item(tv, item);
  return scrolled;
}

void tree_expand_all(Instance* tree_view) {
  TreeView* tv = tree_view_of(tree_view);
  if (!tv) return;
  // Rows once at the end: removed rows stay linked until the frame ends, so
  // building them after every expansion would pile them up.
  const uint32_t layout = tv->view_state & kTreeLayoutOn;
  tv->view_state &= ~kTreeLayoutOn;
  // The pre-order walk reaches the children of items that were collapsed, so a single pass expands
  // every level.
  for (TreeNode* n = tv->root->first_child; n; n = tree_next_preorder(n))
    if (!expanded(n) && n->children != TREE_CHILDREN_NONE) expand_item(tv, n, 1);
  // The layout bit comes back only if it was set before.
  tv->view_state |= layout;
  // If the view scrolled, the rows are already built; otherwise they are built once here.
  if (!tree_scroll_into_view(tv, tv->focus)) tree_refresh_rows(tv);
}

void tree_collapse_all(Instance* tree_view) {
  TreeView* tv = tree_view_of(tree_view);
  if (!tv) return;
  // Row building is suspended here the same way as when expanding everything.
  const uint32_t layout = tv->view_state & kTreeLayoutOn;
  tv->view_state &= ~kTreeLayoutOn;
  for (TreeNode* top = tv->root->first_child; top; top = top->next) {
    // The top-level item first, so that its shown rows go while the
    // expanded bits below still say which they are.
    if (expanded(top)) collapse_item(tv, top, 1);
    // Deeper items just lose the bit; after the top-level collapse they no longer have rows.
    for (TreeNode* n = top->first_child; n; n = next_in_subtree(n, top)) {
      n->state &= ~TREE_STATE_EXPANDED;
      if (tv->focus == n) tv->focus = nullptr;
    }
    // A focus that was inside the collapsed subtree moves to its top-level item.
    if (!tv->focus) tree_set_focus_item(tv, top);
  }
  tv->view_state |= layout;
  if (!tree_scroll_into_view(tv, tv->focus)) tree_refresh_rows(tv);
}

void tree_update_expander(TreeNode* item) {
  // Items without a row or a tree have no box to change.
  if (!item || !item->row || !item->tree) return;
  // TREE_CHILDREN_LATER leaves any box as it is.
  if (item->children == TREE_CHILDREN_YES) {
    make_expander(item->tree, item);
  } else if (item->children == TREE_CHILDREN_NONE && item->plus_minus) {
    Instance* box = item->plus_minus;
    // The field is cleared before the instance goes, so nothing can reach the removed box through
    // the item.
    item->plus_minus = nullptr;
    remove_instance(&box);
  }
}

}  // namespace kv::ui
