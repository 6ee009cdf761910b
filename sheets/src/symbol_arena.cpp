// The symbol arena: a free list and a used list over one static area.
#include "dovover/symbol_arena.h"

#include <algorithm>
#include <cstring>

namespace kv::sheet {
namespace {

struct UsedBlock {
  uint8_t* address;
  uint32_t size;  // wider than 16 bits, so a block of the whole area keeps its size
};

struct Arena {
  alignas(16) uint8_t area[kArenaBytes];
  ArenaBlock free_list[kArenaFreeEntries];
  UsedBlock used_list[kArenaUsedEntries];
  int free_count = 0;
  int used_count = 0;
  uint32_t in_use = 0;
  uint32_t peak = 0;
};
Arena g_arena;
bool g_ready = false;

void ensure_ready() {
  if (!g_ready) arena_reset();
}

}  // namespace

void arena_reset() {
  g_arena.free_list[0] = {g_arena.area, kArenaBytes};
  g_arena.free_count = 1;
  g_arena.used_count = 0;
  g_arena.in_use = 0;
  g_ready = true;
}

int arena_find_used(const void* address) {
  for (int i = 0; i < g_arena.used_count; ++i)
    if (g_arena.used_list[i].address == address) return i;
  return kArenaNone;
}

void arena_find_neighbours(const uint8_t* address, uint32_t size, int* before, int* after) {
  *before = *after = kArenaNone;
  for (int i = 0; i < g_arena.free_count; ++i) {
    const ArenaBlock& b = g_arena.free_list[i];
    if (b.address + b.size == address) *before = i;
    if (b.address == address + size) *after = i;
  }
}

int arena_find_free(uint32_t size) {
  int best = kArenaNone;
  for (int i = 0; i < g_arena.free_count; ++i) {
    const uint32_t s = g_arena.free_list[i].size;
    if (s >= size && (best == kArenaNone || s < g_arena.free_list[best].size)) best = i;
  }
  return best;
}

void arena_remove_free(int index) {
  if (index < 0 || index >= g_arena.free_count) return;
  g_arena.free_list[index] = g_arena.free_list[--g_arena.free_count];
}

void arena_remove_used(int index) {
  if (index < 0 || index >= g_arena.used_count) return;
  g_arena.used_list[index] = g_arena.used_list[--g_arena.used_count];
}

void* arena_alloc(uint32_t size) {
  ensure_ready();
  if (size > kArenaBytes) return nullptr;
  size = std::max<uint32_t>((size + 15) & ~15u, 16);
  if (g_arena.used_count == kArenaUsedEntries) return nullptr;
  const int i = arena_find_free(size);
  if (i == kArenaNone) return nullptr;
  ArenaBlock& b = g_arena.free_list[i];
  uint8_t* address = b.address;
  b.address += size;
  b.size -= size;
  if (b.size == 0) arena_remove_free(i);
  g_arena.used_list[g_arena.used_count++] = {address, size};
  g_arena.in_use += size;
  g_arena.peak = std::max(g_arena.peak, g_arena.in_use);
  return address;
}

void arena_free(void* address) {
  ensure_ready();
  const int u = arena_find_used(address);
  if (u == kArenaNone) return;
  uint8_t* start = g_arena.used_list[u].address;
  const uint32_t size = g_arena.used_list[u].size;
  int before, after;
  arena_find_neighbours(start, size, &before, &after);
  if (before != kArenaNone && after != kArenaNone) {
    g_arena.free_list[before].size += size + g_arena.free_list[after].size;
    arena_remove_free(after);
  } else if (before != kArenaNone) {
    g_arena.free_list[before].size += size;
  } else if (after != kArenaNone) {
    g_arena.free_list[after].address = start;
    g_arena.free_list[after].size += size;
  } else {
    // At most one free block more than used blocks exists, so there is room.
    g_arena.free_list[g_arena.free_count++] = {start, size};
  }
  g_arena.in_use -= size;
  arena_remove_used(u);
}

void* arena_realloc(void* address, uint32_t size) {
  ensure_ready();
  const int u = arena_find_used(address);
  const uint32_t old_size = u == kArenaNone ? 0 : g_arena.used_list[u].size;
  arena_free(address);
  void* fresh = arena_alloc(size);
  // The freed bytes are still intact: nothing else ran in between.
  if (fresh && u != kArenaNone) std::memmove(fresh, address, std::min(old_size, size));
  return fresh;
}

ArenaState arena_state() {
  ensure_ready();
  return {g_arena.free_count, g_arena.used_count, g_arena.in_use, g_arena.peak};
}

ArenaBlock arena_free_block(int index) {
  ensure_ready();
  if (index < 0 || index >= g_arena.free_count) return {nullptr, 0};
  return g_arena.free_list[index];
}

}  // namespace kv::sheet
