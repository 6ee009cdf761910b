// A file written beside its final path and renamed over it once complete,
// so that a reader (Docuvio reloading a sheet after a fixed wait, a user
// opening a list) never sees half a file, and a failed write leaves the old
// file as it was: the platform's one way of replacing a file.
#pragma once
#include <string>

#include "platform/replace_file.h"

namespace kv::sheet {

using ReplacingFile = kv::replace_file::Replacement;

// Removes the file at `path` (UTF-8) when one is there.
void remove_file(const std::string& path);

}  // namespace kv::sheet
