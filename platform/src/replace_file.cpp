// The one routine that replaces a whole file; see platform/replace_file.h.
#include "platform/replace_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <utility>

#include "acl_xattr.h"
#include "old_copy.h"
#include "open_regular.h"
#include "open_retrying.h"
#include "path_parts.h"
#include "platform/clock.h"
#include "save_turn.h"
#include "save_walk.h"

namespace kv::replace_file {

namespace {

using detail::base_of;
using detail::Closing;
using detail::openat_retrying;

constexpr int kNameTries = 100;
constexpr size_t kBaseKept = 200;  // room for the dot and the suffix within a file name
constexpr int kRandomChars = 6;
// How long a save waits for another save of the same file to end (virtual
// ms: a large file's rewrite with its copy, on a busy machine), and how often
// it looks.
constexpr uint64_t kLockWaitMs = 10000;
constexpr uint32_t kLockLookMs = 10;

// ".<name>." before the random letters and digits.
std::string stem_of(const std::string& target) { return "." + base_of(target).substr(0, kBaseKept) + "."; }

NameSource random_names(const std::string& target) {
  return [stem = stem_of(target)] {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device rd;
    std::string name = stem;
    for (int i = 0; i < kRandomChars; ++i) name += kChars[rd() % (sizeof kChars - 1)];
    return name;
  };
}

// The name a temporary keeps while it lives: the name drawn for it, then its
// inode number. No name a person gives can carry the number the file system
// gives the file only once it is made, and the clean-up below takes only a
// file whose name carries its own: a user's file of any name is never taken
// for a temporary.
std::string marked(const std::string& temp, ino_t ino) { return temp + "." + std::to_string(ino); }

// Whether `name` has the form of a marked temporary of `stem`; *number then
// points at the inode number it carries.
bool marked_name_of(const char* name, const std::string& stem, const char** number) {
  if (std::strncmp(name, stem.c_str(), stem.size()) != 0) return false;
  const char* p = name + stem.size();
  for (int n = 0; n < kRandomChars; ++n, ++p)
    if (!((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9'))) return false;
  if (*p != '.') return false;
  *number = p + 1;
  return true;
}

bool earlier(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Gives the file `from` in the folder `dir` the name `to`, never over
// anything there (EEXIST). Where the file system refuses to be asked that
// way, a hard link, which never replaces either, takes the new name and the
// old one goes. 0 or the errno.
int rename_new(int dir, const std::string& from, const std::string& to) {
  if (::renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  if (::linkat(dir, from.c_str(), dir, to.c_str(), 0) != 0) return errno;
  ::unlinkat(dir, from.c_str(), 0);
  return 0;
}

// Makes the file without a name first (O_TMPFILE), locked, and gives it its
// marked name by a hard link: it is never seen unmarked, so a save killed at
// any step leaves nothing the clean-up cannot take. The descriptor (*temp
// gets its name, *made its status); -1 with errno set: EEXIST when something
// is at that name, anything else where the file system makes no such file
// or gives it no name this way.
int create_unnamed(int dir, const std::string& name, mode_t mode, std::string* temp, struct stat* made) {
  const int fd = openat_retrying(dir, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  ::flock(fd, LOCK_EX | LOCK_NB);  // nobody else can reach it yet
  const std::string kept = ::fstat(fd, made) == 0 ? marked(name, made->st_ino) : std::string();
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (kept.empty() || ::linkat(AT_FDCWD, self.c_str(), dir, kept.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    const int err = errno;
    ::close(fd);
    errno = err;
    return -1;
  }
  *temp = kept;
  return fd;
}

// Creates a new file in the folder `dir` (mode `mode`) under a name from
// `names` that marks it as a temporary of this routine (marked), locked for
// as long as it lives (no later save's clean-up takes it then). Where the
// file system cannot make it without a name first (create_unnamed), it is
// made under the name itself, locked, and renamed to its marked name: a name
// taken, or a file that another process locked or removed meanwhile, gives
// way to the next name, and where no name can be given it keeps the first; a
// save killed before the rename then leaves it for the user to remove. The
// descriptor (*temp gets its name, *made its status), or -1 with errno set.
int create_marked(int dir, const NameSource& names, mode_t mode, std::string* temp, struct stat* made) {
  bool unnamed = true;
  int err = EEXIST;
  for (int attempt = 0; attempt < kNameTries && err == EEXIST; ++attempt) {
    const std::string name = names();
    if (unnamed) {
      const int fd = create_unnamed(dir, name, mode, temp, made);
      if (fd >= 0) return fd;
      if (errno == EEXIST) continue;  // something was planted there
      unnamed = false;  // the named way says what the folder refuses, if anything
    }
    // O_EXCL: never a name that exists, a link there included.
    const int fd = openat_retrying(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
      err = errno;
      continue;
    }
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
    if (::fstat(fd, made) != 0) {
      err = errno;
      ::unlinkat(dir, name.c_str(), 0);
      ::close(fd);
      break;
    }
    if (!locked || made->st_nlink == 0) {
      if (made->st_nlink != 0) ::unlinkat(dir, name.c_str(), 0);
      ::close(fd);
      continue;
    }
    const std::string kept = marked(name, made->st_ino);
    const int renamed = rename_new(dir, name, kept);
    if (renamed == EEXIST) {  // something was planted there
      ::unlinkat(dir, name.c_str(), 0);
      ::close(fd);
      continue;
    }
    *temp = renamed == 0 ? kept : name;
    return fd;
  }
  errno = err;
  return -1;
}

// The open folder `dir` again, for reading its entries or flushing it (the
// descriptor held may be one that can do neither); -1 when it cannot be.
int readable(int dir) { return openat_retrying(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

// Removes the temporary files of `stem` in the folder `folder` that saves
// killed part-way left: plain files with one name whose name carries their
// own inode number, the user's, older than `now` and locked by no save still
// writing (each holds its lock from before it takes the marked name).
void remove_left_behind(int folder, const std::string& stem, uid_t user, const timespec& now) {
  const int listed = readable(folder);
  if (listed < 0) return;
  DIR* dir = ::fdopendir(listed);
  if (!dir) {
    ::close(listed);
    return;
  }
  const int dfd = ::dirfd(dir);
  while (const dirent* e = ::readdir(dir)) {
    const char* number = nullptr;
    if (!marked_name_of(e->d_name, stem, &number)) continue;
    struct stat named;
    if (::fstatat(dfd, e->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) ||
        named.st_nlink != 1 || std::to_string(named.st_ino) != number || named.st_uid != user ||
        !earlier(named.st_mtim, now))
      continue;
    const int fd = ::openat(dfd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened;
    if (::fstat(fd, &opened) == 0 && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0)
      ::unlinkat(dfd, e->d_name, 0);
    ::close(fd);
  }
  ::closedir(dir);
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

enum class Rewritten { Landed, PutBack, Broken };

// Rewrites the open file `fd`, which holds `old`, with `bytes`. The room for
// the new length is taken first, so a full disk or a size limit refuses the
// save before a byte changes. A write that fails after that puts the old
// content back over what went (the old bytes' room is the file's already);
// a file that shrinks is cut only once all its new content is there. Broken:
// not even the old content could be put back (errno says why the save
// failed).
Rewritten rewrite(int fd, const std::string& old, std::string_view bytes) {
  int err = 0;
  size_t written = 0;
  if (!bytes.empty()) {
    while ((err = ::posix_fallocate(fd, 0, static_cast<off_t>(bytes.size()))) == EINTR) {
    }
  }
  if (err == 0) {
    written = write_all(fd, bytes, 0);
    if (written == bytes.size() && ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && ::fsync(fd) == 0)
      return Rewritten::Landed;
    err = errno;
  }
  bool back = written == 0 || write_all(fd, old, 0) == old.size();
  // Also what a reservation that failed part-way added.
  back = ::ftruncate(fd, static_cast<off_t>(old.size())) == 0 && back;
  back = ::fsync(fd) == 0 && back;
  errno = err;
  return back ? Rewritten::PutBack : Rewritten::Broken;
}

// The rename or link is on disk only once its folder is; a folder that
// cannot be opened or flushed this way is left to the file system.
void sync_folder(int folder) {
  const int fd = readable(folder);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// In a sticky folder only the file's owner, the folder's owner or root may
// rename over a file.
bool rename_refused(int folder, uid_t user, uid_t file_owner) {
  struct stat dir;
  return user != 0 && file_owner != user && ::fstat(folder, &dir) == 0 && (dir.st_mode & S_ISVTX) != 0 &&
         dir.st_uid != user;
}

// Opens `name` in the folder `dir` with `flags` (for writing; never waiting
// on a fifo or a device, and on another program's lease only as a blocking
// open does: open_regular.h) and takes the turn of saves of the file
// (save_turn.h), which every save of the suite holds while it rewrites the
// file in place or renames another file over it: a save that finds it held
// waits its turn, kLockWaitMs at most. Only another save holding it makes a
// save wait; a reader's lock never does.
// Once it is taken, the file must still stand at the name (a save may have
// renamed another over it meanwhile), else the one there now is opened and
// tried. The descriptor, or -1 with errno set: EBUSY when the wait ran out
// (EINTR when the thread was asked to stop), else why the file could not be
// opened.
int open_locked(int dir, const std::string& name, int flags) {
  uint64_t until = 0;
  for (;;) {
    const int fd = detail::open_named_at(dir, name.c_str(), flags);
    if (fd < 0) return -1;
    // From the first open on: a lease's wait is the kernel's, bounded by it.
    if (until == 0) until = kv::clock::now_ms() + kLockWaitMs;
    int err = 0;
    while (detail::save_turn::take(fd) == detail::save_turn::Turn::Held) {
      if (kv::clock::now_ms() >= until) {
        err = EBUSY;
        break;
      }
      if (!kv::clock::sleep(kLockLookMs)) {
        err = EINTR;
        break;
      }
    }
    struct stat opened, named;
    if (err == 0 && ::fstat(fd, &opened) == 0 &&
        (::fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != opened.st_dev ||
         named.st_ino != opened.st_ino)) {
      ::close(fd);
      if (kv::clock::now_ms() < until) continue;
      err = EBUSY;
    }
    if (err == 0) return fd;
    ::close(fd);
    errno = err;
    return -1;
  }
}

// The access ACL (the kernel's form) of a copy, made by another user than
// the file's owner, of the file whose ACL is `acl` (none: the mode's bits in
// `st` stand for one): the saver, who owns the copy, may read and write it;
// the file's owner is named with the permissions the owner had, read at
// least; everyone else gets what the file gave them in effect (each entry
// through the file's mask). Where the copy could not take the file's group
// (`grouped` false), the copy's own group gets nothing and the file's group
// is named instead. The mask is what the entries need. "" for an ACL of a
// form not known.
std::string copy_acl(const std::string& acl, const struct stat& st, bool grouped) {
  using detail::AclEntry;
  using detail::kNoAclId;
  auto entries = detail::acl_entries(acl);
  if (!entries) return {};
  if (entries->empty()) {
    const auto bits = [&](int shift) { return static_cast<uint16_t>(st.st_mode >> shift & 7); };
    *entries = {{detail::kUserObj, bits(6), kNoAclId}, {detail::kGroupObj, bits(3), kNoAclId},
                {detail::kOther, bits(0), kNoAclId}};
  }
  uint16_t owners = 0, mask = 7;
  for (const AclEntry& e : *entries) {
    if (e.tag == detail::kUserObj) owners = e.perm;
    if (e.tag == detail::kMask) mask = e.perm;
  }
  std::vector<AclEntry> out;
  auto name_group = [&](uint32_t gid, uint16_t perm) {
    for (AclEntry& e : out)
      if (e.tag == detail::kGroup && e.id == gid) {
        e.perm |= perm;
        return;
      }
    out.push_back({detail::kGroup, perm, gid});
  };
  for (const AclEntry& e : *entries) {
    switch (e.tag) {
      case detail::kUserObj:
        out.push_back({detail::kUserObj, 6, kNoAclId});
        break;
      case detail::kUser:
        if (e.id != st.st_uid) out.push_back({detail::kUser, static_cast<uint16_t>(e.perm & mask), e.id});
        break;
      case detail::kGroupObj:
        out.push_back({detail::kGroupObj, static_cast<uint16_t>(grouped ? e.perm & mask : 0), kNoAclId});
        if (!grouped) name_group(st.st_gid, static_cast<uint16_t>(e.perm & mask));
        break;
      case detail::kGroup:
        name_group(e.id, static_cast<uint16_t>(e.perm & mask));
        break;
      case detail::kOther:
        out.push_back(e);
        break;
      default:  // the mask, made anew below
        break;
    }
  }
  out.push_back({detail::kUser, static_cast<uint16_t>(owners | 4), st.st_uid});
  uint16_t group_class = 0;
  for (const AclEntry& e : out)
    if (e.tag == detail::kUser || e.tag == detail::kGroupObj || e.tag == detail::kGroup) group_class |= e.perm;
  out.push_back({detail::kMask, group_class, kNoAclId});
  return detail::acl_bytes(out);
}

// Gives `copy`, a copy of the open file `file` (its status `st`), the file's
// group where the saver may, and who else may read the file: its access
// ACL, or its mode's group and other bits (the owner's are the saver's). A
// saver who is not the file's owner names the owner in the copy's ACL, so
// the owner can still read the old content. It never reaches anyone the file
// did not. Whether the file's owner may read the copy: false where the saver
// is another user and the copy can take no ACL (a file system that keeps
// none), where it stays the saver's alone.
bool share_like(int copy, int file, const struct stat& st) {
  struct stat made;
  if (::fstat(copy, &made) != 0) return false;
  const bool grouped = ::fchown(copy, static_cast<uid_t>(-1), st.st_gid) == 0;
  std::string acl;
  auto get = [&](void* buf, size_t size) { return ::fgetxattr(file, detail::kAccessAcl, buf, size); };
  const bool read = detail::read_acl(get, &acl);
  if (made.st_uid != st.st_uid) {
    const std::string given = read ? copy_acl(acl, st, grouped) : std::string();
    return !given.empty() && ::fsetxattr(copy, detail::kAccessAcl, given.data(), given.size(), 0) == 0;
  }
  // The owner's own copy: the owner reads it, whoever else may.
  if (!grouped || !read) return true;
  if (!acl.empty()) {
    ::fsetxattr(copy, detail::kAccessAcl, acl.data(), acl.size(), 0);
    return true;
  }
  if (::fremovexattr(copy, detail::kAccessAcl) == 0 || errno == ENODATA || errno == ENOTSUP)
    ::fchmod(copy, (st.st_mode & 0077) | 0600);
  return true;
}

// The file's folder refuses the copy (where the user's data folder takes it).
bool may_not_make(int err) { return err == EACCES || err == EPERM || err == EROFS || err == ENAMETOOLONG; }

// A copy beside the file that the file's owner could not read (share_like):
// it goes to the saver's data folder instead.
constexpr int kOwnerShutOut = -1;
// Something at the copy's name beside the file that no save can have left:
// no regular file, or one whose owner could not have saved the file
// (old_copy::could_save). It is left as it is, and the copy goes to the
// saver's data folder.
constexpr int kNoCopy = -2;

// The old content of a file rewritten in place, kept whole in a file of its
// own from before the first byte of the file changes until the file holds
// one whole content again. Beside the file where the user may make a file
// there that the file's owner can read, so whoever may read the file finds
// it; else in the user's data folder, which outlives a restart as the file
// does. It takes its name only once whole and flushed: until then it is a
// temporary of this routine (marked), which the clean-up of killed saves
// takes. A copy that an interrupted save left is never replaced: it holds the
// content that save would have lost (old_copy.h names and finds it); beside
// the file, anything at that name but a regular file whose owner could have
// saved the file is none. The copy holds the turn of saves (save_turn.h)
// while its save runs, so the look-up does not take it for one left behind.
class OldCopy {
 public:
  OldCopy() = default;
  ~OldCopy() {
    for (int fd : {fd_, folder_})
      if (fd >= 0) ::close(fd);
  }
  OldCopy(const OldCopy&) = delete;
  OldCopy& operator=(const OldCopy&) = delete;

  // Writes `old`, the content of `file` (open; its status `st`), named
  // `name` in the folder `dir`, to its copy, flushed with its folder. 0, or
  // the errno: EEXIST when a copy stands at its name (a file there that is
  // none is left as it is, and the copy goes to the data folder).
  int keep(int dir, const std::string& name, int file, const struct stat& st, const std::string& old) {
    int beside = ENAMETOOLONG;
    if (const std::string copy = detail::old_copy::beside_name(name); !copy.empty()) {
      beside = write_in(dir, copy, file, &st, old);
      if (beside == 0 || beside == EEXIST) return beside;
    }
    const std::string folder = detail::path_of_folder(dir);
    const Closing copies{folder.empty() ? -1 : detail::old_copy::copies_folder(true, nullptr)};
    int err = folder.empty() ? ENOENT : errno;
    if (copies.fd >= 0) err = write_in(copies.fd, detail::old_copy::kept_name(folder, name), file, nullptr, old);
    return err == 0 || err == EEXIST || beside == kOwnerShutOut || beside == kNoCopy || may_not_make(beside) ? err
                                                                                                            : beside;
  }

  // Removes the copy, once the file holds one whole content again; its lock
  // goes after it.
  void remove() {
    if (folder_ < 0) return;
    ::unlinkat(folder_, name_.c_str(), 0);
    sync_folder(folder_);
    for (int* fd : {&fd_, &folder_}) {
      ::close(*fd);
      *fd = -1;
    }
  }

 private:
  // The copy `name` in `folder`, new, holding the turn, shared as `like`
  // (or the user's alone), holding `old`. 0 or the errno (kOwnerShutOut:
  // the file's owner could not read it; EEXIST: a copy stands at the name,
  // kNoCopy: a file that is none, beside the file); nothing is left on
  // failure.
  int write_in(int folder, const std::string& name, int file, const struct stat* like, const std::string& old) {
    auto standing = [&] {
      struct stat there;
      if (::fstatat(folder, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0) return errno;
      return like && (!S_ISREG(there.st_mode) || !detail::old_copy::could_save(there.st_uid, file)) ? kNoCopy : EEXIST;
    };
    if (const int there = standing(); there != ENOENT) return there;
    std::string temp;
    struct stat made;
    Closing copy{create_marked(folder, random_names(name), 0600, &temp, &made)};
    if (copy.fd < 0) return errno;
    remove_left_behind(folder, stem_of(name), made.st_uid, made.st_mtim);
    // Held until the copy goes (or this save ends): the look-up takes no copy
    // a save still writes for one left behind.
    detail::save_turn::take(copy.fd);
    int err = 0;
    if (like && !share_like(copy.fd, file, *like))
      err = kOwnerShutOut;
    else if (write_all(copy.fd, old) != old.size() || ::fsync(copy.fd) != 0)
      err = errno ? errno : EIO;
    else if ((folder_ = ::fcntl(folder, F_DUPFD_CLOEXEC, 0)) < 0)
      err = errno;
    else
      err = rename_new(folder, temp, name);
    if (err == EEXIST && standing() == kNoCopy) err = kNoCopy;  // it appeared meanwhile
    if (err != 0) {
      ::unlinkat(folder, temp.c_str(), 0);
      if (folder_ >= 0) ::close(std::exchange(folder_, -1));
      return err;
    }
    name_ = name;
    fd_ = std::exchange(copy.fd, -1);
    sync_folder(folder_);
    return 0;
  }

  int fd_ = -1;      // the copy, locked
  int folder_ = -1;  // where it is
  std::string name_;
};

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
  // The folder is looked up once, walked to from descriptors: every step
  // after is made in the folder found here. A link at the last name is
  // followed only to a file replaced: a name kept must be new.
  detail::SavePlace place;
  const int err = detail::walk_to_save(path, existing == Existing::Replace, &place);
  target_ = place.path();
  if (err != 0) {
    fail(err);
    return;
  }
  name_ = place.name();
  dir_ = place.release();
  start(std::move(names));
}

Replacement::Replacement(int folder, const std::string& name, Existing existing, NameSource names)
    : target_(name), name_(name), existing_(existing) {
  if (name.empty() || name.find('/') != std::string::npos) {
    fail(name.empty() ? ENOENT : EINVAL);
    return;
  }
  dir_ = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (dir_ < 0) {
    fail(errno);
    return;
  }
  start(std::move(names));
}

void Replacement::start(NameSource names) {
  struct stat st;
  bool exists = false;
  mode_t mode = 0666;  // a new file: less the umask, by the kernel
  std::string acl;     // the file's access ACL as the kernel keeps it; empty: none
  int acl_unread = 0;  // why it could not be read
  // Looked at through a descriptor of its own, so that the ACL read is the
  // one of the file whose mode is checked.
  const Closing old{openat_retrying(dir_, name_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC)};
  if (old.fd >= 0 && ::fstat(old.fd, &st) == 0) {
    if (existing_ == Existing::Keep) {
      fail(EEXIST);
      return;
    }
    // By the path a loop or a link that cannot be read; in a folder held
    // open, any link: none is followed there.
    if (S_ISLNK(st.st_mode)) {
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
    // none this user has; the system says which (a read-only file system too).
    if ((st.st_mode & 0222) == 0) {
      fail(EACCES);
      return;
    }
    if (::faccessat(dir_, name_.c_str(), W_OK, AT_EACCESS) != 0) {
      fail(errno);
      return;
    }
    // One that cannot be read is kept by rewriting it in place, as below.
    if (!detail::access_acl_of(old.fd, &acl)) acl_unread = errno;
    exists = true;
    mode = st.st_mode & 07777;
    dev_ = st.st_dev;
    ino_ = st.st_ino;
  } else if (errno != ENOENT) {
    fail(errno);
    return;
  }

  if (!names) names = random_names(name_);
  struct stat made;
  fd_ = create_marked(dir_, names, exists ? 0600 : mode, &temp_, &made);
  const int err = errno;
  if (fd_ < 0) {
    if (exists && (err == EACCES || err == EPERM)) {
      write_in_place(EACCES);  // the folder is closed to us, the file is not
      return;
    }
    fail(err);
    return;
  }
  remove_left_behind(dir_, stem_of(name_), made.st_uid, made.st_mtim);
  if (!exists) return;
  if (rename_refused(dir_, made.st_uid, st.st_uid)) {
    write_in_place(EPERM);
    return;
  }
  // The file stays its owner's and keeps its group, as text editors keep
  // them: given to the new file where the user may (the owner only root
  // may give), else kept by rewriting the file in place. Before the mode, as
  // a change of owner or group clears the set-id bits.
  const uid_t owner = made.st_uid != st.st_uid ? st.st_uid : static_cast<uid_t>(-1);
  const gid_t group = made.st_gid != st.st_gid ? st.st_gid : static_cast<gid_t>(-1);
  if ((owner != static_cast<uid_t>(-1) || group != static_cast<gid_t>(-1)) && ::fchown(fd_, owner, group) != 0) {
    write_in_place(errno);
    return;
  }
  // Who else may read and write it stays as it was, by the same rule: its
  // access ACL (whose mask the mode's group bits are) given as it is, and
  // none where it had none, not the one the folder's default ACL gave the new
  // file. No step opens the new file wider than the old: the inherited ACL
  // goes before the mode is set, and the ACL, which sets the mode's other
  // bits, follows the set-id bits and the owner's.
  if (acl_unread != 0) {
    write_in_place(acl_unread);
    return;
  }
  if (acl.empty()) {
    if (::fremovexattr(fd_, detail::kAccessAcl) != 0 && errno != ENODATA && errno != ENOTSUP) {
      write_in_place(errno);
      return;
    }
    if (::fchmod(fd_, mode) != 0) {
      fail(errno);
      discard();
    }
    return;
  }
  if (::fchmod(fd_, mode & ~077) != 0) {
    fail(errno);
    discard();
    return;
  }
  if (::fsetxattr(fd_, detail::kAccessAcl, acl.data(), acl.size(), 0) != 0) write_in_place(errno);
}

Replacement::~Replacement() {
  discard();
  if (dir_ >= 0) ::close(dir_);
}

void Replacement::write_in_place(int why) {
  drop_temp();
  // The old content is read first, to be put back if the rewrite fails.
  if (::faccessat(dir_, name_.c_str(), R_OK, AT_EACCESS) != 0) {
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
  // Locked until the file holds one whole content again: the copy is made and
  // removed under the lock too.
  const Closing file{open_locked(dir_, name_, O_RDWR | O_NOFOLLOW | O_CLOEXEC)};
  if (file.fd < 0) return fail(errno);
  struct stat st;
  std::string old;
  if (::fstat(file.fd, &st) != 0) return fail(errno);
  if (!S_ISREG(st.st_mode) || st.st_dev != dev_ || st.st_ino != ino_) return fail(EAGAIN);  // another file stands there now
  if (::fcntl(file.fd, F_SETFL, 0) != 0 || !detail::read_rest(file.fd, old, UINT64_MAX)) return fail(errno);
  OldCopy copy;
  if (const int err = copy.keep(dir_, name_, file.fd, st, old)) return fail(err);
  const Rewritten done = rewrite(file.fd, old, pending_);
  const int err = errno;
  pending_.clear();
  // Only while the file holds neither content whole does the copy stay.
  if (done != Rewritten::Broken) copy.remove();
  // The rewrite flushed the file: a close that fails changes nothing in it.
  return done == Rewritten::Landed ? true : fail(err);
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
  if (good) {
    if (existing_ == Existing::Replace) {
      // Not while a save rewrites the file in place: that save would land in
      // a file no longer at the name and be lost. The file is opened for
      // writing, which changes nothing in it, to take the turn.
      const int held = open_locked(dir_, name_, O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
      if (held < 0 && (errno == EBUSY || errno == EINTR)) {
        good = false;
        err = errno;
      } else {
        good = ::renameat(dir_, temp_.c_str(), dir_, name_.c_str()) == 0;
        if (!good) err = errno;
      }
      if (held >= 0) ::close(held);
    } else {
      // A hard link never replaces what appeared at the name meanwhile.
      good = ::linkat(dir_, temp_.c_str(), dir_, name_.c_str(), 0) == 0;
      if (!good) err = errno;
    }
  }
  if (good && existing_ == Existing::Replace) temp_.clear();  // renamed: nothing left to remove
  drop_temp();  // flushed already: closing only lets the lock go
  if (!good) return fail(err);
  // The new content stands from the rename on, whether the folder can be
  // flushed or not: the save is not undone, so it is not called failed.
  sync_folder(dir_);
  return true;
}

void Replacement::drop_temp() {
  // Removed before its lock goes with the descriptor.
  if (!temp_.empty()) {
    ::unlinkat(dir_, temp_.c_str(), 0);
    temp_.clear();
  }
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

void Replacement::discard() {
  drop_temp();
  pending_.clear();
  done_ = true;
}

namespace {

bool replace_whole(Replacement& r, std::string_view bytes, int* error) {
  r.write(bytes);
  const bool good = r.commit();
  if (!good && error) *error = r.error();
  return good;
}

}  // namespace

bool replace(const std::string& path, std::string_view bytes, int* error) {
  Replacement r(path);
  return replace_whole(r, bytes, error);
}

bool replace_at(int folder, const std::string& name, std::string_view bytes, int* error) {
  Replacement r(folder, name);
  return replace_whole(r, bytes, error);
}

}  // namespace kv::replace_file
