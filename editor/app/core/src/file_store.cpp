// Script files on disk.
#include "editor_core/file_store.h"

#include "platform/named_file.h"
#include "platform/replace_file.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::editor {

// errno is read right after the failed read, before any later call can change it. OpenScript tells
// EFBIG apart from other errors.
std::optional<std::string> PosixFileStore::Read(const std::string& path, uint64_t max_size, int& error) {
  auto bytes = kv::named_file::read_all(path, max_size);
  if (!bytes) error = errno;
  return bytes;
}

bool PosixFileStore::Replace(const std::string& link_or_file, const std::string& bytes, int& error) {
  return kv::replace_file::replace(link_or_file, bytes, &error);
}

// Nanoseconds since the epoch, from the POSIX st_mtim field: 10 s and 5 ns give 10000000005. A
// failed stat gives nullopt, which CheckReload treats as no change.
std::optional<WriteTime> PosixFileStore::LastWriteTime(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<WriteTime>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// True only when unlink succeeds.
bool PosixFileStore::Remove(const std::string& path) { return ::unlink(path.c_str()) == 0; }

// An empty string means no question is needed; SaveScript then writes without asking.
std::string PosixFileStore::ReplaceQuestion(const std::string& chosen, const std::string& written) {
  return kv::named_file::replace_question(chosen, written);
}

// saved selects the note for a save, otherwise the note for an open.
std::string PosixFileStore::OldCopyNote(const std::string& path, bool saved) {
  using kv::replace_file::Told;
  return kv::replace_file::old_copy_note(path, saved ? Told::Saved : Told::Open);
}

std::string PosixFileStore::FailureNote(const std::string& path, int error) {
  return kv::replace_file::failure_note(path, error);
}

}  // namespace kv::editor
