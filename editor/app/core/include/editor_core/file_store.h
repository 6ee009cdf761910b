// The files the document controller reads and writes.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace kv::editor {

// A last-write time, nanoseconds since the epoch.
using WriteTime = int64_t;

class FileStore {
 public:
  virtual ~FileStore() = default;
  // The whole regular file; nullopt with `error`, the system error number, on
  // failure: EFBIG for a file longer than `max_size` bytes, refused before
  // anything is read.
  virtual std::optional<std::string> Read(const std::string& path, uint64_t max_size, int& error) = 0;
  // Replaces the file with `bytes` (platform/replace_file.h): a failed save
  // leaves the old file whole, a symbolic link stays and the file it leads to
  // is replaced, a read-only file is refused.
  virtual bool Replace(const std::string& path, const std::string& bytes, int& error) = 0;
  virtual std::optional<WriteTime> LastWriteTime(const std::string& path) = 0;
  virtual bool Remove(const std::string& path) = 0;
  // The question before `written` is replaced when the user chose `chosen`
  // (platform/named_file.h); "" when there is nothing to ask.
  virtual std::string ReplaceQuestion(const std::string& chosen, const std::string& written) = 0;
  // Where the old content of `path` is kept when a save of it was
  // interrupted, as the user is told on opening it or, `saved`, after a save
  // that landed; "" when it is kept nowhere.
  virtual std::string OldCopyNote(const std::string& path, bool saved) = 0;
  // The lines told under a save of `path` that failed with `error` (another
  // save under way, an old copy in the way); "" when there are none.
  virtual std::string FailureNote(const std::string& path, int error) = 0;
};

// The real file system.
class PosixFileStore : public FileStore {
 public:
  std::optional<std::string> Read(const std::string& path, uint64_t max_size, int& error) override;
  bool Replace(const std::string& path, const std::string& bytes, int& error) override;
  std::optional<WriteTime> LastWriteTime(const std::string& path) override;
  bool Remove(const std::string& path) override;
  std::string ReplaceQuestion(const std::string& chosen, const std::string& written) override;
  std::string OldCopyNote(const std::string& path, bool saved) override;
  std::string FailureNote(const std::string& path, int error) override;
};

}  // namespace kv::editor
