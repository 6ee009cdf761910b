// Pointer, wheel and key input to the stage.
#include "libplenzo/core/input/dispatch.h"

#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/core/input/text_keys.h"
#include "libplenzo/core/paths/paths.h"
#include "libplenzo/core/stage/stage_internal.h"

namespace kv::ui {

namespace {

// Handlers may delete containers while input is dispatched: a deleted
// container's control record is gone, so it gets nothing more.
void deliver_live(Stage* s, Container* c, int32_t event, intptr_t x = 0, intptr_t y = 0) {
  // The check sits right before each delivery because an earlier handler in the same dispatch may
  // have deleted c.
  if (c && !is_deleted(c)) deliver_event(s, c, event, x, y);
}

struct Walk {
  Stage* stage;
  int32_t raw;         // the raw event every container on the walk gets
  Container** target;  // null when no target is wanted
  Container** focus;   // null when no focus candidate is wanted
  int32_t x, y;        // the point tested
};

// Finds the last sibling in the child list. walk then steps back through prev_container, so the
// front-most child is visited first.
Instance* last_child_container(Container* c) {
  Instance* last = c->first_container;
  while (last && last->container->next_container) last = last->container->next_container;
  return last;
}

// Children before their parent and front before back, so the target is the
// deepest, front-most container that wants pointer events under the point.
void walk(const Walk& w, Container* c, const Matrix& m, bool hidden_above) {
  // A disabled container takes its whole subtree out of the walk, raw event included.
  if (is_deleted(c) || c->disabled) return;
  // The raw event reaches every live, enabled container before its children, hidden ones included.
  deliver_event(w.stage, c, w.raw, 0, 0);  // hidden containers too
  const bool hidden = hidden_above || is_hidden(c);
  for (Instance* child = last_child_container(c); child; child = child->container->prev_container)
    walk(w, child->container, compose(m, child->matrix), hidden);
  // c is checked again because handlers run during the children's walks may have deleted it. A
  // hidden subtree still gets raw events but never becomes the target or the focus.
  if (hidden || is_deleted(c)) return;
  // Only the first hit fills each slot. Children are tested before their parent, so the first
  // match is the deepest front-most one.
  const bool want_target = w.target && !*w.target && (c->event_mask & kPointerEventMask);
  const bool want_focus = w.focus && !*w.focus && (c->event_mask & kFocusEventMask);
  if ((want_target || want_focus) && hit_test(w.stage, c, m, w.x, w.y)) {
    if (want_target) *w.target = c;
    if (want_focus) *w.focus = c;
  }
}

Container* modal_container(Stage* s) {
  return s->modal_top && s->modal_top->instance ? s->modal_top->instance->container : nullptr;
}

// Under a modal stack only the top modal instance's subtree can be reached.
void walk_stage(Stage* s, int32_t raw, Container** target, Container** focus) {
  const Walk w{s, raw, target, focus, s->press_x, s->press_y};
  if (s->modal_top) {
    // A modal top without an instance makes the walk reach nothing at all.
    if (Container* modal = modal_container(s)) walk(w, modal, global_matrix(modal), false);
    return;
  }
  if (s->root) walk(w, s->root, kIdentityMatrix, false);
}

void set_pointer(Stage* s, int32_t x, int32_t y) {
  // Both positions follow the pointer here. A drag move updates only mouse_x and mouse_y, and the
  // walk always tests press_x and press_y.
  s->mouse_x = s->press_x = x;
  s->mouse_y = s->press_y = y;
}

// A press or a double click: the walk with raw event 0 fills the target
// and the focus candidate.
Container* press_walk(Stage* s, int32_t x, int32_t y) {
  set_pointer(s, x, y);
  // Cleared so that a press over nothing focusable leaves no candidate from an earlier press.
  s->focus_candidate = nullptr;
  Container* target = nullptr;
  walk_stage(s, kEventPress, &target, &s->focus_candidate);
  return target;
}

bool inside(Stage* s, Container* c, int32_t x, int32_t y) { return hit_test(s, c, global_matrix(c), x, y); }

bool is_text_container(const Container* c) { return c->sub_kind == kSubKindText && c->text_field; }

void broadcast(Stage* s, Container* c, int32_t event) {
  // A hidden, disabled or deleted container takes its whole subtree out of the broadcast.
  if (is_deleted(c) || is_hidden(c) || c->disabled) return;
  // The event number selects the bit tested in the container's event mask.
  if (c->event_mask & (1u << event)) deliver_event(s, c, event, 0, 0);
  for (Instance* child = c->first_container; child; child = child->container->next_container)
    broadcast(s, child->container, event);
}

}  // namespace

bool hit_test(Stage* stage, Container* c, const Matrix& m, int32_t x, int32_t y) {
  // The point is converted to twips before it is compared with the rectangles.
  const int32_t px = to_twips(x), py = to_twips(y);
  Rect r;
  // A text container tests its field's rectangle alone, with no content bounds and no ancestor
  // clips.
  if (c->sub_kind == kSubKindText) {
    const TextFieldOps& ops = text_field_ops();
    if (!c->text_field || !ops.rectangle) return false;
    ops.rectangle(c->text_field, &r);
    transform_rect(r, m, &r);
    return rect_contains(r, px, py);
  }
  if (!content_bounds(c, m, &r) || !rect_contains(r, px, py)) return false;
  Container* modal = stage ? modal_container(stage) : nullptr;
  if (c == modal) return true;
  for (Container* a = c->parent; a; a = a->parent) {
    if (a->clip_enabled) {
      const Matrix g = global_matrix(a);
      // The ancestor's clip is moved by a pure translation to the ancestor's global offset; the
      // other parts of that global matrix are not applied to it.
      const Matrix move{g.tx, g.ty, 0x10000, 0x10000, 0, 0, kMatrixTranslate};
      Rect clip;
      transform_rect(a->clip, move, &clip);
      rect_intersect(r, clip, &r);
      if (rect_is_empty(r)) return false;
    }
    // The modal container's own clip still applies, but ancestors above it do not clip.
    if (a == modal) break;
  }
  return rect_contains(r, px, py);
}

int32_t dispatch_mouse_down(Stage* s, int32_t x, int32_t y) {
  if (!s) return 0;
  Container* target = press_walk(s, x, y);
  // Focus moves before the target hears the press. The target is checked again because the focus
  // change runs handlers.
  if (Container* candidate = s->focus_candidate) set_focus_container(s, candidate);
  if (target && !is_deleted(target)) {
    // The capture is the pressed container until the next release, which always clears it.
    s->capture = target;
    deliver_event(s, target, kEventTargetPress, 0, 0);
  }
  return 0;
}

int32_t dispatch_mouse_up(Stage* s, int32_t x, int32_t y) {
  if (!s) return 0;
  set_pointer(s, x, y);
  Container* target = nullptr;
  walk_stage(s, kEventRelease, &target, nullptr);
  if (target && is_deleted(target)) target = nullptr;
  Container* capture = s->capture;
  // There are four cases: nothing hit, a hit with nothing pressed, a release on the pressed
  // container, and a release on another container.
  if (!target) {
    // With no target under the point, the pressed container still gets a click when the point lies
    // within its own hit area.
    if (capture) deliver_live(s, capture, inside(s, capture, x, y) ? kEventClick : kEventReleaseOutside);
    // The hover is ended unless it is the pressed container, which has just had its click or
    // release-outside. Either way no hover remains.
    if (s->hover && s->hover != capture) deliver_live(s, s->hover, kEventHoverEnd);
    s->hover = nullptr;
  } else if (!capture) {
    deliver_live(s, target, kEventHover);
    if (!is_deleted(target)) s->hover = target;
  } else if (target == capture) {
    deliver_live(s, capture, kEventClick);
  } else {
    deliver_live(s, capture, kEventReleaseOutside);
    deliver_live(s, target, kEventHover);
    if (!is_deleted(target)) s->hover = target;
  }
  s->capture = nullptr;
  return 0;
}

int32_t dispatch_mouse_move(Stage* s, int32_t x, int32_t y, int32_t dragging) {
  if (!s) return 0;
  // While dragging, only the capture hears the move, as in or out of its hit area, and the hover
  // is left as it was.
  if (dragging & 0xFFFF) {
    s->mouse_x = x;
    s->mouse_y = y;
    if (Container* capture = s->capture)
      deliver_live(s, capture, inside(s, capture, x, y) ? kEventDragIn : kEventDragOut);
    return 0;
  }
  set_pointer(s, x, y);
  Container* target = nullptr;
  walk_stage(s, kEventMove, &target, nullptr);
  if (target && is_deleted(target)) target = nullptr;
  if (!target) {
    // With no target found, the hover is kept for as long as the point stays within its hit area.
    if (Container* hover = s->hover; hover && !inside(s, hover, x, y)) {
      deliver_live(s, hover, kEventHoverEnd);
      s->hover = nullptr;
    }
    return 0;
  }
  if (Container* hover = s->hover; hover && hover != target) {
    deliver_live(s, hover, kEventHoverEnd);
    s->hover = nullptr;
  }
  // The target gets a hover event on every move over it, not only when the pointer enters it.
  if (!s->hover && !is_deleted(target)) s->hover = target;
  deliver_live(s, target, kEventHover);
  return 0;
}

int32_t dispatch_mouse_leave(Stage* s, int32_t dragging) {
  if (!s || (dragging & 0xFFFF)) return 0;
  if (Container* hover = s->hover) {
    // The hover is cleared before the delivery, so its handler already sees no hover.
    s->hover = nullptr;
    deliver_live(s, hover, kEventHoverEnd);
  }
  return 0;
}

int32_t dispatch_double_click(Stage* s, int32_t x, int32_t y) {
  if (!s) return 0;
  // press_walk also refills focus_candidate, but here the candidate is not applied.
  Container* target = press_walk(s, x, y);
  deliver_live(s, target, kEventDoubleClick);
  return 0;
}

int32_t dispatch_wheel(Stage* s, int32_t a, int32_t b) {
  // deliver_live skips a null or deleted focus.
  if (s) deliver_live(s, s->focus, kEventWheel, a, b);
  return 0;
}

int32_t dispatch_key_down(Stage* s, int32_t code) {
  if (!s || !s->focus) return 0;
  Container* focus = s->focus;
  // The field's own editing runs before its handlers hear the key-down.
  if (is_text_container(focus)) text_field_key(focus, code);
  deliver_live(s, focus, kEventKeyDown, code, 0);
  return 0;
}

int32_t dispatch_key_up(Stage* s, int32_t code) {
  if (s) deliver_live(s, s->focus, kEventKeyUp, code, 0);
  return 0;
}

// The extra argument is not used.
int32_t dispatch_char(Stage* s, int32_t ch, int32_t) {
  if (s && s->focus && is_text_container(s->focus)) text_field_char(s->focus, ch);
  return 0;
}

int32_t broadcast_event(Stage* s, int32_t on) {
  if (s && s->root) broadcast(s, s->root, on ? kEventBroadcastOn : kEventBroadcastOff);
  return 0;
}

void set_capture(Stage* s, Container* container) {
  if (s) s->capture = container;
}

Container* get_capture(Stage* s) { return s ? s->capture : nullptr; }

int32_t stage_mouse_move(int32_t x, int32_t y, int32_t dragging) {
  // current_stage may answer null, and the dispatcher answers that with 0.
  return dispatch_mouse_move(current_stage(), x, y, dragging);
}

}  // namespace kv::ui
