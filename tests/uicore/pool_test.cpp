// The stage's memory pool.
#include <algorithm>
#include <cstring>
#include <random>
#include <regex>
#include <utility>
#include <vector>

#include "uicore_fixture.h"

namespace kv::ui::test {
namespace {

struct Pool {
  MemoryPool pool;
  ~Pool() { pool_destroy(&pool); }
  void* alloc(size_t n) { return pool_alloc(&pool, n); }
  void free(void* p) { pool_free(&pool, p); }
};

TEST(MemoryPool, TheFirstRequestTakesA4MBBlock) {
  LogCapture log;
  Pool p;
  EXPECT_EQ(p.pool.state, nullptr);
  void* a = p.alloc(1);
  ASSERT_NE(a, nullptr);
  std::smatch m;
  const std::string text = log.text();
  ASSERT_TRUE(std::regex_match(text, m, std::regex("mmap:(0x[0-9a-f]+) 4194304\n"))) << text;
  // The chunks sit inside the block.
  const uintptr_t block = std::stoull(m[1].str(), nullptr, 16);
  EXPECT_GT(reinterpret_cast<uintptr_t>(a), block);
  EXPECT_LT(reinterpret_cast<uintptr_t>(a), block + 4096);
  for (int i = 0; i < 1000; ++i) p.alloc(100);
  EXPECT_EQ(log.text(), text);  // served from the same block
  EXPECT_EQ(pool_system_block_count(&p.pool), 1);
}

TEST(MemoryPool, CountsTheBlocksAndBytesInUse) {
  Pool p;
  EXPECT_EQ(pool_bytes_in_use(&p.pool), 0u);
  void* a = p.alloc(24);
  void* b = p.alloc(1000);
  void* direct = p.alloc(5u << 20);  // a block of its own from the C runtime
  EXPECT_EQ(pool_blocks_in_use(&p.pool), 3u);
  EXPECT_GE(pool_bytes_in_use(&p.pool), 32u + 1008u + (5u << 20));
  p.free(direct);
  p.free(a);
  EXPECT_EQ(pool_blocks_in_use(&p.pool), 1u);
  EXPECT_EQ(pool_bytes_in_use(&p.pool), 1008u);
  p.free(b);
  EXPECT_EQ(pool_blocks_in_use(&p.pool), 0u);
  EXPECT_EQ(pool_bytes_in_use(&p.pool), 0u);
}

TEST(MemoryPool, ChunkSizesAndAlignment) {
  struct {
    size_t request, chunk;
  } cases[] = {{0, 32}, {24, 32}, {25, 48}, {40, 48}, {64, 80}, {248, 256}, {1000, 1008}};
  for (const auto& c : cases) EXPECT_EQ(pool_chunk_size(c.request), c.chunk) << c.request;

  Pool p;
  // A zero-byte request gets 24 usable bytes that do not overlap the next block.
  auto* a = static_cast<uint8_t*>(p.alloc(0));
  auto* b = static_cast<uint8_t*>(p.alloc(0));
  EXPECT_EQ(pool_usable_size(a), 24u);
  std::memset(a, 0xAA, 24);
  std::memset(b, 0x55, 24);
  EXPECT_TRUE(std::all_of(a, a + 24, [](uint8_t v) { return v == 0xAA; }));
  for (size_t n : {0, 1, 7, 17, 100, 300, 5000})
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p.alloc(n)) % 16, 0u) << n;
  EXPECT_EQ(p.alloc(0xFFFFFFE0u), nullptr);
  EXPECT_EQ(p.alloc(SIZE_MAX), nullptr);
  EXPECT_NE(p.alloc(16), nullptr);
  EXPECT_EQ(pool_alloc(nullptr, 1), nullptr);
  pool_free(&p.pool, nullptr);
}

TEST(MemoryPool, LargeBinIndex) {
  struct {
    size_t size;
    int index;
  } cases[] = {{256, 32}, {512, 36}, {4096, 48}, {5120, 49}, {320, 33}, {255 * 256, 63},
               {size_t{0x10000} << 8, 95}, {240, 30}};
  for (const auto& c : cases) EXPECT_EQ(pool_large_bin_index(c.size), c.index) << c.size;
}

TEST(MemoryPool, DirectBlocksGoBackWhenFreed) {
  LogCapture log;
  Pool p;
  p.alloc(10);
  const size_t before = log.text().size();
  auto* big = static_cast<uint8_t*>(p.alloc(5000000));
  ASSERT_NE(big, nullptr);
  std::memset(big, 1, 5000000);
  EXPECT_EQ(pool_system_block_count(&p.pool), 2);
  std::smatch m;
  const std::string mapped = log.text().substr(before);
  ASSERT_TRUE(std::regex_match(mapped, m, std::regex("mmap:(0x[0-9a-f]+) ([0-9]+)\n"))) << mapped;
  const unsigned long size = std::stoul(m[2].str());
  EXPECT_EQ(size % 4096, 0u);
  EXPECT_GE(size, 5000000u + 16);
  p.free(big);
  EXPECT_EQ(log.text().substr(before + mapped.size()), "umap: " + m[1].str() + "\n");
  EXPECT_EQ(pool_system_block_count(&p.pool), 1);
}

TEST(MemoryPool, ALargeMergeConsolidatesTheFastBins) {
  for (bool large_free : {false, true}) {
    Pool p;
    std::vector<void*> small;
    for (int i = 0; i < 3000; ++i) small.push_back(p.alloc(64));
    void* large = p.alloc(200 * 1024);
    void* guard = p.alloc(16);
    for (void* s : small) p.free(s);  // fast bins, last in first out
    if (large_free) p.free(large);
    void* next = p.alloc(64);
    if (large_free)
      EXPECT_EQ(next, small.front());  // everything merged into one free chunk
    else
      EXPECT_EQ(next, small.back());
    EXPECT_EQ(pool_system_block_count(&p.pool), 1);
    (void)guard;
  }
}

TEST(MemoryPool, GrowsBlockByBlock) {
  LogCapture log;
  Pool p;
  std::vector<void*> blocks;
  for (int i = 0; i < 20; ++i) blocks.push_back(p.alloc(1 << 20));  // 1 MB each: 4 MB blocks fill up
  EXPECT_GE(pool_system_block_count(&p.pool), 5);
  for (void* b : blocks) p.free(b);
  EXPECT_EQ(log.text().find("umap"), std::string::npos);  // nothing goes back before pool_destroy
  void* again = p.alloc(3 << 20);
  EXPECT_NE(again, nullptr);
}

// Random allocations and frees keep every block's contents: blocks never
// overlap and the allocator's own words stay outside them.
TEST(MemoryPool, RandomAllocationsKeepTheirContents) {
  Pool p;
  std::mt19937 rng(12345);
  struct Block {
    uint8_t* p;
    size_t n;
    uint8_t fill;
  };
  std::vector<Block> live;
  const auto check = [](const Block& b) {
    if (b.n > 8192)  // large blocks: both ends and a sample
      return b.p[0] == b.fill && b.p[b.n - 1] == b.fill && b.p[b.n / 2] == b.fill &&
             std::all_of(b.p, b.p + 4096, [&](uint8_t v) { return v == b.fill; });
    return std::all_of(b.p, b.p + b.n, [&](uint8_t v) { return v == b.fill; });
  };
  int large = 0, bad = 0;
  for (int step = 0; step < 1000000; ++step) {
    const bool allocate = live.empty() || (live.size() < 20000 && rng() % 100 < 55);
    if (allocate) {
      size_t n = 1 + rng() % 300;
      if (rng() % 20000 == 0) {
        n = 4u * 1024 * 1024 + rng() % 100000;
        ++large;
      }
      auto* q = static_cast<uint8_t*>(p.alloc(n));
      ASSERT_NE(q, nullptr);
      ASSERT_EQ(reinterpret_cast<uintptr_t>(q) % 16, 0u);
      const auto fill = static_cast<uint8_t>(step);
      std::memset(q, fill, n);
      live.push_back({q, n, fill});
    } else {
      const size_t k = rng() % live.size();
      if (!check(live[k])) ++bad;
      p.free(live[k].p);
      live[k] = live.back();
      live.pop_back();
    }
  }
  for (const Block& b : live)
    if (!check(b)) ++bad;
  EXPECT_EQ(bad, 0);
  EXPECT_GT(large, 10);
  // pool_destroy (the fixture) gives every block back: the leak checker sees nothing.
}

// The chunk every request gets, as an offset into the one system block, for
// a random run of small, medium and large requests and frees in every
// order: a digest of the offsets the binned design hands out. Speed-ups of
// the pool must hand out the very same chunks.
TEST(MemoryPool, HandsOutTheChunksOfTheDesign) {
  Pool p;
  std::mt19937 rng(4105);
  std::vector<std::pair<void*, size_t>> live;
  const auto* base = static_cast<const char*>(p.alloc(16));
  size_t bytes = 0;
  uint64_t digest = 1469598103934665603u;  // FNV-1a over the offsets
  for (int step = 0; step < 300000; ++step) {
    if (live.empty() || (bytes < 2'500'000 && rng() % 100 < 52)) {
      const uint32_t kind = rng() % 100;
      const size_t n = kind < 60 ? rng() % 80 : kind < 95 ? 80 + rng() % 700 : 1000 + rng() % 30000;
      void* q = p.alloc(n);
      ASSERT_NE(q, nullptr);
      const uint64_t offset = static_cast<uint64_t>(static_cast<const char*>(q) - base);
      digest = (digest ^ offset) * 1099511628211u;
      live.push_back({q, n});
      bytes += n;
    } else {
      const size_t k = rng() % live.size();
      p.free(live[k].first);
      bytes -= live[k].second;
      live[k] = live.back();
      live.pop_back();
    }
  }
  ASSERT_EQ(pool_system_block_count(&p.pool), 1);
  EXPECT_EQ(digest, 14728829433874267497u);
}

}  // namespace
}  // namespace kv::ui::test
