// Counts heap allocations of the test program (malloc, calloc, realloc and
// what operator new does through them). Not available under the address
// sanitizer, which owns malloc.
#pragma once
#include <cstdint>

namespace kv::raster::test {

// False when allocations cannot be counted in this build.
bool heap_counting_available();
// Allocations since the program started.
int64_t heap_allocations();

}  // namespace kv::raster::test
