// Growable arrays: growth steps, clearing, the element operations and what
// empty arrays do; the key-state table.
#include <gtest/gtest.h>

#include <vector>

#include "array/dyn_array.h"
#include "array/key_state.h"

namespace kv::ui {
namespace {

constexpr int32_t kSize = sizeof(int32_t);

struct Array {
  DynArray a;
  Array() { array_init(&a, kSize); }
  ~Array() { array_free(&a); }
  void fill(int n) {
    for (int32_t i = 0; i < n; ++i) array_append(&a, &i, kSize);
  }
  std::vector<int32_t> values() const {
    std::vector<int32_t> v;
    for (int32_t i = 0; i < a.count; ++i) v.push_back(*static_cast<int32_t*>(array_at(&a, i, kSize)));
    return v;
  }
};

TEST(DynArray, GrowsInStepsOf16) {
  Array t;
  EXPECT_EQ(t.a.capacity, 16);
  EXPECT_EQ(t.a.element_size, kSize);
  t.fill(16);
  EXPECT_EQ(t.a.capacity, 16);
  t.fill(1);  // the 17th element
  EXPECT_EQ(t.a.capacity, 32);
  EXPECT_EQ(t.a.count, 17);
  EXPECT_EQ(t.values()[16], 0);
  EXPECT_EQ(t.values()[15], 15);
  // Reserving below the capacity keeps it; at or above it rounds (n + 15) down to 16s.
  EXPECT_TRUE(array_reserve(&t.a, 20, kSize));
  EXPECT_EQ(t.a.capacity, 32);
  EXPECT_TRUE(array_reserve(&t.a, 33, kSize));
  EXPECT_EQ(t.a.capacity, 48);
  array_grow(&t.a, 40, kSize);
  EXPECT_EQ(t.a.count, 57);
  EXPECT_EQ(t.a.capacity, 64);
}

TEST(DynArray, ClearShrinksOnlyLargeStorage) {
  struct Case {
    int elements, capacity_before, capacity_after;
  } cases[] = {{272, 272, 128}, {256, 256, 256}, {257, 272, 128}, {5, 16, 16}};
  for (const Case& c : cases) {
    Array t;
    t.fill(c.elements);
    EXPECT_EQ(t.a.capacity, c.capacity_before) << c.elements;
    array_clear(&t.a);
    EXPECT_EQ(t.a.count, 0);
    EXPECT_EQ(t.a.capacity, c.capacity_after) << c.elements;
    EXPECT_NE(t.a.data, nullptr);
    EXPECT_EQ(array_data(&t.a), nullptr);
    t.fill(3);  // still usable
    EXPECT_EQ(t.values(), (std::vector<int32_t>{0, 1, 2}));
  }
}

TEST(DynArray, ElementOperations) {
  Array t;
  t.fill(5);
  EXPECT_EQ(array_at(&t.a, 5, kSize), nullptr);  // index == count
  EXPECT_EQ(array_at(&t.a, -1, kSize), nullptr);
  EXPECT_EQ(array_last(&t.a, kSize), array_at(&t.a, 4, kSize));
  EXPECT_EQ(array_count(&t.a), 5);

  const int32_t front = 99;
  array_prepend(&t.a, &front, kSize);
  EXPECT_EQ(t.values(), (std::vector<int32_t>{99, 0, 1, 2, 3, 4}));
  array_remove_first(&t.a, kSize);
  EXPECT_EQ(t.values(), (std::vector<int32_t>{0, 1, 2, 3, 4}));
  array_copy_element(&t.a, 0, 4, kSize);
  EXPECT_EQ(t.values(), (std::vector<int32_t>{4, 1, 2, 3, 4}));

  int32_t first = -1, last = -1;
  array_peek_first(&t.a, &first, kSize);
  array_peek_last(&t.a, &last, kSize);
  EXPECT_EQ(first, 4);
  EXPECT_EQ(last, 4);

  int32_t popped = -1;
  array_pop_into(&t.a, &popped, kSize);
  EXPECT_EQ(popped, 4);
  array_pop(&t.a);
  array_shrink(&t.a, 2);
  EXPECT_EQ(t.values(), (std::vector<int32_t>{4}));
  array_shrink(&t.a, 7);  // more than there are: empty
  EXPECT_EQ(t.a.count, 0);
}

TEST(DynArray, MoveTail) {
  {
    // (2, 2) on five elements removes element 2.
    Array t;
    t.fill(5);
    array_move_tail(&t.a, 2, 2, kSize);
    EXPECT_EQ(t.values(), (std::vector<int32_t>{0, 1, 3, 4}));
  }
  {
    // to < from also removes element from.
    Array t;
    t.fill(5);
    array_move_tail(&t.a, 0, 3, kSize);
    EXPECT_EQ(t.values(), (std::vector<int32_t>{0, 1, 2, 4}));
  }
  {
    // to > from opens a gap; on a full array the room is reserved first.
    Array t;
    t.fill(16);
    array_move_tail(&t.a, 20, 10, kSize);
    EXPECT_EQ(t.a.count, 25);
    EXPECT_GE(t.a.capacity, 25);
    const std::vector<int32_t> v = t.values();
    for (int i = 0; i <= 10; ++i) EXPECT_EQ(v[i], i);
    for (int i = 11; i < 16; ++i) EXPECT_EQ(v[i + 9], i);
  }
  {
    // The last element: nothing after it moves; with to <= from it goes.
    Array t;
    t.fill(3);
    array_move_tail(&t.a, 2, 2, kSize);
    EXPECT_EQ(t.values(), (std::vector<int32_t>{0, 1}));
    // An index outside the elements changes nothing.
    array_move_tail(&t.a, 0, 5, kSize);
    array_move_tail(&t.a, 0, -1, kSize);
    EXPECT_EQ(t.values(), (std::vector<int32_t>{0, 1}));
  }
}

TEST(DynArray, EmptyArrayStaysEmpty) {
  Array t;
  int32_t dest = 1234;
  array_pop(&t.a);
  array_shrink(&t.a, 1);
  array_remove_first(&t.a, kSize);
  array_pop_into(&t.a, &dest, kSize);
  array_peek_first(&t.a, &dest, kSize);
  array_peek_last(&t.a, &dest, kSize);
  EXPECT_EQ(t.a.count, 0);
  EXPECT_EQ(dest, 1234);
  EXPECT_EQ(array_data(&t.a), nullptr);
  EXPECT_EQ(array_last(&t.a, kSize), nullptr);
  EXPECT_EQ(array_at(&t.a, 0, kSize), nullptr);
  // Popping the one element returns it and leaves the array empty and usable.
  t.fill(1);
  array_pop_into(&t.a, &dest, kSize);
  EXPECT_EQ(dest, 0);
  EXPECT_EQ(t.a.count, 0);
  t.fill(2);
  EXPECT_EQ(t.values(), (std::vector<int32_t>{0, 1}));
}

TEST(DynArray, FreeZeroesTheRecord) {
  DynArray a;
  array_init(&a, 12);
  const char e[12] = "elevenbytes";
  array_append(&a, e, 12);
  array_free(&a);
  EXPECT_EQ(a.capacity, 0);
  EXPECT_EQ(a.count, 0);
  EXPECT_EQ(a.element_size, 0);
  EXPECT_EQ(a.data, nullptr);
}

TEST(KeyState, DownAndUp) {
  KeyStateTable keys;
  for (int code = 0; code < kKeyStateCount; ++code) EXPECT_EQ(keys.down(code), 0) << code;
  keys.set(62, 1);
  EXPECT_EQ(keys.down(62), 1);
  EXPECT_EQ(keys.up(62), 0);
  EXPECT_EQ(keys.up(61), 1);
  keys.set(62, 0);
  EXPECT_EQ(keys.up(62), 1);
  // Codes outside the table are ignored, never written.
  keys.set(256, 1);
  keys.set(-1, 1);
  EXPECT_EQ(keys.down(256), 0);
  EXPECT_EQ(keys.down(-1), 0);
  EXPECT_EQ(keys.down(255), 0);
}

}  // namespace
}  // namespace kv::ui
