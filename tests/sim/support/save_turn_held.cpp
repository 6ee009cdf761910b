/*
 * Opens the file for writing and takes the suite's save turn on that descriptor; -1 when either
 * step fails.
 */
#include "save_turn_held.h"

#include <fcntl.h>
#include <unistd.h>

#include "save_turn.h"

namespace kv::test {

int hold_save_turn(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (kv::detail::save_turn::take(fd) == kv::detail::save_turn::Turn::Taken) return fd;
  ::close(fd);
  return -1;
}

}  // namespace kv::test
