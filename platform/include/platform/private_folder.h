// The user's private folder for what only the user's own processes may
// reach: the window-title sockets and the communication lock.
//
// $XDG_RUNTIME_DIR/kestravon/ when that runtime folder is the user's own and
// closed to others; else kestravon-<uid>/ under the user's cache folder
// ($XDG_CACHE_HOME, else ~/.cache). Never a name in a folder others share:
// where it lies depends only on this user's environment and folders, so every
// process of the user finds the same one, whatever other users create or
// remove. It is used only when it is the user's own, not a link, and mode
// 0700 (tightened when it is ours); when none is usable, standard error says
// so once.
#pragma once
#include <optional>
#include <string>

namespace kv::private_folder {

// The folder with a trailing '/', created when missing and `create` is set;
// nullopt when none is usable (or, without `create`, none exists yet).
std::optional<std::string> get(bool create = true);

}  // namespace kv::private_folder
