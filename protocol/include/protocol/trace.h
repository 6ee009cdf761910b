// The scan build's trace lines (standard output), off until switched on.
#pragma once

namespace kv::proto {
// Scan's trace switch turns them on and off; the tool build prints none.
void set_trace(bool on);
}  // namespace kv::proto
