// Which keys are down, by internal key code (0 to 255): the application sets
// an entry on every key-down and key-up message before it dispatches the key;
// text fields read Control and Shift here. All up at program start.
#pragma once
#include <cstdint>

namespace kv::ui {

constexpr int kKeyStateCount = 256;

// Stores the state (1 down, 0 up); codes outside 0..255 are ignored.
void set_key_state(int32_t code, int32_t state);
// The stored state; 0 for codes outside 0..255.
int32_t is_key_down(int32_t code);
// 1 when the stored state is 0.
int32_t is_key_up(int32_t code);

}  // namespace kv::ui
