/*
 * Stores and reads per-key states in a fixed 256-entry table, ignoring writes and reporting 0 for
 * out-of-range codes.
 */
#include "array/key_state.h"

namespace kv::ui {

namespace {
bool valid(int32_t code) { return code >= 0 && code < kKeyStateCount; }
}  // namespace

void KeyStateTable::set(int32_t code, int32_t s) {
  if (valid(code)) state[code] = s;
}

int32_t KeyStateTable::down(int32_t code) const { return valid(code) ? state[code] : 0; }

}  // namespace kv::ui
