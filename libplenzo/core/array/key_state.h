// Which keys are down, by internal key code (0 to 255): the table the UI
// context keeps (libplenzo/core/stage/key_states.h sets and reads the one in
// force). All up when made.
#pragma once
#include <cstdint>

namespace kv::ui {

constexpr int kKeyStateCount = 256;

struct KeyStateTable {
  // Stores the state (1 down, 0 up); codes outside 0..255 are ignored.
  void set(int32_t code, int32_t state);
  // The stored state; 0 for codes outside 0..255.
  int32_t down(int32_t code) const;
  // 1 when the stored state is 0.
  int32_t up(int32_t code) const { return down(code) == 0 ? 1 : 0; }

  int32_t state[kKeyStateCount] = {};
};

}  // namespace kv::ui
