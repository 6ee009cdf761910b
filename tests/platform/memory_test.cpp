// Large blocks for allocators of their own: huge pages need the alignment.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/memory.h"

namespace {

TEST(LargeBlock, AlignedToHugePagesWritableAndFreedByTheRuntime) {
  for (size_t size : {size_t{1}, size_t{4096}, (size_t{4} << 20) + 16, size_t{9} << 20}) {
    void* p = kv::alloc_large_block(size);
    ASSERT_NE(p, nullptr) << size;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % kv::kHugePageSize, 0u) << size;
    std::memset(p, 0xA5, size);  // every byte is the caller's
    std::free(p);
  }
}

}  // namespace
