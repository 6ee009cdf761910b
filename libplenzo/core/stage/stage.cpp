// The stage's life cycle, its hooks and the class table.
#include <cstring>
#include <new>

#include "libplenzo/core/context/context.h"
#include "libplenzo/core/stage/stage.h"
#include "libplenzo/core/stage/stage_internal.h"
#include "libplenzo/core/stage/stage_part.h"
#include "libplenzo/core/timer/timer.h"

namespace kv::ui {

namespace {

// The root's bounds in twips: 227 by 482 pixels at 20 twips to the pixel.
constexpr Rect kRootBounds{0, 0, 4540, 9640};
// Static empty tables, so the accessors can hand out references even when no context is installed.
constexpr StageHooks kNoHooks{};
constexpr TextFieldOps kNoTextOps{};

// Skips empty hook slots, so a missing hook does nothing.
template <typename F, typename... A>
void call(F* f, A... a) {
  if (f) f(a...);
}

// Text fields keep memory of their own outside the pool: free them before
// the pool goes.
void free_text_fields(const TextFieldOps& ops, Container* c) {
  // Recurses through the container lists only, since leaves never carry a text field.
  for (Instance* child = c->first_container; child; child = child->container->next_container)
    free_text_fields(ops, child->container);
  if (c->text_field) {
    if (ops.free) ops.free(c->text_field);
    c->text_field = nullptr;
  }
}

// The pool and the record of a stage its context outlived (stage_exit was
// not called); text fields' own memory is left: their operations may reach
// objects that are gone by then.
void free_stage_memory(Stage* stage) {
  // The pool's contents are destroyed before the pool record and the stage record themselves are
  // deleted.
  pool_destroy(stage->pool);
  delete stage->pool;
  delete stage;
}

Stage* installed_stage() {
  StagePart* part = stage_part();
  return part ? part->stage : nullptr;
}

}  // namespace

StagePart* stage_part() {
  // The lambda passed along frees a part and, through free_stage_memory, any stage it still holds,
  // leaving the text fields' own memory alone.
  return installed_part(&Context::stage, [](StagePart* p) {
    if (p->stage) free_stage_memory(p->stage);
    delete p;
  });
}

void set_stage_hooks(const StageHooks* hooks) {
  // The table is copied by value, so the caller's table need not outlive the call.
  if (StagePart* part = stage_part()) part->hooks = hooks ? *hooks : StageHooks{};
}
const StageHooks& stage_hooks() {
  const StagePart* part = stage_part();
  return part ? part->hooks : kNoHooks;
}
void set_text_field_ops(const TextFieldOps* ops) {
  if (StagePart* part = stage_part()) part->text_ops = ops ? *ops : TextFieldOps{};
}
const TextFieldOps& text_field_ops() {
  const StagePart* part = stage_part();
  return part ? part->text_ops : kNoTextOps;
}

// Hooks are read before the stage exists; create_stage's result is not checked, and 0 is returned
// every time.
int32_t stage_init() {
  const StageHooks& hooks = stage_hooks();
  call(hooks.reset_bitmap_registry);
  call(hooks.create_dirty_list);
  create_stage();
  timer_init();
  return 0;
}

// Runs in the reverse order of stage_init; with no stage installed, destroy_stage does nothing.
int32_t stage_exit() {
  timer_exit();
  const StageHooks& hooks = stage_hooks();
  call(hooks.free_dirty_list);
  call(hooks.free_bitmap_registry);
  destroy_stage(installed_stage());
  return 0;
}

Stage* create_stage() {
  StagePart* part = stage_part();
  if (!part) return nullptr;  // no context to keep it in
  // Allocations use nothrow, so a shortage gives a null answer rather than an exception.
  auto* stage = new (std::nothrow) Stage{};
  if (!stage) return nullptr;
  stage->pool = new (std::nothrow) MemoryPool{};
  // The root container comes from the new pool; on failure the pool and the stage are deleted and
  // nothing is installed.
  auto* root = stage->pool ? static_cast<Container*>(pool_calloc(stage->pool, sizeof(Container))) : nullptr;
  if (!root) {
    delete stage->pool;
    delete stage;
    return nullptr;
  }
  // The root is layered, so its children keep creation order and no id replaces a sibling there.
  root->flags = kContainerLayered;
  root->sub_kind = kSubKindRoot;
  // The root's owner is embedded in the stage and has no parent, which makes remove_instance
  // refuse it.
  root->owner = &stage->root_instance;
  root->bounds = root->drawn_bounds = kRootBounds;
  Instance& ri = stage->root_instance;
  ri.container = root;
  ri.matrix = ri.initial_matrix = ri.content_matrix = kIdentityMatrix;
  ri.color = kIdentityColorTransform;
  stage->root = root;
  stage->next_image_class_id = kFirstImageClassId;
  stage->next_component_class_id = kFirstComponentClassId;
  part->stage = stage;
  return stage;
}

void destroy_stage(Stage* stage) {
  if (!stage) return;
  // Text fields are freed while the pool still holds the containers that point at them.
  if (stage->root) free_text_fields(text_field_ops(), stage->root);
  // The context's stage is cleared only when it is this one.
  if (StagePart* part = stage_part(); part && part->stage == stage) part->stage = nullptr;
  free_stage_memory(stage);
}

Stage* current_stage() { return installed_stage(); }

Instance* get_root() {
  Stage* stage = installed_stage();
  return stage ? &stage->root_instance : nullptr;
}

MemoryPool* stage_pool() {
  Stage* stage = installed_stage();
  return stage ? stage->pool : nullptr;
}

// *out is cleared first, so every early return leaves it null.
void pool_wcsdup(const char16_t* text, char16_t** out) {
  if (!out) return;
  *out = nullptr;
  Stage* stage = installed_stage();
  if (!text || !stage) return;
  size_t n = 0;
  while (text[n]) ++n;
  // Room for n + 1 units is taken from the pool; n of them are copied from the text.
  auto* copy = static_cast<char16_t*>(pool_calloc(stage->pool, (n + 1) * sizeof(char16_t)));
  if (copy) std::memcpy(copy, text, n * sizeof(char16_t));
  *out = copy;
}

void set_right_button(Stage* stage, int32_t down) {
  if (stage) stage->right_button = down;
}

// ---------------------------------------------------------------------------
// Classes

int32_t register_component_class(const char16_t* name, EventHandler create_hook) {
  // Both records come from the pool, and 0 answers any failure.
  Stage* stage = installed_stage();
  if (!stage) return 0;
  auto* cls = static_cast<ComponentClass*>(pool_calloc(stage->pool, sizeof(ComponentClass)));
  auto* record = static_cast<ClassRecord*>(pool_calloc(stage->pool, sizeof(ClassRecord)));
  if (!cls || !record) return 0;
  pool_wcsdup(name, &cls->name);
  cls->create_hook = create_hook;
  record->definition = cls;
  record->kind = kClassComponent;
  // The counter is 16 bits wide and starts at 0x8000, so ids count upward from there.
  const int32_t id = stage->next_component_class_id++;
  set_class_record(stage, id, record);
  return id;
}

ClassRecord* get_class_record(Stage* stage, int32_t class_id) {
  if (!stage) return nullptr;
  // Two-level table: the high byte picks a page and the low byte a slot, so class 0x8003 is slot 3
  // of page 0x80.
  const uint32_t id = static_cast<uint32_t>(class_id) & 0xFFFF;
  ClassRecord** page = stage->class_pages[id >> 8];
  return page ? page[id & 0xFF] : nullptr;
}

void set_class_record(Stage* stage, int32_t class_id, ClassRecord* record) {
  if (!stage || !record) return;
  const uint32_t id = static_cast<uint32_t>(class_id) & 0xFFFF;
  ClassRecord**& page = stage->class_pages[id >> 8];
  if (!page) {
    // A page of 256 slots is allocated on its first use; if that fails the record is not stored.
    page = static_cast<ClassRecord**>(pool_calloc(stage->pool, 256 * sizeof(ClassRecord*)));
    if (!page) return;
  }
  page[id & 0xFF] = record;
  // The stored id is the masked one, the same value lookups use.
  record->id = static_cast<int32_t>(id);
}

const Rect* class_bounds(const ClassRecord* record) {
  if (!record || !record->definition) return nullptr;
  if (record->kind != kClassShape && record->kind != kClassText) return nullptr;
  // The cast relies on both the shape and the text definition starting with their bounds
  // rectangle.
  return static_cast<const Rect*>(record->definition);  // both definitions start with their bounds
}

int32_t class_width(int32_t class_id) {
  const Rect* b = class_bounds(get_class_record(installed_stage(), class_id));
  // The twips span is subtracted in 64 bits and divided by 20: bounds 0 to 2000 give 100 pixels.
  return b ? static_cast<int32_t>((int64_t{b->x1} - b->x0) / 20) : 0;
}

int32_t class_height(int32_t class_id) {
  const Rect* b = class_bounds(get_class_record(installed_stage(), class_id));
  return b ? static_cast<int32_t>((int64_t{b->y1} - b->y0) / 20) : 0;
}

}  // namespace kv::ui
