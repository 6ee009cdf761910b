// The stage's part of the UI context: the stage, its hook tables, the timer
// wheel and the key states (the stage library's own files only).
#pragma once
#include "array/key_state.h"
#include "libplenzo/core/stage/stage.h"
#include "libplenzo/core/timer/timer_wheel.h"

namespace kv::ui {

struct StagePart {
  Stage* stage = nullptr;  // between stage_init and stage_exit
  StageHooks hooks{};
  TextFieldOps text_ops{};
  TimerWheel timers{};
  KeyStateTable keys{};
};

// The installed context's part, made at its first use; null when no context
// is installed.
StagePart* stage_part();

}  // namespace kv::ui
