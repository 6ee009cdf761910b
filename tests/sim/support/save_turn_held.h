// Holding the turn that saves of a file by the suite take
// (platform/replace_file.h), as another save of it does while it runs.
#pragma once
#include <string>

namespace kv::test {

// Opens `path` for writing and takes the turn there: every save of it by
// the suite waits until the descriptor given is closed. -1 when it cannot be
// taken.
int hold_save_turn(const std::string& path);

}  // namespace kv::test
