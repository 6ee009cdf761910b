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

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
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
    in_place_ = true;  // the folder is closed to us, the file is not
    return;
  }
  fail(err);
}

Replacement::~Replacement() { discard(); }

bool Replacement::write(std::string_view bytes) {
  if (!ok() || done_) return false;
  if (in_place_) {
    pending_.append(bytes);
    return true;
  }
  if (!write_all(fd_, bytes)) {
    fail(errno);
    return false;
  }
  return true;
}

bool Replacement::commit_in_place() {
  const int fd = open_retrying(target_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(errno);
  struct stat st;
  bool good = ::fstat(fd, &st) == 0;
  if (good && (!S_ISREG(st.st_mode) || st.st_dev != dev_ || st.st_ino != ino_)) {
    errno = EAGAIN;  // another file stands there now
    good = false;
  }
  good = good && ::fcntl(fd, F_SETFL, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0 && write_all(fd, pending_) &&
         ::ftruncate(fd, static_cast<off_t>(pending_.size())) == 0 && ::fsync(fd) == 0;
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
