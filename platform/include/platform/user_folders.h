// The user's special folders, in place of the shell's special-folder calls.
#pragma once
#include <optional>
#include <string>

namespace kv::user_folders {

// The user's documents folder, as plenzo finds it, without a trailing '/':
// XDG_DOCUMENTS_DIR of user-dirs.dirs ($XDG_CONFIG_HOME, default ~/.config),
// "$HOME" expanded; else ~/Documents when it exists; else nullopt (the
// system gives none).
std::optional<std::string> documents();

// The user's home folder ($HOME) without a trailing '/', when it is one.
std::optional<std::string> home();

}  // namespace kv::user_folders
