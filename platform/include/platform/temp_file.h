// Files in the temporary folder ($TMPDIR, else /tmp). Each is created anew:
// never an existing file or a link, and readable and writable by its owner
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
// A new file named `prefix` + `name`; when that name is taken, `name` gets
// "-1", "-2", ... (up to 100 tries).
TempFile create_named_temp_file(const std::string& prefix, const std::string& name);

}  // namespace kv
