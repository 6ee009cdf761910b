// Files written or read under a fixed name in a folder other users may write
// to (the current folder, a shared debug folder): a name there is not
// trusted. A link at the name is never followed, a new file is created
// exclusively and readable by this user only, and an existing file is
// written or read only when it is a plain file of this user with no other
// name (a hard link would reach someone else's file all the same).
#pragma once
#include <cstdint>
#include <cstdio>

namespace kv::no_follow {

enum class Write { Truncate, Append };

// A descriptor open for writing (and reading when `read`), close-on-exec; a
// new file gets mode 0600. -1 with errno set when refused:
// ELOOP for a link, EPERM for a file of another user or with more than one
// name, EISDIR/EINVAL for a folder, fifo or device.
int open_write(const char* path, Write how, bool read = false);

// The same as a stdio stream. `mode` is that of fopen for writing: "w",
// "a", with "+" and "b"/"t" as there ("wb", "w+", "wt+", "ab"). nullptr
// when refused, as fopen gives for a file that cannot be written.
std::FILE* fopen_write(const char* path, const char* mode);

// The same for `name` in a folder the caller holds open (`folder`, a
// descriptor): the file made or written is in that folder whatever has been
// renamed to its name since.
int open_write_at(int folder, const char* name, Write how, bool read = false);
std::FILE* fopen_write_at(int folder, const char* name, const char* mode);

// Reading by the same rules: a descriptor open for reading, close-on-exec,
// or -1 with errno set as open_write sets it (ENOENT when nothing is there),
// or EFBIG for a file longer than `max_size` bytes, the most its format
// lets it be (named_file.h). Callers take a refused file as no file.
int open_read(const char* path, uint64_t max_size);
// The same as a stdio stream open for reading ("rb"); nullptr when refused.
std::FILE* fopen_read(const char* path, uint64_t max_size);

}  // namespace kv::no_follow
