// Internal: the names and the place of the old copy a rewrite in place keeps
// of a file (platform/replace_file.h), shared by the rewrite that makes it and
// the look-up that finds one an interrupted save left.
#pragma once
#include <sys/types.h>

#include <string>

namespace kv::detail::old_copy {

// The old copy's name beside a file named `name`; "" when that would be too
// long for a name (the copy then goes to the data folder).
std::string beside_name(const std::string& name);

// Its name in the data folder's folder of old copies, for the file `name` in
// the folder whose absolute path is `folder`: the file's name (cut to a
// length a name can take) and a key of its whole path.
std::string kept_name(const std::string& folder, const std::string& name);

// The folder of old copies in the user's data folder (user_folders.h), open,
// when it is the user's alone; made first (mode 0700) when `create`. -1 with
// errno set otherwise. *path (when given) gets its path, for messages.
int copies_folder(bool create, std::string* path);

// Whether `user` could have saved the file open as `file` (a descriptor of
// any kind, O_PATH too): its owner, root, or one its access ACL (or, without
// one, its mode) lets write it, by the user's own groups (this process's
// where `user` is its own, else the user database's). A file at a copy's
// name counts as a copy only when its owner could: anyone else may have
// planted it in a folder open to them.
bool could_save(uid_t user, int file);

}  // namespace kv::detail::old_copy
