// The process's own library state and the scoped replacements tests install.
#include "scan/library_state.h"

namespace kv::scan {
namespace {

// Made on first use, so its vendor pattern is in place before any export
// runs (the Windows build's library entry copied it in at every call).
LibraryState& process_state() {
  static LibraryState state;
  return state;
}

std::atomic<LibraryState*> g_installed{nullptr};

}  // namespace

LibraryState::LibraryState(LibrarySettings settings)
    : upgrav(std::move(settings.upgrav_dir)), progress_observer(settings.progress_observer) {}

LibraryState& library_state() {
  LibraryState* installed = g_installed.load(std::memory_order_acquire);
  return installed ? *installed : process_state();
}

ScopedLibraryState::ScopedLibraryState(LibrarySettings settings)
    : state_(std::move(settings)), previous_(g_installed.exchange(&state_, std::memory_order_acq_rel)) {}

ScopedLibraryState::~ScopedLibraryState() { g_installed.store(previous_, std::memory_order_release); }

}  // namespace kv::scan
