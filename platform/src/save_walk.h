// Internal: the walk every writer of a path the user names makes to the
// place it writes (platform/replace_file.h, named_file.h, and save_target of
// platform/link_target.h), one name at a time from descriptors, as the kernel
// walks a path: each folder is opened relative to the one before without
// following a link, a link is judged where it is met (the sticky-folder rule
// of link_target.h) and its own names are walked in its place, and the last
// name is left to the writer, who creates or opens it relative to the folder
// found. What is checked is what is written: a folder swapped for a link
// after it was opened changes nothing, and one swapped before is met as the
// link it is.
#pragma once
#include <string>
#include <utility>

namespace kv::detail {

// Where a save writes: a folder, open (O_PATH), and the last name in it.
class SavePlace {
 public:
  SavePlace() = default;
  ~SavePlace();
  SavePlace(SavePlace&& other) noexcept
      : folder_(std::exchange(other.folder_, -1)),
        name_(std::move(other.name_)),
        path_(std::move(other.path_)),
        refused_(other.refused_) {}
  SavePlace& operator=(SavePlace&&) = delete;
  SavePlace(const SavePlace&) = delete;

  int folder() const { return folder_; }
  // The folder's descriptor, the caller's to close from then on.
  int release() { return std::exchange(folder_, -1); }
  // The last name, never empty, no '/'.
  const std::string& name() const { return name_; }
  // The path with its links followed, spelt as the caller spelt it where it
  // holds none: for messages and for what the caller tells the user.
  const std::string& path() const { return path_; }
  // The walk met a link it may not follow (EACCES).
  bool refused() const { return refused_; }

 private:
  friend int walk_to_save(const std::string&, bool, SavePlace*);
  int folder_ = -1;
  std::string name_;
  std::string path_;
  bool refused_ = false;
};

// Walks `path` to the folder and the name a save of it writes. A link at the
// last name is followed too when `follow_last` (a file that is replaced or
// appended to), else left for the writer to find (a name that must be new).
// 0, or the errno the kernel gives for a file created there (ENOENT and
// ENOTDIR for a folder on the way that is missing or none, EISDIR for a path
// that names a folder, one that ends in '/', "/." or "/..", also through a
// link, ELOOP for more than 40 links), or EACCES for a link in a sticky folder
// that is neither the user's nor the folder owner's. *out gets what was
// walked: its path() also when the walk stopped (the rest of the path as it
// stands), its folder only on success.
int walk_to_save(const std::string& path, bool follow_last, SavePlace* out);

// The absolute path of the open folder `dir`; "" when the system cannot say.
std::string path_of_folder(int dir);

}  // namespace kv::detail
