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

// Where the suite's folder of the user's own files that outlive a run lies
// (plenzo's access rules and debug log, scan's remembered conflict choice and
// conflict log), without a trailing '/': "ZEVO" in $XDG_DATA_HOME when that
// is an absolute path, else in .local/share of $HOME; nullopt when neither
// names a place (HOME unset, no absolute path, or "/"): the answer never
// depends on the current folder.
std::optional<std::string> data_path();

// data_path() when it is a folder of the user's alone (own_folder.h): the
// user's own, not a link, and no other user may write into it. nullopt with
// errno set when it is missing (ENOENT) or refused; a refused folder (or no
// place) is not used, and standard error says so once. What another user
// made or can change there is never taken for the user's own files.
std::optional<std::string> data();

// data(), made first when it is missing, with the folders on the way to it
// (mode 0700, as the user's data folders are made); nullopt with errno set
// when it is not a folder of the user's alone and cannot be made one.
std::optional<std::string> make_data();

}  // namespace kv::user_folders
