// Internal: the turn that saves of one file by the suite take
// (platform/replace_file.h). It is a write lock (an open file description's
// own, F_OFD_SETLK) on the file's last possible byte, which no content
// reaches: only a descriptor open for writing can take it, so a reader's
// flock, or its fcntl read lock on its part of the file, never touches it.
// A reader's read lock that spans that byte too (one over the whole file)
// would keep the write lock off, but it is no save: a save waits only while
// another write lock holds the byte, and goes ahead without the turn when
// read locks alone keep it away.
#pragma once
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>

namespace kv::detail::save_turn {

enum class Turn { Taken, Held, Free };

inline struct flock span(short type) {
  struct flock lock{};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = INT64_MAX;
  lock.l_len = 1;
  return lock;
}

// Tries to take the turn on `fd` (open for writing). Taken: it is this
// descriptor's until it is closed. Held: another save holds it. Free: none
// does, yet it cannot be taken (read locks over it, or a file system that
// keeps no locks): the save goes ahead without it.
inline Turn take(int fd) {
  // Twice: a save that let the turn go between the two looks may have left
  // it free to take.
  for (int tries = 0;;) {
    struct flock lock = span(F_WRLCK);
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return Turn::Taken;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EACCES) return Turn::Free;
    // A read lock asked for conflicts with write locks only.
    struct flock probe = span(F_RDLCK);
    if (::fcntl(fd, F_OFD_GETLK, &probe) != 0) return Turn::Free;
    if (probe.l_type != F_UNLCK) return Turn::Held;
    if (++tries == 2) return Turn::Free;
  }
}

}  // namespace kv::detail::save_turn
