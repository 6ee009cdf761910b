/*
 * Replaces malloc, calloc and realloc with versions that add one to a relaxed atomic counter and
 * then forward to glibc's entry points. Under the address sanitizer no replacement is compiled,
 * and the counter stays at zero. heap_counting_available reports which of the two builds this is.
 */
#include "alloc_counter.h"

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define KV_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_ASAN 1
#endif
#endif

namespace {
std::atomic<int64_t> g_allocations{0};
}

#ifndef KV_ASAN
// Forwarding to glibc's own entry points keeps every pointer compatible
// with its free.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);

void* malloc(size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, n);
}
void free(void* p) { __libc_free(p); }
}
#endif

namespace kv::raster::test {

bool heap_counting_available() {
#ifdef KV_ASAN
  return false;
#else
  return true;
#endif
}

// A relaxed load is enough for a plain count, but allocations racing on other threads may or may
// not be included.
int64_t heap_allocations() { return g_allocations.load(std::memory_order_relaxed); }

}  // namespace kv::raster::test
