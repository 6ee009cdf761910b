// The stage: classes, instances and their two child lists, replacement and
// deferred deletion, visibility, focus, the modal stack, properties.
#include <cstring>

#include "uicore_fixture.h"

namespace kv::ui::test {
namespace {

using ::testing::ElementsAre;

TEST_F(StageTest, RootClassesAndIds) {
  Container* r = root->container;
  EXPECT_EQ(r->bounds, (Rect{0, 0, 4540, 9640}));
  EXPECT_EQ(r->drawn_bounds, (Rect{0, 0, 4540, 9640}));
  EXPECT_EQ(r->sub_kind, kSubKindRoot);
  EXPECT_TRUE(r->flags & kContainerLayered);
  EXPECT_EQ(r->owner, root);
  EXPECT_EQ(root->matrix, kIdentityMatrix);

  // Component class ids are handed out in registration order: the fixture's first class got
  // 0x8000, so the next one gets 0x8001.
  EXPECT_EQ(component, 0x8000);
  EXPECT_EQ(register_component_class(u"other", nullptr), 0x8001);
  ClassRecord* rec = get_class_record(stage, 0x8000);
  ASSERT_NE(rec, nullptr);
  // Lookup masks the id to 16 bits, so 0x18000 and 0x8000 reach the same record.
  EXPECT_EQ(get_class_record(stage, 0x18000), rec);  // only the low 16 bits count
  EXPECT_EQ(rec->id, 0x8000);
  EXPECT_EQ(rec->kind, kClassComponent);
  EXPECT_EQ(std::u16string(static_cast<ComponentClass*>(rec->definition)->name), u"box");
  EXPECT_EQ(get_class_record(stage, 0x8002), nullptr);
  EXPECT_EQ(get_class_record(stage, 0x1234), nullptr);  // no page yet

  // An instance's depth is its id minus kDepthBase, so 0x4005 gives 5, as the layered check
  // further down also shows. Positions are given in pixels and stored at 20 units each: 3 becomes
  // 60 and -2 becomes -40.
  Instance* i = box(root, 0x4005, 3, -2);
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(i->depth, 5);
  EXPECT_EQ(get_instance_id(i), 0x4005);
  EXPECT_EQ(get_parent(i), root);
  EXPECT_EQ(i->matrix.tx, 60);
  EXPECT_EQ(i->matrix.ty, -40);
  EXPECT_EQ(i->initial_matrix, i->matrix);
  EXPECT_EQ(i->container->sub_kind, kSubKindComponent);
  EXPECT_EQ(i->container->clip, kEmptyRect);
  EXPECT_EQ(i->container->drawn_bounds, kEmptyRect);
  // Linking a new child marks the parent's container dirty so that it is redrawn.
  EXPECT_TRUE(root->container->flags & kContainerDirty);

  // Class sizes are reported in pixels. A component class has no bounds and reports 0, and so does
  // an unknown class id.
  EXPECT_EQ(class_width(shape), 10);
  EXPECT_EQ(class_height(shape), 5);
  EXPECT_EQ(class_width(component), 0);
  EXPECT_EQ(class_width(0x7777), 0);
}

// Each failing call returns null and links nothing, which the final check of the root's display
// list confirms.
TEST_F(StageTest, CreateRefusesWhatItCannotMake) {
  EXPECT_EQ(create_instance(0x1234, root, 0, 0, kCreateVisible, 1), nullptr);  // undefined class
  EXPECT_EQ(create_instance(0x8001, root, 0, 0, kCreateVisible, 1), nullptr);  // page there, slot empty
  EXPECT_EQ(create_instance(component, nullptr, 0, 0, kCreateVisible, 1), nullptr);
  Instance* leaf = create_instance(shape, root, 0, 0, kCreateVisible, 1);
  ASSERT_NE(leaf, nullptr);
  // Shape instances get no container, so they can never act as parents.
  EXPECT_EQ(leaf->container, nullptr);
  EXPECT_EQ(create_instance(component, leaf, 0, 0, kCreateVisible, 2), nullptr);  // a leaf holds nothing
  EXPECT_THAT(display_ids(root), ElementsAre(1));
}

// Logs the destroy event together with the owner's visibility at that moment, to show when the
// event arrives relative to hiding.
int32_t destroy_logger(int32_t e, Instance* owner, intptr_t x, intptr_t y) {
  EventLog::add(EventLog::event(owner, e, x, y) + (is_visible(owner) ? " visible" : " hidden"));
  return 0;
}

TEST_F(StageTest, SiblingWithTheSameIdReplacesIt) {
  Instance* parent = box(root, 1);  // not layered: children by depth
  // A leaf that reuses a sibling's id replaces it at once: the old shape is unlinked immediately,
  // with no deferred step.
  Instance* old_shape = create_instance(shape, parent, 0, 0, 0, 10);
  Instance* new_shape = create_instance(shape, parent, 5, 0, 0, 10);
  EXPECT_THAT(display_ids(parent), ElementsAre(10));  // the first went at once
  EXPECT_EQ(parent->container->first_child, new_shape);
  (void)old_shape;

  Instance* old_box = box(parent, 20);
  set_event_handler(old_box, kEventDestroy, destroy_logger);
  // A container that reuses an id behaves differently. The old one receives event 13 (destroy)
  // while it is still visible, and is then flagged deleted and hidden. It stays in both child
  // lists until collection, and the new box is linked right after it.
  Instance* new_box = box(parent, 20, 1, 1);
  EXPECT_THAT(EventLog::lines, ElementsAre("20 13 0 0 visible"));  // at once, before it is hidden
  EXPECT_EQ(old_box->container->flags & (kContainerDeleted | kContainerHidden), kContainerDeleted | kContainerHidden);
  EXPECT_THAT(display_ids(parent), ElementsAre(10, 20, 20));  // still linked, the new one after it
  EXPECT_THAT(container_ids(parent), ElementsAre(20, 20));
  EXPECT_EQ(parent->container->first_container, old_box);
  // find_child skips containers flagged deleted, so it already returns the replacement.
  EXPECT_EQ(find_child(parent, 20), new_box);

  // Collection unlinks every container flagged deleted from both the display list and the
  // container list.
  stage_collect_deleted(stage);
  EXPECT_THAT(display_ids(parent), ElementsAre(10, 20));
  EXPECT_EQ(parent->container->first_container, new_box);
  EXPECT_EQ(find_child(parent, 20), new_box);
  EXPECT_EQ(find_child(parent, 21), nullptr);
  EXPECT_EQ(find_child(nullptr, 20), nullptr);

  Instance* ref = new_box;
  // A successful removal returns 0 and nulls the caller's reference. A null reference then returns
  // 2, and the root is refused with 1 and its reference left as it is.
  EXPECT_EQ(remove_instance(&ref), 0);
  EXPECT_EQ(ref, nullptr);
  EXPECT_EQ(remove_instance(&ref), 2);
  Instance* root_ref = root;
  EXPECT_EQ(remove_instance(&root_ref), 1);
  EXPECT_EQ(root_ref, root);
  Instance* leaf_ref = new_shape;
  EXPECT_EQ(remove_instance(&leaf_ref), 0);
  stage_collect_deleted(stage);
  EXPECT_TRUE(display_ids(parent).empty());
  EXPECT_EQ(parent->container->first_container, nullptr);
}

TEST_F(StageTest, DepthOrderAndLayeredParents) {
  Instance* plain = box(root, 1);
  // A plain parent keeps both lists sorted by depth whatever the creation order, with leaves
  // placed between containers by depth.
  for (int32_t id : {30, 10, 20}) box(plain, id);
  create_instance(shape, plain, 0, 0, 0, 15);
  create_instance(shape, plain, 0, 0, 0, 40);
  EXPECT_THAT(display_ids(plain), ElementsAre(10, 15, 20, 30, 40));
  EXPECT_THAT(container_ids(plain), ElementsAre(10, 20, 30));
  // On a plain parent, bring_to_front and send_to_back return 1 and leave the order unchanged,
  // because depth decides the order there.
  EXPECT_EQ(bring_to_front(find_child(plain, 10)), 1);
  EXPECT_EQ(send_to_back(find_child(plain, 30)), 1);
  EXPECT_THAT(display_ids(plain), ElementsAre(10, 15, 20, 30, 40));

  // A layered parent keeps its children in creation order instead of sorting them by depth.
  Instance* layered = box(root, 2, 0, 0, kCreateVisible | kCreateLayered);
  for (int32_t id : {30, 10, 20}) box(layered, id);
  create_instance(shape, layered, 0, 0, 0, 5);
  EXPECT_THAT(display_ids(layered), ElementsAre(30, 10, 20, 5));
  EXPECT_EQ(find_child(layered, 10)->depth, 10 - kDepthBase);

  // On a layered parent the move returns 0 and places the container last in the display list. The
  // container list, which holds containers only, follows the same order.
  EXPECT_EQ(bring_to_front(find_child(layered, 30)), 0);
  EXPECT_THAT(display_ids(layered), ElementsAre(10, 20, 5, 30));
  EXPECT_THAT(container_ids(layered), ElementsAre(10, 20, 30));
  EXPECT_EQ(bring_to_front(find_child(layered, 30)), 0);  // already last
  EXPECT_THAT(display_ids(layered), ElementsAre(10, 20, 5, 30));
  EXPECT_EQ(send_to_back(find_child(layered, 20)), 0);
  EXPECT_THAT(display_ids(layered), ElementsAre(20, 10, 5, 30));
  EXPECT_THAT(container_ids(layered), ElementsAre(20, 10, 30));
  // The second argument names the sibling to go before: 30 lands directly before 10. The third
  // argument names the sibling to go after: 20 lands directly after 10, ahead of the leaf 5.
  EXPECT_EQ(move_child_relative(find_child(layered, 30), find_child(layered, 10), nullptr), 0);
  EXPECT_THAT(display_ids(layered), ElementsAre(20, 30, 10, 5));
  EXPECT_EQ(move_child_relative(find_child(layered, 20), nullptr, find_child(layered, 10)), 0);
  EXPECT_THAT(display_ids(layered), ElementsAre(30, 10, 20, 5));
  EXPECT_THAT(container_ids(layered), ElementsAre(30, 10, 20));

  Instance* a = find_child(layered, 10);
  // Returns 1 when no reference is given or the instance is its own reference. Returns 2 when the
  // reference is a leaf or is not a sibling.
  EXPECT_EQ(move_child_relative(a, nullptr, nullptr), 1);
  EXPECT_EQ(move_child_relative(a, a, nullptr), 1);
  EXPECT_EQ(move_child_relative(a, find_child(layered, 5), nullptr), 2);  // a leaf as reference
  EXPECT_EQ(move_child_relative(a, find_child(plain, 20), nullptr), 2);   // not a sibling
  EXPECT_EQ(bring_to_front(nullptr), 2);
  EXPECT_EQ(bring_to_front(find_child(layered, 5)), 2);
  // swap_depths is refused with 2 on these layered siblings. None of the failed calls above
  // changed the order.
  EXPECT_EQ(swap_depths(a, find_child(layered, 20)), 2);
  EXPECT_THAT(display_ids(layered), ElementsAre(30, 10, 20, 5));
}

// Hiding an ancestor takes the focus away from a container two levels below it.
TEST_F(StageTest, HidingTakesTheFocusFromItsSubtree) {
  Instance* panel = box(root, 1);
  Instance* inner = box(panel, 2);
  Instance* field = box(inner, 3);
  set_message_proc(panel, log_message);
  set_event_handler(field, kEventFocusLost, log_event);
  set_event_handler(field, kEventFocusGained, log_event);
  set_focus(field);
  EventLog::lines.clear();

  show_instance(panel, 0);
  // The focused field gets event 14 (focus lost) first, then the hidden panel's message proc gets
  // message 32814.
  EXPECT_THAT(EventLog::lines, ElementsAre("3 14 0 0", "msg 1 32814 from 1 0 0"));
  EXPECT_EQ(get_focus(stage), nullptr);
  EXPECT_EQ(is_visible(panel), 0);
  EXPECT_TRUE(panel->container->flags & kContainerDirty);

  EventLog::lines.clear();
  show_instance(panel, 0);  // already hidden
  EXPECT_TRUE(EventLog::lines.empty());
  // Showing from hidden sends 32811 once, and a second show(1) sends nothing. Any value other than
  // 0 counts as shown, but 2 sends 32811 again even though the panel is already visible.
  show_instance(panel, 1);
  show_instance(panel, 1);  // already shown
  show_instance(panel, 2);  // not 1: shown again
  EXPECT_THAT(EventLog::lines, ElementsAre("msg 1 32811 from 1 0 0", "msg 1 32811 from 1 0 0"));
  EXPECT_EQ(is_visible(panel), 1);
  EXPECT_EQ(is_visible(nullptr), 0);
  // Null instances must be accepted: is_visible reports 0 and show_instance takes no action.
  show_instance(nullptr, 1);
}

// Records each message number with the target's visibility at delivery time.
intptr_t visibility_at_message(int32_t m, Instance*, Instance* target, intptr_t, intptr_t) {
  EventLog::add(std::to_string(m) + (is_visible(target) ? " visible" : " hidden"));
  return 0;
}

TEST_F(StageTest, ShowAndHideMessagesSeeTheVisibleState) {
  Instance* panel = box(root, 1);
  set_message_proc(panel, visibility_at_message);
  show_instance(panel, 0);
  show_instance(panel, 1);
  // Both messages see the panel as visible: the hide message goes out before the hidden flag is
  // set, and the show message after it is cleared.
  EXPECT_THAT(EventLog::lines, ElementsAre("32814 visible", "32811 visible"));
}

TEST_F(StageTest, FocusLostThenGained) {
  Instance* a = box(root, 1);
  Instance* b = box(root, 2);
  for (Instance* i : {a, b}) {
    set_event_handler(i, kEventFocusLost, log_event);
    set_event_handler(i, kEventFocusGained, log_event);
  }
  const auto ptr = [](Instance* i) { return std::to_string(reinterpret_cast<intptr_t>(i->container)); };
  // Setting the focus container delivers focus gained (15) to a with 0 as the other container,
  // because nothing held the focus before.
  set_focus_container(stage, a->container);
  set_focus(b);
  set_focus(b);  // no change: nothing delivered
  focus_container(nullptr);
  // Focus lost always comes before focus gained. In each event x carries the other container's
  // pointer and y is -1, and clearing the focus passes 0.
  EXPECT_THAT(EventLog::lines, ElementsAre("1 15 0 -1", "1 14 " + ptr(b) + " -1", "2 15 " + ptr(a) + " -1",
                                           "2 14 0 -1"));
  EXPECT_EQ(get_focus(stage), nullptr);
}

// The container losing the focus removes the one about to gain it (a page
// that rebuilds the clicked row when its editor commits on focus loss).
Instance* g_doomed = nullptr;
// Logs the event and then removes g_doomed, which is cleared afterwards so that a later call does
// nothing.
int32_t remove_doomed(int32_t e, Instance* owner, intptr_t x, intptr_t y) {
  log_event(e, owner, x, y);
  if (g_doomed) remove_instance(&g_doomed);
  return 0;
}

// a's focus-lost handler removes b, the container about to gain the focus. b then gets only its
// destroy event (13), with no focus gained, and the focus stays empty.
TEST_F(StageTest, ADeletedContainerGetsNoFurtherEvent) {
  Instance* a = box(root, 1);
  Instance* b = box(root, 2);
  set_event_handler(a, kEventFocusLost, remove_doomed);
  for (int32_t e : {kEventFocusGained, kEventDestroy, kEventKeyDown}) set_event_handler(b, e, log_event);
  const std::string to_b = std::to_string(reinterpret_cast<intptr_t>(b->container));
  set_focus_container(stage, a->container);
  g_doomed = b;
  set_focus(b);
  EXPECT_THAT(EventLog::lines, ElementsAre("1 14 " + to_b + " -1", "2 13 0 0"));
  EXPECT_EQ(get_focus(stage), nullptr);

  // Still linked until the collection: asking to focus it or sending it an event does nothing.
  EventLog::lines.clear();
  set_focus(b);
  EXPECT_EQ(get_focus(stage), nullptr);
  EXPECT_EQ(deliver_event(stage, b->container, kEventKeyDown, 0, 0), 0);
  EXPECT_TRUE(EventLog::lines.empty());
  // Resets the global so that no later use of remove_doomed removes an instance from a finished
  // test.
  g_doomed = nullptr;
}

// Delivery converts the stage's mouse position into the target's local pixels, turning (100, 50)
// into 50 and 51 for this translation. Non-pointer events pass x and y through unchanged.
// deliver_event returns 0 when the target has no handler.
TEST_F(StageTest, PointerEventsInLocalPixels) {
  Instance* i = box(root, 1);
  i->matrix.tx = 1010;
  i->matrix.ty = -30;
  stage->mouse_x = 100;
  stage->mouse_y = 50;
  set_event_handler(i, kEventTargetPress, log_event);
  set_event_handler(i, kEventDestroy, log_event);
  EXPECT_EQ(deliver_event(stage, i->container, kEventTargetPress, 0, 0), 7);
  EXPECT_EQ(deliver_event(stage, i->container, kEventDestroy, 3, 4), 7);  // not a pointer event
  EXPECT_EQ(deliver_event(stage, i->container, kEventClick, 0, 0), 0);    // no handler
  EXPECT_THAT(EventLog::lines, ElementsAre("1 8 50 51", "1 13 3 4"));

  int32_t x = 99, y = 99;
  // The translation 1010 divided by 20 units is 50.5, which truncates to 50. Either output pointer
  // may be null.
  get_position(i, &x, &y);
  EXPECT_EQ(x, 50);
  EXPECT_EQ(y, -1);  // -1.5 px truncates toward zero
  get_position(i, nullptr, &y);

  Instance* parent = box(root, 2, 10, 20);
  Instance* child = box(parent, 1, 5, 5);
  // Screen position adds up the pixel translations along the ancestor chain: 10 + 5 = 15 and 20 +
  // 5 = 25.
  EXPECT_EQ(instance_screen_x(child), 15);
  EXPECT_EQ(instance_screen_y(child), 25);
  EXPECT_EQ(instance_screen_x(create_instance(shape, parent, 3, 3, 0, 9)), 0);  // leaves: 0
  Matrix g;
  get_global_matrix(child->container, &g);
  // The global matrix holds the summed translation in units, (15, 25) times 20, with the unit
  // scale 0x10000 and kind translate. A null container yields the identity matrix.
  EXPECT_EQ(g, (Matrix{300, 500, 0x10000, 0x10000, 0, 0, kMatrixTranslate}));
  get_global_matrix(nullptr, &g);
  EXPECT_EQ(g, kIdentityMatrix);
}

// Removing a dialog delivers destroy to the deepest containers first and clears the stage's hover,
// capture and focus if they point into the subtree.
TEST_F(StageTest, DeletingASubtreeAndCollectingIt) {
  Instance* dialog = box(root, 1);
  Instance* row = box(dialog, 2);
  Instance* button = box(row, 3);
  create_instance(shape, row, 0, 0, 0, 4);
  draw_rect(row, 0, 0, 5, 5, {1, 2, 3, 4});
  for (Instance* i : {dialog, row, button}) set_event_handler(i, kEventDestroy, log_event);
  stage->hover = button->container;
  stage->capture = row->container;
  set_focus(dialog);
  push_modal(dialog);

  Instance* ref = dialog;
  EXPECT_EQ(remove_instance(&ref), 0);
  EXPECT_THAT(EventLog::lines, ElementsAre("3 13 0 0", "2 13 0 0", "1 13 0 0"));  // children first
  EXPECT_EQ(stage->hover, nullptr);
  EXPECT_EQ(stage->capture, nullptr);
  EXPECT_EQ(stage->focus, nullptr);
  // Drawn paths are released at removal and leaf children are unlinked at once. Container children
  // and the modal entry remain until collection.
  EXPECT_EQ(row->container->paths, nullptr);
  EXPECT_EQ(row->container->first_child, button);  // the shape went at once
  EXPECT_EQ(find_child(root, 1), nullptr);
  EXPECT_EQ(stage->modal_top->instance, dialog);

  Instance* again = dialog;
  // An already deleted instance returns 0 with no further destroy events.
  EXPECT_EQ(remove_instance(&again), 0);  // already deleted: nothing more
  EXPECT_EQ(EventLog::lines.size(), 3u);

  // Collection frees the whole subtree and also drops it from the modal stack.
  stage_collect_deleted(stage);
  EXPECT_EQ(root->container->first_child, nullptr);
  EXPECT_EQ(root->container->first_container, nullptr);
  EXPECT_EQ(stage->modal_top, nullptr);  // a removed dialog does not stay modal
}

TEST_F(StageTest, ModalStack) {
  Instance* a = box(root, 1);
  Instance* b = box(root, 2);
  Instance* c = box(root, 3);
  push_modal(a);
  push_modal(b);
  push_modal(c);
  // The modal stack is a doubly linked list headed by its newest entry. Popping from the middle
  // relinks the older and newer neighbours, and popping an instance that is not on the stack does
  // nothing.
  pop_modal(b);  // from the middle
  ASSERT_NE(stage->modal_top, nullptr);
  EXPECT_EQ(stage->modal_top->instance, c);
  EXPECT_EQ(stage->modal_top->older->instance, a);
  EXPECT_EQ(stage->modal_top->older->newer, stage->modal_top);
  pop_modal(root);  // not on the stack
  pop_modal(c);
  EXPECT_EQ(stage->modal_top->instance, a);
  EXPECT_EQ(stage->modal_top->newer, nullptr);
  pop_modal(a);
  EXPECT_EQ(stage->modal_top, nullptr);
}

TEST_F(StageTest, PropertiesClipsAndTransforms) {
  Instance* parent = box(root, 1, 10, 0);
  Instance* i = box(parent, 0x4002, 2, 3);
  PropertyRecord p{};
  // Only the fields named in the mask are read. Positions come back in units: the child's (2, 3)
  // reads as (40, 60), and a component reports kind 0.
  p.mask = kPropKind | kPropX | kPropY | kPropParent | kPropId;
  EXPECT_EQ(get_properties(i, &p), 0);
  EXPECT_EQ(p.kind, 0u);
  EXPECT_EQ(p.x, 40);
  EXPECT_EQ(p.y, 60);
  EXPECT_EQ(p.parent, parent);
  EXPECT_EQ(p.id, 0x4002);
  EXPECT_EQ(get_properties(nullptr, &p), 2);

  // Hiding through set_properties clears focus, hover and capture when they point at the instance.
  stage->focus = stage->hover = stage->capture = i->container;
  PropertyRecord s{};
  s.mask = kPropX | kPropVisible;
  s.x = 1;
  s.visible = 0;
  EXPECT_EQ(set_properties(i, &s), 0);
  EXPECT_EQ(i->matrix.tx, 20 + 200);  // plus the parent owner's translation
  EXPECT_EQ(is_visible(i), 0);
  EXPECT_EQ(stage->focus, nullptr);
  EXPECT_EQ(stage->hover, nullptr);
  EXPECT_EQ(stage->capture, nullptr);
  EXPECT_EQ(set_properties(nullptr, &s), 2);

  // move_instance sets the translation outright from pixels, so it is 20 times (-3, 4), not added
  // to the earlier 220.
  move_instance(i, -3, 4);
  EXPECT_EQ(i->matrix.tx, -60);
  EXPECT_EQ(i->matrix.ty, 80);
  move_instance(nullptr, 1, 1);

  const Rect clip{1, 2, 30, 40};
  // Clip rectangles are given in pixels and stored in units, and setting one enables clipping. In
  // point_in_clip the near edge is inside and the far edge is outside, so x 1 is in while 0 and 30
  // are out.
  EXPECT_EQ(set_container_clip(i, &clip), 0);
  EXPECT_EQ(i->container->clip_enabled, 1);
  EXPECT_EQ(i->container->clip, (Rect{20, 40, 600, 800}));
  EXPECT_EQ(point_in_clip(i, 1, 2), 1);
  EXPECT_EQ(point_in_clip(i, 30, 2), 0);  // the far edge is outside
  EXPECT_EQ(point_in_clip(i, 0, 2), 0);
  // The size form clips from the origin and the bounds form takes both corners, each scaled by 20.
  // Leaves have no clip and answer -1.
  set_container_clip_size(i, 8, 9);
  EXPECT_EQ(i->container->clip, (Rect{0, 0, 160, 180}));
  set_container_clip_bounds(i, -1, -2, 3, 4);
  EXPECT_EQ(i->container->clip, (Rect{-20, -40, 60, 80}));
  Instance* leaf = create_instance(shape, parent, 0, 0, 0, 7);
  EXPECT_EQ(set_container_clip(leaf, &clip), -1);
  EXPECT_EQ(point_in_clip(leaf, 0, 0), -1);

  // The offset is scaled to units while the 16.16 scale factors and the kind are stored as passed.
  // set_content_offset then replaces only the offset.
  set_content_transform(i, 1, 2, 0x20000, 0x8000, kMatrixScale);
  EXPECT_EQ(i->content_matrix, (Matrix{20, 40, 0x20000, 0x8000, 0, 0, kMatrixScale}));
  set_content_offset(i, 3, 4);
  EXPECT_EQ(i->content_matrix, (Matrix{60, 80, 0x20000, 0x8000, 0, 0, kMatrixScale}));

  // The scale factor is the target size over the class size: 20 / 10 gives 0x20000. A zero height
  // leaves sy at 0x10000, and both matrices take the new scale.
  scale_to_size(leaf, 20, 0);  // the shape is 10 x 5 pixels
  EXPECT_EQ(leaf->matrix.sx, 0x20000);
  EXPECT_EQ(leaf->matrix.sy, 0x10000);
  EXPECT_EQ(leaf->matrix.kind, kMatrixScale);
  EXPECT_EQ(leaf->content_matrix, (Matrix{0, 0, 0x20000, 0x10000, 0, 0, kMatrixScale}));

  mark_dirty(leaf);  // a leaf marks its parent
  // The flag is cleared between the two calls, so the check proves that the second call set it.
  parent->container->flags &= ~kContainerDirty;
  mark_dirty(leaf);
  EXPECT_TRUE(parent->container->flags & kContainerDirty);
}

// A text field that records what the stage asks of it.
struct FakeField {
  // The class and container passed to create, so the test can check what the stage handed over.
  TextClass* cls;
  Container* container;
};
// Every call the stage makes through the fake table, in order.
std::vector<std::string> g_field_calls;

// create allocates a FakeField, and free deletes it. set_text logs the text, count and mode, then
// reports the whole count as taken.
TextFieldOps fake_field_ops() {
  TextFieldOps ops{};
  ops.create = [](TextClass* cls, Container* c) {
    g_field_calls.push_back("create");
    return reinterpret_cast<TextField*>(new FakeField{cls, c});
  };
  ops.free = [](TextField* f) {
    g_field_calls.push_back("free");
    delete reinterpret_cast<FakeField*>(f);
  };
  ops.set_text = [](TextField*, const char16_t* text, int32_t count, int32_t mode) {
    g_field_calls.push_back("set_text " + std::string(text, text + count) + " " + std::to_string(count) + " " +
                            std::to_string(mode));
    return count;
  };
  return ops;
}

TEST_F(StageTest, TextInstancesUseTheTextFieldTable) {
  g_field_calls.clear();
  // The class record points at raw pool memory whose first Rect is read as the text bounds: 400 by
  // 200 units, so the class is 20 pixels wide.
  auto* text_class = static_cast<Rect*>(pool_calloc(stage_pool(), 64));  // a text class starts with its bounds
  *text_class = {0, 0, 400, 200};
  auto* record = static_cast<ClassRecord*>(pool_calloc(stage_pool(), sizeof(ClassRecord)));
  record->definition = text_class;
  record->kind = kClassText;
  set_class_record(stage, 0x4400, record);
  EXPECT_EQ(class_width(0x4400), 20);

  // Without a text field table, a text instance has no field and inserts nothing.
  Instance* bare = create_instance(0x4400, root, 0, 0, kCreateVisible, 1);
  EXPECT_EQ(bare->container->text_field, nullptr);
  insert_text(bare, u"x");

  const TextFieldOps ops = fake_field_ops();
  set_text_field_ops(&ops);
  // With a table installed, create receives the class definition and the new container.
  Instance* t = create_instance(0x4400, root, 0, 0, kCreateVisible, 2);
  ASSERT_NE(t->container->text_field, nullptr);
  auto* f = reinterpret_cast<FakeField*>(t->container->text_field);
  EXPECT_EQ(f->container, t->container);
  EXPECT_EQ(f->cls, reinterpret_cast<TextClass*>(text_class));
  EXPECT_EQ(t->container->sub_kind, kSubKindText);
  // insert_text passes the count 2 and mode 1 to set_text, while a non-text instance is ignored
  // without any call.
  insert_text(t, u"ab");
  insert_text(box(root, 3), u"no");  // not a text instance
  Instance* kept = create_instance(0x4400, root, 0, 0, kCreateVisible, 4);
  (void)kept;
  Instance* ref = t;
  remove_instance(&ref);
  // Collecting the removed instance frees its field. The field of the instance still linked is
  // only freed by stage_exit, and stage_init then brings a stage back.
  stage_collect_deleted(stage);
  EXPECT_THAT(g_field_calls, ElementsAre("create", "set_text ab 2 1", "create", "free"));
  stage_exit();  // the field still alive goes with the stage
  EXPECT_THAT(g_field_calls, ElementsAre("create", "set_text ab 2 1", "create", "free", "free"));
  stage_init();
}

std::vector<std::string> g_hook_calls;

TEST(StageLife, HooksRunAroundTheStage) {
  Context context({});
  ContextScope current(context);
  g_hook_calls.clear();
  StageHooks hooks{};
  hooks.reset_bitmap_registry = [] { g_hook_calls.push_back("reset bitmaps"); };
  hooks.free_bitmap_registry = [] { g_hook_calls.push_back("free bitmaps"); };
  hooks.create_dirty_list = [] { g_hook_calls.push_back("create dirty"); };
  hooks.free_dirty_list = [] { g_hook_calls.push_back("free dirty"); };
  set_stage_hooks(&hooks);
  // Init resets the bitmap registry and then creates the dirty list, while exit frees them in
  // reverse order.
  EXPECT_EQ(stage_init(), 0);
  EXPECT_EQ(stage_exit(), 0);
  set_stage_hooks(nullptr);
  EXPECT_THAT(g_hook_calls, ElementsAre("reset bitmaps", "create dirty", "free dirty", "free bitmaps"));
  EXPECT_EQ(current_stage(), nullptr);
  EXPECT_EQ(get_root(), nullptr);
  // After exit there is no stage or root, so creation fails.
  EXPECT_EQ(create_instance(0x8000, nullptr, 0, 0, 1, 1), nullptr);
  // Empty slots do nothing.
  EXPECT_EQ(stage_init(), 0);
  EXPECT_NE(current_stage(), nullptr);
  EXPECT_EQ(stage_exit(), 0);
}

// A non-layered parent walks its siblings to insert by depth and logs one "error." line once a
// walk passes 10,000 siblings.
TEST(StageLife, AWalkPast10000SiblingsTraces) {
  LogCapture log;
  stage_init();
  const int32_t cls = register_component_class(u"item", nullptr);
  Instance* list = create_instance(cls, get_root(), 0, 0, kCreateVisible, 1);  // not layered
  // With 10,001 children the longest walk passes exactly 10,000 siblings, so no error line is
  // logged yet.
  for (int32_t id = 1; id <= 10001; ++id) create_instance(cls, list, 0, 0, 0, id);
  EXPECT_EQ(log.text().find("error."), std::string::npos);
  create_instance(cls, list, 0, 0, 0, 20000);  // its walk passes 10,001 siblings
  // The first and last match being at the same position proves the line was logged exactly once.
  EXPECT_EQ(log.text().find("error.\n"), log.text().rfind("error.\n"));
  EXPECT_NE(log.text().find("error.\n"), std::string::npos);
  stage_exit();
}

}  // namespace
}  // namespace kv::ui::test
