// Opening a regular file without waiting on anything else a name may lead
// to, and on the file only while another program's lease on it is broken;
// shared by the readers of named_file.h and no_follow.h, and by the
// writers of named_file.h and replace_file.h.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace kv::detail {

// Opens `name` in the open folder `dir` (AT_FDCWD: the current one) with
// `flags` (`mode` for O_CREAT) and O_NONBLOCK: a fifo or a device there never
// holds the open up. The one wait kept is the one a blocking open makes for
// a regular file while the kernel breaks another program's lease on it (a
// file server's; the non-blocking open fails with EWOULDBLOCK then): that
// file, found by the name as the open would find it (a link followed unless
// `flags` hold O_NOFOLLOW), is opened again, blocking, through a descriptor
// of its own, so the open goes on once the lease is let go or the kernel's
// lease-break time runs out, and never waits on anything put at the name
// meanwhile. Where that descriptor cannot be opened again (no /proc), the
// non-blocking open is made again by name, as the kernel lets it, until the
// lease is let go or the kernel's default lease-break time is past. The
// descriptor (which may still be non-blocking), or -1 with errno set: that
// of open(2), EWOULDBLOCK for a file still held after that time, or EINVAL
// where what stands at the name after such a failure is no regular file.
// Shared by every reader and writer here.
int open_named_at(int dir, const char* name, int flags, mode_t mode = 0);
// Opens `path` read-only, close-on-exec, with `extra_flags` (O_NOFOLLOW)
// added, by open_named_at: never waiting on a fifo or a device, and on
// another program's lease only as a blocking open does. What is opened is
// checked on the descriptor and the descriptor is handed back blocking, its
// status in *st. -1 with errno set: EISDIR for a folder, EINVAL for anything
// else but a regular file, EFBIG for a file longer than `max_size` bytes,
// else that of open(2).
int open_regular(const char* path, int extra_flags, uint64_t max_size, struct stat* st);
// The same for `path` in the open folder `dir` (AT_FDCWD: the current one).
int open_regular_at(int dir, const char* path, int extra_flags, uint64_t max_size, struct stat* st);
// `fd` as a stdio stream for reading ("rb"), which then owns it; nullptr for
// -1 or when no stream can be made (the descriptor is closed, errno kept).
std::FILE* read_stream(int fd);
// Appends what `fd` holds from where it stands to its end to `out`; false
// with errno set when a read fails, EFBIG when `out` would grow past
// `max_size` bytes (a file may grow after its size was looked at).
bool read_rest(int fd, std::string& out, uint64_t max_size);

}  // namespace kv::detail
