// Reading files the user names, or that come from outside the program
// (configurations, firmware, scripts, packages, sheets, settings files), and
// appending to one the user names.
// Such a name may lead to a fifo, a device or a folder as well as a file:
// the open never waits for a fifo's writer or a device, and only a regular
// file is handed back, so a name typed by mistake cannot hold the caller up
// for good nor feed it endless bytes. The one wait is the one any blocking
// open of a regular file makes: another program's lease on it (a file
// server's) is waited out until its holder lets it go or the kernel's
// lease-break time runs out, and the file is then read as any other.
// Without /proc the open is made again by name meanwhile, and a file still
// held after the kernel's default lease-break time is refused (EWOULDBLOCK),
// never said to be missing. A look that must not wait at all holds the file
// by HeldFile below.
// Links are followed: the name is the user's choice (names in folders others
// may write to are read by no_follow.h; a name in a folder held open, by the
// _at forms below).
//
// Every reader says how long its format lets a file be: a longer file is
// refused before a byte of it is read, so a huge file named by mistake costs
// neither the memory nor the time of reading it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace kv::named_file {

// For a caller that only looks whether a file is there, hands the open file
// to code that reads as much as it needs (a stream or handle), or reads no
// more than a fixed part of a file whose format sets no length.
inline constexpr uint64_t kAnySize = UINT64_MAX;

// A descriptor open for reading, close-on-exec, or -1 with errno set: EISDIR
// for a folder, EINVAL for a fifo, device or socket, EFBIG for a file longer
// than `max_size` bytes, else that of open(2) (ENOENT when nothing is there).
int open_read(const char* path, uint64_t max_size);
// The same as a stdio stream ("rb"); nullptr with errno set when refused.
std::FILE* fopen_read(const char* path, uint64_t max_size);
// The same for `name` in a folder the caller holds open (`folder`, a
// descriptor) and has checked on that descriptor: the file is looked up in
// that folder whatever has been renamed to its name since, and a link at
// `name` is not followed (ELOOP).
int open_read_at(int folder, const char* name, uint64_t max_size);
std::FILE* fopen_read_at(int folder, const char* name, uint64_t max_size);
// The whole file; nullopt with errno set when it cannot be opened or read
// (EFBIG also for a file that grows past `max_size` while it is read).
std::optional<std::string> read_all(const std::string& path, uint64_t max_size);

// Appending to a file the user names (encrypt's output): a descriptor open
// for appending, close-on-exec, the file made (0666 less the umask) when
// nothing is there. The path is walked as a save walks it
// (platform/replace_file.h): a link another user may have planted in a
// sticky folder, at the name or on the way, is refused (EACCES), and the file
// is made or opened in the folder whose path was checked. As for reading, the
// open waits on nothing but another program's lease on a regular file, and
// only a regular file is handed back, before a byte is written: -1 with
// errno set, EISDIR for a folder, EINVAL for a fifo, device or socket (ENXIO,
// as open(2) says it, for a fifo nobody reads), else that of open(2).
int open_append(const char* path);

// A file held open for reading, for a look that must not wait on another
// program (a folder's listing that describes each file): opened at once or
// not at all. Refused as open_read refuses a file, and with EWOULDBLOCK
// while another program's lease on it is being broken, without waiting for
// that. While it is held no program can take a write lease on the file, so
// a reader of name() does not wait on one either.
class HeldFile {
 public:
  explicit HeldFile(const char* path);
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  bool held() const { return fd_ >= 0; }
  // Why nothing is held (an errno value); 0 when the file is.
  int error() const { return error_; }
  // A name that leads to the held file itself, through its descriptor, where
  // the system has one (/proc); else the path it was opened by. Empty when
  // nothing is held.
  const std::string& name() const { return name_; }

 private:
  int fd_ = -1;
  int error_ = 0;
  std::string name_;
};

// A Save dialog asks before the file of the chosen name is replaced, about
// that name alone. A program that then writes another name (an extension
// put in or lower-cased) asks again, before anything is written, when
// something is at that name: the question, in the dialog's words, naming
// the file ("pk.scp already exists.\r\nDo you want to replace it?"); "" when
// the names are the same, nothing is at `written`, or it is the very file
// the dialog asked about (one file by both names, on a file system that
// ignores case).
std::string replace_question(const std::string& chosen, const std::string& written);

}  // namespace kv::named_file
