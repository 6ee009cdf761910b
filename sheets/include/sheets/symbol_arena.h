// The encoders' work memory: one 64 KB area handed out in blocks of
// multiples of 16 bytes, best fit, neighbours merged on release. The area is
// a SymbolArena record that its owner (a SheetGenerator) passes in.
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

struct ArenaUsedBlock {
  uint8_t* address;
  uint32_t size;  // wider than 16 bits, so a block of the whole area keeps its size
};

// The area with its free list and used list; whole after construction. It
// points into itself, so it is neither copied nor moved.
struct SymbolArena {
  SymbolArena();
  SymbolArena(const SymbolArena&) = delete;
  SymbolArena& operator=(const SymbolArena&) = delete;

  alignas(16) uint8_t area[kArenaBytes]{};
  ArenaBlock free_list[kArenaFreeEntries]{};
  ArenaUsedBlock used_list[kArenaUsedEntries]{};
  int free_count = 0;
  int used_count = 0;
  uint32_t in_use = 0;
  uint32_t peak = 0;
};

// The whole area as one free block again (the peak stays).
void arena_reset(SymbolArena& arena);
// Null when no free block is large enough or every used entry is taken.
void* arena_alloc(SymbolArena& arena, uint32_t size);
// An address the arena did not hand out is ignored.
void arena_free(SymbolArena& arena, void* address);
// Frees the old block, takes the new size and copies the smaller size.
void* arena_realloc(SymbolArena& arena, void* address, uint32_t size);

// Lookups; kArenaNone for none.
int arena_find_used(const SymbolArena& arena, const void* address);
void arena_find_neighbours(const SymbolArena& arena, const uint8_t* address, uint32_t size, int* before,
                           int* after);
int arena_find_free(const SymbolArena& arena, uint32_t size);
void arena_remove_free(SymbolArena& arena, int index);
void arena_remove_used(SymbolArena& arena, int index);

ArenaState arena_state(const SymbolArena& arena);
ArenaBlock arena_free_block(const SymbolArena& arena, int index);

}  // namespace kv::sheet
