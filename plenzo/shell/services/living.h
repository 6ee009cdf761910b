// The one object of a kind that lives now, for callers whose signatures
// carry no pointer to it (listeners, entry tables): made, an object is the
// living one; gone, the one made before it is again, even when objects go
// out of order. Each kind keeps its own head pointer; its objects keep the
// one made before them.
#pragma once

namespace plenzo {

// Makes `self` the living one; returns the one it follows.
template <class T>
T* enter_living(T*& head, T* self) {
  T* before = head;
  head = self;
  return before;
}

// Takes `self` out of the chain, wherever it is in it.
template <class T>
void leave_living(T*& head, T* self, T* T::*previous) {
  for (T** p = &head; *p != nullptr; p = &((*p)->*previous))
    if (*p == self) {
      *p = self->*previous;
      return;
    }
}

}  // namespace plenzo
