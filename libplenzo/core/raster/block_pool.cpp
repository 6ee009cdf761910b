/*
 * Builds and tears down the chunks behind the inline block_pool_alloc and block_pool_free.
 * new_chunk mallocs a header plus n slots, threads the slots into the chunk's free list, and
 * appends the chunk to the pool's list in creation order. alloc_slow picks or makes a chunk for
 * current and retries the fast path. release_chunk, trim and destroy unlink and free chunks, and
 * current moves to the first chunk when its own chunk goes.
 */
#include "raster/block_pool.h"

#include <cstdlib>
#include <cstring>

namespace kv::raster {

namespace {

using block_pool_detail::kBackPointer;
// Slots start 8-aligned after the header.
constexpr size_t kHeaderSize = (sizeof(BlockChunk) + 7) & ~size_t{7};

uint8_t* first_slot(BlockChunk* chunk) { return reinterpret_cast<uint8_t*>(chunk) + kHeaderSize; }

void set_next_free(void* slot, void* next) {
  std::memcpy(static_cast<uint8_t*>(slot) + kBackPointer, &next, sizeof next);
}

BlockChunk* new_chunk(BlockPool* pool) {
  const size_t slot = static_cast<size_t>(pool->slot_size);
  // block_pool_create caps slot * n at SIZE_MAX >> 2, so this size does not wrap.
  auto* chunk = static_cast<BlockChunk*>(std::malloc(kHeaderSize + slot * static_cast<size_t>(pool->slots_per_chunk)));
  if (!chunk) return nullptr;
  chunk->tag = pool->tag;
  chunk->pool = pool;
  chunk->next = nullptr;
  chunk->prev = pool->last;
  chunk->used = 0;
  chunk->serial = pool->next_serial++;
  // Slots are linked in address order, each with its back pointer.
  uint8_t* s = first_slot(chunk);
  chunk->free_list = s;
  for (int32_t i = 0; i < pool->slots_per_chunk; ++i, s += slot) {
    // block_pool_free reads this back pointer to find the chunk. The free link is stored right
    // after it.
    std::memcpy(s, &chunk, sizeof chunk);
    set_next_free(s, i + 1 < pool->slots_per_chunk ? s + slot : nullptr);
  }
  if (pool->last)
    pool->last->next = chunk;
  else
    pool->first = chunk;
  pool->last = chunk;
  return chunk;
}

void unlink_and_free(BlockPool* pool, BlockChunk* chunk) {
  if (chunk->prev)
    chunk->prev->next = chunk->next;
  else
    pool->first = chunk->next;
  if (chunk->next)
    chunk->next->prev = chunk->prev;
  else
    pool->last = chunk->prev;
  std::free(chunk);
}

}  // namespace

BlockPool* block_pool_create(int32_t element_size, int32_t n, int32_t keep_empty, uint32_t tag) {
  if (element_size < 0 || n < 1 || n > 0xFFFF) return nullptr;
  // A free slot keeps its link where the element goes, so at least 8 bytes.
  const int64_t element = element_size < 1 ? 1 : element_size;
  const int64_t slot = (element + 7) / 8 * 8 + static_cast<int64_t>(kBackPointer);
  // Rejecting here keeps every later slot count and chunk size within range.
  if (slot > INT32_MAX || static_cast<uint64_t>(slot) * static_cast<uint64_t>(n) > (SIZE_MAX >> 2)) return nullptr;
  auto* pool = static_cast<BlockPool*>(std::malloc(sizeof(BlockPool)));
  if (!pool) return nullptr;
  *pool = BlockPool{};
  pool->slot_size = static_cast<int32_t>(slot);
  pool->slots_per_chunk = n;
  pool->tag = tag;
  pool->keep_empty = keep_empty;
  return pool;
}

namespace block_pool_detail {

void* alloc_slow(BlockPool* pool) {
  // Current is full. The scan from first finds the oldest chunk with a free slot, or none.
  if (pool->current && !pool->current->free_list) {
    BlockChunk* c = pool->first;
    while (c && !c->free_list) c = c->next;
    pool->current = c;
  }
  if (!pool->current) {
    pool->current = new_chunk(pool);
    if (!pool->current) return nullptr;
  }
  // Current now has a free slot, so this call ends in the fast path.
  return block_pool_alloc(pool);
}

void release_chunk(BlockPool* pool, BlockChunk* chunk) {
  const bool was_current = pool->current == chunk;
  unlink_and_free(pool, chunk);
  // Current must not dangle. If first is null, the next allocation makes a chunk.
  if (was_current) pool->current = pool->first;
}

}  // namespace block_pool_detail

void block_pool_trim(BlockPool* pool) {
  BlockChunk* c = pool->first;
  bool current_gone = false;
  while (c) {
    BlockChunk* next = c->next;
    if (c->used == 0) {
      // Current is only noted here and reset after the loop, because the walk still needs next
      // pointers of chunks that remain.
      current_gone = current_gone || c == pool->current;
      unlink_and_free(pool, c);
    }
    c = next;
  }
  if (current_gone) pool->current = pool->first;
}

void block_pool_destroy(BlockPool* pool) {
  if (!pool) return;
  BlockChunk* c = pool->first;
  while (c) {
    BlockChunk* next = c->next;
    // Elements still in use are freed with their chunk.
    std::free(c);
    c = next;
  }
  std::free(pool);
}

int block_pool_chunk_count(const BlockPool* pool) {
  int n = 0;
  for (const BlockChunk* c = pool->first; c; c = c->next) ++n;
  return n;
}

}  // namespace kv::raster
