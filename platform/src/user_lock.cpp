// The user lock: flock on <private folder>/<name>. The file stays; removing
// it would let a second holder lock a new file of the same name.
#include "platform/user_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "open_retrying.h"
#include "platform/private_folder.h"

namespace kv::user_lock {

Take try_take(std::string_view name, int* fd) {
  *fd = -1;
  if (name.empty() || name.find('/') != std::string_view::npos) return Take::Unavailable;
  const auto dir = private_folder::get(true);
  if (!dir) return Take::Unavailable;
  const std::string path = *dir + std::string(name);
  const int f = detail::open_retrying(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (f < 0) return Take::Unavailable;
  struct stat st;
  if (::fstat(f, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
    ::close(f);
    return Take::Unavailable;
  }
  int r;
  do {
    r = ::flock(f, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    const int err = errno;
    ::close(f);
    return err == EWOULDBLOCK ? Take::Busy : Take::Unavailable;
  }
  *fd = f;
  return Take::Held;
}

}  // namespace kv::user_lock
