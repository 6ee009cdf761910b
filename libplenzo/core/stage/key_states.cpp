/*
 * Routes key state writes and reads to the installed context's stage part; without one, writes are
 * dropped and every read gives 0.
 */
#include "libplenzo/core/stage/key_states.h"

#include "libplenzo/core/stage/stage_part.h"

namespace kv::ui {

void set_key_state(int32_t code, int32_t state) {
  if (StagePart* part = stage_part()) part->keys.set(code, state);
}

int32_t is_key_down(int32_t code) {
  const StagePart* part = stage_part();
  return part ? part->keys.down(code) : 0;
}

int32_t is_key_up(int32_t code) { return is_key_down(code) == 0 ? 1 : 0; }

}  // namespace kv::ui
