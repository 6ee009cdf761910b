// Files and folders in the temporary folder ($TMPDIR, else /tmp). Each is
// created anew: never an existing name or a link, and reachable by its owner
// only.
#pragma once
#include <cstdio>
#include <string>

namespace kv {

struct TempFile {
  std::string path;            // empty when nothing was created
  std::FILE* file = nullptr;   // open for writing ("wb"); the caller closes it
};

// The temporary folder, without a trailing '/'.
std::string temp_folder();
// A new file named `prefix` followed by six unique characters.
TempFile create_temp_file(const std::string& prefix);
// A new folder named `prefix` followed by six unique characters, mode 0700:
// a place in the temporary folder where no one else can put or swap a name.
// Its path, or "" when it cannot be made.
std::string create_temp_folder(const std::string& prefix);
// Closes the written stream of `t` and gives the same file (not whatever its
// name leads to by now) open for reading from its start; nullptr when the
// writing or the reopening failed. t.file is closed either way.
std::FILE* read_back(TempFile& t);

}  // namespace kv
