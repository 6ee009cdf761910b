// The user's special folders, in place of the shell's special-folder calls.
#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

namespace kv::user_folders {

// The user's documents folder, as plenzo finds it, without a trailing '/':
// XDG_DOCUMENTS_DIR of user-dirs.dirs ($XDG_CONFIG_HOME, default ~/.config),
// "$HOME" expanded; else ~/Documents when it exists; else nullopt (the
// system gives none).
std::optional<std::string> documents();

// The user's home folder ($HOME) without a trailing '/', when it is one.
std::optional<std::string> home();

// Where the suite's folder of the user's own files that outlive a run lies
// (plenzo's access rules and debug log, scan's remembered conflict choice and
// conflict log), without a trailing '/': "ZEVO" in $XDG_DATA_HOME when that
// is an absolute path, else in .local/share of $HOME; nullopt when neither
// names a place (HOME unset, no absolute path, or "/"): the answer never
// depends on the current folder.
std::optional<std::string> data_path();

// The user's data folder, open: everything in it is reached through this
// descriptor (openat and the _at forms of named_file.h, no_follow.h and
// replace_file.h), never by its name again, so no folder renamed or swapped
// to that name after the check is read or written as the user's. Move-only;
// the descriptor closes with the object.
class DataFolder {
 public:
  // Takes over `fd`, a folder opened at `path`.
  DataFolder(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  DataFolder(DataFolder&& other) noexcept : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}
  DataFolder& operator=(DataFolder&& other) noexcept;
  DataFolder(const DataFolder&) = delete;
  DataFolder& operator=(const DataFolder&) = delete;
  ~DataFolder();

  // O_DIRECTORY, close-on-exec, opened without following a link.
  int fd() const { return fd_; }
  // The file `name` in it opened for reading, as named_file::open_read_at
  // opens it, when it is the user's alone too (own_folder.h): a file another
  // user may write (its mode or an ACL) is no file of the user's. -1 with
  // errno set, EACCES for such a file, which standard error names once (each
  // such file, however often it is looked at).
  int open_read(const char* name, uint64_t max_size) const;
  // The same as a stdio stream ("rb"); nullptr with errno set when refused.
  std::FILE* fopen_read(const char* name, uint64_t max_size) const;
  // Where it was opened, as text: for messages only.
  const std::string& path() const { return path_; }

 private:
  int fd_;
  std::string path_;
};

// data_path() opened, when that folder is the user's alone (own_folder.h,
// checked on the folder opened): the user's own, not a link, and no other
// user may write into it. nullopt with errno set when it is
// missing (ENOENT) or refused; a refused folder (or no place) is not used,
// and standard error says so once. What another user made or can change
// there is never taken for the user's own files.
std::optional<DataFolder> open_data();

// open_data(), made first when it is missing, with the folders on the way to
// it (mode 0700, as the user's data folders are made); nullopt with errno set
// when it is not a folder of the user's alone and cannot be made one.
std::optional<DataFolder> make_data();

}  // namespace kv::user_folders
