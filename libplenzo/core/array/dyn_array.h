// A growable array of fixed-size elements in memory from the C runtime's
// allocator. Storage grows in steps of 16 elements and shrinks only through
// array_clear, and only for arrays of more than 256 elements, so per-frame
// lists keep their storage from frame to frame.
//
// Most operations take the element size as well; callers pass the array's
// own. Not thread-safe: the UI core uses its arrays on the window thread.
#pragma once
#include <cstdint>

namespace kv::ui {

struct DynArray {
  int32_t capacity = 0;      // elements allocated
  int32_t count = 0;         // elements in use
  int32_t element_size = 0;  // bytes, fixed at array_init
  void* data = nullptr;      // capacity * element_size bytes
};

// capacity 16, count 0, room for 16 elements.
void array_init(DynArray* a, int32_t element_size);
// Frees the storage and zeroes the record.
void array_free(DynArray* a);
// count 0; storage of more than 256 elements is replaced by room for 128.
void array_clear(DynArray* a);
// When n >= capacity: capacity becomes (n + 15) rounded down to a multiple
// of 16. False when memory is short (the array is then unchanged).
bool array_reserve(DynArray* a, int32_t n, int32_t element_size);
void array_append(DynArray* a, const void* element, int32_t element_size);
void array_prepend(DynArray* a, const void* element, int32_t element_size);
// n more elements, not initialised.
void array_grow(DynArray* a, int32_t n, int32_t element_size);
// count - n (at most count); array_clear when it reaches 0.
void array_shrink(DynArray* a, int32_t n);
void array_pop(DynArray* a);
// Copies the last element out and drops it; an empty array leaves the
// destination untouched.
void array_pop_into(DynArray* a, void* destination, int32_t element_size);
void array_remove_first(DynArray* a, int32_t element_size);
// With t = max(to, from): the elements after `from` move to start at t, and
// count changes by t - from - 1. With to <= from this removes element from;
// with to > from it opens a gap of to - from - 1 elements (room is reserved
// first). A from outside 0..count-1 changes nothing.
void array_move_tail(DynArray* a, int32_t to, int32_t from, int32_t element_size);
// Element from over element to, when they differ.
void array_copy_element(DynArray* a, int32_t to, int32_t from, int32_t element_size);
// data when count > 0, else null.
void* array_data(const DynArray* a);
void* array_last(const DynArray* a, int32_t element_size);
// Null when index < 0 or index >= count.
void* array_at(const DynArray* a, int32_t index, int32_t element_size);
// Copy the first / last element; an empty array leaves the destination untouched.
void array_peek_first(const DynArray* a, void* destination, int32_t element_size);
void array_peek_last(const DynArray* a, void* destination, int32_t element_size);
int32_t array_count(const DynArray* a);

}  // namespace kv::ui
