// Removing a sheet's file; replacing one is the platform's
// (platform/replace_file.h).
#include "sheets/replace_file.h"

#include <unistd.h>

namespace kv::sheet {

void remove_file(const std::string& path) {
  if (!path.empty()) ::unlink(path.c_str());
}

}  // namespace kv::sheet
