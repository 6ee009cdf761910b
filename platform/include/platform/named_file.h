// Reading files the user names, or that come from outside the program
// (configurations, firmware, scripts, packages, sheets, settings files).
// Such a name may lead to a fifo, a device or a folder as well as a file:
// the open never waits for a writer or a device, and only a regular file is
// handed back, so a name typed by mistake cannot hold the caller up for good
// nor feed it endless bytes. Links are followed: the name is the user's
// choice (names in folders others may write to are read by no_follow.h).
#pragma once
#include <cstdio>
#include <optional>
#include <string>

namespace kv::named_file {

// A descriptor open for reading, close-on-exec, or -1 with errno set: EISDIR
// for a folder, EINVAL for a fifo, device or socket, else that of open(2)
// (ENOENT when nothing is there).
int open_read(const char* path);
// The same as a stdio stream ("rb"); nullptr with errno set when refused.
std::FILE* fopen_read(const char* path);
// The whole file; nullopt with errno set when it cannot be opened or read.
std::optional<std::string> read_all(const std::string& path);

}  // namespace kv::named_file
