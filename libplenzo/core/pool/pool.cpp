// The pool follows the published boundary-tag allocator design (fast bins,
// an unsorted bin, exact small bins, sorted large bins with a bitmap, a top
// chunk), laid out for 64-bit pointers:
//   - size words are 8 bytes and blocks are 16-byte aligned, so a chunk is
//     the request + 8 rounded up to 16, at least 32 bytes (a zero-byte
//     request gets 24 usable bytes);
//   - fast bins serve requests of up to 64 bytes (chunks up to 80 bytes);
//   - small bins below 256 bytes are indexed by size / 8, large bins by
//     32 + 4m + ((s >> (m + 6)) & 3) with m the top bit of s >> 8;
//   - the system layer takes blocks of at least 4 MB from the C runtime,
//     aligned and advised for huge pages (platform/memory.h: first use then
//     faults once per 2 MB, not per 4 KB page), and links them (an 8-byte
//     link, 8 bytes of padding, then the chunks) so that pool_destroy can
//     give them back; chunks of 4 MB or more get a direct block of their
//     own (chunk + 8 + 15 rounded up to 4096 bytes), which goes back to the
//     C runtime when freed;
//   - freeing a chunk that merges into 128 KB or more consolidates the fast
//     bins; nothing is ever trimmed.
// Each system block is traced "mmap:%p %u\n" and each direct block given
// back "umap: %p\n" through log_printf.
#include "libplenzo/core/pool/pool.h"

#include <cstdlib>
#include <cstring>

#include "libplenzo/host/host.h"
#include "platform/memory.h"

namespace kv::ui {

namespace {

constexpr size_t kSizeSz = 8;
constexpr size_t kAlign = 16;
constexpr size_t kAlignMask = kAlign - 1;
constexpr size_t kMinSize = 32;
constexpr size_t kPrevInUse = 0x1;
constexpr size_t kIsDirect = 0x2;
// A chunk in the unsorted, a small or a large bin carries this bit in its own
// size word: freeing its neighbour learns that it is free without reading
// the word after it. Fast chunks count as in use and do not carry it.
constexpr size_t kInBin = 0x4;
constexpr size_t kSizeBits = kPrevInUse | kIsDirect | kInBin;

constexpr size_t kAnyChunks = 0x1;   // in max_fast: some chunk was freed
constexpr size_t kFastChunks = 0x2;  // in max_fast: the fast bins hold chunks
constexpr size_t kMaxFastRequest = 64;

constexpr int kFastBins = 10;
constexpr int kBins = 96;
constexpr int kMapWords = 3;
constexpr size_t kMinLargeSize = 256;
constexpr size_t kConsolidationThreshold = 0x20000;
constexpr size_t kPageSize = 4096;
constexpr size_t kDirectThreshold = 0x400000;
constexpr int kMaxDirectBlocks = 0x10000;
constexpr size_t kMinSystemBlock = 0x400000;
constexpr size_t kRequestLimit = 0xFFFFFFE0u;
constexpr size_t kBlockHead = 16;  // link word and padding before the chunks

struct Chunk {
  size_t prev_size;
  size_t size;
  Chunk* fd;
  Chunk* bk;
};

size_t request2size(size_t req) {
  return req + kSizeSz + kAlignMask < kMinSize ? kMinSize : (req + kSizeSz + kAlignMask) & ~kAlignMask;
}

Chunk* at(Chunk* c, ptrdiff_t offset) { return reinterpret_cast<Chunk*>(reinterpret_cast<char*>(c) + offset); }
void* to_mem(Chunk* c) { return reinterpret_cast<char*>(c) + 2 * kSizeSz; }
Chunk* to_chunk(void* mem) { return reinterpret_cast<Chunk*>(static_cast<char*>(mem) - 2 * kSizeSz); }
size_t chunk_size(const Chunk* c) { return c->size & ~kSizeBits; }
bool prev_in_use(const Chunk* c) { return (c->size & kPrevInUse) != 0; }
void set_in_use_at(Chunk* c, size_t offset) { at(c, static_cast<ptrdiff_t>(offset))->size |= kPrevInUse; }
// A binned chunk handed out whole: in use for the chunk after it, out of the bins.
void hand_out(Chunk* c, size_t size) {
  c->size &= ~kInBin;
  set_in_use_at(c, size);
}
void clear_in_use_at(Chunk* c, size_t offset) { at(c, static_cast<ptrdiff_t>(offset))->size &= ~kPrevInUse; }
void set_head(Chunk* c, size_t value) { c->size = value; }
void set_foot(Chunk* c, size_t size) { at(c, static_cast<ptrdiff_t>(size))->prev_size = size; }

bool in_small_range(size_t size) { return size < kMinLargeSize; }
int small_index(size_t size) { return static_cast<int>(size >> 3); }
int fast_index(size_t size) { return static_cast<int>(size >> 4) - 2; }

int large_index(size_t s) {
  const size_t x = s >> 8;
  if (x == 0) return small_index(s);
  if (x >= 0x10000) return kBins - 1;
  int m = 31 - __builtin_clz(static_cast<unsigned>(x));
  return 32 + 4 * m + static_cast<int>((s >> (m + 6)) & 3);
}

int bin_index(size_t size) { return in_small_range(size) ? small_index(size) : large_index(size); }

void unlink(Chunk* p) {
  Chunk* fd = p->fd;
  Chunk* bk = p->bk;
  fd->bk = bk;
  bk->fd = fd;
}

}  // namespace

struct PoolState {
  size_t max_fast;  // largest fast chunk, with kAnyChunks and kFastChunks in its low bits
  Chunk* fastbins[kFastBins];
  Chunk* top;
  Chunk* last_remainder;
  Chunk bins[kBins];  // list heads; bin 1 is the unsorted bin and, before the first block, the top
  uint32_t binmap[kMapWords];
  size_t top_pad;
  size_t mmap_threshold;
  int direct_blocks;
  int max_direct_blocks;
  bool contiguous;
  void* system_blocks;  // head of the blocks from the C runtime, linked through their first word
  size_t in_use;        // bytes of the chunks handed out and not yet given back
  size_t blocks;        // how many of them

  Chunk* bin(int i) { return &bins[i]; }
  Chunk* unsorted() { return &bins[1]; }
  size_t fast_limit() const { return max_fast & ~(kAnyChunks | kFastChunks); }
  bool have_fast_chunks() const { return (max_fast & kFastChunks) != 0; }
  bool have_any_chunks() const { return (max_fast & kAnyChunks) != 0; }
  void mark_bin(int i) { binmap[i >> 5] |= 1u << (i & 31); }
};

namespace {

void init_state(PoolState* av) {
  for (int i = 1; i < kBins; ++i) {
    Chunk* b = av->bin(i);
    b->fd = b->bk = b;
  }
  av->top_pad = 0;
  av->mmap_threshold = kDirectThreshold;
  av->max_direct_blocks = kMaxDirectBlocks;
  av->contiguous = true;
  av->max_fast = request2size(kMaxFastRequest) | (av->max_fast & (kAnyChunks | kFastChunks));
  av->top = av->unsorted();  // size 0 until the first system block
}

// Merges a chunk that is being freed with its free neighbours and puts the
// result at the front of the unsorted bin, or into top when it borders it.
// Answers the merged size.
size_t release_chunk(PoolState* av, Chunk* p, size_t size) {
  Chunk* next = at(p, static_cast<ptrdiff_t>(size));
  const size_t next_size = chunk_size(next);
  if (!prev_in_use(p)) {
    const size_t prev_size = p->prev_size;
    size += prev_size;
    p = at(p, -static_cast<ptrdiff_t>(prev_size));
    unlink(p);
  }
  if (next == av->top) {
    size += next_size;
    set_head(p, size | kPrevInUse);
    av->top = p;
    return size;
  }
  const bool next_in_use = (next->size & kInBin) == 0;
  clear_in_use_at(next, 0);
  if (!next_in_use) {
    unlink(next);
    size += next_size;
  }
  Chunk* unsorted = av->unsorted();
  Chunk* first = unsorted->fd;
  p->bk = unsorted;
  p->fd = first;
  unsorted->fd = p;
  first->bk = p;
  set_head(p, size | kPrevInUse | kInBin);
  set_foot(p, size);
  return size;
}

// Moves every fast chunk, merged with free neighbours, to the unsorted bin
// (or into top); initialises a state that has never been used.
void consolidate(PoolState* av) {
  if (av->max_fast == 0) {
    init_state(av);
    return;
  }
  av->max_fast &= ~kFastChunks;
  // Bins above the largest fast chunk's never hold one.
  const int last = fast_index(av->fast_limit());
  for (int i = 0; i <= last; ++i) {
    Chunk* p = av->fastbins[i];
    av->fastbins[i] = nullptr;
    while (p) {
      Chunk* next_p = p->fd;
      release_chunk(av, p, chunk_size(p));
      p = next_p;
    }
  }
}

// A block from the C runtime, linked at the head of system_blocks; the
// chunks start kBlockHead bytes in (16-byte aligned).
char* system_block(PoolState* av, size_t size) {
  void* block = alloc_large_block(size + kBlockHead);
  if (!block) return nullptr;
  *static_cast<void**>(block) = av->system_blocks;
  av->system_blocks = block;
  kv::host::log_printf("mmap:%p %u\n", block, static_cast<unsigned>(size));
  return static_cast<char*>(block) + kBlockHead;
}

void free_chunk(PoolState* av, Chunk* p, size_t size);

void* grow(PoolState* av, size_t nb) {
  constexpr size_t page_mask = kPageSize - 1;
  if (nb >= av->mmap_threshold && av->direct_blocks < av->max_direct_blocks) {
    const size_t size = (nb + kSizeSz + kAlignMask + page_mask) & ~page_mask;
    if (size > nb) {
      if (char* mm = system_block(av, size)) {
        Chunk* p = reinterpret_cast<Chunk*>(mm);
        p->prev_size = 0;
        set_head(p, size | kIsDirect);
        ++av->direct_blocks;
        return to_mem(p);
      }
    }
  }

  Chunk* old_top = av->top;
  size_t old_size = chunk_size(old_top);
  size_t size = nb + av->top_pad + kMinSize;
  if (av->contiguous) size -= old_size;
  size = (size + page_mask) & ~page_mask;
  if (av->contiguous) size = (size + old_size + page_mask) & ~page_mask;
  if (size < kMinSystemBlock) size = kMinSystemBlock;
  char* mem = system_block(av, size);
  if (!mem) return nullptr;
  av->contiguous = false;  // blocks from malloc are never known to be adjacent

  av->top = reinterpret_cast<Chunk*>(mem);
  set_head(av->top, size | kPrevInUse);
  if (old_size != 0) {
    // Close the old top with two fence posts and free what is left of it.
    old_size = (old_size - 3 * kSizeSz) & ~kAlignMask;
    set_head(old_top, old_size | kPrevInUse);
    at(old_top, static_cast<ptrdiff_t>(old_size))->size = kSizeSz | kPrevInUse;
    at(old_top, static_cast<ptrdiff_t>(old_size + kSizeSz))->size = kSizeSz | kPrevInUse;
    if (old_size >= kMinSize) free_chunk(av, old_top, old_size);
  }

  Chunk* p = av->top;
  const size_t top_size = chunk_size(p);
  if (top_size < nb + kMinSize) return nullptr;
  Chunk* remainder = at(p, static_cast<ptrdiff_t>(nb));
  av->top = remainder;
  set_head(p, nb | kPrevInUse);
  set_head(remainder, (top_size - nb) | kPrevInUse);
  return to_mem(p);
}

// Splits `nb` off `victim` (already unlinked, `size` bytes): the rest, when
// it can be a chunk, becomes the only unsorted chunk.
void* split(PoolState* av, Chunk* victim, size_t size, size_t nb, bool remember) {
  const size_t remainder_size = size - nb;
  if (remainder_size < kMinSize) {
    hand_out(victim, size);
    return to_mem(victim);
  }
  Chunk* remainder = at(victim, static_cast<ptrdiff_t>(nb));
  Chunk* unsorted = av->unsorted();
  unsorted->bk = unsorted->fd = remainder;
  remainder->bk = remainder->fd = unsorted;
  if (remember) av->last_remainder = remainder;
  set_head(victim, nb | kPrevInUse);
  set_head(remainder, remainder_size | kPrevInUse | kInBin);
  set_foot(remainder, remainder_size);
  return to_mem(victim);
}

// The top chunk, when it can give `nb` and keep a chunk's worth.
void* from_top(PoolState* av, size_t nb) {
  Chunk* victim = av->top;
  const size_t size = chunk_size(victim);
  if (size < nb + kMinSize) return nullptr;
  Chunk* remainder = at(victim, static_cast<ptrdiff_t>(nb));
  av->top = remainder;
  set_head(victim, nb | kPrevInUse);
  set_head(remainder, (size - nb) | kPrevInUse);
  return to_mem(victim);
}

// The next non-empty bin above `idx`, found through the bitmap.
void* from_larger_bin(PoolState* av, int idx, size_t nb) {
  int i = idx + 1;
  int block = i >> 5;
  if (block >= kMapWords) return nullptr;
  uint32_t bit = 1u << (i & 31);
  uint32_t map = av->binmap[block];
  for (;;) {
    if (bit > map || bit == 0) {
      do {
        if (++block >= kMapWords) return nullptr;
      } while ((map = av->binmap[block]) == 0);
      i = block << 5;
      bit = 1;
    }
    // The lowest set bit at or above `bit`.
    bit = (map & ~(bit - 1)) & (0u - (map & ~(bit - 1)));
    i = (block << 5) + __builtin_ctz(bit);
    Chunk* b = av->bin(i);
    Chunk* victim = b->bk;
    if (victim == b) {  // a stale bit: clear it and go on
      av->binmap[block] = map &= ~bit;
      ++i;
      bit <<= 1;
      continue;
    }
    const size_t size = chunk_size(victim);
    Chunk* bck = victim->bk;
    b->bk = bck;
    bck->fd = b;
    return split(av, victim, size, nb, in_small_range(nb));
  }
}

// A small request's first steps: its fast bin, then its exact small bin;
// null when both are empty. The bins must be set up.
[[gnu::always_inline]] inline Chunk* take_exact(PoolState* av, size_t nb) {
  if (nb <= av->fast_limit()) {
    Chunk** fb = &av->fastbins[fast_index(nb)];
    if (Chunk* victim = *fb) {
      *fb = victim->fd;
      return victim;
    }
  }
  Chunk* b = av->bin(small_index(nb));
  Chunk* victim = b->bk;
  if (victim == b) return nullptr;
  Chunk* bck = victim->bk;
  hand_out(victim, nb);
  b->bk = bck;
  bck->fd = b;
  return victim;
}

void* int_malloc(PoolState* av, size_t bytes) {
  if (bytes >= kRequestLimit) return nullptr;
  const size_t nb = request2size(bytes);

  if (!av->have_any_chunks()) {  // nothing freed yet: no bin can help
    if (av->max_fast == 0) consolidate(av);  // first use: initialise
    if (void* m = from_top(av, nb)) return m;
    return grow(av, nb);
  }

  int idx;
  if (in_small_range(nb)) {
    if (Chunk* victim = take_exact(av, nb)) return to_mem(victim);
    idx = small_index(nb);
  } else {
    idx = large_index(nb);
    if (av->have_fast_chunks()) consolidate(av);
  }

  for (;;) {
    Chunk* unsorted = av->unsorted();
    Chunk* victim;
    while ((victim = unsorted->bk) != unsorted) {
      Chunk* bck = victim->bk;
      const size_t size = chunk_size(victim);
      // A small request takes a piece of the last remainder when it is the
      // only unsorted chunk: runs of small requests stay together.
      if (in_small_range(nb) && bck == unsorted && victim == av->last_remainder && size > nb + kMinSize) {
        unsorted->bk = unsorted->fd = unsorted;
        return split(av, victim, size, nb, true);
      }
      unsorted->bk = bck;
      bck->fd = unsorted;
      if (size == nb) {
        hand_out(victim, size);
        return to_mem(victim);
      }
      int victim_index;
      Chunk* fwd;
      if (in_small_range(size)) {
        victim_index = small_index(size);
        bck = av->bin(victim_index);
        fwd = bck->fd;
      } else {
        victim_index = large_index(size);
        bck = av->bin(victim_index);
        fwd = bck->fd;
        if (fwd != bck) {  // large bins stay sorted, largest first
          if (size < chunk_size(bck->bk)) {
            fwd = bck;
            bck = bck->bk;
          } else {
            while (size < chunk_size(fwd)) fwd = fwd->fd;
            bck = fwd->bk;
          }
        }
      }
      av->mark_bin(victim_index);
      victim->bk = bck;
      victim->fd = fwd;
      fwd->bk = victim;
      bck->fd = victim;
    }

    if (!in_small_range(nb)) {
      // The smallest chunk of its own bin that fits.
      Chunk* b = av->bin(idx);
      for (victim = b->bk; victim != b; victim = victim->bk) {
        const size_t size = chunk_size(victim);
        if (size >= nb) {
          unlink(victim);
          return split(av, victim, size, nb, false);
        }
      }
    }

    if (void* m = from_larger_bin(av, idx, nb)) return m;
    if (void* m = from_top(av, nb)) return m;
    if (av->have_fast_chunks()) {  // once more with the fast chunks merged
      consolidate(av);
      idx = in_small_range(nb) ? small_index(nb) : large_index(nb);
      continue;
    }
    return grow(av, nb);
  }
}

void release_direct(PoolState* av, Chunk* p) {
  char* block = reinterpret_cast<char*>(p) - p->prev_size - kBlockHead;
  for (void** link = &av->system_blocks; *link; link = static_cast<void**>(*link)) {
    if (*link == block) {
      *link = *static_cast<void**>(*link);
      break;
    }
  }
  --av->direct_blocks;
  kv::host::log_printf("umap: %p\n", static_cast<void*>(block));
  std::free(block);
}

void free_chunk(PoolState* av, Chunk* p, size_t size) {
  if (size <= av->fast_limit()) {
    av->max_fast |= kFastChunks | kAnyChunks;
    Chunk** fb = &av->fastbins[fast_index(size)];
    p->fd = *fb;
    *fb = p;
    return;
  }
  if (p->size & kIsDirect) {
    release_direct(av, p);
    return;
  }
  av->max_fast |= kAnyChunks;
  size = release_chunk(av, p, size);
  // Large merges pull the fast chunks in; the top is never trimmed.
  if (size >= kConsolidationThreshold && av->have_fast_chunks()) consolidate(av);
}

}  // namespace

namespace {

// Everything but the exact-bin hits, out of line so that pool_alloc stays a
// short function.
__attribute__((noinline)) void* alloc_slow(MemoryPool* pool, size_t size) {
  PoolState* av = pool->state;
  if (!av) {
    av = pool->state = static_cast<PoolState*>(std::calloc(1, sizeof(PoolState)));
    if (!av) return nullptr;
  }
  void* p = int_malloc(av, size);
  if (p) {
    av->in_use += chunk_size(to_chunk(p));
    ++av->blocks;
  }
  return p;
}

}  // namespace

void* pool_alloc(MemoryPool* pool, size_t size) {
  if (!pool) return nullptr;
  // The exact bins of a small request inline. They are empty until
  // something has been freed (and not set up before that).
  PoolState* av = pool->state;
  if (av && size < kMinLargeSize - kSizeSz - kAlignMask && av->have_any_chunks()) {
    const size_t nb = request2size(size);
    if (Chunk* victim = take_exact(av, nb)) {
      av->in_use += nb;
      ++av->blocks;
      return to_mem(victim);
    }
  }
  return alloc_slow(pool, size);
}

void* pool_calloc(MemoryPool* pool, size_t size) {
  void* p = pool_alloc(pool, size);
  if (p) std::memset(p, 0, size);
  return p;
}

void pool_free(MemoryPool* pool, void* p) {
  if (!pool || !pool->state || !p) return;
  PoolState* av = pool->state;
  Chunk* c = to_chunk(p);
  const size_t size = chunk_size(c);
  av->in_use -= size;
  --av->blocks;
  free_chunk(av, c, size);
}

void pool_destroy(MemoryPool* pool) {
  if (!pool || !pool->state) return;
  void* block = pool->state->system_blocks;
  while (block) {
    void* next = *static_cast<void**>(block);
    std::free(block);
    block = next;
  }
  std::free(pool->state);
  pool->state = nullptr;
}

int pool_large_bin_index(size_t chunk_size) { return bin_index(chunk_size); }

size_t pool_chunk_size(size_t request) { return request2size(request); }

size_t pool_usable_size(const void* p) {
  const Chunk* c = to_chunk(const_cast<void*>(p));
  // An in-use chunk also owns the next chunk's previous-size word; a direct
  // block has no next chunk.
  return (c->size & kIsDirect) ? chunk_size(c) - 2 * kSizeSz : chunk_size(c) - kSizeSz;
}

int pool_system_block_count(const MemoryPool* pool) {
  if (!pool || !pool->state) return 0;
  int n = 0;
  for (void* b = pool->state->system_blocks; b; b = *static_cast<void**>(b)) ++n;
  return n;
}

size_t pool_bytes_in_use(const MemoryPool* pool) { return pool && pool->state ? pool->state->in_use : 0; }
size_t pool_blocks_in_use(const MemoryPool* pool) { return pool && pool->state ? pool->state->blocks : 0; }

}  // namespace kv::ui
