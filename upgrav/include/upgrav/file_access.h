// Files named by the upgrade library's callers: paths arrive as system code
// page text and are converted to file-system paths here.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace kv::upg {

// The file-system (UTF-8) form of a system code page path.
std::string upg_fs_path(const char* ansi_path);
// Size in bytes, or -1 when it cannot be taken.
int64_t upg_file_size(const char* ansi_path);
// Opened for binary reading, or null (so is what is not a regular file, and
// a file longer than a firmware package may be: nothing sent is longer).
std::FILE* upg_open_read(const char* ansi_path);
// 0 when the first four bytes read "GKPC" or "CPKG", -1 when the file cannot
// be opened or read, -2 for other bytes.
int upg_package_magic_ok(const char* ansi_path);

}  // namespace kv::upg
