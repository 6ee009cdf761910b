/*
 * Keeps each control container's event handlers, message procedure and listener list, and delivers
 * stage events to them. Calls taking an Instance refuse one without a container, mostly by
 * returning 2. send_message and deliver_event also refuse containers that is_deleted reports.
 * deliver_event replaces x and y for pointer and local-pixel events with the stage mouse position
 * relative to the container's global translation.
 */
#include "libplenzo/core/handlers/handlers.h"

#include <cstdio>

#include "libplenzo/core/stage/stage_internal.h"

namespace kv::ui {

namespace {

bool usable(const Instance* i) { return i && i->container; }

// Slot 21 holds a MessageProc that set_event_handler hands over as an
// EventHandler: the cast goes through the generic function pointer type.
using AnyFunction = void (*)();
template <typename To, typename From>
To function_cast(From f) {
  return reinterpret_cast<To>(reinterpret_cast<AnyFunction>(f));
}

}  // namespace

EventHandler set_event_handler(Instance* instance, int32_t event, EventHandler handler) {
  // Events 0 through kMessageProcSlot are accepted. The mask bit is the event number modulo 32,
  // and it is set even when the handler is null.
  if (!usable(instance) || event < 0 || event > kMessageProcSlot) return nullptr;
  Container* c = instance->container;
  c->event_mask |= 1u << (event % 32);
  HandlerTable& t = c->handlers;
  // The message-procedure slot is stored in message_proc, not in events[]. The old procedure is
  // returned as an EventHandler.
  if (event == kMessageProcSlot) {
    auto previous = function_cast<EventHandler>(t.message_proc);
    t.message_proc = function_cast<MessageProc>(handler);
    return previous;
  }
  EventHandler previous = t.events[event];
  t.events[event] = handler;
  return previous;
}

int32_t set_message_proc(Instance* instance, MessageProc proc) {
  if (!usable(instance)) return 2;
  // A null proc clears the message procedure.
  instance->container->handlers.message_proc = proc;
  return 0;
}

intptr_t send_message(Instance* sender, Instance* target, int32_t message, intptr_t p, intptr_t n) {
  if (!usable(sender) || !usable(target)) return 2;
  // A deleted control's record went with its UiEvent 13.
  if (is_deleted(sender->container) || is_deleted(target->container)) return 2;
  MessageProc proc = target->container->handlers.message_proc;
  // A target without a message procedure answers 0.
  return proc ? proc(message, sender, target, p, n) : 0;
}

int32_t add_listener(Instance* instance, Instance* target, int32_t message, ListenerProc callback) {
  if (!usable(instance) || !usable(target)) return 2;
  Container* c = instance->container;
  // The list has a fixed size. When it is full, the listener is not added and 1 is returned.
  if (c->listener_count >= kListenerSlots) {
    std::fputs("check me!\n", stderr);
    return 1;
  }
  // Duplicates are not checked, so the same target and message can be added twice and called
  // twice.
  c->listeners[c->listener_count++] = {target, message, callback};
  return 0;
}

intptr_t notify_listeners(Instance* instance, int32_t notification, intptr_t p, intptr_t n) {
  if (!usable(instance)) return 2;
  Container* c = instance->container;
  intptr_t result = 0;
  // Every listener for the notification is called in order, and only the last callback's result is
  // returned; 0 when none matched.
  for (int32_t k = 0; k < c->listener_count; ++k) {
    const Listener l = c->listeners[k];
    if (l.message == notification && l.callback) result = l.callback(notification, instance, l.target, p, n);
  }
  return result;
}

int32_t remove_listener(Instance* instance, Instance* target, int32_t message) {
  if (!usable(instance) || !usable(target)) return 2;
  Container* c = instance->container;
  for (int32_t k = 0; k < c->listener_count; ++k) {
    Listener& l = c->listeners[k];
    if (l.message == message && l.target == target) {
      // Only the first match is zeroed. listener_count does not shrink, so cleared slots still
      // count toward kListenerSlots. A zeroed slot has no callback, so notify_listeners skips it.
      // 0 is returned even when nothing matched.
      l = {};
      break;
    }
  }
  return 0;
}

int32_t deliver_event(Stage* stage, Container* container, int32_t event, intptr_t x, intptr_t y) {
  if (!container || event < 0 || event >= kHandlerEvents) return 0;
  // A deleted container had its UiEvent 13 and freed its control record then.
  if (is_deleted(container)) return 0;
  EventHandler handler = container->handlers.events[event];
  if (!handler) return 0;
  // Only with a stage. Only the global translation is subtracted, in pixels: mouse_x 150 with m.tx
  // 2000 twips (100 px) gives x 50. Scale and rotation are not applied.
  if (stage && ((kPointerEventMask | kLocalPixelEventMask) & (1u << event))) {
    const Matrix m = global_matrix(container);
    x = stage->mouse_x - to_pixels(m.tx);
    y = stage->mouse_y - to_pixels(m.ty);
  }
  // The handler receives the container's owner, not the container.
  return handler(event, container->owner, x, y);
}

}  // namespace kv::ui
