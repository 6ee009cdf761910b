// The memory pool of the stage: every scene record (instances, containers,
// class records, path records, timer nodes, skin nodes, pool strings) and the
// controls' private records come from it. It takes memory from the C runtime
// in blocks of at least 4 MB, serves requests from them with a binned
// boundary-tag allocator, and gives everything back at once in pool_destroy.
// Single-threaded: the window thread alone allocates and frees.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kv::ui {

struct PoolState;

// The handle the stage owns: null state until the first allocation.
struct MemoryPool {
  PoolState* state = nullptr;
};

// A block of at least `size` bytes, 16-byte aligned, or null: for requests of
// 0xFFFFFFE0 bytes or more, and when the C runtime has no memory. Creates the
// pool state on first use. The block is not zeroed.
void* pool_alloc(MemoryPool* pool, size_t size);
// A zeroed block (pool_alloc and memset).
void* pool_calloc(MemoryPool* pool, size_t size);
// Gives a block back to the pool (never to the C runtime, except a direct
// block of 4 MB or more). Null is ignored. Foreign pointers and double frees
// are not detected.
void pool_free(MemoryPool* pool, void* p);
// Frees every block obtained from the C runtime and the state.
void pool_destroy(MemoryPool* pool);

// For tests: the bin a free chunk of `chunk_size` bytes (>= 256) sorts into.
int pool_large_bin_index(size_t chunk_size);
// For tests: the chunk size behind a request, and the usable bytes of a block.
size_t pool_chunk_size(size_t request);
size_t pool_usable_size(const void* p);
// For tests: number of blocks taken from the C runtime and still held.
int pool_system_block_count(const MemoryPool* pool);
// For tests and benchmarks: the bytes of the chunks in use and their number
// (0 before the first allocation). A chunk may hold up to a minimum chunk
// more than was asked for when the rest of a free chunk is too small to
// split off, so the bytes of the same live blocks vary by a few such slacks.
size_t pool_bytes_in_use(const MemoryPool* pool);
size_t pool_blocks_in_use(const MemoryPool* pool);

}  // namespace kv::ui
