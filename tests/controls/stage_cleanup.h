// Controls that keep C-heap storage (their item arrays) give it back in
// their destroy handlers, which the end of a stage does not run: tests
// remove what they made before the fixture ends the stage.
#pragma once
#include "libplenzo/core/stage/stage.h"

namespace kv::ui::test {

inline void remove_root_children() {
  Instance* root = get_root();
  if (!root || !root->container) return;
  for (Instance* child = root->container->first_container; child; child = child->container->next_container) {
    if (child->container->flags & kContainerDeleted) continue;
    Instance* ref = child;
    remove_instance(&ref);
  }
  stage_collect_deleted(current_stage());
}

}  // namespace kv::ui::test
