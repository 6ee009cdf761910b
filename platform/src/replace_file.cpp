// The one routine that replaces a whole file; see platform/replace_file.h.
#include "platform/replace_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>

#include "open_retrying.h"
#include "platform/link_target.h"

namespace kv::replace_file {

namespace {

using detail::open_retrying;

constexpr int kNameTries = 100;
constexpr size_t kBaseKept = 200;  // room for the dot and the suffix within a file name

std::string folder_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ".<name>.XXXXXX" with six random letters and digits.
NameSource random_names(const std::string& target) {
  const std::string stem = "." + base_of(target).substr(0, kBaseKept) + ".";
  return [stem] {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device rd;
    std::string name = stem;
    for (int i = 0; i < 6; ++i) name += kChars[rd() % (sizeof kChars - 1)];
    return name;
  };
}

// Writes `bytes` at `offset` (-1: where the descriptor stands). Gives how
// many went: all of them, or errno says why not.
size_t write_all(int fd, std::string_view bytes, off_t offset = -1) {
  size_t done = 0;
  while (done < bytes.size()) {
    const char* from = bytes.data() + done;
    const size_t left = bytes.size() - done;
    const ssize_t n = offset < 0 ? ::write(fd, from, left) : ::pwrite(fd, from, left, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    if (n == 0) {
      errno = EIO;
      break;
    }
    done += static_cast<size_t>(n);
  }
  return done;
}

bool read_all(int fd, std::string& out) {
  char buf[65536];
  for (;;) {
    const ssize_t n = ::pread(fd, buf, sizeof buf, static_cast<off_t>(out.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buf, static_cast<size_t>(n));
  }
}

// Rewrites the open file `fd`, which holds `old`, with `bytes`. The room for
// the new length is taken first, so a full disk or a size limit refuses the
// save before a byte changes. A write that fails after that puts the old
// content back over what went (the old bytes' room is the file's already);
// a file that shrinks is cut only once all its new content is there.
bool rewrite(int fd, const std::string& old, std::string_view bytes) {
  int err = 0;
  size_t written = 0;
  if (!bytes.empty()) {
    while ((err = ::posix_fallocate(fd, 0, static_cast<off_t>(bytes.size()))) == EINTR) {
    }
  }
  if (err == 0) {
    written = write_all(fd, bytes, 0);
    if (written == bytes.size() && ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && ::fsync(fd) == 0)
      return true;
    err = errno;
  }
  if (written > 0) write_all(fd, old, 0);
  ::ftruncate(fd, static_cast<off_t>(old.size()));  // also what a reservation that failed part-way added
  ::fsync(fd);
  errno = err;
  return false;
}

// The rename or link is on disk only once its folder is; a folder that
// cannot be opened or flushed this way is left to the file system.
int sync_folder(const std::string& folder) {
  const int fd = open_retrying(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  int err = 0;
  if (::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP) err = errno;
  ::close(fd);
  return err;
}

}  // namespace

bool Replacement::fail(int err) {
  if (error_ == 0) error_ = err ? err : EIO;
  return false;
}

Replacement::Replacement(const std::string& path, Existing existing, NameSource names)
    : target_(path), existing_(existing) {
  if (path.empty()) {
    fail(ENOENT);
    return;
  }
  if (existing == Existing::Replace) {
    int refused = 0;
    std::string followed = kv::save_target(path, &refused);
    if (refused) {
      fail(refused);
      return;
    }
    target_ = std::move(followed);
  }
  struct stat st;
  bool exists = false;
  mode_t mode = 0666;  // a new file: less the umask, by the kernel
  if (::lstat(target_.c_str(), &st) == 0) {
    if (existing == Existing::Keep) {
      fail(EEXIST);
      return;
    }
    if (S_ISLNK(st.st_mode)) {  // a loop or a link that cannot be read
      fail(ELOOP);
      return;
    }
    if (S_ISDIR(st.st_mode)) {
      fail(EISDIR);
      return;
    }
    if (!S_ISREG(st.st_mode)) {
      fail(EINVAL);
      return;
    }
    // Read-only means no write bit at all (which even root respects here) or
    // none this user has.
    if ((st.st_mode & 0222) == 0 || ::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
      fail(EACCES);
      return;
    }
    exists = true;
    mode = st.st_mode & 07777;
    dev_ = st.st_dev;
    ino_ = st.st_ino;
  } else if (errno != ENOENT) {
    fail(errno);
    return;
  }

  const std::string folder = folder_of(target_);
  const std::string prefix = folder == "/" ? "/" : folder + "/";
  if (!names) names = random_names(target_);
  int err = EEXIST;
  for (int attempt = 0; attempt < kNameTries && err == EEXIST; ++attempt) {
    const std::string temp = prefix + names();
    // O_EXCL: never a name that exists, a link there included.
    fd_ = open_retrying(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, exists ? 0600 : mode);
    if (fd_ >= 0) {
      temp_ = temp;
      err = 0;
    } else {
      err = errno;
    }
  }
  if (fd_ >= 0) {
    if (exists && ::fchmod(fd_, mode) != 0) {
      fail(errno);
      discard();
    }
    return;
  }
  if (exists && (err == EACCES || err == EPERM)) {
    write_in_place(EACCES);  // the folder is closed to us, the file is not
    return;
  }
  fail(err);
}

Replacement::~Replacement() { discard(); }

void Replacement::write_in_place(int why) {
  // The old content is read first, to be put back if the rewrite fails.
  if (::faccessat(AT_FDCWD, target_.c_str(), R_OK, AT_EACCESS) != 0) {
    fail(why);
    return;
  }
  in_place_ = true;
}

bool Replacement::write(std::string_view bytes) {
  if (!ok() || done_) return false;
  if (in_place_) {
    pending_.append(bytes);
    return true;
  }
  if (write_all(fd_, bytes) != bytes.size()) {
    fail(errno);
    return false;
  }
  return true;
}

bool Replacement::commit_in_place() {
  const int fd = open_retrying(target_.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(errno);
  struct stat st;
  std::string old;
  bool good = ::fstat(fd, &st) == 0;
  if (good && (!S_ISREG(st.st_mode) || st.st_dev != dev_ || st.st_ino != ino_)) {
    errno = EAGAIN;  // another file stands there now
    good = false;
  }
  good = good && ::fcntl(fd, F_SETFL, 0) == 0 && read_all(fd, old) && rewrite(fd, old, pending_);
  const int err = errno;
  good = ::close(fd) == 0 && good;
  pending_.clear();
  return good ? true : fail(err);
}

bool Replacement::commit() {
  if (done_ || !ok()) {
    discard();
    return false;
  }
  done_ = true;
  if (in_place_) return commit_in_place();
  bool good = ::fsync(fd_) == 0;
  int err = errno;
  if (::close(fd_) != 0 && good) {
    good = false;
    err = errno;
  }
  fd_ = -1;
  if (good) {
    if (existing_ == Existing::Replace) {
      good = ::rename(temp_.c_str(), target_.c_str()) == 0;
    } else {
      // A hard link never replaces what appeared at the name meanwhile.
      good = ::link(temp_.c_str(), target_.c_str()) == 0;
    }
    if (!good) err = errno;
  }
  if (!good || existing_ == Existing::Keep) ::unlink(temp_.c_str());
  temp_.clear();
  if (!good) return fail(err);
  if (const int sync_err = sync_folder(folder_of(target_))) return fail(sync_err);
  return true;
}

void Replacement::discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
  pending_.clear();
  done_ = true;
}

bool replace(const std::string& path, std::string_view bytes, int* error) {
  Replacement r(path);
  r.write(bytes);
  const bool good = r.commit();
  if (!good && error) *error = r.error();
  return good;
}

}  // namespace kv::replace_file
