// The files library's part of the UI context: the one first-match search
// (dir_listing.cpp only).
#pragma once
#include <cstddef>
#include <vector>

#include "libplenzo/core/files/dir_listing.h"

namespace kv::ui {

struct FilesPart {
  std::vector<FindData> found;  // what find_first_file matched
  size_t next = 0;              // the entry find_next_file hands over next
};

// The installed context's part, made at its first use; null when no context
// is installed.
FilesPart* files_part();

}  // namespace kv::ui
