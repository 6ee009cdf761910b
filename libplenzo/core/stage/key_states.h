// The key states in force: the installed context's table. The shell sets an
// entry on every key-down and key-up record before it dispatches the key;
// text fields and grids read Control and Shift here. All up in a new
// context; without a context nothing is kept and every key reads up.
#pragma once
#include <cstdint>

#include "array/key_state.h"

namespace kv::ui {

// Stores the state (1 down, 0 up); codes outside 0..255 are ignored.
void set_key_state(int32_t code, int32_t state);
// The stored state; 0 for codes outside 0..255.
int32_t is_key_down(int32_t code);
// 1 when the stored state is 0.
int32_t is_key_up(int32_t code);

}  // namespace kv::ui
