#include "upgrav/upgrade_progress.h"

#include <atomic>

namespace kv::upg {

namespace {
// Written by the transfer, read by the caller's polling thread.
std::atomic<int> g_progress{0};
}  // namespace

int upg_get_progress() { return g_progress.load(); }
void upg_set_progress(int value) { g_progress.store(value); }

}  // namespace kv::upg
