// The user's private folder for what only the user's own processes may
// reach: the window-title sockets and the communication lock.
//
// $XDG_RUNTIME_DIR/kestravon/ when that runtime folder is the user's; else
// /tmp/kestravon-<uid>/. A folder is used only when it is the user's own, not
// a link, and mode 0700 (tightened when it is ours). When /tmp/kestravon-<uid>
// exists and is not private (another user made it first), the folder is
// kestravon-<uid>/ under the user's cache ($XDG_CACHE_HOME, else ~/.cache),
// and standard error says so once. Every program of the suite computes it
// alike from the same environment.
#pragma once
#include <optional>
#include <string>

namespace kv::private_folder {

// The folder with a trailing '/', created when missing and `create` is set;
// nullopt when none is usable (or, without `create`, none exists yet).
std::optional<std::string> get(bool create = true);

}  // namespace kv::private_folder
