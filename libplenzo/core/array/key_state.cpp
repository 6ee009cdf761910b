#include "array/key_state.h"

namespace kv::ui {

namespace {
int32_t g_key_state[kKeyStateCount];
bool valid(int32_t code) { return code >= 0 && code < kKeyStateCount; }
}  // namespace

void set_key_state(int32_t code, int32_t state) {
  if (valid(code)) g_key_state[code] = state;
}

int32_t is_key_down(int32_t code) { return valid(code) ? g_key_state[code] : 0; }

int32_t is_key_up(int32_t code) { return is_key_down(code) == 0 ? 1 : 0; }

}  // namespace kv::ui
