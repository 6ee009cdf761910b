// Large blocks for allocators of their own: huge pages need the alignment.
// Room asked for before work that does not survive running out of memory.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "address_limit.h"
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

// The room of an address-space limit, and nothing taken by asking: in a
// child allowed 64 MB more than it holds, 32 MB are there, 256 MB are not,
// and 32 MB are there still after asking.
TEST(Room, TheAddressSpaceLimitAnswersAndAskingTakesNothing) {
  EXPECT_TRUE(kv::room_for(0));
  EXPECT_TRUE(kv::room_for(size_t{64} << 20));
  EXPECT_FALSE(kv::room_for(size_t{1} << 62));  // more than any address space
  if (!kv::test::kCanLimit) return;
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (!kv::test::limit_address_space(uint64_t{64} << 20)) ::_exit(2);
    int answer = 0;
    for (int i = 0; i < 8; ++i) answer |= kv::room_for(size_t{32} << 20) ? 0 : 4;
    answer |= kv::room_for(size_t{256} << 20) ? 8 : 0;
    ::_exit(answer);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "4: 32 MB missing, 8: 256 MB found, 2: no limit";
}

}  // namespace
