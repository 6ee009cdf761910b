// The symbol arena: a free list and a used list over one area.
#include "sheets/symbol_arena.h"

#include <algorithm>
#include <cstring>

namespace kv::sheet {

SymbolArena::SymbolArena() { arena_reset(*this); }

// The whole area becomes one free block. peak is not reset here.
void arena_reset(SymbolArena& arena) {
  arena.free_list[0] = {arena.area, kArenaBytes};
  arena.free_count = 1;
  arena.used_count = 0;
  arena.in_use = 0;
}

int arena_find_used(const SymbolArena& arena, const void* address) {
  for (int i = 0; i < arena.used_count; ++i)
    if (arena.used_list[i].address == address) return i;
  return kArenaNone;
}

// before is the free block that ends at address; after is the free block that begins right after
// the range.
void arena_find_neighbours(const SymbolArena& arena, const uint8_t* address, uint32_t size, int* before,
                           int* after) {
  *before = *after = kArenaNone;
  for (int i = 0; i < arena.free_count; ++i) {
    const ArenaBlock& b = arena.free_list[i];
    if (b.address + b.size == address) *before = i;
    if (b.address == address + size) *after = i;
  }
}

// Best fit: the smallest free block that is large enough, the earliest one on a tie.
int arena_find_free(const SymbolArena& arena, uint32_t size) {
  int best = kArenaNone;
  for (int i = 0; i < arena.free_count; ++i) {
    const uint32_t s = arena.free_list[i].size;
    if (s >= size && (best == kArenaNone || s < arena.free_list[best].size)) best = i;
  }
  return best;
}

void arena_remove_free(SymbolArena& arena, int index) {
  if (index < 0 || index >= arena.free_count) return;
  // The last entry is moved into the gap, so order is not kept and the last entry's index changes.
  arena.free_list[index] = arena.free_list[--arena.free_count];
}

void arena_remove_used(SymbolArena& arena, int index) {
  if (index < 0 || index >= arena.used_count) return;
  arena.used_list[index] = arena.used_list[--arena.used_count];
}

void* arena_alloc(SymbolArena& arena, uint32_t size) {
  // Checked before rounding, so a size just under kArenaBytes can still round past it and then
  // find no block.
  if (size > kArenaBytes) return nullptr;
  // Rounded up to a multiple of 16, at least 16: 0 and 1 give 16, and 17 gives 32.
  size = std::max<uint32_t>((size + 15) & ~15u, 16);
  if (arena.used_count == kArenaUsedEntries) return nullptr;
  const int i = arena_find_free(arena, size);
  if (i == kArenaNone) return nullptr;
  ArenaBlock& b = arena.free_list[i];
  uint8_t* address = b.address;
  // Carved from the front of the chosen block; a block used up exactly is removed.
  b.address += size;
  b.size -= size;
  if (b.size == 0) arena_remove_free(arena, i);
  arena.used_list[arena.used_count++] = {address, size};
  arena.in_use += size;
  arena.peak = std::max(arena.peak, arena.in_use);
  return address;
}

void arena_free(SymbolArena& arena, void* address) {
  const int u = arena_find_used(arena, address);
  // An address that is not a live allocation is ignored.
  if (u == kArenaNone) return;
  uint8_t* start = arena.used_list[u].address;
  const uint32_t size = arena.used_list[u].size;
  int before, after;
  arena_find_neighbours(arena, start, size, &before, &after);
  if (before != kArenaNone && after != kArenaNone) {
    // The size is added before after is removed. Removal may move the last entry into after's
    // slot, which could be before itself.
    arena.free_list[before].size += size + arena.free_list[after].size;
    arena_remove_free(arena, after);
  } else if (before != kArenaNone) {
    arena.free_list[before].size += size;
  } else if (after != kArenaNone) {
    // The following free block grows downward to start at the freed range.
    arena.free_list[after].address = start;
    arena.free_list[after].size += size;
  } else {
    // At most one free block more than used blocks exists, so there is room.
    arena.free_list[arena.free_count++] = {start, size};
  }
  arena.in_use -= size;
  arena_remove_used(arena, u);
}

void* arena_realloc(SymbolArena& arena, void* address, uint32_t size) {
  const int u = arena_find_used(arena, address);
  // An unknown address gives an old size of 0, and nothing is copied.
  const uint32_t old_size = u == kArenaNone ? 0 : arena.used_list[u].size;
  arena_free(arena, address);
  void* fresh = arena_alloc(arena, size);
  // The freed bytes are still intact: nothing else ran in between.
  if (fresh && u != kArenaNone) std::memmove(fresh, address, std::min(old_size, size));
  return fresh;
}

ArenaState arena_state(const SymbolArena& arena) {
  return {arena.free_count, arena.used_count, arena.in_use, arena.peak};
}

ArenaBlock arena_free_block(const SymbolArena& arena, int index) {
  // An index out of range gives a null block of size 0.
  if (index < 0 || index >= arena.free_count) return {nullptr, 0};
  return arena.free_list[index];
}

}  // namespace kv::sheet
