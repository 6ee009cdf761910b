// The encoders' work memory: one static 64 KB area handed out in blocks of
// multiples of 16 bytes, best fit, neighbours merged on release.
#pragma once
#include <cstdint>

namespace kv::sheet {

inline constexpr uint32_t kArenaBytes = 65536;
inline constexpr int kArenaFreeEntries = 51;
inline constexpr int kArenaUsedEntries = 50;
inline constexpr int kArenaNone = 0xFFFF;

// One free block, or the whole area as one block after a reset.
struct ArenaBlock {
  uint8_t* address;
  uint32_t size;
};
struct ArenaState {
  int free_count;
  int used_count;
  uint32_t in_use;
  uint32_t peak;
};

void arena_reset();
// Null when no free block is large enough or every used entry is taken.
void* arena_alloc(uint32_t size);
// An address the arena did not hand out is ignored.
void arena_free(void* address);
// Frees the old block, takes the new size and copies the smaller size.
void* arena_realloc(void* address, uint32_t size);

// Lookups; kArenaNone for none.
int arena_find_used(const void* address);
void arena_find_neighbours(const uint8_t* address, uint32_t size, int* before, int* after);
int arena_find_free(uint32_t size);
void arena_remove_free(int index);
void arena_remove_used(int index);

ArenaState arena_state();
ArenaBlock arena_free_block(int index);

}  // namespace kv::sheet
