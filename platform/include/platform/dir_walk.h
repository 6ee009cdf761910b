// The entries of one folder with their kind, size and modification time, in
// the order the file system gives them.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace kv::dir {

enum class Kind { File, Folder, Other };  // Other: devices, pipes, sockets, broken links

struct Entry {
  const char* name;  // without the folder; valid during the call
  Kind kind;         // of what a link points to
  uint64_t size;
  int64_t mtime;  // seconds since 1970-01-01 UTC
};

// Calls `fn` for every entry, "." and ".." included; `fn` answers false to
// stop. False when the folder cannot be read.
bool walk(const std::string& folder, const std::function<bool(const Entry&)>& fn);

}  // namespace kv::dir
