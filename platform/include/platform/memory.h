// Large blocks of memory for allocators of their own (the stage's pool):
// aligned to the 2 MB of a huge page and advised to be backed by huge pages,
// so that first writes fault once per 2 MB instead of once per 4 KB page.
// Each such fault costs the kernel, and in a virtual machine the host as
// well, tens of microseconds: page by page that is a stall of tens of
// milliseconds for every few megabytes first used.
#pragma once
#include <cstddef>

namespace kv {

constexpr size_t kHugePageSize = size_t{2} << 20;

// `size` bytes from the C runtime (std::free gives them back), aligned to
// kHugePageSize, or null when memory is short. The advice is only a hint:
// without huge pages the block is plain memory.
void* alloc_large_block(size_t size);

// Whether `size` bytes more could be mapped now, under the address-space
// limit and the kernel's rules for committing memory: a block mapped and
// unmapped at once, never touched, so it costs no memory. For work that does
// not survive running out part-way (Qt's text documents) to ask first.
bool room_for(size_t size);

}  // namespace kv
