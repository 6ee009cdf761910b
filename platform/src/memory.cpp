#include "platform/memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace kv {

void* alloc_large_block(size_t size) {
  void* p = nullptr;
  if (size == 0 || posix_memalign(&p, kHugePageSize, size) != 0) return nullptr;
  // The whole pages of the block; the kernel backs its aligned 2 MB spans
  // with huge pages where it can.
  constexpr uintptr_t kPage = 4096;
  const uintptr_t start = reinterpret_cast<uintptr_t>(p);
  const uintptr_t end = (start + size) & ~(kPage - 1);
#ifdef MADV_HUGEPAGE
  if (end > start) madvise(p, end - start, MADV_HUGEPAGE);
#endif
  return p;
}

bool room_for(size_t size) {
  if (size == 0) return true;
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return false;
  munmap(p, size);
  return true;
}

}  // namespace kv
