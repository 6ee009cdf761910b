// The file a save replaces. A save writes a temporary file beside its target
// and renames it into place; renamed over a symbolic link it would replace
// the link itself, so the target is the file the links lead to.
#pragma once
#include <string>

namespace kv {

// `path` with every symbolic link in it followed, at its last name and in
// its folders alike (relative links against their own folder), as a save
// walks it (platform/replace_file.h); `path` as it stands when it holds none.
// A link to a missing file gives that file's path, and one to a name with a
// '/' after it keeps the '/' (a folder); a loop gives `path` itself.
// A link in a sticky folder (/tmp and the like, or a team's shared folder),
// wherever in the path, is followed only when it is the user's own or the
// folder owner's, as the kernel does with fs.protected_symlinks in folders
// open to all: another user who may write there may have planted it to steer
// the save. For any other such link the result is "" and *error (when given)
// is EACCES, as for a file that cannot be written.
std::string save_target(const std::string& path, int* error = nullptr);

}  // namespace kv
