// The tree view control: creation, skin, rows on screen, focus look,
// hover and tips, scroll bars, scrolling, messages and input.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "libplenzo/controls/basic/label.h"
#include "libplenzo/controls/button/button.h"
#include "libplenzo/controls/controls_part.h"
#include "libplenzo/controls/messages.h"
#include "libplenzo/controls/registry.h"
#include "libplenzo/controls/scrollbar/scroll_bar.h"
#include "libplenzo/controls/text/text_buffer.h"
#include "libplenzo/controls/text/text_classes.h"
#include "libplenzo/controls/text/text_field.h"
#include "libplenzo/controls/tip/tip_popup.h"
#include "libplenzo/controls/tree/tree_internal.h"
#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/core/input/dispatch.h"

namespace kv::ui {

using namespace tree_detail;

namespace {

// Zero-initialised skin returned when controls_part() gives null.
constexpr ControlsPart::Tree kNoTree{};

// The tree's skin copy, metrics and face; the defaults when no context is
// installed.
const ControlsPart::Tree& tree_skin() {
  const ControlsPart* part = controls_part();
  return part ? part->tree : kNoTree;
}

constexpr uint32_t kTreeTextFlags = kTextReadOnly | kTextColour | kTextFont | kTextSizeFromText;  // 0x1B0
// destroy sets this before the items go. While it is set, row rendering, scroll-bar updates and
// remove_row do no instance work.
constexpr uint32_t kTreeDestroying = 0x100;  // view state: the control is going, its instances are gone
// Only these two key codes move the focus.
constexpr int32_t kKeyUp = 0x34, kKeyDown = 0x35;
// make_expander places the box kBoxLeft px left of the item's indent and centres its kBoxHeight px
// in the row.
constexpr int32_t kBoxHeight = 9, kBoxLeft = 17;
// Pixels per horizontal line step; a page step is the view width less one line step.
constexpr int32_t kLineStep = 8;
constexpr Rgba kOpaqueBlack{0, 0, 0, 255};

// Slots used in this code: 0 for the hover text colour and underline, 1 for the focus background,
// 2 for the normal text colour.
Rgba skin_colour(int32_t slot) {
  const uint8_t* c = tree_skin().skin.colors[slot];
  return Rgba{c[0], c[1], c[2], c[3]};
}

// A null item counts as not shown here, so tv->top and tv->focus may be passed as they are.
bool shown(const TreeNode* n) { return n && n->row_index != kTreeNotShown; }
bool expanded(const TreeNode* n) { return (n->state & TREE_STATE_EXPANDED) != 0; }
// An instance without a container, or with a container marked deleted, counts as deleted.
bool deleted(const Instance* i) { return !i || !i->container || (i->container->flags & kContainerDeleted); }

int32_t class_id_of(const Instance* i) { return i && i->class_record ? i->class_record->id : 0; }

// Image classes count with their bounds (+1 px) when they are shapes.
void image_size(int32_t cls, int32_t* w, int32_t* h) {
  // Non-shape classes report 0 by 0, so such an image moves the text right by only 5 px.
  const ClassRecord* r = get_class_record(current_stage(), cls);
  const bool shape = r && r->kind == kClassShape;
  *w = shape ? class_width(cls) + 1 : 0;
  *h = shape ? class_height(cls) + 1 : 0;
}

// With the top item at row 40, a request for row 30 starts from the top and walks back 10 items,
// while row 10 starts from the first item and walks forward. A row past the last shown one yields
// null.
TreeNode* item_at_row(TreeView* tv, int32_t row) {
  // From the top item, or from the first item when that is nearer: walking
  // back looks for previous siblings from the first one.
  TreeNode* n = shown(tv->top) && row > tv->top->row_index / 2 ? tv->top : tv->root->first_child;
  while (n && n->row_index < row) n = tree_next_visible(n);
  while (n && n->row_index > row) n = tree_prev_visible(n);
  return n;
}

void notify(TreeView* tv, int32_t notification, TreeNode* item) {
  notify_listeners(tv->control, notification, reinterpret_cast<intptr_t>(item), 0);
}

// The tree has keyboard focus when the stage's focus container is the control's own container.
bool has_keyboard_focus(const TreeView* tv) {
  Stage* stage = current_stage();
  return stage && tv->control && stage->focus == tv->control->container;
}

// Also true for the row one past the last full row, which is partly visible. False while the item
// has no text object.
bool row_on_screen(const TreeView* tv, const TreeNode* item) {
  const int32_t top = tree_top_row(tv);
  return shown(item) && item->text_object && top <= item->row_index && item->row_index <= top + tv->visible_rows;
}

// The style of an item text: its own font as a new style in opaque black,
// or the class style.
void apply_item_font(TextField* f, const TreeNode* item) {
  // Items without a font of their own keep the class style. Flag bit 1 is bold and bit 2 italic.
  if (!item->font) return;
  const int32_t style = add_text_style(f, item->font->face, item->font->size / 20, (item->font->flags & 2) ? 1 : 0,
                                       (item->font->flags & 1) ? 1 : 0, &kOpaqueBlack);
  if (style >= 0) select_text_style(f, style);
}

// Row slots: the "TV_CTL_ITEM" children of the control.
template <typename Fn>
void for_each_row(TreeView* tv, Fn fn) {
  // Filtering by class skips the scroll bars and the measuring field among the control's children.
  for (Instance* c = tv->control->container->first_child; c; c = c->next)
    if (!deleted(c) && class_id_of(c) == tv->class_item) fn(c);
}

// Slot numbers are row ids; an instance of another class with that id is left alone.
void remove_slot(TreeView* tv, int32_t slot) {
  Instance* row = find_child(tv->control, slot);
  if (!row || class_id_of(row) != tv->class_item) return;
  // The item forgets its row only if it still points at this instance, since it may already own a
  // newer row.
  if (auto* item = static_cast<TreeNode*>(row->container->control_data))
    if (item->row == row) forget_row(item);
  row->container->control_data = nullptr;
  remove_instance(&row);
}

// The text a row shows: whole, or cut with an ellipsis where it runs past
// the view's right edge (the horizontal bar and the tip show the rest).
void fit_row_text(TreeView* tv, TreeNode* item) {
  // With a view 200 wide at offset 0 and text at x 57 that is 180 wide, 237 > 200, so the text is
  // fitted to 200 − 57 − 4 = 139 px.
  TextField* f = text_field_of(item->text_object);
  if (!f) return;
  int32_t text_x = 0;
  get_position(item->text_object, &text_x, nullptr);
  const int32_t count = text_units(item->text), edge = tv->view_width + tv->h_offset;
  std::u16string shown(item->text, size_t(count));
  if (text_x + item->text_width > edge) {
    const TreeItemFont* font = item->font;
    const char16_t* face = font && font->face ? font->face : tree_skin().face;
    const int32_t size = font ? font->size / 20 : tree_skin().font.size;
    const bool bold = font ? (font->flags & 1) != 0 : tree_skin().font.bold != 0;
    // A few pixels stay for the text field's own margins.
    shown = fitted_text(item->text, count, std::max(edge - text_x - 4, 0), face, size, bold);
  }
  const char16_t* now = nullptr;
  int32_t length = 0;
  get_text(f, &now, &length);
  // Text that is already the same is not set again.
  if (now && std::u16string_view(now, size_t(length)) == shown) return;
  set_text(f, shown.c_str(), static_cast<int32_t>(shown.size()), kInsertReplace | kSetTextQuiet);
}

// Shifts each row left by h_offset and widens its clip by the same amount, so exactly the view's
// width stays visible. The text fit is redone for the new right edge.
void place_rows(TreeView* tv) {
  for_each_row(tv, [&](Instance* row) {
    int32_t y = 0;
    get_position(row, nullptr, &y);
    move_instance(row, -tv->h_offset, y);
    set_container_clip_bounds(row, 0, 0, tv->view_width + tv->h_offset, tv->row_height);
    if (auto* item = static_cast<TreeNode*>(row->container->control_data); item && item->row == row)
      fit_row_text(tv, item);
  });
  mark_container_dirty(tv->control->container);
}

// message chooses plain text or markup. The tip is moved to x, y and shown, and tip_shown makes
// later hovers leave it alone.
void show_tip_at(TreeView* tv, int32_t message, const char16_t* text, int32_t x, int32_t y) {
  send_tip(message, reinterpret_cast<intptr_t>(text));
  send_tip(TIP_MOVE, x, y);
  send_tip(TIP_SHOW, 1);
  tv->tip_shown = 1;
}

// Counts as markup when the text holds at least one '{', one ',' and one '}', anywhere and in any
// order.
bool is_markup(const char16_t* s) {
  bool open = false, comma = false, close = false;
  for (; *s; ++s) open |= *s == u'{', comma |= *s == u',', close |= *s == u'}';
  return open && comma && close;
}

// Hides the underline, restores the normal text colour and hides a tip that is up.
void unhover(TreeView* tv, TreeNode* item) {
  if (item->roll_line) show_instance(item->roll_line, 0);
  if (TextField* f = text_field_of(item->text_object)) {
    const Rgba c = skin_colour(2);
    set_text_color(f, &c);
  }
  if (tv->tip_shown) hide_tree_tip(tv);
}

void hover(TreeView* tv, TreeNode* item, int32_t x) {
  // A press holds the hover look back only while the pointer stays on its
  // item: the release leaves no hovered container to tell the row it left.
  if (tv->tip_shown && tv->pressed && tv->pressed != item) {
    tv->tip_shown = 0;
    tv->pressed = nullptr;
  }
  if (tv->tip_shown) return;
  // Outside the item's hover range the row behaves as if the pointer had left it.
  if (x < item->x_start || x > item->x_end) {
    unhover(tv, item);
    return;
  }
  if (item->roll_line) show_instance(item->roll_line, 1);
  TextField* f = text_field_of(item->text_object);
  if (!f) return;
  const Rgba c = skin_colour(0);
  set_text_color(f, &c);
  int32_t text_x = 0;
  get_position(item->text_object, &text_x, nullptr);
  const int32_t sx = instance_screen_x(item->text_object), sy = instance_screen_y(item->text_object);
  // A text cut at the right edge shows its full text at the text's screen position. Otherwise the
  // item's own tip appears, offset by 100 and 10 px.
  if (text_x + item->text_width - tv->h_offset > tv->view_width)
    show_tip_at(tv, TIP_SET_TEXT, item->text, sx, sy);
  else if (item->tip)
    show_tip_at(tv, is_markup(item->tip) ? TIP_SET_MARKUP : TIP_SET_TEXT, item->tip, sx + 100, sy + 10);
}

// Sends a move at the pointer's current spot so that hover follows the rows that scrolled under
// it.
void replay_pointer() {
  Stage* stage = current_stage();
  if (stage) stage_mouse_move(stage->mouse_x, stage->mouse_y, 0);
}

// Setting tip_shown together with pressed blocks hover tips until the pointer leaves the pressed
// item. A press expands a collapsed item but never collapses one.
void press_row(TreeView* tv, TreeNode* item) {
  hide_tree_tip(tv);
  tv->tip_shown = 1;
  tv->pressed = item;
  if (!expanded(item)) tree_expand(tv, TREE_EXPAND, item, 1);
  tree_set_focus_item(tv, item);
  notify(tv, NT_TREE_SELECTED, item);
}

// The box toggles the item. Focus and a selection notice follow only when nothing had focus.
void press_box(TreeView* tv, TreeNode* item) {
  hide_tree_tip(tv);
  tree_expand(tv, expanded(item) ? TREE_COLLAPSE : TREE_EXPAND, item, 1);
  if (!tv->focus) {
    tree_set_focus_item(tv, item);
    notify(tv, NT_TREE_SELECTED, item);
  }
}

// Moves the focus one shown row. At the view's edge it scrolls one line by message, but only while
// the vertical bar shows. The selection notice is sent whether or not it scrolls.
void key_down(TreeView* tv, int32_t code) {
  if ((code != kKeyUp && code != kKeyDown) || !tv->focus) return;
  const bool up = code == kKeyUp;
  TreeNode* next = up ? tree_prev_visible(tv->focus) : tree_next_visible(tv->focus);
  if (!next) return;
  tree_set_focus_item(tv, next);
  const int32_t top = tree_top_row(tv);
  const bool outside = up ? next->row_index < top : next->row_index > top + tv->visible_rows - 1;
  if (outside && (tv->view_state & kTreeVBarShown)) {
    send_message(tv->control, tv->control, MSG_VSCROLL, up ? SCROLL_LINE_UP : SCROLL_LINE_DOWN,
                 reinterpret_cast<intptr_t>(tv->vbar));
    replay_pointer();
  }
  notify(tv, NT_TREE_SELECTED, next);
}

// The flag is set first so that removing the items removes no row instances. Then the tree state
// and the root are freed and the container forgets them.
void destroy(TreeView* tv, Instance* control) {
  tv->view_state |= kTreeDestroying;
  tree_remove_node(tv, tv->root, TREE_REMOVE_CHILDREN);
  MemoryPool* pool = stage_pool();
  pool_free(pool, tv->root->text);
  pool_free(pool, tv->root);
  pool_free(pool, tv);
  control->container->control_data = nullptr;
}

// Any existing bar of that direction is removed first. The vertical bar stands right of the view
// and the horizontal one below it, each bar_space thick.
Instance* attach_bar(TreeView* tv, bool vertical) {
  Instance*& bar = vertical ? tv->vbar : tv->hbar;
  if (bar) remove_instance(&bar);
  bar = vertical ? attach_scroll_bars(tv->control, tv->view_width, 0, tree_skin().bar_space, tv->view_height,
                                      SCROLL_STYLE_VERTICAL, kTreeVBarId)
                 : attach_scroll_bars(tv->control, 0, tv->view_height, tv->view_width, tree_skin().bar_space, 0, kTreeHBarId);
  return bar;
}

void detach_bar(Instance*& bar) {
  if (bar) remove_instance(&bar);
  bar = nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared with the item model

namespace tree_detail {

// Clears every instance pointer of the item without removing any instance.
void forget_row(TreeNode* item) {
  item->row = item->plus_minus = item->image_holder = item->text_object = item->roll_line = item->focus_frame =
      nullptr;
}

// The pointers are cleared in every case. The instance itself is removed only if it still exists
// and the control is not being destroyed.
void remove_row(TreeView* tv, TreeNode* item) {
  Instance* row = item->row;
  forget_row(item);
  if (!row || deleted(row) || (tv->view_state & kTreeDestroying)) return;
  row->container->control_data = nullptr;
  remove_instance(&row);
}

// With top 10, an item at 13 and rows 20 high, rows are built again from y 60 to the bottom. An
// item above the top clamps to slot 0.
void rebuild_rows_from(TreeView* tv, const TreeNode* item) {
  const int32_t slot = std::max(0, item->row_index - tree_top_row(tv));
  tree_render_rows(tv, slot * tv->row_height, tv->view_height);
}

// Returns the text to no background and hides the frame.
void clear_focus_look(TreeView*, TreeNode* item) {
  if (TextField* f = text_field_of(item->text_object)) set_text_no_background(f, 1);
  if (item->focus_frame) show_instance(item->focus_frame, 0);
}

// With indent 19, depth 0 and rows 20 high, the box goes at x 2, y 5. An item without a live row
// gets no box.
void make_expander(TreeView* tv, TreeNode* item) {
  if (!item->row || deleted(item->row)) return;
  if (!item->plus_minus) {
    const int32_t x0 = tv->indent * (item->depth + 1);
    Instance* box = create_instance(tv->class_plus_minus, item->row, x0 - kBoxLeft, (tv->row_height - kBoxHeight) / 2,
                                    kCreateVisible, kTreePlusMinusId);
    if (!box || !box->container) return;
    box->container->control_data = item;
    item->plus_minus = box;
  }
  // Each call adds the plus or minus image as the box's child with id 1, following the item's
  // current expanded bit.
  create_instance(expanded(item) ? kTreeMinusImage : kTreePlusImage, item->plus_minus, 0, 0, kCreateVisible, 1);
  mark_container_dirty(item->plus_minus->container);
}

// Also clears pressed, ending the hold that press_row set.
void hide_tree_tip(TreeView* tv) {
  send_tip(TIP_SHOW, 0);
  tv->tip_shown = 0;
  tv->pressed = nullptr;
}

}  // namespace tree_detail

// ---------------------------------------------------------------------------
// Skin

void load_tree_skin(const SkinProperty* block) {
  // A row height comes from the skin only when it is positive; otherwise the earlier one stays.
  ControlsPart* part = controls_part();
  if (!block || !part) return;
  part->tree.skin = *block;
  if (block->other[1] > 0) part->tree.row_height = block->other[1];
  const SkinFont& f = block->fonts[0];
  // One byte longer than the face field and zeroed, so the copied face always ends in a zero even
  // when it fills the field.
  char face[kSkinFaceBytes + 1] = {};
  std::memcpy(face, f.face, kSkinFaceBytes);
  define_tree_text_style(face, Rgba{f.red, f.green, f.blue, f.alpha}, f.italic, f.bold, f.size);
}

void define_tree_text_style(const char* face, const Rgba& colour, int32_t italic, int32_t bold, int32_t size) {
  // The face is copied into a zeroed array using one byte less than its size, so it stays
  // terminated.
  SkinFont font{size, bold, italic, {}, colour.r, colour.g, colour.b, colour.a};
  std::strncpy(font.face, face ? face : "", kSkinFaceBytes - 1);
  ControlsPart* part = controls_part();
  if (!part) return;
  // This stored copy drives measuring and text fitting; the class defined below draws the rows.
  part->tree.font = {size, italic ? 1 : 0, bold ? 1 : 0, colour};
  define_skin_font_class(kTreeTextClass, font, (italic ? 0x2 : 0) | (bold ? 0x1 : 0), kTreeTextFlags, part->tree.face);
  // The bar thickness follows the scroll bars' width when that width is positive.
  if (scroll_bar_width() > 0) part->tree.bar_space = scroll_bar_width();
}

// ---------------------------------------------------------------------------
// Creation

int32_t tree_view_create(int32_t, Instance* instance, intptr_t, intptr_t) {
  // Each of the three classes gets only the events it uses; instances of other classes get none.
  const int32_t cls = class_id_of(instance);
  if (cls == find_control_class(u"TV_CTL")) {
    for (int32_t e : {kEventKeyDown, kEventDestroy, kEventFocusLost, kEventFocusGained, kEventWheel})
      set_event_handler(instance, e, &tree_view_event);
  } else if (cls == find_control_class(u"TV_CTL_ITEM")) {
    for (int32_t e : {kEventTargetPress, kEventReleaseOutside, kEventHoverEnd, kEventHover})
      set_event_handler(instance, e, &tree_view_event);
  } else if (cls == find_control_class(u"TV_CTL_PLUSMINUS")) {
    set_event_handler(instance, kEventTargetPress, &tree_view_event);
  }
  return 0;
}

Instance* create_tree_view(Instance* parent, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t style,
                           int32_t id) {
  // Only component or text parents can hold the control.
  if (!parent || !parent->container || (parent->kind != kClassComponent && parent->kind != kClassText)) return nullptr;
  const int32_t classes[6] = {find_control_class(u"TV_CTL"),          find_control_class(u"TV_CTL_ITEM"),
                              find_control_class(u"TV_CTL_PLUSMINUS"), find_control_class(u"TV_CTL_IMAGE"),
                              find_control_class(u"TV_CTL_ROLLLINE"),  find_control_class(u"TV_CTL_FOCUS")};
  // Every class must be registered; if any is missing, no control is made.
  for (int32_t c : classes)
    if (c == 0) return nullptr;
  Instance* control = create_instance(classes[0], parent, x, y, kCreateVisible, id);
  if (!control || !control->container) return nullptr;
  MemoryPool* pool = stage_pool();
  auto* tv = static_cast<TreeView*>(pool_calloc(pool, sizeof(TreeView)));
  auto* root = static_cast<TreeNode*>(pool_calloc(pool, sizeof(TreeNode)));
  // If either allocation fails, both are freed and the control instance is removed.
  if (!tv || !root) {
    pool_free(pool, tv);
    pool_free(pool, root);
    remove_instance(&control);
    return nullptr;
  }
  pool_wcsdup(u"", &root->text);
  root->state = TREE_STATE_EXPANDED;
  // Items take their parent's depth plus one, and indents are computed from depth.
  root->depth = kTreeRootDepth;
  root->row_index = kTreeNotShown;
  root->tree = tv;
  tv->control = control;
  tv->parent = parent;
  tv->style = style;
  tv->view_state = kTreeLayoutOn;
  tv->root = root;
  tv->class_tree = classes[0];
  tv->class_item = classes[1];
  tv->class_plus_minus = classes[2];
  tv->class_image = classes[3];
  tv->class_roll_line = classes[4];
  tv->class_focus = classes[5];
  tv->image_width = tv->image_height = 16;
  // At least 1, so the divisions by row height never divide by zero.
  tv->row_height = std::max(tree_skin().row_height, 1);
  tv->indent = 19;
  tv->view_width = width;
  tv->view_height = height;
  tv->visible_rows = height / tv->row_height;
  control->container->control_data = tv;
  set_container_clip_bounds(control, 0, 0, width, height);
  // A hidden text field used only for measuring item texts.
  tv->measure = create_instance(kTreeTextClass, control, 0, 0, 0, kTreeMeasureId);
  set_message_proc(control, &tree_view_proc);
  return control;
}

// ---------------------------------------------------------------------------
// Rows

int32_t tree_top_row(const TreeView* tv) { return shown(tv->top) ? tv->top->row_index : 0; }

// Removes the slots from y's slot through two past the last slot that fits, then creates rows for
// the shown items in range. With rows 20 high, height 170 and y 60, slots 3 to 10 go. With 100
// shown rows and top 10, the limit is min(90, 9) = 9, so slots 3 to 8 get items 13 to 18.
void tree_render_rows(TreeView* tv, int32_t y, int32_t height) {
  // Nothing is built while the control is being destroyed or while layout is suspended.
  if (!tv || (tv->view_state & kTreeDestroying) || !(tv->view_state & kTreeLayoutOn)) return;
  const int32_t rh = tv->row_height;
  const int32_t first = std::max(0, y / rh);
  for (int32_t s = first; s <= height / rh + 2; ++s) remove_slot(tv, s);
  // With no items or no top, only the removal happens.
  if (!tv->root->first_child || !tv->top) return;
  const int32_t top = tree_top_row(tv);
  const int32_t limit = std::min(tv->shown_rows - top, height / rh + 1);
  // Rows below the view make none: no walk to find their first item.
  TreeNode* n = first < limit ? item_at_row(tv, top + first) : nullptr;
  for (int32_t s = first; s < limit && n; ++s, n = tree_next_visible(n)) tree_create_row(tv, n, s * rh, s);
  mark_container_dirty(tv->control->container);
}

void tree_refresh_rows(TreeView* tv) {
  if (!tv || (tv->view_state & kTreeDestroying)) return;
  hide_tree_tip(tv);
  tree_render_rows(tv, 0, tv->view_height);
}

// The shared field switches to the item's font, measures, then switches back to the skin font, so
// it stays ready for items without a font of their own.
void tree_measure_item(TreeView* tv, TreeNode* item) {
  TextField* f = text_field_of(tv->measure);
  if (!f || !item) return;
  if (item->font)
    set_text_font(f, item->font->face, item->font->size / 20, (item->font->flags & 2) ? 1 : 0,
                  (item->font->flags & 1) ? 1 : 0, &kOpaqueBlack);
  set_text(f, item->text, text_units(item->text), kInsertReplace | kSetTextQuiet);
  get_text_field_size(f, &item->text_width, &item->text_height);
  if (item->font)
    set_text_font(f, tree_skin().face, tree_skin().font.size, tree_skin().font.italic, tree_skin().font.bold, &tree_skin().font.colour);
}

// With indent 19 and depth 1, x0 is 38. A 16 px shape image (counted as 17) puts the text at 38 +
// 5 + 17 = 60.
void tree_create_row(TreeView* tv, TreeNode* item, int32_t y, int32_t slot) {
  const int32_t rh = tv->row_height, x0 = tv->indent * (item->depth + 1);
  if (item->text_height == 0) tree_measure_item(tv, item);
  Instance* row = create_instance(tv->class_item, tv->control, -tv->h_offset, y, kCreateVisible, slot);
  if (!row || !row->container) return;
  set_container_clip_bounds(row, 0, 0, tv->view_width + tv->h_offset, rh);
  row->container->control_data = item;
  // Drops the item's references to any older row before taking the new one; the older instance is
  // not removed here.
  forget_row(item);
  item->row = row;

  int32_t text_x = x0, image_x = -1;
  if (item->image) {
    int32_t w = 0, h = 0;
    image_size(item->image, &w, &h);
    // A childless item in the image-at-button style shows its image where the box would stand,
    // leaving the text at x0.
    if (item->children == TREE_CHILDREN_NONE && (tv->style & TREE_STYLE_IMAGE_AT_BUTTON)) {
      image_x = x0 - kBoxLeft;
    } else {
      image_x = x0;
      text_x = x0 + 5 + w;
    }
    item->image_holder = create_instance(tv->class_image, row, image_x, (rh - h) / 2, kCreateVisible, kTreeImageId);
    create_instance(item->image, item->image_holder, 0, 0, kCreateVisible, 1);
  }

  const int32_t tw = item->text_width, th = item->text_height, ty = (rh - th) / 2;
  item->text_object = create_instance(kTreeTextClass, row, text_x, ty, kCreateVisible, kTreeTextId);
  if (TextField* f = text_field_of(item->text_object)) {
    set_text_no_background(f, 1);
    apply_item_font(f, item);
    set_text(f, item->text, text_units(item->text), kInsertReplace | kSetTextQuiet);
    fit_row_text(tv, item);
  }
  // x_start and x_end bound the range in which hover counts.
  item->x_start = image_x >= 0 ? image_x : text_x;
  item->x_end = text_x + tw;

  // Created hidden; hover shows this underline along the text's bottom pixel row.
  if ((item->roll_line = create_instance(tv->class_roll_line, row, text_x, ty, 0, kTreeRollLineId)))
    draw_line(item->roll_line, 0, th - 1, tw, th - 1, skin_colour(0), 1);

  if (Instance* frame = create_instance(tv->class_focus, row, text_x, ty, 0, kTreeFocusId)) {
    item->focus_frame = frame;
    // Text 41 × 17 gives hw 21 and hh 9. Horizontal pieces stretch by hw across and vertical ones
    // by hh down, each value shifted into the upper 16 bits.
    const int32_t hw = (tw + 1) / 2, hh = (th + 1) / 2;
    const struct {
      int32_t cls, x, y, id;
      bool horizontal;
    } pieces[] = {{kFocusPieceH, -1, -1, 1, true},
                  {kFocusPieceV, -1, -1, 2, false},
                  {kFocusPieceV, tw, -1, 3, false},
                  {kFocusPieceH, -1, th, 4, true}};
    for (const auto& p : pieces) {
      Instance* piece = create_instance(p.cls, frame, p.x, p.y, kCreateVisible, p.id);
      if (!piece) continue;
      const int32_t sx = p.horizontal ? hw << 16 : 0x10000, sy = p.horizontal ? 0x10000 : hh << 16;
      piece->matrix.sx = sx;
      piece->matrix.sy = sy;
      piece->matrix.kind = kMatrixScale;
      set_content_transform(piece, 0, 0, sx, sy, kMatrixScale);
    }
  }

  // A rebuilt row for the focus item gets its focus look back.
  if (tv->focus == item) tree_set_focus_item(tv, item);
  // A box for items that have children, also those whose box came with
  // their first child.
  if (item->children == TREE_CHILDREN_YES || (item->children == TREE_CHILDREN_LATER && item->first_child))
    make_expander(tv, item);
}

// The old item loses its look first. An item off screen keeps the focus pointer without a look,
// which a later row build restores. The frame shows only while the control has keyboard focus.
void tree_set_focus_item(TreeView* tv, TreeNode* item) {
  if (!tv) return;
  if (tv->focus && tv->focus != item) clear_focus_look(tv, tv->focus);
  tv->focus = item;
  if (!item || !row_on_screen(tv, item)) return;
  if (TextField* f = text_field_of(item->text_object)) {
    const Rgba background = skin_colour(1);
    set_text_no_background(f, 0);
    set_text_background(f, &background);
  }
  if (item->focus_frame) show_instance(item->focus_frame, has_keyboard_focus(tv) ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Scroll bars and scrolling

void tree_update_scroll_bars(TreeView* tv, int32_t redraw) {
  if (!tv || (tv->view_state & kTreeDestroying)) return;
  // A new bar takes room that can make the other one necessary.
  for (int32_t pass = 0; pass < 4; ++pass) {
    // With content 250 wide in a 200 view, the first pass adds the horizontal bar. The lost height
    // can drop visible rows below shown rows, and the next pass then adds the vertical bar. A pass
    // with no change ends the loop, after at most four passes.
    const bool had_h = tv->view_state & kTreeHBarShown, had_v = tv->view_state & kTreeVBarShown;
    const bool need_h = tv->view_width < tv->content_width, need_v = tv->visible_rows < tv->shown_rows;
    if (need_h != had_h) {
      tv->view_state ^= kTreeHBarShown;
      // Room for the horizontal bar comes off the height, and the visible rows are counted again.
      tv->view_height += need_h ? -tree_skin().bar_space : tree_skin().bar_space;
      tv->visible_rows = std::max(tv->view_height, 0) / tv->row_height;
      // Without a horizontal bar the rows return to offset 0.
      if (!need_h) {
        tv->h_offset = 0;
        place_rows(tv);
      }
    }
    if (need_v != had_v) {
      tv->view_state ^= kTreeVBarShown;
      tv->view_width += need_v ? -tree_skin().bar_space : tree_skin().bar_space;
      // Without a vertical bar everything fits, so the top goes back to row 0.
      if (!need_v) tree_scroll_to_row(tv, 0, redraw);
    }
    const bool changed = need_h != had_h || need_v != had_v;
    // A bar made again starts at 0: it takes the view's position.
    const int32_t top_row = tree_top_row(tv);
    if (changed) {
      if (need_h) attach_bar(tv, false);
      else detach_bar(tv->hbar);
      if (need_v) attach_bar(tv, true);
      else detach_bar(tv->vbar);
      place_rows(tv);
    }
    if (need_h && tv->hbar) {
      // The range runs from 0 to content width − 1 with a page of the view width, so the thumb
      // stops at content − view.
      ScrollInfo info{28, SCROLL_MASK_RANGE | SCROLL_MASK_PAGE, 0, tv->content_width - 1, tv->view_width, 0, 0};
      set_scroll_info(tv->hbar, SCROLL_BAR_HORIZONTAL, &info, redraw);
      // The offset again, within the new content.
      const int32_t x = std::clamp(tv->h_offset, 0, std::max(tv->content_width - tv->view_width, 0));
      if (x != tv->h_offset) {
        tv->h_offset = x;
        place_rows(tv);
      }
      set_scroll_pos(tv->hbar, SCROLL_BAR_HORIZONTAL, x, redraw);
    }
    if (need_v && tv->vbar) {
      ScrollInfo info{28, SCROLL_MASK_RANGE | SCROLL_MASK_PAGE, 0, tv->shown_rows - 1, tv->visible_rows, 0, 0};
      set_scroll_info(tv->vbar, SCROLL_BAR_VERTICAL, &info, redraw);
      if (changed) set_scroll_pos(tv->vbar, SCROLL_BAR_VERTICAL, top_row, redraw);
      // Setting the range may move the bar's position, and the view follows it.
      tree_scroll_to_row(tv, get_scroll_pos(tv->vbar, SCROLL_BAR_VERTICAL), redraw);
    }
    if (!changed) break;
  }
}

// Clamps to 0 .. shown − visible; −1, or everything fitting, means row 0. With 50 shown and 8
// visible, row 45 becomes 42. Answers 1 only when the top item changed.
int32_t tree_scroll_to_row(TreeView* tv, int32_t row, int32_t redraw) {
  if (!tv) return 0;
  const int32_t shown_rows = tv->shown_rows, visible = tv->visible_rows;
  if (row == -1 || shown_rows <= visible)
    row = 0;
  else if (row > shown_rows - visible)
    row = shown_rows - visible;
  if (row != 0 && row >= shown_rows) row = shown_rows - 1;
  row = std::max(row, 0);
  TreeNode* target = item_at_row(tv, row);
  // An unchanged top, or no item at the row, leaves rows and bar alone.
  if (!target || (target == tv->top && shown(target))) return 0;
  tv->top = target;
  if ((tv->view_state & kTreeLayoutOn) && redraw) tree_refresh_rows(tv);
  if (tv->vbar) set_scroll_pos(tv->vbar, SCROLL_BAR_VERTICAL, row, 1);
  return 1;
}

// Acts only while the horizontal bar shows, with the offset clamped to content − view.
int32_t tree_hscroll_to(TreeView* tv, int32_t x, int32_t redraw) {
  if (!tv || !(tv->view_state & kTreeHBarShown)) return 0;
  x = std::clamp(x, 0, std::max(tv->content_width - tv->view_width, 0));
  if (x == tv->h_offset) return 0;
  tv->h_offset = x;
  place_rows(tv);  // moved and re-clipped, not rebuilt
  if (tv->hbar) set_scroll_pos(tv->hbar, SCROLL_BAR_HORIZONTAL, x, redraw);
  return 1;
}

int32_t tree_hscroll_to_item(TreeView* tv, TreeNode* item) {
  if (!tv || !item || !item->row) return 0;
  // Its end in view, unless that would push its start out.
  const int32_t x = std::min(item->x_end + 4 - tv->view_width, item->x_start - 2);
  // With x_end 300, x_start 80 and a view 200 wide, min(104, 78) = 78.
  return tree_hscroll_to(tv, std::max(x, 0), 1);
}

// ---------------------------------------------------------------------------
// Messages and events

intptr_t tree_view_proc(int32_t message, Instance*, Instance* target, intptr_t p, intptr_t n) {
  // Messages for a target without tree state are ignored.
  TreeView* tv = tree_view_of(target);
  if (!tv) return 0;
  switch (message) {
    case MSG_HSCROLL: {
      ScrollInfo info{28, 0x17, 0, 0, 0, 0, 0};
      get_scroll_info(tv->hbar, SCROLL_BAR_HORIZONTAL, &info);
      int32_t x = tv->h_offset;
      // Line steps move 8 px and page steps the view width less 8. Thumb tracking takes the bar's
      // track position, and clamping happens in tree_hscroll_to.
      switch (p) {
        case SCROLL_LINE_UP: x -= kLineStep; break;
        case SCROLL_LINE_DOWN: x += kLineStep; break;
        case SCROLL_PAGE_UP: x -= tv->view_width - kLineStep; break;
        case SCROLL_PAGE_DOWN: x += tv->view_width - kLineStep; break;
        case SCROLL_THUMB_TRACK: x = info.track_pos; break;
        default: return 0;
      }
      tree_hscroll_to(tv, x, 1);
      break;
    }
    case MSG_VSCROLL: {
      ScrollInfo info{28, 0x17, 0, 0, 0, 0, 0};
      get_scroll_info(tv->vbar, SCROLL_BAR_VERTICAL, &info);
      const int32_t top = tree_top_row(tv);
      int32_t row = top;
      // Page down makes the last visible row the top: top 10 with 8 rows gives 17. Values past the
      // end are clamped by tree_scroll_to_row.
      switch (p) {
        case SCROLL_LINE_UP: row = std::max(top - 1, 0); break;
        case SCROLL_LINE_DOWN: row = top + 1; break;
        case SCROLL_PAGE_UP: row = std::max(top - (tv->visible_rows - 1), 0); break;
        case SCROLL_PAGE_DOWN: row = top - 1 + tv->visible_rows; break;
        case SCROLL_THUMB_TRACK: row = info.track_pos; break;
        default: return 0;
      }
      tree_scroll_to_row(tv, row, 1);
      break;
    }
    case MSG_TREE_SELECT: {
      auto* item = reinterpret_cast<TreeNode*>(p);
      // Selecting by message expands the item itself and focuses it, but sends no selection
      // notice.
      if (!item || is_special(item) || item == tv->root) break;
      if (!expanded(item)) tree_expand(tv, TREE_EXPAND, item, 1);
      tree_set_focus_item(tv, item);
      break;
    }
    default:
      break;
  }
  (void)n;
  return 0;
}

int32_t tree_view_event(int32_t event, Instance* instance, intptr_t x, intptr_t) {
  if (deleted(instance)) return 0;
  const int32_t cls = class_id_of(instance);
  // These are the control's own events. Anything else is a row or a box whose container points at
  // its item.
  if (TreeView* tv = tree_view_of(instance); tv && cls == tv->class_tree) {
    switch (event) {
      case kEventKeyDown:
        key_down(tv, static_cast<int32_t>(x));
        break;
      case kEventWheel:
        if (tv->view_state & kTreeVBarShown) {
          // A negative wheel value scrolls down, anything else up.
          send_message(instance, instance, MSG_VSCROLL, static_cast<int32_t>(x) < 0 ? SCROLL_LINE_DOWN : SCROLL_LINE_UP,
                       reinterpret_cast<intptr_t>(tv->vbar));
          replay_pointer();
        }
        break;
      case kEventFocusGained:
        // Gaining focus picks the first top-level item when nothing has focus. Otherwise it
        // reapplies the look so that the frame appears.
        if (!tv->focus && tv->item_count > 0)
          tree_set_focus_item(tv, tv->root->first_child);
        else if (shown(tv->focus))
          tree_set_focus_item(tv, tv->focus);
        break;
      case kEventFocusLost:
        // Losing focus hides only the frame; the focus background stays.
        if (tv->focus && tv->focus->focus_frame) show_instance(tv->focus->focus_frame, 0);
        break;
      case kEventDestroy:
        destroy(tv, instance);
        break;
      default:
        break;
    }
    return 0;
  }
  // remove_row and remove_slot clear a row's data, so an event on a row whose item was dropped
  // finds null and stops.
  auto* item = static_cast<TreeNode*>(instance->container->control_data);
  TreeView* tv = item ? item->tree : nullptr;
  if (!tv) return 0;
  // A box press only toggles; the box's other events are ignored.
  if (cls == tv->class_plus_minus) {
    if (event == kEventTargetPress) press_box(tv, item);
    return 0;
  }
  switch (event) {
    case kEventTargetPress:
      press_row(tv, item);
      break;
    case kEventHover:
      hover(tv, item, static_cast<int32_t>(x));
      break;
    case kEventReleaseOutside:
    // Release outside and hover end both reset the hover look.
    case kEventHoverEnd:
      unhover(tv, item);
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace kv::ui
