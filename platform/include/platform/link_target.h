// The file a save replaces. A save writes a temporary file beside its target
// and renames it into place; renamed over a symbolic link it would replace
// the link itself, so the target is the file the links lead to.
#pragma once
#include <string>

namespace kv {

// `path` with every symbolic link followed (relative links against their own
// folder). A link to a missing file gives that file's path; a loop or an
// unreadable link gives `path` itself.
std::string save_target(const std::string& path);

}  // namespace kv
