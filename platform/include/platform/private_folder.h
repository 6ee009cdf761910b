// The user's private folder for what only the user's own processes may
// reach: the window-title sockets and the communication lock.
//
// /run/user/<uid>/kestravon/ when that runtime folder exists and is the
// user's own and closed to others; else kestravon-<uid>/ in the .cache folder
// of the user's home as the password database names it. The place follows
// from the user alone, never from the environment (XDG_RUNTIME_DIR, HOME and
// XDG_CACHE_HOME differ between a desktop's terminal and one opened with su
// or sudo -u) nor from a name in a folder others share, so every process of
// the user finds the same folder whatever others create or remove. A base
// folder counts as closed when no other user may write into it: writable by
// its group only when that is the user's primary group and no other user is
// in it. The folder is used only when it is the user's own, not a link, and
// mode 0700 (tightened when it is ours); when none is usable, standard error
// says so once. KESTRAVON_PRIVATE_ROOT (tests) names a folder that stands
// for / in both places.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace kv::private_folder {

// The folder with a trailing '/', created (again) when missing and `create`
// is set; nullopt when none is usable (or, without `create`, none exists yet).
std::optional<std::string> get(bool create = true);

// `name` as a name of this user's in the abstract socket namespace
// ("kestravon/<uid>/<name>"), which every process of the user finds with or
// without a private folder, and which no removal moves. Another user may
// bind it too: whose a bound name is has to be checked. (With
// KESTRAVON_PRIVATE_ROOT set, the names of that root are apart.)
std::string abstract_name(std::string_view name);

}  // namespace kv::private_folder
