/*
 * Keeps a growable array as one raw block from malloc, moving elements with memcpy and memmove by
 * the element size each caller passes. Growth always goes through array_reserve, which rounds
 * capacity up to a multiple of 16. Removals that empty the array go through array_clear, which may
 * swap a large block for a smaller one.
 */
#include "array/dyn_array.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace kv::ui {

namespace {

// Capacity granularity: a request for 17 elements gets 32, and one for 33 gets 48.
constexpr int32_t kStep = 16;
// Storage for up to 256 elements survives a clear; a capacity of 300 is replaced by a new block of
// 128.
constexpr int32_t kKeepLimit = 256;  // array_clear keeps storage up to this capacity
constexpr int32_t kClearedCapacity = 128;

uint8_t* bytes(const DynArray* a) { return static_cast<uint8_t*>(a->data); }
// Widens both factors before multiplying, so 100000 elements of 40000 bytes do not wrap a 32-bit
// product.
size_t span(int64_t n, int32_t element_size) { return static_cast<size_t>(n) * static_cast<size_t>(element_size); }

}  // namespace

void array_init(DynArray* a, int32_t element_size) {
  a->count = 0;
  a->element_size = element_size;
  // A non-positive element size still allocates 16 bytes; capacity 0 records a failed malloc.
  a->data = std::malloc(span(kStep, element_size > 0 ? element_size : 1));
  a->capacity = a->data ? kStep : 0;
}

void array_free(DynArray* a) {
  a->capacity = 0;
  a->count = 0;
  a->element_size = 0;
  std::free(a->data);
  a->data = nullptr;
}

void array_clear(DynArray* a) {
  a->count = 0;
  if (!a->data || a->capacity <= kKeepLimit) return;
  std::free(a->data);
  // Uses the stored element size since none is passed; a failed malloc leaves data null and
  // capacity 0, which realloc later treats as a fresh allocation.
  a->data = std::malloc(span(kClearedCapacity, a->element_size > 0 ? a->element_size : 1));
  a->capacity = a->data ? kClearedCapacity : 0;
}

bool array_reserve(DynArray* a, int32_t n, int32_t element_size) {
  // Only n below capacity returns early: with capacity 16, n 16 reallocates at the same size, and
  // n 17 grows to 32.
  if (n < a->capacity) return true;
  const int64_t cap = (int64_t{n} + kStep - 1) / kStep * kStep;
  if (cap > INT32_MAX || element_size < 0) return false;
  const size_t size = span(cap, element_size);
  void* p = std::realloc(a->data, size > 0 ? size : 1);
  if (!p) return false;
  a->data = p;
  a->capacity = static_cast<int32_t>(cap);
  return true;
}

void array_append(DynArray* a, const void* element, int32_t element_size) {
  if (!array_reserve(a, a->count + 1, element_size)) return;
  std::memcpy(bytes(a) + span(a->count, element_size), element, static_cast<size_t>(element_size));
  ++a->count;
}

void array_prepend(DynArray* a, const void* element, int32_t element_size) {
  if (!array_reserve(a, a->count + 1, element_size)) return;
  // The source and destination ranges overlap, so memmove shifts every element up one slot.
  std::memmove(bytes(a) + element_size, bytes(a), span(a->count, element_size));
  std::memcpy(bytes(a), element, static_cast<size_t>(element_size));
  ++a->count;
}

void array_grow(DynArray* a, int32_t n, int32_t element_size) {
  if (n <= 0) return;
  if (int64_t{a->count} + n > INT32_MAX) return;
  if (!array_reserve(a, a->count + n, element_size)) return;
  a->count += n;
}

void array_shrink(DynArray* a, int32_t n) {
  if (n <= 0 || a->count == 0) return;
  a->count = n >= a->count ? 0 : a->count - n;
  if (a->count == 0) array_clear(a);
}

void array_pop(DynArray* a) { array_shrink(a, 1); }

void array_pop_into(DynArray* a, void* destination, int32_t element_size) {
  if (a->count == 0) return;
  std::memcpy(destination, bytes(a) + span(a->count - 1, element_size), static_cast<size_t>(element_size));
  array_shrink(a, 1);
}

void array_remove_first(DynArray* a, int32_t element_size) {
  if (a->count == 0) return;
  // Dropping the last element needs no move; otherwise the remaining count elements slide down one
  // place.
  if (--a->count == 0) {
    array_clear(a);
    return;
  }
  std::memmove(bytes(a), bytes(a) + element_size, span(a->count, element_size));
}

void array_move_tail(DynArray* a, int32_t to, int32_t from, int32_t element_size) {
  if (from < 0 || from >= a->count) return;
  const int32_t t = to > from ? to : from;
  // Example with count 5 and from 3: to 1 gives t 3 and new_count 4, so element 4 moves into slot
  // 3; to 6 gives t 6 and new_count 7, so element 4 moves to slot 6 and slots 4 and 5 become a
  // gap.
  const int64_t new_count = int64_t{a->count} + t - from - 1;
  // A gap grows the array: make room before anything moves.
  if (new_count > a->count && (new_count > INT32_MAX || !array_reserve(a, static_cast<int32_t>(new_count), element_size)))
    return;
  if (from + 1 < a->count)
    std::memmove(bytes(a) + span(t, element_size), bytes(a) + span(from + 1, element_size),
                 span(a->count - from - 1, element_size));
  a->count = static_cast<int32_t>(new_count);
}

void array_copy_element(DynArray* a, int32_t to, int32_t from, int32_t element_size) {
  if (to == from) return;
  std::memcpy(bytes(a) + span(to, element_size), bytes(a) + span(from, element_size), static_cast<size_t>(element_size));
}

void* array_data(const DynArray* a) { return a->count > 0 ? a->data : nullptr; }

void* array_last(const DynArray* a, int32_t element_size) {
  return a->count > 0 ? bytes(a) + span(a->count - 1, element_size) : nullptr;
}

// Checked against count, not capacity, so reserved but unused slots are never returned.
void* array_at(const DynArray* a, int32_t index, int32_t element_size) {
  if (index < 0 || index >= a->count) return nullptr;
  return bytes(a) + span(index, element_size);
}

void array_peek_first(const DynArray* a, void* destination, int32_t element_size) {
  if (a->count > 0) std::memcpy(destination, a->data, static_cast<size_t>(element_size));
}

void array_peek_last(const DynArray* a, void* destination, int32_t element_size) {
  if (a->count > 0)
    std::memcpy(destination, bytes(a) + span(a->count - 1, element_size), static_cast<size_t>(element_size));
}

int32_t array_count(const DynArray* a) { return a->count; }

}  // namespace kv::ui
