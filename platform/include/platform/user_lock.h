// A lock between processes of one user that no other user can take or
// block: an exclusive flock on a file in the user's private folder
// (platform/private_folder.h). Nobody waits on it; the kernel releases it when
// the descriptor is closed or the holder ends, and it is not inherited by
// started programs.
#pragma once
#include <string_view>

namespace kv::user_lock {

enum class Take { Held, Busy, Unavailable };

// Takes the lock `name` (a plain file name) without waiting. Held: *fd is
// the descriptor holding it (closing it releases the lock). Busy: another
// descriptor of this user holds it. Unavailable: no private folder or the
// file cannot be opened; nothing is held.
Take try_take(std::string_view name, int* fd);

}  // namespace kv::user_lock
