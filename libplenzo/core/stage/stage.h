// plenzo's stage: one retained tree of display objects (instances) made from
// registered classes. Instances of components and text classes own a
// container, which holds children, drawing records, event handlers, a
// message procedure and listeners. Everything comes from the stage's pool.
//
// The interface takes pixels; records hold twips (20 to the pixel). Object
// operations answer 0 for success, 1 for refused, 2 for a bad argument;
// lookups answer null. Single-threaded: the window thread only, between
// records of the main loop. Containers that are removed stay linked (marked
// deleted and hidden) until stage_collect_deleted after the frame, so
// handlers may remove objects, their own included, while the tree is walked.
#pragma once
#include <cstdint>

#include "libplenzo/core/geometry/geometry.h"
#include "libplenzo/core/pool/pool.h"

namespace kv::ui {

struct Stage;  // the stage record (below)
struct Instance;
struct Container;
struct PathList;
struct TextClass;  // a text class definition (skin files)
struct TextField;  // the text object of a text instance (text field control)

// ---------------------------------------------------------------------------
// Events, messages and listeners

// UiEvent numbers: the handler table's slots.
enum UiEvent : int32_t {
  kEventPress = 0,         // raw press, every container on the hit-test walk
  kEventRelease = 1,       // raw release on the walk; also the create hook's number
  kEventMove = 2,          // raw move on the walk
  kEventDragOut = 3,       // the pointer left the pressed container while dragging
  kEventDragIn = 4,        // ... and came back
  kEventKeyDown = 5,       // focused container: key code, 0
  kEventKeyUp = 6,
  kEventTargetPress = 8,   // press on the target
  kEventClick = 9,         // release inside the pressed container
  kEventReleaseOutside = 10,
  kEventHoverEnd = 11,
  kEventHover = 12,        // hover start and every move over the container
  kEventDestroy = 13,      // the container is being deleted
  kEventFocusLost = 14,    // x: the Container* gaining the focus (or null), y: -1
  kEventFocusGained = 15,  // x: the Container* losing the focus (or null), y: -1
  kEventWheel = 17,        // the wheel message's two words
  kEventDoubleClick = 18,
  kEventBroadcastOn = 19,
  kEventBroadcastOff = 20,
};
constexpr int32_t kHandlerEvents = 21;   // slots 0 to 20
constexpr int32_t kMessageProcSlot = 21;  // set_event_handler's slot for the message procedure

// Event-mask classes: pointer targets and focus candidates of the hit test.
constexpr uint32_t kPointerEventMask = 0x1F18;  // 3, 4, 8 to 12
constexpr uint32_t kFocusEventMask = 0xC000;    // 14, 15
constexpr uint32_t kLocalPixelEventMask = 0x40007;  // 0, 1, 2, 18 (with 0x1F18: x, y become local pixels)

// Messages the library itself sends (p = n = 0, the instance as sender and target).
constexpr int32_t MSG_SHOW = 0x802B;
constexpr int32_t MSG_HIDE = 0x802E;

using EventHandler = int32_t (*)(int32_t event, Instance* owner, intptr_t x, intptr_t y);
using MessageProc = intptr_t (*)(int32_t message, Instance* sender, Instance* target, intptr_t p, intptr_t n);
using ListenerProc = intptr_t (*)(int32_t notification, Instance* sender, Instance* target, intptr_t p,
                                  intptr_t n);

// Slots 0 to 20: the handler of that UiEvent; slot 21: the message procedure.
struct HandlerTable {
  EventHandler events[kHandlerEvents];
  MessageProc message_proc;
};

struct Listener {
  Instance* target;
  int32_t message;  // the notification number
  ListenerProc callback;
};
constexpr int32_t kListenerSlots = 32;

// ---------------------------------------------------------------------------
// Classes

enum ClassKind : int16_t {
  kClassComponent = 0,
  kClassText = 2,
  kClassShape = 3,
  kClassImage = 4,
};

struct ClassRecord {
  void* definition;  // ComponentClass, TextClass, shape or image definition
  int16_t kind;
  int32_t id;  // the class id it is stored under
};

struct ComponentClass {
  char16_t* name;  // pool copy
  EventHandler create_hook;  // called with (1, instance, 0, 0), or null
};

constexpr int32_t kFirstComponentClassId = 0x8000;
constexpr int32_t kFirstImageClassId = 0xF000;

// ---------------------------------------------------------------------------
// Display objects

// create_instance flags.
constexpr uint32_t kCreateVisible = 0x1;
constexpr uint32_t kCreateLayered = 0x100;

// The numeric id of an instance is depth + kDepthBase.
constexpr int32_t kDepthBase = 0x4000;

struct Instance {
  Instance* next;    // next sibling in the parent's display list
  Instance** back;   // the slot that points at this instance
  int16_t kind;      // the class's kind
  int32_t depth;     // the caller's id - 0x4000
  Matrix matrix;     // position in the parent (twips)
  ColorTransform color;
  Container* container;  // components and text instances only
  ClassRecord* class_record;
  Matrix initial_matrix;  // the position matrix at creation
  Matrix content_matrix;  // placement of a bitmap fill inside the object
  Container* parent;      // the container whose display list holds it
  uint32_t create_flags;
};

// Container flags.
constexpr uint32_t kContainerDeleted = 0x2;
constexpr uint32_t kContainerHidden = 0x10;
constexpr uint32_t kContainerDirty = 0x2000;     // needs redraw
constexpr uint32_t kContainerLayered = 0x10000;  // children in creation order

// Container sub-kinds.
constexpr uint8_t kSubKindComponent = 1;
constexpr uint8_t kSubKindRoot = 3;
constexpr uint8_t kSubKindText = 6;

struct Container {
  TextField* text_field;  // text containers
  int32_t disabled;       // no pointer events and no broadcasts for the subtree
  uint8_t sub_kind;
  uint32_t flags;
  Instance* prev_container;  // neighbours in the parent's container list
  Instance* next_container;
  Instance* first_child;      // display list: every child, in drawing order
  Instance* first_container;  // container list: the children that own containers
  Instance* owner;
  Container* parent;  // null for the root
  Rect bounds;        // what the subtree drew, stage twips (recomputed per frame)
  Rect drawn_bounds;  // bounds when the subtree was last drawn
  int32_t clip_enabled;
  Rect clip;        // own coordinates, twips
  PathList* paths;  // drawing records, null when nothing was drawn
  uint32_t event_mask;
  HandlerTable handlers;
  int32_t listener_count;
  Listener listeners[kListenerSlots];
  void* control_data;  // the control's own record; the library never reads it
};

struct ModalEntry {
  ModalEntry* older;
  ModalEntry* newer;
  Instance* instance;
};

// get_properties / set_properties.
constexpr uint32_t kPropKind = 0x1, kPropX = 0x2, kPropY = 0x4, kPropParent = 0x8, kPropVisible = 0x40,
                   kPropId = 0x80;
struct PropertyRecord {
  uint32_t mask;
  uint32_t kind;
  int32_t x, y;  // twips
  Instance* parent;
  int32_t visible;  // bit 0
  int32_t id;
};

// ---------------------------------------------------------------------------
// Hooks the stage reaches other parts of the library through. An empty slot
// does nothing (a null answer where one is expected).

// Installed by the render front end and the image loader (before
// stage_init). stage_init runs: reset_bitmap_registry, create_dirty_list,
// create_stage, timer_init; stage_exit: timer_exit, free_dirty_list,
// free_bitmap_registry, destroy_stage.
struct StageHooks {
  void (*reset_bitmap_registry)();
  void (*free_bitmap_registry)();
  void (*create_dirty_list)();
  void (*free_dirty_list)();
};
// Copies the table into the installed context; null installs an empty one.
// Without a context nothing is kept and the table reads empty.
void set_stage_hooks(const StageHooks* hooks);
const StageHooks& stage_hooks();

// The text field's operations, installed by the text field control. The
// stage creates and frees the field of every text instance and inserts text
// through it; hit testing reads its rectangle; the key dispatch edits a
// focused field through the rest. Caret indexes count the character before
// the caret (-1 at the start); `shift` non-zero extends the selection.
struct TextFieldOps {
  TextField* (*create)(TextClass* text_class, Container* container);  // create_text_field
  void (*free)(TextField* field);                                      // free_text_field
  void (*size)(TextField* field, int32_t* width, int32_t* height);     // get_text_field_size, pixels
  void (*rectangle)(TextField* field, Rect* out);                      // the field's bounds, twips
  // set_text: mode 1 inserts at the caret. Answers the count stored.
  int32_t (*set_text)(TextField* field, const char16_t* text, int32_t count, int32_t mode);

  int32_t (*editable)(TextField* field);  // is_text_editable: editable and focused
  int32_t (*caret_index)(TextField* field);
  int32_t (*text_length)(TextField* field);
  int32_t (*has_valid_selection)(TextField* field);
  int32_t (*selection_length)(TextField* field);  // 0 without a selection
  // copy_selection_text: at most `max` selected characters, no terminator; the count.
  int32_t (*copy_selection)(TextField* field, char16_t* out, int32_t max);
  int32_t (*caret_left)(TextField* field, int32_t n, int32_t shift);
  int32_t (*caret_right)(TextField* field, int32_t n, int32_t shift);
  void (*caret_up)(TextField* field, int32_t shift);
  void (*caret_down)(TextField* field, int32_t shift);
  void (*caret_to_start)(TextField* field, int32_t shift);
  void (*caret_to_end)(TextField* field, int32_t shift);
  void (*delete_backward)(TextField* field);         // Backspace: the selection or the character before
  int32_t (*delete_selection)(TextField* field);     // 1 when there was nothing to delete
};
// Copies the table; null installs an empty one.
void set_text_field_ops(const TextFieldOps* ops);
const TextFieldOps& text_field_ops();

// The stage record (one, held by the installed context).
struct Stage {
  Container* focus_candidate;  // front-most focusable container under the last press
  Container* focus;
  Container* hover;
  Container* capture;          // the container that received the last press
  int32_t mouse_x, mouse_y;    // the last pointer position (pixels)
  int32_t press_x, press_y;    // the position hit testing uses
  int32_t right_button;        // 1 between a right press and its release (set by the shell)
  ModalEntry* modal_top;
  uint16_t next_image_class_id;
  uint16_t next_component_class_id;
  Container* root;
  Instance root_instance;
  ClassRecord** class_pages[256];  // pages of 256 class records
  MemoryPool* pool;
};

// ---------------------------------------------------------------------------
// Life cycle

// Bitmap registry reset, dirty list, create_stage, timer wheel. 0.
int32_t stage_init();
// Timer wheel, dirty list, bitmap registry, then the stage with its pool. 0.
int32_t stage_exit();
// The stage with its root container (layered, bounds {0, 0, 4540, 9640}),
// stored as the installed context's stage; null when memory is short or no
// context is installed.
Stage* create_stage();
// Frees the text fields, the pool and the record; clears the context's stage.
void destroy_stage(Stage* stage);
// The installed context's stage (null outside stage_init .. stage_exit).
Stage* current_stage();
Instance* get_root();
// The current stage's pool (null without a stage).
MemoryPool* stage_pool();
// A pool copy of the UTF-16 text in *out (null without a stage).
void pool_wcsdup(const char16_t* text, char16_t** out);
// The shell's right-button flag.
void set_right_button(Stage* stage, int32_t down);

// ---------------------------------------------------------------------------
// Classes

// A component class under the next id from 0x8000; 0 when memory is short.
int32_t register_component_class(const char16_t* name, EventHandler create_hook);
// Only the low 16 bits of the id count. Null when the page does not exist.
ClassRecord* get_class_record(Stage* stage, int32_t class_id);
// Stores the record under the id (a later one replaces it) and sets record->id.
void set_class_record(Stage* stage, int32_t class_id, ClassRecord* record);
// Width and height in pixels of the bounds a shape or text class starts
// with; 0 for other classes and undefined ids.
int32_t class_width(int32_t class_id);
int32_t class_height(int32_t class_id);

// ---------------------------------------------------------------------------
// Objects

// An instance of the class under `parent` at (x, y) pixels; `id` orders it
// among its siblings and replaces a sibling with the same id (unless the
// parent is layered). Null for an undefined class, a parent without a
// container, or when memory is short.
Instance* create_instance(int32_t class_id, Instance* parent, int32_t x, int32_t y, uint32_t flags, int32_t id);
// 2 when *ref is null; 1 for the root or a container-less component;
// otherwise removes it (leaves at once, containers at the next collection),
// clears *ref and answers 0.
int32_t remove_instance(Instance** ref);
// Frees the containers marked deleted, with their subtrees.
void stage_collect_deleted(Stage* stage);
// The first child with this id that is not a deleted container.
Instance* find_child(Instance* parent, int32_t id);
Instance* get_parent(Instance* instance);
int32_t get_instance_id(Instance* instance);
int32_t get_properties(Instance* instance, PropertyRecord* props);
int32_t set_properties(Instance* instance, const PropertyRecord* props);
void move_instance(Instance* instance, int32_t x, int32_t y);
void get_position(Instance* instance, int32_t* x, int32_t* y);
int32_t instance_screen_x(Instance* instance);
int32_t instance_screen_y(Instance* instance);
// The owners' matrices composed from the root down; identity for null.
void get_global_matrix(Container* container, Matrix* out);
void set_content_transform(Instance* instance, int32_t x, int32_t y, int32_t sx, int32_t sy, int32_t kind);
void set_content_offset(Instance* instance, int32_t x, int32_t y);
void scale_to_size(Instance* instance, int32_t w, int32_t h);
// Non-zero shows, 0 hides; nothing when the state is already that.
void show_instance(Instance* instance, int32_t visible);
int32_t is_visible(Instance* instance);
void mark_dirty(Instance* instance);
void mark_container_dirty(Container* container);
int32_t set_container_clip(Instance* instance, const Rect* px);
void set_container_clip_size(Instance* instance, int32_t w, int32_t h);
void set_container_clip_bounds(Instance* instance, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
int32_t point_in_clip(Instance* instance, int32_t x, int32_t y);
// Inserts the zero-terminated text at the caret of a text instance.
void insert_text(Instance* instance, const char16_t* text);

// Order among the siblings of a layered parent (1 elsewhere; 2 for null or
// a leaf). Depths never change.
int32_t bring_to_front(Instance* instance);
int32_t send_to_back(Instance* instance);
int32_t move_child_relative(Instance* instance, Instance* before, Instance* after);
// Exchanging the depths of two siblings is not settled: always 2.
int32_t swap_depths(Instance* a, Instance* b);

// ---------------------------------------------------------------------------
// Focus and the modal stack

// Stores the focus; when it changes, 14 (new, -1) to the old one, then
// 15 (old, -1) to the new one.
void set_focus_container(Stage* stage, Container* container);
void focus_container(Container* container);
void set_focus(Instance* instance);
Container* get_focus(Stage* stage);
// The instance becomes the top of the modal stack; a hovered container
// outside its subtree gets UiEvent 11 and is no longer the hover.
void push_modal(Instance* instance);
void pop_modal(Instance* instance);

}  // namespace kv::ui
