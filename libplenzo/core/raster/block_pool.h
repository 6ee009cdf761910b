// Pools of equal-sized records for the rasterizer. Records come from chunks
// of n slots, taken from the oldest chunk that has room; a chunk goes back to
// the heap when its last slot is freed, unless the pool keeps empty chunks
// (then block_pool_trim gives them back).
//
// Every slot starts with a pointer back to its chunk, so a free needs no
// search. The slot size is the element size rounded up to 8, plus the pointer
// size: an 8-byte back pointer must not reach into the next slot, and elements
// that hold pointers stay 8-aligned (36 -> 48, 172 -> 184, 1 -> 16 bytes; a
// 32-bit build with 4-byte rounding had 40, 176 and 8).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kv::raster {

struct BlockChunk;

struct BlockPool {
  int32_t slot_size = 0;        // bytes per slot, back pointer included
  int32_t slots_per_chunk = 0;  // n
  uint32_t tag = 0;             // written at the head of every chunk
  uint16_t next_serial = 0;     // serial of the next chunk; wraps after 65535
  int32_t keep_empty = 0;       // non-zero: emptied chunks stay allocated
  BlockChunk* first = nullptr;  // chunks in creation order
  BlockChunk* last = nullptr;
  BlockChunk* current = nullptr;  // where allocations come from; may be none
};

// Chunk header; its n slots follow it.
struct BlockChunk {
  uint32_t tag;
  BlockPool* pool;
  BlockChunk* next;
  BlockChunk* prev;
  void* free_list;  // first free slot; a free slot holds the next one after its back pointer
  uint16_t used;
  uint16_t serial;
};

namespace block_pool_detail {
constexpr size_t kBackPointer = sizeof(BlockChunk*);
// A chunk is made, or current moves to the first chunk with room.
void* alloc_slow(BlockPool* pool);
// The last element of a chunk came back and empty chunks are not kept.
void release_chunk(BlockPool* pool, BlockChunk* chunk);
}  // namespace block_pool_detail

// Null when the arguments are unusable (element_size < 0, n outside
// 1..65535, a chunk beyond the address space) or memory is short.
BlockPool* block_pool_create(int32_t element_size, int32_t n, int32_t keep_empty, uint32_t tag);
// An element (contents not cleared), or null when no chunk can be had; the
// pool is then unchanged.
inline void* block_pool_alloc(BlockPool* pool) {
  BlockChunk* chunk = pool->current;
  if (!chunk || !chunk->free_list) return block_pool_detail::alloc_slow(pool);
  void* slot = chunk->free_list;
  std::memcpy(&chunk->free_list, static_cast<uint8_t*>(slot) + block_pool_detail::kBackPointer, sizeof(void*));
  ++chunk->used;
  return static_cast<uint8_t*>(slot) + block_pool_detail::kBackPointer;
}

// Gives back an element taken from this pool; each once.
inline void block_pool_free(BlockPool* pool, void* element) {
  void* slot = static_cast<uint8_t*>(element) - block_pool_detail::kBackPointer;
  BlockChunk* chunk;
  std::memcpy(&chunk, slot, sizeof chunk);
  std::memcpy(element, &chunk->free_list, sizeof(void*));
  chunk->free_list = slot;
  if (--chunk->used == 0 && !pool->keep_empty) {
    block_pool_detail::release_chunk(pool, chunk);
    return;
  }
  // Allocations drift back to the oldest chunk with room (serials wrap).
  if (!pool->current || chunk->serial < pool->current->serial) pool->current = chunk;
}
// Frees every chunk with no element in use.
void block_pool_trim(BlockPool* pool);
// Frees all chunks, then the pool; null is accepted.
void block_pool_destroy(BlockPool* pool);

// Number of chunks the pool holds (for tests and figures).
int block_pool_chunk_count(const BlockPool* pool);

}  // namespace kv::raster
