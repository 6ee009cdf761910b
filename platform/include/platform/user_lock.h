// A lock between processes of one user that no other user can take or
// block: an exclusive flock on a file in the user's private folder
// (platform/private_folder.h), together with a socket bound to the user's
// abstract name of the lock (private_folder::abstract_name). The name keeps
// the lock held when the folder is removed or moved away while it is held (a
// cache cleaner), and stands in for the file when there is no private folder.
// Another user may bind that name first; whose a bound name is comes from the
// kernel's socket diagnostics (NETLINK_SOCK_DIAG, as `ss -xl` reads them), so
// a name of another user's changes nothing while the file can be had. The
// holder's socket does not listen: connects to it are refused, and nothing
// another user does, nor any number of this user's takes, changes the
// answer. Where the diagnostics are missing (a kernel without unix_diag or
// older than 5.3) the holder listens and a taker reads the listener's
// credentials instead; then a full queue of that listener (thousands of
// connects nobody accepts) reads as no holder while the folder is gone.
// Nobody waits on the lock; the kernel releases it when the holder lets go
// or ends, and it is not inherited by started programs.
#pragma once
#include <string_view>

namespace kv::user_lock {

enum class Take { Held, Busy, Unavailable };

// What a holder holds; letting it go (release, destruction) frees the lock.
class Hold {
 public:
  Hold() = default;
  ~Hold() { release(); }
  Hold(Hold&& other) noexcept;
  Hold& operator=(Hold&& other) noexcept;
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

  bool held() const { return file_ >= 0 || name_ >= 0; }
  void release();

 private:
  friend Take try_take(std::string_view name, Hold* hold);
  int file_ = -1;  // the locked file in the private folder
  int name_ = -1;  // the socket bound to the abstract name
};

// Takes the lock `name` (a plain file name) without waiting; `hold` lets go
// of what it held first. Held: `hold` holds it. Busy: another holder of this
// user has it. Unavailable: neither the file nor the name can be had (no
// private folder, and the name is another user's or cannot be bound); nothing
// is held.
Take try_take(std::string_view name, Hold* hold);

}  // namespace kv::user_lock
