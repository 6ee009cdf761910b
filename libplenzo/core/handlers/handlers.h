// How code reaches a control: event handlers (one per UiEvent), the message
// procedure, and listeners for the notifications a control raises. The
// records are in stage.h.
#pragma once
#include <cstdint>

#include "libplenzo/core/stage/stage.h"

namespace kv::ui {

// Stores the handler in slot `event` (0 to 20; 21 is the message procedure:
// pass a MessageProc cast to EventHandler) and sets bit event % 32 of the
// event mask, also for a null handler. Answers the previous occupant of the
// slot; null, with nothing changed, for a null instance, a leaf or an event
// outside 0..21.
EventHandler set_event_handler(Instance* instance, int32_t event, EventHandler handler);
// 2 for a null instance or a leaf, else 0.
int32_t set_message_proc(Instance* instance, MessageProc proc);
// The target's procedure, called as proc(message, sender, target, p, n);
// 0 when it has none; 2 without calling anything when either instance is
// null, a leaf, or being destroyed (marked deleted).
intptr_t send_message(Instance* sender, Instance* target, int32_t message, intptr_t p, intptr_t n);
// Registers {target, message, callback} on `instance`. 2 when either
// instance is null or a leaf; 1, with "check me!\n" on standard error, once
// all 32 slots have been used (slots are never reused); else 0.
int32_t add_listener(Instance* instance, Instance* target, int32_t message, ListenerProc callback);
// Calls every listener of `instance` registered for the notification, in
// registration order, as callback(notification, instance, target, p, n).
// The last result; 0 when none was called; 2 for a null instance or a leaf.
intptr_t notify_listeners(Instance* instance, int32_t notification, intptr_t p, intptr_t n);
// Clears the first slot with this message and target. 2 for null instances
// or leaves, else 0.
int32_t remove_listener(Instance* instance, Instance* target, int32_t message);
// Calls the handler of `event` (0 to 20) with the container's owner. For the
// pointer events (0 to 4, 8 to 12, 18) x and y become the stage's pointer in
// the container's local pixels. The handler's result; 0 when there is none.
int32_t deliver_event(Stage* stage, Container* container, int32_t event, intptr_t x, intptr_t y);

}  // namespace kv::ui
