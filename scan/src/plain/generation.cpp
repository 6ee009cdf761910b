// The seam's one table per library.
#include "scan/generation.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace kv::scan {
namespace {
// Only a pointer is kept, so an installed layer must outlive every call to generation().
std::atomic<const GenerationLayer*> g_layer{nullptr};
}  // namespace

// A later install replaces the earlier layer for every following call.
void InstallGeneration(const GenerationLayer& layer) { g_layer = &layer; }

// If no layer is installed, every call writes the message to stderr and aborts the process instead
// of returning.
const GenerationLayer& generation() {
  const GenerationLayer* layer = g_layer.load();
  if (!layer) {
    std::fputs("configuration engine: no generation layer installed\n", stderr);
    std::abort();
  }
  return *layer;
}

}  // namespace kv::scan
