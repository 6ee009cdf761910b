// Display objects: creation, the two child lists, removal and collection,
// position, visibility, clips, order among siblings, focus and the modal
// stack.
#include <algorithm>
#include <cstddef>

#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/core/paths/paths.h"
#include "libplenzo/core/stage/stage.h"
#include "libplenzo/core/stage/stage_internal.h"
#include "libplenzo/host/host.h"

namespace kv::ui {

namespace {

// Walks longer than this trace "error.\n" on every further step.
constexpr int kWalkWarning = 10000;

// The count only triggers the trace: the walk itself goes on however long it runs.
void walk_step(int& steps) {
  if (++steps > kWalkWarning) kv::host::log_printf("error.\n");
}

// --- The display list: singly linked through next, each instance knowing
// the slot that points at it.

void display_unlink(Instance* i) {
  *i->back = i->next;
  // The follower now hangs from the slot that held i, so its back must become that slot; a stale
  // back would make a later unlink write into i's old next field.
  if (i->next) i->next->back = i->back;
  // A null back marks the instance as out of the list, which free_subtree and remove_instance test
  // before touching the list again.
  i->next = nullptr;
  i->back = nullptr;
}

// Puts the instance into `slot` (the head or some instance's next).
void display_insert_at(Instance** slot, Instance* i) {
  // i takes over the slot, and the old occupant now hangs from i->next, so that occupant's back is
  // moved there.
  i->next = *slot;
  i->back = slot;
  if (*slot) (*slot)->back = &i->next;
  *slot = i;
}

// Answers the address of the null next field at the end, or first_child for an empty list, so
// inserting there appends; the walk is linear in the number of children.
Instance** display_tail(Container* parent) {
  Instance** slot = &parent->first_child;
  while (*slot) slot = &(*slot)->next;
  return slot;
}

// --- The container list: doubly linked through the containers.

void container_unlink(Container* parent, Instance* i) {
  // The list is maintained through the container records of its members; only the head case needs
  // the parent, and it is rewritten only while i really is the head.
  Container* c = i->container;
  if (c->prev_container)
    c->prev_container->container->next_container = c->next_container;
  else if (parent->first_container == i)
    parent->first_container = c->next_container;
  if (c->next_container) c->next_container->container->prev_container = c->prev_container;
  // Cleared so a later insert starts from a detached record.
  c->prev_container = c->next_container = nullptr;
}

// Inserts before `before` (appends when it is null).
void container_insert_before(Container* parent, Instance* i, Instance* before) {
  Container* c = i->container;
  // With no anchor the list is walked to its end; an empty list makes i the head.
  if (!before) {
    Instance* last = parent->first_container;
    if (!last) {
      parent->first_container = i;
      c->prev_container = c->next_container = nullptr;
      return;
    }
    while (last->container->next_container) last = last->container->next_container;
    last->container->next_container = i;
    c->prev_container = last;
    c->next_container = nullptr;
    return;
  }
  // i takes before's old predecessor, and that predecessor's next (or the parent's head) now
  // points at i.
  Container* b = before->container;
  c->next_container = before;
  c->prev_container = b->prev_container;
  if (b->prev_container)
    b->prev_container->container->next_container = i;
  else
    parent->first_container = i;
  b->prev_container = i;
}

// Inserts after `after` (at the head when it is null).
void container_insert_after(Container* parent, Instance* i, Instance* after) {
  // Inserting before the current head puts i first; when the list is empty that call appends,
  // which also makes i the head.
  if (!after) {
    container_insert_before(parent, i, parent->first_container);
    return;
  }
  Container* c = i->container;
  Container* a = after->container;
  c->prev_container = after;
  c->next_container = a->next_container;
  if (a->next_container) a->next_container->container->prev_container = i;
  a->next_container = i;
}

// The sibling before `i` in the display list: `back` points at its next
// field, the first field of an instance.
Instance* previous_sibling(Container* parent, Instance* i) {
  // The first child's back is the parent's first_child field, which is not inside an instance, so
  // it must be caught before the cast.
  if (i->back == &parent->first_child) return nullptr;
  static_assert(offsetof(Instance, next) == 0, "back points at the previous instance itself");
  return reinterpret_cast<Instance*>(i->back);
}

// A leaf owns no container, so unlinking it and freeing its record is all there is to do.
void free_leaf(Stage* stage, Instance* leaf) {
  display_unlink(leaf);
  pool_free(stage->pool, leaf);
}

// Clears each of the stage's four container pointers that names c, so later dispatch cannot reach
// a container about to be freed; modal entries are dropped separately in free_subtree.
void forget(Stage* stage, Container* c) {
  if (stage->hover == c) stage->hover = nullptr;
  if (stage->capture == c) stage->capture = nullptr;
  if (stage->focus == c) stage->focus = nullptr;
  if (stage->focus_candidate == c) stage->focus_candidate = nullptr;
}

// Marks a container deleted: its drawing goes, its leaves go at once, its
// child containers are marked first, then it gets UiEvent 13 (where the
// control frees its record) and is forgotten by the stage. It stays linked
// until the next collection.
void mark_deleted(Stage* stage, Container* c) {
  // Leaves go at once, while child containers stay linked and are only marked, so a walk already
  // positioned on them can still step on.
  free_path_records(stage, c);
  // When a leaf is freed the slot is not advanced: free_leaf has already rewritten it to hold the
  // following child.
  Instance** slot = &c->first_child;
  while (Instance* child = *slot) {
    if (!child->container) {
      free_leaf(stage, child);  // the slot now holds the next child
      continue;
    }
    if (!is_deleted(child->container)) mark_deleted(stage, child->container);
    slot = &child->next;
  }
  // Sent after every child container has had its own destroy event, so children hear it before
  // their parent.
  deliver_event(stage, c, kEventDestroy, 0, 0);
  forget(stage, c);
  // The flags are set only after the destroy event and forget, so the container is marked deleted
  // and hidden from here until the next collection frees it.
  c->flags |= kContainerDeleted | kContainerHidden;
}

// Removes every entry naming the instance, not only the newest; older is read before a possible
// free so the walk survives it.
void drop_modal_entries(Stage* stage, Instance* instance) {
  ModalEntry* e = stage->modal_top;
  while (e) {
    ModalEntry* older = e->older;
    if (e->instance == instance) {
      if (e->newer) e->newer->older = e->older;
      if (e->older) e->older->newer = e->newer;
      if (stage->modal_top == e) stage->modal_top = e->older;
      pool_free(stage->pool, e);
    }
    e = older;
  }
}

// Frees a container's subtree, then unlinks and frees its owner.
void free_subtree(Stage* stage, Container* c) {
  while (Instance* child = c->first_container) free_subtree(stage, child->container);
  while (Instance* leaf = c->first_child) free_leaf(stage, leaf);  // leaves drawn into it after deletion
  // Both loops above end because each pass removes its child: the recursive call unlinks that
  // child's owner from c's lists, and free_leaf unlinks the leaf.
  free_path_records(stage, c);
  Instance* owner = c->owner;
  // A container without a parent belongs to no sibling lists, so there is nothing to unlink it
  // from.
  if (Container* parent = c->parent) {
    container_unlink(parent, owner);
    // display_unlink dereferences back, so it runs only for an owner that is still in a display
    // list.
    if (owner->back) display_unlink(owner);
  }
  forget(stage, c);
  drop_modal_entries(stage, owner);  // a removed dialog cannot stay modal
  if (c->text_field) {
    // The field's memory lies outside the pool and must be released through its own operation
    // before the records go.
    if (const TextFieldOps& ops = text_field_ops(); ops.free) ops.free(c->text_field);
    c->text_field = nullptr;
  }
  // Owner and container are freed last, after every list and stage pointer that reached them has
  // been cleared.
  pool_free(stage->pool, owner);
  pool_free(stage->pool, c);
}

// Walks only container lists; a deleted child is freed together with its whole subtree, and any
// other child is searched for deleted descendants.
void collect(Stage* stage, Container* c) {
  Instance* child = c->first_container;
  while (child) {
    // Read before the child may be freed, since the next link lives in the child's container
    // record.
    Instance* next = child->container->next_container;
    if (is_deleted(child->container))
      free_subtree(stage, child->container);
    else
      collect(stage, child->container);
    child = next;
  }
}

// Inserts a new child of a parent that is not layered by depth: after the
// smaller depths, replacing children of the same depth, before the first
// greater depth.
void insert_by_depth(Stage* stage, Container* parent, Instance* i) {
  // Example: children at depths 1, 3, 3, 5 and a new depth of 3; this loop stops at the first 3,
  // the next loop frees a leaf 3 or marks a container 3 deleted, and the new child lands just
  // before 5.
  int steps = 0;
  Instance** slot = &parent->first_child;
  while (*slot && (*slot)->depth < i->depth) {
    walk_step(steps);
    slot = &(*slot)->next;
  }
  // Leaves of the same depth are freed in place, and the slot then already holds their successor.
  while (Instance* same = *slot) {
    if (same->depth != i->depth) break;
    walk_step(steps);
    if (!same->container) {
      free_leaf(stage, same);
      continue;
    }
    // The walk goes on past a replaced container: it stays linked, deleted.
    slot = &same->next;
    // A replaced container stays in the list ahead of the new child until collection, which is why
    // find_child skips deleted containers.
    if (!is_deleted(same->container)) mark_deleted(stage, same->container);
  }
  // By this point slot is the slot of the first child of greater depth, or the list's end.
  display_insert_at(slot, i);

  // Leaves are kept only in the display list.
  if (!i->container) return;
  // The container list holds the same children in the same order: the first
  // container after the new child in the display list is the first one of
  // greater depth, and without one the new child goes after the last
  // container before it.
  Instance* before = i->next;
  while (before && !before->container) before = before->next;
  // The container list mirrors display order, so the next container after i in display order is
  // i's successor in the container list.
  if (before) {
    container_insert_before(parent, i, before);
    return;
  }
  // With no later container, i follows the nearest container before it, or becomes the head when
  // there is none.
  Instance* after = previous_sibling(parent, i);
  while (after && !after->container) after = previous_sibling(parent, after);
  container_insert_after(parent, i, after);
}

// Depth first through the container lists, deleted containers included; answers the focus when it
// lies in c's subtree, c itself counting, else null.
Container* find_focus_in(Container* c, Container* focus) {
  for (Instance* child = c->first_container; child; child = child->container->next_container)
    if (Container* found = find_focus_in(child->container, focus)) return found;
  return c == focus ? c : nullptr;
}

// The parent container of an instance that may be reordered: 2 for null or
// a leaf, 1 unless the parent is layered, else 0.
int32_t reorder_check(Instance* i) {
  // Reordering keeps no depth order, so it is allowed only under a layered parent; the answer
  // doubles as the public result code.
  if (!i || !i->container) return 2;
  if (!i->parent || !(i->parent->flags & kContainerLayered)) return 1;
  return 0;
}

// Answers the tail of the container list, or null when the parent has no containers.
Instance* last_container(Container* parent) {
  Instance* last = parent->first_container;
  while (last && last->container->next_container) last = last->container->next_container;
  return last;
}

}  // namespace

// Composes from the root down, so each owner's matrix is applied inside its parent's; the content
// matrices take no part.
Matrix global_matrix(const Container* c) {
  if (!c) return kIdentityMatrix;
  const Matrix parent = c->parent ? global_matrix(c->parent) : kIdentityMatrix;
  return compose(parent, c->owner->matrix);
}

// ---------------------------------------------------------------------------

Instance* create_instance(int32_t class_id, Instance* parent_instance, int32_t x, int32_t y, uint32_t flags,
                          int32_t id) {
  // The parent must own a container, since only containers keep child lists.
  Stage* stage = current_stage();
  if (!stage || !parent_instance || !parent_instance->container) return nullptr;
  ClassRecord* record = get_class_record(stage, class_id);
  if (!record) return nullptr;
  Container* parent = parent_instance->container;

  auto* i = static_cast<Instance*>(pool_calloc(stage->pool, sizeof(Instance)));
  if (!i) return nullptr;
  i->parent = parent;
  // The caller's id is stored as a depth: id 0x4005 gives depth 5, and find_child and
  // get_instance_id add 0x4000 back.
  i->depth = id - kDepthBase;
  i->kind = record->kind;
  i->class_record = record;
  i->create_flags = flags;
  i->matrix = i->content_matrix = kIdentityMatrix;
  i->matrix.tx = to_twips(x);
  i->matrix.ty = to_twips(y);
  // Captured after the pixel position has been converted to twips, so it records where the
  // instance was created.
  i->initial_matrix = i->matrix;
  i->color = kIdentityColorTransform;
  mark_container_dirty(parent);

  Container* c = nullptr;
  // Class kinds 0 through 2 get a container; shapes and images stay leaves with no children,
  // handlers or clip.
  if (record->kind >= 0 && record->kind <= kClassText) {
    c = static_cast<Container*>(pool_calloc(stage->pool, sizeof(Container)));
    if (!c) {
      pool_free(stage->pool, i);
      return nullptr;
    }
    c->owner = i;
    c->parent = parent;
    // A container starts hidden unless kCreateVisible is given.
    if (flags & kCreateLayered) c->flags |= kContainerLayered;
    if (!(flags & kCreateVisible)) c->flags |= kContainerHidden;
    i->container = c;
  }

  // A layered parent appends to both lists and replaces nothing, so ids may repeat there; any
  // other parent orders by depth and replaces siblings with the same id.
  if (parent->flags & kContainerLayered) {
    display_insert_at(display_tail(parent), i);
    if (c) container_insert_before(parent, i, nullptr);
  } else {
    insert_by_depth(stage, parent, i);
  }
  if (c) {
    // Clipping starts off, and both rectangles start as kEmptyRect.
    c->clip_enabled = 0;
    c->drawn_bounds = c->clip = kEmptyRect;
  }

  // A component's kind lies in the container range, so c is set here; its create hook receives
  // event 1 with the new instance.
  if (record->kind == kClassComponent) {
    c->sub_kind = kSubKindComponent;
    auto* cls = static_cast<ComponentClass*>(record->definition);
    if (cls && cls->create_hook) cls->create_hook(kEventRelease, i, 0, 0);
  } else if (record->kind == kClassText) {
    // Without a create operation the text container gets no field, and insert_text then does
    // nothing.
    if (const TextFieldOps& ops = text_field_ops(); ops.create)
      c->text_field = ops.create(static_cast<TextClass*>(record->definition), c);
    c->sub_kind = kSubKindText;
  }
  return i;
}

// 2 for a null argument, 1 when there is no stage or the instance has no parent (as with the
// root), 0 once removed.
int32_t remove_instance(Instance** ref) {
  if (!ref || !*ref) return 2;
  Instance* i = *ref;
  Stage* stage = current_stage();
  if (!stage || !i->parent) return 1;
  // A component record without a container cannot be removed.
  if (i->kind == kClassComponent && !i->container) return 1;
  mark_container_dirty(i->container ? i->container : i->parent);
  // Every linked instance is found through the slot that points at it.
  if (i->back && *i->back == i) {
    if (!i->container) {
      free_leaf(stage, i);
    } else if (!is_deleted(i->container)) {
      // The parent is dirtied as well, since the area the subtree covered there has to be redrawn.
      mark_container_dirty(i->parent);
      mark_deleted(stage, i->container);
    }
  }
  *ref = nullptr;
  return 0;
}

void stage_collect_deleted(Stage* stage) {
  // The root itself is never freed; only its deleted descendants are.
  if (stage && stage->root) collect(stage, stage->root);
}

Instance* find_child(Instance* parent, int32_t id) {
  if (!parent || !parent->container) return nullptr;
  for (Instance* child = parent->container->first_child; child; child = child->next) {
    if (child->depth + kDepthBase != id) continue;
    // A deleted container can stay linked with the same id ahead of its replacement, so skipping
    // it finds the live one.
    if (child->container && is_deleted(child->container)) continue;
    return child;
  }
  return nullptr;
}

Instance* get_parent(Instance* instance) {
  return instance && instance->parent ? instance->parent->owner : nullptr;
}

// Null gives 0; the root's depth of 0 gives 0x4000.
int32_t get_instance_id(Instance* instance) { return instance ? instance->depth + kDepthBase : 0; }

int32_t get_properties(Instance* instance, PropertyRecord* props) {
  if (!instance || !props) return 2;
  // Only the fields whose bits are set in mask are written; x and y are the local twips of the
  // position matrix.
  if (props->mask & kPropKind) props->kind = static_cast<uint32_t>(instance->kind);
  if (props->mask & kPropX) props->x = instance->matrix.tx;
  if (props->mask & kPropY) props->y = instance->matrix.ty;
  if (props->mask & kPropParent) props->parent = get_parent(instance);
  if (props->mask & kPropId) props->id = get_instance_id(instance);
  return 0;
}

int32_t set_properties(Instance* instance, const PropertyRecord* props) {
  if (!instance || !props) return 2;
  const Instance* parent_owner = instance->parent ? instance->parent->owner : nullptr;
  // The stored offset is the given x in twips plus the parent owner's own tx, summed in 64 bits
  // and then narrowed.
  if (props->mask & kPropX)
    instance->matrix.tx = static_cast<int32_t>(int64_t{to_twips(props->x)} + (parent_owner ? parent_owner->matrix.tx : 0));
  if (props->mask & kPropY)
    instance->matrix.ty = static_cast<int32_t>(int64_t{to_twips(props->y)} + (parent_owner ? parent_owner->matrix.ty : 0));
  if ((props->mask & kPropVisible) && instance->container) {
    Container* c = instance->container;
    // Only bit 0 of visible counts, and nothing changes when the container is already in that
    // state.
    const bool show = (props->visible & 1) != 0;
    if (show == is_hidden(c)) {
      mark_container_dirty(c);
      if (show) {
        c->flags &= ~kContainerHidden;
      } else {
        // Hiding here clears the stage's focus, hover and capture for this container alone and
        // sends no event, unlike show_instance.
        c->flags |= kContainerHidden;
        if (Stage* stage = current_stage()) {
          if (stage->focus == c) stage->focus = nullptr;
          if (stage->hover == c) stage->hover = nullptr;
          if (stage->capture == c) stage->capture = nullptr;
        }
      }
    }
  }
  // Runs on every call, even when the mask selected nothing.
  mark_dirty(instance);
  return 0;
}

// Unlike set_properties, the pixels become the local offset with no parent offset added.
void move_instance(Instance* instance, int32_t x, int32_t y) {
  if (!instance) return;
  instance->matrix.tx = to_twips(x);
  instance->matrix.ty = to_twips(y);
  mark_dirty(instance);
}

// Either output pointer may be null; nothing is written for a null instance.
void get_position(Instance* instance, int32_t* x, int32_t* y) {
  if (!instance) return;
  if (x) *x = to_pixels(instance->matrix.tx);
  if (y) *y = to_pixels(instance->matrix.ty);
}

// Leaves have no container to compose a matrix for and answer 0; so does instance_screen_y.
int32_t instance_screen_x(Instance* instance) {
  return instance && instance->container ? to_pixels(global_matrix(instance->container).tx) : 0;
}

int32_t instance_screen_y(Instance* instance) {
  return instance && instance->container ? to_pixels(global_matrix(instance->container).ty) : 0;
}

void get_global_matrix(Container* container, Matrix* out) {
  if (out) *out = global_matrix(container);
}

// Scale and kind are stored as given; only the offset is converted to twips, and nothing is marked
// dirty.
void set_content_transform(Instance* instance, int32_t x, int32_t y, int32_t sx, int32_t sy, int32_t kind) {
  if (!instance) return;
  Matrix& m = instance->content_matrix;
  m.tx = to_twips(x);
  m.ty = to_twips(y);
  m.sx = sx;
  m.sy = sy;
  m.kind = kind;
}

void set_content_offset(Instance* instance, int32_t x, int32_t y) {
  if (!instance) return;
  instance->content_matrix.tx = to_twips(x);
  instance->content_matrix.ty = to_twips(y);
}

// Only shape and text classes have bounds; for any other class nothing changes.
void scale_to_size(Instance* instance, int32_t w, int32_t h) {
  if (!instance) return;
  const Rect* b = class_bounds(instance->class_record);
  if (!b) return;
  // Class bounds are in twips and are divided by 20 to get whole pixels, so 2000 twips give a
  // width of 100.
  const int64_t cw = (int64_t{b->x1} - b->x0) / 20, ch = (int64_t{b->y1} - b->y0) / 20;
  Matrix& m = instance->matrix;
  // With cw 100 and w 150, sx becomes 150 * 0x10000 / 100 = 98304, 1.5 times 0x10000; a
  // non-positive target or zero class size keeps the old scale.
  if (w > 0 && cw != 0) m.sx = static_cast<int32_t>(int64_t{w} * 0x10000 / cw);
  if (h > 0 && ch != 0) m.sy = static_cast<int32_t>(int64_t{h} * 0x10000 / ch);
  m.kind = kMatrixScale;
  // The content matrix takes the same scale with a zero offset, so a bitmap fill scales along with
  // the object.
  Matrix& content = instance->content_matrix;
  content.tx = content.ty = 0;
  content.sx = m.sx;
  content.sy = m.sy;
  content.kind = kMatrixScale;
}

// Only containers can be shown or hidden; leaves are ignored.
void show_instance(Instance* instance, int32_t visible) {
  if (!instance || !instance->container) return;
  Container* c = instance->container;
  if (visible == (is_hidden(c) ? 0 : 1)) return;
  mark_container_dirty(c);
  // The flag is cleared before MSG_SHOW, so the instance already counts as visible when it handles
  // the message.
  if (visible) {
    c->flags &= ~kContainerHidden;
    send_message(instance, instance, MSG_SHOW, 0, 0);
    return;
  }
  // Hiding: a focused container anywhere in the subtree loses the focus first, then MSG_HIDE
  // arrives while the instance is still visible, and the flag is set last.
  Stage* stage = current_stage();
  if (stage && stage->focus) {
    // Hover and capture are left as they are here.
    if (Container* focused = find_focus_in(c, stage->focus)) {
      deliver_event(stage, focused, kEventFocusLost, 0, 0);
      stage->focus = nullptr;
    }
  }
  send_message(instance, instance, MSG_HIDE, 0, 0);
  c->flags |= kContainerHidden;
}

int32_t is_visible(Instance* instance) {
  return instance && instance->container && !is_hidden(instance->container) ? 1 : 0;
}

// A leaf has no container of its own, so its parent's container is the one redrawn.
void mark_dirty(Instance* instance) {
  if (!instance) return;
  mark_container_dirty(instance->container ? instance->container : instance->parent);
}

void mark_container_dirty(Container* container) {
  if (container) container->flags |= kContainerDirty;
}

// The rectangle arrives in pixels and is stored in twips in the container's own coordinates; the
// clip is switched on and -1 answers a bad argument.
int32_t set_container_clip(Instance* instance, const Rect* px) {
  if (!instance || !instance->container || !px) return -1;
  Container* c = instance->container;
  c->clip_enabled = 1;
  c->clip = {to_twips(px->x0), to_twips(px->y0), to_twips(px->x1), to_twips(px->y1)};
  mark_container_dirty(c);
  return 0;
}

// A clip of w by h pixels anchored at the container's origin.
void set_container_clip_size(Instance* instance, int32_t w, int32_t h) {
  const Rect r{0, 0, w, h};
  if (instance) set_container_clip(instance, &r);
}

void set_container_clip_bounds(Instance* instance, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  const Rect r{x0, y0, x1, y1};
  if (instance) set_container_clip(instance, &r);
}

int32_t point_in_clip(Instance* instance, int32_t x, int32_t y) {
  if (!instance || !instance->container) return -1;
  const Rect& clip = instance->container->clip;
  const int32_t tx = to_twips(x), ty = to_twips(y);
  // A half-open test in twips against the stored clip, made whether or not clipping is switched
  // on.
  return tx >= clip.x0 && tx < clip.x1 && ty >= clip.y0 && ty < clip.y1 ? 1 : 0;
}

void insert_text(Instance* instance, const char16_t* text) {
  if (!instance || instance->kind != kClassText || !instance->container || !text) return;
  TextField* field = instance->container->text_field;
  const TextFieldOps& ops = text_field_ops();
  if (!field || !ops.set_text) return;
  int32_t n = 0;
  while (text[n]) ++n;
  // The terminator is not passed, only the counted length; mode 1 inserts at the caret.
  ops.set_text(field, text, n, 1);
}

// ---------------------------------------------------------------------------
// Order among siblings

int32_t bring_to_front(Instance* i) {
  // reorder_check's answer of 1 or 2 is returned as it stands.
  if (const int32_t r = reorder_check(i)) return r;
  Container* parent = i->parent;
  // The tail of the container list already draws last among the containers, so nothing moves and 0
  // is returned.
  if (last_container(parent) == i) return 0;
  // Both lists are changed together so that they keep the same relative order.
  display_unlink(i);
  display_insert_at(display_tail(parent), i);
  container_unlink(parent, i);
  container_insert_before(parent, i, nullptr);
  mark_dirty(i);
  return 0;
}

int32_t send_to_back(Instance* i) {
  // Same checks as bring_to_front; here the head of the container list is already at the back.
  if (const int32_t r = reorder_check(i)) return r;
  Container* parent = i->parent;
  // A container at the head of the container list is left where it is, even when leaves come
  // before it in the display list.
  if (parent->first_container == i) return 0;
  display_unlink(i);
  display_insert_at(&parent->first_child, i);
  container_unlink(parent, i);
  container_insert_before(parent, i, parent->first_container);
  mark_dirty(i);
  return 0;
}

// before takes precedence over after; the instance lands just before before or just after after in
// both lists.
int32_t move_child_relative(Instance* i, Instance* before, Instance* after) {
  if (const int32_t r = reorder_check(i)) return r;
  Instance* ref = before ? before : after;
  // 1 when neither neighbour is given, or when the instance is named as its own neighbour.
  if (!ref || before == i || after == i) return 1;
  // 2 when the neighbour is a leaf or a child of another parent.
  if (!ref->container || ref->parent != i->parent) return 2;
  Container* parent = i->parent;
  // Unlinking first matters: if i sits next to the neighbour, before->back or after->next still
  // points into i and would be stale after the move.
  display_unlink(i);
  container_unlink(parent, i);
  if (before) {
    // Inserting at before's slot places i just ahead of it and moves before's back to i->next.
    display_insert_at(before->back, i);
    container_insert_before(parent, i, before);
  } else {
    display_insert_at(&after->next, i);
    // The container following after becomes i's successor; when there is none, i is appended.
    container_insert_before(parent, i, after->container->next_container);
  }
  mark_dirty(ref);
  mark_dirty(i);
  return 0;
}

int32_t swap_depths(Instance*, Instance*) { return 2; }

// ---------------------------------------------------------------------------
// Focus and the modal stack

void set_focus_container(Stage* stage, Container* container) {
  // A deleted container cannot take the focus; null clears it.
  if (!stage || (container && is_deleted(container))) return;
  Container* old = stage->focus;
  // Stored before any event, so both handlers already see the new focus.
  stage->focus = container;
  if (old == container) return;
  // The loser's x is the container gaining the focus (null when it is cleared).
  if (old) deliver_event(stage, old, kEventFocusLost, reinterpret_cast<intptr_t>(container), -1);
  // The loser's handler may have deleted the new container or moved the focus on.
  if (container && (is_deleted(container) || stage->focus != container)) return;
  if (container) deliver_event(stage, container, kEventFocusGained, reinterpret_cast<intptr_t>(old), -1);
}

// Acts on the installed context's stage.
void focus_container(Container* container) { set_focus_container(current_stage(), container); }

void set_focus(Instance* instance) {
  if (instance && instance->container) focus_container(instance->container);
}

Container* get_focus(Stage* stage) { return stage ? stage->focus : nullptr; }

// Nothing prevents pushing the same instance twice; pop_modal then removes one entry per call,
// while drop_modal_entries removes them all.
void push_modal(Instance* instance) {
  Stage* stage = current_stage();
  if (!stage || !instance) return;
  auto* e = static_cast<ModalEntry*>(pool_calloc(stage->pool, sizeof(ModalEntry)));
  if (!e) return;
  e->instance = instance;
  e->older = stage->modal_top;
  if (stage->modal_top) stage->modal_top->newer = e;
  stage->modal_top = e;
  // What the pointer hovered outside the new modal subtree can no longer be
  // reached: it ends its hover now rather than stay lit under the layer.
  Container* hover = stage->hover;
  // Without a hover, or when the modal instance is a leaf, the hover is left alone.
  if (!hover || !instance->container) return;
  // The hover is kept when it is the modal container or lies anywhere below it.
  for (const Container* c = hover; c; c = c->parent)
    if (c == instance->container) return;
  // Cleared before the event, so the handler already sees no hover.
  stage->hover = nullptr;
  // A container marked deleted loses the hover silently.
  if (!is_deleted(hover)) deliver_event(stage, hover, kEventHoverEnd, 0, 0);
}

void pop_modal(Instance* instance) {
  Stage* stage = current_stage();
  if (!stage) return;
  // Searches from the newest entry and removes only the first match; an instance not on the stack
  // changes nothing.
  for (ModalEntry* e = stage->modal_top; e; e = e->older) {
    if (e->instance != instance) continue;
    if (e->newer) e->newer->older = e->older;
    if (e->older) e->older->newer = e->newer;
    if (stage->modal_top == e) stage->modal_top = e->older;
    pool_free(stage->pool, e);
    return;
  }
}

}  // namespace kv::ui
