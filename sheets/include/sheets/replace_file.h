// A file written beside its final path and renamed over it once complete,
// so that a reader (Docuvio reloading a sheet after a fixed wait, a user
// opening a list) never sees half a file, and a failed write leaves the old
// file as it was.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace kv::sheet {

class ReplacingFile {
 public:
  // Creates a new temporary file in the folder of `path` (UTF-8), or of the
  // file a symbolic link at `path` leads to, which the commit then replaces
  // (the link stays). ok() is false when it cannot be created.
  explicit ReplacingFile(const std::string& path);
  ~ReplacingFile();  // removes the temporary file unless committed
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  bool ok() const { return fd_ >= 0 && !failed_; }
  // False once any write has failed; later writes do nothing.
  bool write(std::string_view bytes);
  // Closes the file and renames it over the path: true when the new file
  // stands at the path. On false the temporary file is gone and the path
  // keeps what it held.
  bool commit();
  // Closes and removes the temporary file.
  void discard();

 private:
  std::string path_;
  std::string temp_;
  int fd_ = -1;
  bool failed_ = false;
};

// Removes the file at `path` (UTF-8) when one is there.
void remove_file(const std::string& path);

}  // namespace kv::sheet
