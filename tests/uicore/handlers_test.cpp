// Handler slots, the message procedure, listeners.
#include "uicore_fixture.h"

namespace kv::ui::test {
namespace {

using ::testing::ElementsAre;

// A second message procedure. It logs the message and its first parameter and answers 11, so a
// result of 11 from send_message shows that this procedure ran and log_message did not.
intptr_t other_message(int32_t m, Instance*, Instance*, intptr_t p, intptr_t) {
  EventLog::add("other " + std::to_string(m) + " " + std::to_string(p));
  return 11;
}

// Serves only as a different handler value, so replacing it shows set_event_handler handing back
// the handler it displaced.
int32_t other_event(int32_t, Instance*, intptr_t, intptr_t) { return 1; }

template <typename To, typename From>
To as(From f) {
  // Casts between function pointer types through a plain void(*)() pointer, so a message procedure
  // can be stored in the EventHandler slot 21 and compared with what that slot held.
  return reinterpret_cast<To>(reinterpret_cast<void (*)()>(f));
}

TEST_F(StageTest, HandlerSlots) {
  Instance* i = box(root, 1);
  Container* c = i->container;
  // Ids outside 0 to 21 are refused: the setter answers null and the mask stays 0.
  for (int32_t bad : {-1, 22, 40}) {
    EXPECT_EQ(set_event_handler(i, bad, log_event), nullptr);
    EXPECT_EQ(c->event_mask, 0u) << bad;  // nothing changed, no table slot written
  }
  EXPECT_EQ(set_event_handler(i, kEventTargetPress, log_event), nullptr);
  // Setting an occupied slot answers the handler it replaces.
  EXPECT_EQ(set_event_handler(i, kEventTargetPress, other_event), log_event);
  EXPECT_EQ(set_event_handler(i, kEventClick, nullptr), nullptr);  // a null handler still sets its bit
  // The two ids set above own bits 8 and 9, so the mask records which slots were set, not which
  // hold a handler.
  EXPECT_EQ(c->event_mask, (1u << 8) | (1u << 9));
  EXPECT_EQ(set_event_handler(nullptr, 8, log_event), nullptr);
  // A leaf made from shape has no container, so it takes no handler.
  Instance* leaf = create_instance(shape, root, 0, 0, 0, 2);
  EXPECT_EQ(set_event_handler(leaf, 8, log_event), nullptr);

  // Only 0 to 20 are delivered.
  set_event_handler(i, 20, log_event);
  // Slot 20 reaches log_event, which answers 7 and logs id 1, event 20 and both parameters.
  EXPECT_EQ(deliver_event(stage, c, 20, 1, 2), 7);
  // Id 21 is the message procedure's slot, so it is not delivered as an event.
  EXPECT_EQ(deliver_event(stage, c, 21, 1, 2), 0);
  EXPECT_EQ(deliver_event(stage, c, -1, 1, 2), 0);
  EXPECT_EQ(deliver_event(stage, nullptr, 20, 1, 2), 0);
  EXPECT_THAT(EventLog::lines, ElementsAre("1 20 1 2"));
}

TEST_F(StageTest, MessageProcedure) {
  Instance* i = box(root, 1);
  Instance* j = box(root, 2);
  EXPECT_EQ(send_message(j, i, 3, 4, 5), 0);  // no procedure
  EXPECT_EQ(set_message_proc(i, log_message), 0);
  EXPECT_EQ(send_message(j, i, 3, 4, 5), 5);
  // The log line holds the target id, the message, the sender id and both parameters.
  EXPECT_THAT(EventLog::lines, ElementsAre("msg 1 3 from 2 4 5"));

  // Slot 21 is the message procedure.
  EXPECT_EQ(set_event_handler(i, kMessageProcSlot, as<EventHandler>(other_message)), as<EventHandler>(log_message));
  // An instance may message itself, and other_message answers 11.
  EXPECT_EQ(send_message(i, i, 9, 1, 0), 11);
  EXPECT_EQ(EventLog::lines.back(), "other 9 1");
  EXPECT_TRUE(i->container->event_mask & (1u << 21));

  Instance* leaf = create_instance(shape, root, 0, 0, 0, 3);
  // Error 2 marks a null or container-less sender, target or owner.
  EXPECT_EQ(send_message(nullptr, i, 1, 0, 0), 2);
  EXPECT_EQ(send_message(i, nullptr, 1, 0, 0), 2);
  EXPECT_EQ(send_message(leaf, i, 1, 0, 0), 2);
  EXPECT_EQ(send_message(i, leaf, 1, 0, 0), 2);
  EXPECT_EQ(set_message_proc(leaf, log_message), 2);
  EXPECT_EQ(set_message_proc(nullptr, log_message), 2);
}

// A control that messages itself while it is destroyed.
int32_t message_self_on_destroy(int32_t, Instance* owner, intptr_t, intptr_t) {
  // The self-message is sent before this line is logged, so log_message's own line comes first.
  EventLog::add("destroy, self answers " + std::to_string(send_message(owner, owner, 1, 0, 0)));
  return 0;
}

TEST_F(StageTest, NoMessagesToAControlBeingDestroyed) {
  Instance* i = box(root, 1);
  Instance* other = box(root, 2);
  set_message_proc(i, log_message);
  set_message_proc(other, log_message);
  set_event_handler(i, kEventDestroy, message_self_on_destroy);
  // remove_instance gets the address of a copy, so i still holds the pointer for the sends below.
  Instance* ref = i;
  remove_instance(&ref);
  // The two lines are log_message answering the self-message and then this handler's own line, so
  // the control still answers itself while its destroy handler runs.
  ASSERT_EQ(EventLog::lines.size(), 2u);
  EXPECT_EQ(EventLog::lines[1], "destroy, self answers 5");
  EventLog::lines.clear();
  EXPECT_EQ(send_message(i, i, 1, 0, 0), 2);      // deleted target, until collection
  EXPECT_EQ(send_message(i, other, 1, 0, 0), 2);  // deleted sender
  EXPECT_EQ(send_message(other, i, 1, 0, 0), 2);
  EXPECT_TRUE(EventLog::lines.empty());
  // Frees the deleted control, so i must not be touched after this call.
  stage_collect_deleted(stage);
}

intptr_t listener_a(int32_t m, Instance* sender, Instance* target, intptr_t p, intptr_t n) {
  EventLog::add("a " + std::to_string(m) + " " + std::to_string(get_instance_id(sender)) + " " +
                std::to_string(get_instance_id(target)) + " " + std::to_string(p) + " " + std::to_string(n));
  // notify_listeners answers with the last listener's result, so this p + 1 is overwritten
  // whenever listener_b also matches.
  return p + 1;
}
intptr_t listener_b(int32_t m, Instance*, Instance*, intptr_t p, intptr_t) {
  EventLog::add("b " + std::to_string(m));
  return p + 2;
}

TEST_F(StageTest, Listeners) {
  Instance* button = box(root, 1);
  Instance* page = box(root, 2);
  Instance* other = box(root, 3);
  EXPECT_EQ(notify_listeners(button, 0x9055, 0, 0), 0);  // none registered
  EXPECT_EQ(add_listener(button, page, 0x9055, listener_a), 0);
  EXPECT_EQ(add_listener(button, other, 0x9057, listener_b), 0);
  EXPECT_EQ(add_listener(button, other, 0x9055, listener_b), 0);
  // Both 0x9055 registrations run in the order they were added. listener_b runs last and answers
  // 40 + 2 = 42. 0x9055 prints as 36949, the sender is button (id 1) and the target is page (id
  // 2).
  EXPECT_EQ(notify_listeners(button, 0x9055, 40, -3), 42);  // the second listener's answer
  EXPECT_THAT(EventLog::lines, ElementsAre("a 36949 1 2 40 -3", "b 36949"));

  // A removed registration is all zeroes: notification 0 must not reach it.
  EXPECT_EQ(remove_listener(button, other, 0x9057), 0);
  // A removal that matches nothing still answers 0.
  EXPECT_EQ(remove_listener(button, other, 0x9999), 0);  // nothing matches
  EventLog::lines.clear();
  EXPECT_EQ(notify_listeners(button, 0 /* NT_CLICKED */, 1, 0), 0);
  EXPECT_TRUE(EventLog::lines.empty());
  // Slot 1 held the 0x9057 registration, the second one added. Removal zeroes it in place and does
  // not close the gap.
  EXPECT_EQ(button->container->listeners[1].message, 0);
  EXPECT_EQ(button->container->listeners[1].callback, nullptr);

  // Slots are never reused: 32 registrations in a container's life.
  for (int k = 3; k < kListenerSlots; ++k) EXPECT_EQ(add_listener(button, page, k, listener_b), 0);
  for (int k = 3; k < 10; ++k) remove_listener(button, page, k);
  ::testing::internal::CaptureStderr();
  // Seven registrations were just removed, but the count never falls, so this add finds no slot,
  // answers 1 and writes to stderr.
  EXPECT_EQ(add_listener(button, page, 0x9055, listener_a), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "check me!\n");
  EXPECT_EQ(button->container->listener_count, kListenerSlots);

  // Error 2 again for a null instance or a leaf on either side of a registration, notification or
  // removal.
  Instance* leaf = create_instance(shape, root, 0, 0, 0, 4);
  EXPECT_EQ(add_listener(nullptr, page, 1, listener_a), 2);
  EXPECT_EQ(add_listener(page, leaf, 1, listener_a), 2);
  EXPECT_EQ(notify_listeners(leaf, 1, 0, 0), 2);
  EXPECT_EQ(notify_listeners(nullptr, 1, 0, 0), 2);
  EXPECT_EQ(remove_listener(page, nullptr, 1), 2);
}

}  // namespace
}  // namespace kv::ui::test
