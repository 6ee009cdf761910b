// The timer wheel's record, kept in the stage's part of the UI context (the
// timer files and the stage's own files only).
#pragma once
#include <cstdint>

#include "libplenzo/core/timer/timer.h"

namespace kv::ui {

struct TimerWheel {
  static constexpr int kLevel0Slots = 256;
  static constexpr int kLevels = 4;  // above level 0
  static constexpr int kLevelSlots = 64;
  TimerNode* level0[kLevel0Slots];
  TimerNode* levels[kLevels][kLevelSlots];
  int64_t base_time;
  int32_t armed_delay;
  int32_t running;
  TimerNode* free_list;
};

}  // namespace kv::ui
