// Block pools: chunk list, back pointers, LIFO free lists, keeping and
// trimming empty chunks, 16-bit serials, and a long random run.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "raster/block_pool.h"

namespace kv::raster {
namespace {

struct PoolDeleter {
  void operator()(BlockPool* p) const { block_pool_destroy(p); }
};
using PoolPtr = std::unique_ptr<BlockPool, PoolDeleter>;

PoolPtr make_pool(int32_t size, int32_t n, int32_t keep_empty, uint32_t tag = 0x22222222) {
  return PoolPtr(block_pool_create(size, n, keep_empty, tag));
}

TEST(BlockPool, SlotSizeHoldsAPointerAndAlignsElements) {
  struct Case {
    int32_t element, slot;
  } cases[] = {{36, 48}, {172, 184}, {1, 16}, {0, 16}, {8, 16}, {9, 24}};
  for (const auto& c : cases) {
    PoolPtr p = make_pool(c.element, 4, 0);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->slot_size, c.slot) << c.element;
    void* e = block_pool_alloc(p.get());
    ASSERT_TRUE(e);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(e) % 8, 0u);
    block_pool_free(p.get(), e);
  }
  EXPECT_FALSE(make_pool(-1, 4, 0));
  EXPECT_FALSE(make_pool(16, 0, 0));
  EXPECT_FALSE(make_pool(16, 65536, 0));  // the used count is 16 bits
  EXPECT_FALSE(make_pool(INT32_MAX, 4, 0));
  block_pool_destroy(nullptr);
}

TEST(BlockPool, ChunksComeAndGo) {
  for (int keep : {0, 1}) {
    PoolPtr p = make_pool(36, 2, keep, 0x55555555);
    void* a = block_pool_alloc(p.get());
    void* b = block_pool_alloc(p.get());
    void* c = block_pool_alloc(p.get());
    EXPECT_EQ(block_pool_chunk_count(p.get()), 2);
    EXPECT_EQ(p->first->tag, 0x55555555u);
    EXPECT_EQ(p->first->serial, 0);
    EXPECT_EQ(p->last->serial, 1);
    EXPECT_EQ(p->first->pool, p.get());
    EXPECT_EQ(p->current, p->last);
    // The one element of the second chunk.
    block_pool_free(p.get(), c);
    EXPECT_EQ(block_pool_chunk_count(p.get()), keep ? 2 : 1) << keep;
    block_pool_trim(p.get());
    EXPECT_EQ(block_pool_chunk_count(p.get()), 1);
    // Trimming keeps a chunk in use; the pool still serves from it.
    block_pool_free(p.get(), b);
    void* again = block_pool_alloc(p.get());
    EXPECT_EQ(again, b);
    block_pool_free(p.get(), again);
    block_pool_free(p.get(), a);
    EXPECT_EQ(block_pool_chunk_count(p.get()), keep ? 1 : 0);
    block_pool_trim(p.get());
    EXPECT_EQ(block_pool_chunk_count(p.get()), 0);
    EXPECT_EQ(p->current, nullptr);
    EXPECT_TRUE(block_pool_alloc(p.get()));  // a fresh chunk
    EXPECT_EQ(p->first->serial, 2);
  }
}

TEST(BlockPool, FreedSlotsAreReusedLastFirstFromTheOldestChunk) {
  PoolPtr p = make_pool(20, 2, 1);
  void* a = block_pool_alloc(p.get());
  void* b = block_pool_alloc(p.get());
  void* c = block_pool_alloc(p.get());
  ASSERT_EQ(p->current, p->last);
  // A slot of the first chunk while the second is current: the first becomes current.
  block_pool_free(p.get(), a);
  EXPECT_EQ(p->current, p->first);
  block_pool_free(p.get(), b);
  EXPECT_EQ(block_pool_alloc(p.get()), b);
  EXPECT_EQ(block_pool_alloc(p.get()), a);
  // The first is full again: the next allocation moves on to the second.
  void* d = block_pool_alloc(p.get());
  EXPECT_NE(d, c);
  EXPECT_EQ(p->current, p->last);
  // Freeing in the newer chunk does not take current away from an older one.
  block_pool_free(p.get(), a);
  block_pool_free(p.get(), d);
  EXPECT_EQ(p->current, p->first);
  block_pool_free(p.get(), b);
  block_pool_free(p.get(), c);
}

// Serials are 16 bits: they wrap after 65536 chunks, and the drift back to
// the oldest chunk then compares the wrapped numbers.
TEST(BlockPool, SerialsWrap) {
  PoolPtr p = make_pool(8, 1, 0);
  for (int i = 0; i < 65535; ++i) block_pool_free(p.get(), block_pool_alloc(p.get()));
  void* older = block_pool_alloc(p.get());
  EXPECT_EQ(p->current->serial, 65535);
  void* newer = block_pool_alloc(p.get());
  EXPECT_EQ(p->current->serial, 0);
  void* third = block_pool_alloc(p.get());
  EXPECT_EQ(p->current->serial, 1);
  block_pool_free(p.get(), older);  // chunk 65535 is freed (keep_empty 0)
  EXPECT_EQ(block_pool_chunk_count(p.get()), 2);
  block_pool_free(p.get(), newer);  // chunk 0: freed; current falls back to the first chunk
  EXPECT_EQ(p->current, p->first);
  EXPECT_EQ(p->current->serial, 1);
  block_pool_free(p.get(), third);
  EXPECT_EQ(p->current, nullptr);

  PoolPtr k = make_pool(8, 1, 1);
  for (int i = 0; i < 65535; ++i) block_pool_free(k.get(), block_pool_alloc(k.get()));
  EXPECT_EQ(block_pool_chunk_count(k.get()), 1);  // kept and reused
  EXPECT_EQ(k->next_serial, 1);
}

TEST(BlockPool, KeptSerialOrderAfterWrap) {
  PoolPtr p = make_pool(8, 1, 1);
  p->next_serial = 65535;  // as after 65535 chunks
  void* older = block_pool_alloc(p.get());
  void* newer = block_pool_alloc(p.get());
  ASSERT_EQ(p->first->serial, 65535);
  ASSERT_EQ(p->current->serial, 0);
  // The older chunk does not become current: 65535 is not below the wrapped 0.
  BlockChunk* current = p->current;
  block_pool_free(p.get(), older);
  EXPECT_EQ(p->current, current);
  // The next allocation still finds the room in the older chunk.
  EXPECT_EQ(block_pool_alloc(p.get()), older);
  EXPECT_EQ(block_pool_chunk_count(p.get()), 2);
  block_pool_free(p.get(), older);
  block_pool_free(p.get(), newer);
}

// A million random allocations and frees: every live element keeps the
// pattern written into it.
TEST(BlockPool, RandomRunKeepsEveryElementIntact) {
  for (int keep : {0, 1}) {
    constexpr int kSize = 20;
    PoolPtr p = make_pool(kSize, 7, keep);
    struct Live {
      uint8_t* e;
      uint8_t fill;
    };
    std::vector<Live> live;
    std::mt19937 rng(1000 + keep);
    auto check = [&](const Live& l) {
      for (int i = 0; i < kSize; ++i)
        if (l.e[i] != static_cast<uint8_t>(l.fill + i)) return false;
      return true;
    };
    for (int step = 0; step < 1000000; ++step) {
      const bool alloc = live.empty() || (rng() % 100) < (live.size() < 3000 ? 55u : 45u);
      if (alloc) {
        auto* e = static_cast<uint8_t*>(block_pool_alloc(p.get()));
        ASSERT_TRUE(e);
        const auto fill = static_cast<uint8_t>(rng());
        for (int i = 0; i < kSize; ++i) e[i] = static_cast<uint8_t>(fill + i);
        live.push_back({e, fill});
      } else {
        const size_t k = rng() % live.size();
        ASSERT_TRUE(check(live[k])) << "step " << step;
        block_pool_free(p.get(), live[k].e);
        live[k] = live.back();
        live.pop_back();
      }
    }
    for (const auto& l : live) ASSERT_TRUE(check(l));
    const int chunks = block_pool_chunk_count(p.get());
    EXPECT_GE(chunks * 7, static_cast<int>(live.size()));
    for (const auto& l : live) block_pool_free(p.get(), l.e);
    EXPECT_EQ(block_pool_chunk_count(p.get()), keep ? chunks : 0);
  }
}

}  // namespace
}  // namespace kv::raster
