// Internal: the turn that saves of one file by the suite take
// (platform/replace_file.h), and the mark of a save still writing an old
// copy. It is a write lock (an open file description's own, F_OFD_SETLK) on
// the file's last possible byte, offset INT64_MAX, and nothing else: only a
// descriptor open for writing can take it, so a reader's flock, or its fcntl
// read lock on its part of the file, never touches it.
//
// Only that lock is the suite's. The kernel reports a lock it finds in the
// way (F_OFD_GETLK) by where it starts, and the turn is the one lock that
// starts at INT64_MAX: a lock another program takes over the whole file
// (lockf, fcntl with a length of 0) starts at 0, and one over a part of it,
// or from the program's place in the file to the end, starts where that part
// or place is, within what files hold, even where it covers that byte too.
// Such a lock is no save: a save goes ahead without the turn while one keeps
// the turn off, as it does while a reader's read lock over the whole file
// does.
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

// What holds the turn's byte on the file open as `fd` (for reading or
// writing) against a save: Held for a save of the suite (the turn), Free
// for none, or for another program's lock that spans the byte. `*other`
// (when given) tells that last case; false with errno set when the system
// cannot say.
inline bool look(int fd, Turn* found, bool* other = nullptr) {
  // A read lock asked for conflicts with write locks only.
  struct flock probe = span(F_RDLCK);
  if (::fcntl(fd, F_OFD_GETLK, &probe) != 0) return false;
  const bool save = probe.l_type == F_WRLCK && probe.l_start == INT64_MAX;
  *found = save ? Turn::Held : Turn::Free;
  if (other) *other = probe.l_type != F_UNLCK && !save;
  return true;
}

// Tries to take the turn on `fd` (open for writing). Taken: it is this
// descriptor's until it is closed. Held: another save holds it. Free: none
// does, yet it cannot be taken (another program's lock over it, or a file
// system that keeps no locks): the save goes ahead without it.
inline Turn take(int fd) {
  // Twice: a save that let the turn go between the two looks may have left
  // it free to take.
  for (int tries = 0;;) {
    struct flock lock = span(F_WRLCK);
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return Turn::Taken;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EACCES) return Turn::Free;
    Turn found = Turn::Free;
    bool other = false;
    if (!look(fd, &found, &other)) return Turn::Free;
    if (found == Turn::Held) return Turn::Held;
    if (other) return Turn::Free;
    if (++tries == 2) return Turn::Free;
  }
}

// Whether a save of the suite still holds `fd`'s file, open for reading:
// an old copy its save still writes, which is none left behind.
inline bool held(int fd) {
  Turn found = Turn::Free;
  return look(fd, &found) && found == Turn::Held;
}

}  // namespace kv::detail::save_turn
