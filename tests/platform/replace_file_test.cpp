// Replacing a whole file: modes, groups, ACLs, read-only files, links (planted
// ones too), closed and shared folders, names planted where the work file
// goes, work files a killed save left, a full disk, and two writers at once.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "acl.h"
#include "file_text.h"
#include "lease_holder.h"
#include "local_accounts.h"
#include "other_user.h"
#include "platform/clock.h"
#include "platform/named_file.h"
#include "platform/replace_file.h"
#include "replace_checks.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
namespace rf = kv::replace_file;
using kv::test::lease_held;
using kv::test::LocalAccounts;
using kv::test::OtherUser;
using kv::test::PlainFileUser;
using kv::test::TempDir;

namespace replace_file_test {

using kv::test::read_text;
using kv::test::write_text;

mode_t mode_of(const fs::path& p) {
  struct stat st{};
  return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

struct stat stat_of(const fs::path& p) {
  struct stat st{};
  ::lstat(p.c_str(), &st);
  return st;
}

// Makes `p` look an hour old.
void age(const fs::path& p) {
  const timespec hour_ago[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  ::utimensat(AT_FDCWD, p.c_str(), hour_ago, AT_SYMLINK_NOFOLLOW);
}

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

// 0 when `owner` may read and write `p`, else the errno that says why not.
int owner_access(const fs::path& p, uid_t owner) {
  OtherUser user(owner, [&](const OtherUser::Child&) { return ::access(p.c_str(), R_OK | W_OK) == 0 ? 0 : errno; });
  return user.wait();
}

// 0 when `uid`, in the supplementary `groups`, may read `p`, else the errno
// that says why not.
int read_access(const fs::path& p, uid_t uid, const std::vector<gid_t>& groups = {}) {
  OtherUser user(uid, [&](const OtherUser::Child&) { return ::access(p.c_str(), R_OK) == 0 ? 0 : errno; }, groups);
  return user.wait();
}

// Makes every later fsetxattr(2) of this process fail as on a file system
// that keeps no ACLs (ENOTSUP): for a child process only.
bool refuse_setting_attributes() {
  sock_filter code[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fsetxattr, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOTSUP),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(code)), code};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Makes every later open of a file without a name (O_TMPFILE) fail as on a
// file system that makes none (EOPNOTSUPP): for a child process only.
bool refuse_unnamed_files() {
  sock_filter code[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),  // the flags' low half
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, O_TMPFILE & ~O_DIRECTORY, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(code)), code};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// A save in a child process (as `uid`, with the supplementary `groups`) held
// where it first makes the system call `call`: a seccomp listener makes the
// call wait in the kernel until the test answers. The test may then kill the
// child there, as a crash or a killed session ends a save, or let it go on.
class HeldSave {
 public:
  HeldSave(uid_t uid, long call, const std::function<int()>& save, const std::vector<gid_t>& groups = {})
      : child_(
            uid,
            [&](const OtherUser::Child& child) {
              if (!listen_to(call, child.ready_fd)) return 200;
              child.ready();
              return save();
            },
            groups) {}
  ~HeldSave() {
    if (child_.pid() > 0) ::kill(child_.pid(), SIGKILL);
    child_.wait();
    if (drainer_.joinable()) drainer_.join();
    for (int fd : {listener_, pidfd_})
      if (fd >= 0) ::close(fd);
  }
  HeldSave(const HeldSave&) = delete;
  HeldSave& operator=(const HeldSave&) = delete;

  // True once the child waits in the call (after pass(), in the next one);
  // false when it ended without making it.
  bool held() {
    if (listener_ < 0) {
      if (!child_.wait_ready()) return false;
      pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, child_.pid(), 0));
      if (pidfd_ < 0) return false;
      listener_ = static_cast<int>(::syscall(SYS_pidfd_getfd, pidfd_, kListenerFd, 0));
      if (listener_ < 0) return false;
    }
    return next(listener_, pidfd_, &call_);
  }
  // The file the held call is made on (its first argument, a descriptor).
  // One made without a name shows none in /proc ("#<inode> (deleted)"):
  // the name it has been given since is looked up in its folder.
  fs::path held_file() const {
    std::error_code ec;
    const std::string fd = "/proc/" + std::to_string(child_.pid()) + "/fd/" + std::to_string(call_.data.args[0]);
    const fs::path shown = fs::read_symlink(fd, ec);
    struct stat held{}, named{};
    if (ec || ::stat(fd.c_str(), &held) != 0) return shown;
    auto same = [&](const fs::path& p) {
      return ::lstat(p.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
    };
    if (same(shown)) return shown;
    for (const auto& e : fs::directory_iterator(shown.parent_path(), ec))
      if (same(e.path())) return e.path();
    return shown;
  }
  // Lets the held call run; held() waits for the next.
  void pass() { answer(listener_, call_.id); }
  // Kills the child where it waits: the call never runs. The first `landed`
  // bytes of a held write (pwrite) land first, as they do when a kill comes
  // part-way through a write.
  void kill(size_t landed = 0) {
    land(landed);
    ::kill(child_.pid(), SIGKILL);
  }
  // A held write fails part-way: its first `landed` bytes land and it says
  // so, and the next write fails with `error`. Every later call runs.
  void fail_part_way(size_t landed, int error) {
    answer(listener_, call_.id, static_cast<ssize_t>(land(landed)));
    seccomp_notif call{};
    if (next(listener_, pidfd_, &call)) answer(listener_, call.id, -1, error);
    drain();
  }
  // Lets the call run, and every later one.
  void go() {
    answer(listener_, call_.id);
    drain();
  }
  // The child's exit status (128 + the signal when killed).
  int wait() {
    const int status = child_.wait();
    if (drainer_.joinable()) drainer_.join();
    return status;
  }

 private:
  static constexpr int kListenerFd = 200;

  // In the child: every later call `call` waits for the listener, which is
  // at kListenerFd, but the one on the descriptor `passed` (the test's pipe).
  static bool listen_to(long call, int passed) {
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(call), 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(passed), 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(code)), code};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    const int fd =
        static_cast<int>(::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &program));
    return fd >= 0 && ::dup2(fd, kListenerFd) == kListenerFd;
  }
  // The next held call into *call; false once the child has ended.
  static bool next(int listener, int pidfd, seccomp_notif* call) {
    for (;;) {
      pollfd fds[2] = {{listener, POLLIN, 0}, {pidfd, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if ((fds[0].revents & POLLIN) == 0) return false;  // the child ended
      *call = {};
      if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, call) == 0) return true;
      if (errno != EINTR && errno != ENOENT) return false;
    }
  }
  // Lets the call run; or, given a result, ends it with that result (-1:
  // failed with `error`) without running it.
  static void answer(int listener, __u64 id, std::optional<ssize_t> result = std::nullopt, int error = 0) {
    seccomp_notif_resp resp{};
    resp.id = id;
    if (result) {
      resp.val = *result;
      resp.error = *result < 0 ? -error : 0;
    } else {
      resp.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
    }
    ::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &resp);
  }
  // Writes what the held write (pwrite, or write where its descriptor
  // stands) would write first, `landed` bytes at most, in its place; gives
  // how many.
  size_t land(size_t landed) {
    const size_t n = std::min<size_t>(landed, call_.data.args[2]);
    std::string bytes(n, '\0');
    iovec mine{bytes.data(), n}, its{reinterpret_cast<void*>(call_.data.args[1]), n};
    if (n == 0 || ::process_vm_readv(child_.pid(), &mine, 1, &its, 1, 0) != static_cast<ssize_t>(n)) return 0;
    const std::string fd_name = std::to_string(call_.data.args[0]);
    const std::string file = "/proc/" + std::to_string(child_.pid()) + "/fd/" + fd_name;
    off_t at = static_cast<off_t>(call_.data.args[3]);
    if (call_.data.nr != __NR_pwrite64) {
      std::ifstream info("/proc/" + std::to_string(child_.pid()) + "/fdinfo/" + fd_name);
      std::string key;
      info >> key >> at;  // "pos:"
    }
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    const bool written = ::pwrite(fd, bytes.data(), n, at) == static_cast<ssize_t>(n);
    ::close(fd);
    EXPECT_TRUE(written);
    return written ? n : 0;
  }
  // Answers every later call by letting it run.
  void drain() {
    drainer_ = std::thread([listener = listener_, pidfd = pidfd_] {
      seccomp_notif call{};
      while (next(listener, pidfd, &call)) answer(listener, call.id);
    });
  }

  OtherUser child_;
  int pidfd_ = -1, listener_ = -1;
  seccomp_notif call_{};
  std::thread drainer_;
};

// The old copies of `path` that `uid` is told of, found in a child as that
// user with its own data folder `data_home`; *kept (when given) gets each
// one's place and saver, as "<in data folder 0/1> <saver>", with " named"
// where the note names the saver's data folder.
std::vector<std::string> copies_found_by(uid_t uid, const fs::path& data_home, const fs::path& path,
                                         std::vector<std::string>* kept = nullptr) {
  OtherUser finder(uid, [&](const OtherUser::Child& child) {
    ::setenv("XDG_DATA_HOME", data_home.c_str(), 1);
    const std::string note = rf::old_copy_note(path.string());
    for (const rf::KeptCopy& copy : rf::kept_copies(path.string())) {
      // A copy in a data folder is told with whose folder it is.
      const bool whose = note.find(copy.path + ", in " + copy.saver_name + "'s data folder") != std::string::npos;
      child.say(copy.path + "\n" + std::to_string(copy.in_data_folder) + " " + std::to_string(copy.saver) +
                (whose ? " named" : "") + "\n");
    }
    return 0;
  });
  std::vector<std::string> copies;
  std::istringstream said(finder.heard());
  for (std::string line, whose; std::getline(said, line) && std::getline(said, whose);) {
    copies.push_back(line);
    if (kept) kept->push_back(whose);
  }
  finder.wait();
  return copies;
}

// Every file under `dir`.
std::set<std::string> files_under(const fs::path& dir) {
  std::set<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator(); ++it)
    if (!it->is_directory()) out.insert(it->path().string());
  return out;
}

// Each test has a data folder of its own, where a rewrite in place of a file
// in a closed folder keeps its old copy.
class ReplaceFile : public ::testing::Test {
 protected:
  void SetUp() override { old_mask_ = ::umask(022); }
  void TearDown() override { ::umask(old_mask_); }
  TempDir dir_{"kv-replace-"};
  TempDir data_{"kv-replace-data-"};
  kv::test::ScopedEnv data_home_{"XDG_DATA_HOME", data_.path().string()};
  const fs::path& dir() const { return dir_.path(); }
  // The data home of `uid`, another user's, made when missing.
  fs::path data_home(uid_t uid) const {
    const fs::path home = data_.path() / std::to_string(uid);
    if (fs::create_directory(home)) {
      EXPECT_EQ(::chown(home.c_str(), uid, uid), 0);
      ::chmod(data_.path().c_str(), 0711);  // reached by its owner
    }
    return home;
  }
  mode_t old_mask_ = 0;
};

// Each case prepares the folder and names the path written; the check then
// looks at what the replacement left. Rows marked `root` give files to other
// users, which needs root (as in CI); rows saved `as` another uid save in a
// child switched to it, a member of the team group.
TEST_F(ReplaceFile, TargetsAndTheirOutcome) {
  constexpr uid_t kAlice = kv::test::kOtherUid, kBob = 54323;
  constexpr gid_t kTeam = 54324;
  constexpr uid_t kCarol = 54325, kOutsider = 54326;
  // The user database lists alice, bob and carol in the team's group, as a
  // team's members are; whoever else plants a file is in none of it.
  std::optional<LocalAccounts> accounts;
  if (kv::test::can_switch_user()) {
    accounts.emplace(std::vector<LocalAccounts::User>{{kAlice, {kTeam}}, {kBob, {kTeam}}, {kCarol, {kTeam}}});
    ASSERT_TRUE(accounts->ok());
  }
  auto own = [](const fs::path& p, uid_t uid, gid_t gid, mode_t mode) {
    EXPECT_EQ(::lchown(p.c_str(), uid, gid), 0) << p;
    if (!fs::is_symlink(p)) ::chmod(p.c_str(), mode);
  };
  const fs::path shared = dir() / "w", victim = dir() / "victim";
  // A shared sticky folder, another user's link in it to `to`.
  auto planted = [&](mode_t folder_mode, uid_t folder_owner, uid_t link_owner, const fs::path& to) {
    write_text(victim, "old");
    fs::create_directory(shared);
    own(shared, folder_owner, folder_owner, folder_mode);
    fs::create_symlink(to, shared / "out.conf");
    own(shared / "out.conf", link_owner, link_owner, 0);
    return shared / "out.conf";
  };
  // `folder`, made with its owner, group and mode, holding k.conf ("old").
  ino_t ino = 0;
  auto placed = [&](const fs::path& folder, uid_t folder_uid, gid_t folder_gid, mode_t folder_mode, uid_t uid,
                    gid_t gid, mode_t mode) {
    fs::create_directory(folder);
    own(folder, folder_uid, folder_gid, folder_mode);
    write_text(folder / "k.conf", "old");
    own(folder / "k.conf", uid, gid, mode);
    ino = stat_of(folder / "k.conf").st_ino;
    return folder / "k.conf";
  };
  // Whose the file is after the save, and whether it is still the one placed
  // (rewritten in place).
  auto owned = [&](const fs::path& p, bool same_file, uid_t uid, gid_t gid) {
    const struct stat st = stat_of(p);
    EXPECT_EQ(st.st_ino == ino, same_file);
    EXPECT_EQ(st.st_uid, uid);
    EXPECT_EQ(st.st_gid, gid);
  };
  struct Case {
    const char* what;
    std::function<fs::path()> prepare;
    int error;  // 0: written
    std::function<void()> check;
    bool root = false;
    uid_t as = 0;      // 0: this process
    bool acl = false;  // needs a file system that keeps ACLs
    bool killed = false;  // killed (SIGKILL) once the first byte of its rewrite in place lands
    bool in_copy = false;  // killed once the first byte of its old copy lands instead
    bool no_acls = false;  // saved where no ACL can be given
    // Killed instead once its n-th temporary is made, before that takes its
    // name (held at its n-th flock: 1 the file's own, 2 its copy's).
    int at_flock = 0;
  };
  using E = kv::test::AclEntry;
  std::string acl;
  const bool acls = kv::test::acls_kept(dir());
  // Readers of `p` hold their locks on it: a shared flock and a read lock
  // over the whole file.
  std::vector<int> readers;
  auto read_locked = [&](const fs::path& p) {
    const int a = ::open(p.c_str(), O_RDONLY | O_CLOEXEC), b = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(::flock(a, LOCK_SH), 0);
    struct flock whole{};
    whole.l_type = F_RDLCK;
    whole.l_whence = SEEK_SET;
    EXPECT_EQ(::fcntl(b, F_OFD_SETLK, &whole), 0);
    readers = {a, b};
    return p;
  };
  auto readers_gone = [&] {
    for (int fd : readers) ::close(fd);
    readers.clear();
  };
  // Another program holds a write lock on `p` from `from` to its end (0:
  // the whole file), its open file's own, or by lockf(3), the process's.
  auto write_locked = [&](const fs::path& p, off_t from, bool by_lockf) {
    const int fd = ::open(p.c_str(), O_RDWR | O_CLOEXEC);
    struct flock lock{};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = from;
    EXPECT_EQ(by_lockf ? ::lockf(fd, F_TLOCK, 0) : ::fcntl(fd, F_OFD_SETLK, &lock), 0);
    readers.push_back(fd);
    return p;
  };
  // Another program's lease on the file, let go at the kernel's asking.
  std::unique_ptr<OtherUser> leaser;
  // Something at the copy's name beside the team file that is no file: it
  // is neither told nor in the way, and stays as it was.
  auto no_copy_there = [&](bool (*kind)(const fs::path&)) {
    const fs::path file = dir() / "team" / "k.conf", there = dir() / "team" / "k.conf.old~";
    owned(file, true, kBob, kTeam);
    EXPECT_TRUE(kind(there));
    EXPECT_TRUE(rf::old_copies(file.string()).empty());
    EXPECT_TRUE(copies_found_by(kBob, data_home(kBob), file).empty()) << "nor to the file's owner";
    EXPECT_TRUE(copies_found_by(kAlice, data_home(kAlice), file).empty()) << "nor to the saver";
  };
  // A save killed part-way left no copy: nothing is told, and the next save
  // lands and leaves nothing behind.
  auto next_save_lands = [&] {
    const fs::path file = dir() / "team" / "k.conf";
    EXPECT_EQ(read_text(file), "old");
    EXPECT_TRUE(rf::old_copies(file.string()).empty());
    EXPECT_TRUE(copies_found_by(kAlice, data_home(kAlice), file).empty());
    OtherUser again(kAlice, [&](const OtherUser::Child&) {
      ::setenv("XDG_DATA_HOME", data_home(kAlice).c_str(), 1);
      int e = 0;
      rf::replace(file.string(), "newer", &e);
      return e;
    }, {kTeam});
    EXPECT_EQ(again.wait(), 0);
    EXPECT_EQ(read_text(file), "newer");
    EXPECT_EQ(names_in(dir() / "team"), std::set<std::string>{"k.conf"}) << "what the killed save cut went";
  };
  const std::vector<Case> cases = {
      {"a private file stays private",
       [&] {
         write_text(dir() / "f", "old");
         ::chmod((dir() / "f").c_str(), 0600);
         return dir() / "f";
       },
       0, [&] { EXPECT_EQ(mode_of(dir() / "f"), 0600u); }},
      {"other modes are kept too",
       [&] {
         write_text(dir() / "f", "old");
         ::chmod((dir() / "f").c_str(), 0751);
         return dir() / "f";
       },
       0, [&] { EXPECT_EQ(mode_of(dir() / "f"), 0751u); }},
      {"a new file gets 0666 less the umask", [&] { return dir() / "f"; }, 0,
       [&] { EXPECT_EQ(mode_of(dir() / "f"), 0644u); }},
      {"a read-only file is refused",
       [&] {
         write_text(dir() / "f", "old");
         ::chmod((dir() / "f").c_str(), 0444);
         return dir() / "f";
       },
       EACCES,
       [&] {
         EXPECT_EQ(read_text(dir() / "f"), "old");
         EXPECT_EQ(mode_of(dir() / "f"), 0444u);
       }},
      {"a chain of links leads to the file replaced",
       [&] {
         fs::create_directory(dir() / "sub");
         write_text(dir() / "f", "old");
         fs::create_symlink("../f", dir() / "sub" / "hop");
         fs::create_symlink(dir() / "sub" / "hop", dir() / "link");
         return dir() / "link";
       },
       0,
       [&] {
         EXPECT_TRUE(fs::is_symlink(dir() / "link"));
         EXPECT_TRUE(fs::is_symlink(dir() / "sub" / "hop"));
         EXPECT_EQ(read_text(dir() / "f"), "new");
       }},
      {"a loop of links is refused",
       [&] {
         fs::create_symlink("loop", dir() / "loop");
         return dir() / "loop";
       },
       ELOOP, [&] { EXPECT_TRUE(fs::is_symlink(dir() / "loop")); }},
      {"a folder is refused",
       [&] {
         fs::create_directory(dir() / "f");
         return dir() / "f";
       },
       EISDIR, [&] { EXPECT_TRUE(fs::is_directory(dir() / "f")); }},
      {"a missing folder", [&] { return dir() / "none" / "f"; }, ENOENT, [] {}},
      {"a link to a name with a '/' after it names a folder, as the kernel has it: nothing is made",
       [&] {
         fs::create_symlink(dir().string() + "/made/", dir() / "link");
         return dir() / "link";
       },
       EISDIR, [&] { EXPECT_FALSE(fs::exists(dir() / "made")); }},
      {"a file on a read-only file system gives the system's reason",
       [&] {
         fs::create_directory(dir() / "ro");
         EXPECT_EQ(::mount("tmpfs", (dir() / "ro").c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=64k"), 0);
         write_text(dir() / "ro" / "f", "old");
         const unsigned long flags = MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC;
         EXPECT_EQ(::mount(nullptr, (dir() / "ro").c_str(), nullptr, flags, nullptr), 0);
         return dir() / "ro" / "f";
       },
       EROFS,
       [&] {
         EXPECT_EQ(read_text(dir() / "ro" / "f"), "old");
         ::umount2((dir() / "ro").c_str(), MNT_DETACH);
       },
       true},

      // Links in sticky folders are followed only when they are the user's
      // own or the folder owner's: the kernel's rule for folders open to
      // all, in a group's shared folder as well.
      {"another user's link in a sticky folder open to all is refused",
       [&] { return planted(01777, 0, kBob, victim); }, EACCES,
       [&] {
         EXPECT_EQ(read_text(victim), "old");
         EXPECT_TRUE(fs::is_symlink(shared / "out.conf"));
       },
       true},
      {"another user's dangling link there makes no file",
       [&] { return planted(01777, 0, kBob, dir() / "made"); }, EACCES,
       [&] { EXPECT_FALSE(fs::exists(dir() / "made")); }, true},
      {"the user's own link leading to one planted there is refused",
       [&] {
         fs::create_symlink(planted(01777, 0, kBob, victim), dir() / "mine");
         return dir() / "mine";
       },
       EACCES, [&] { EXPECT_EQ(read_text(victim), "old"); }, true},
      {"the user's own link there is followed", [&] { return planted(01777, 0, ::geteuid(), victim); }, 0,
       [&] { EXPECT_TRUE(fs::is_symlink(shared / "out.conf")); }, true},
      {"the folder owner's link there is followed", [&] { return planted(01777, kBob, kBob, victim); }, 0,
       [&] { EXPECT_EQ(read_text(victim), "new"); }, true},
      {"another user's link in a sticky folder of a group is refused too",
       [&] { return planted(01770, 0, kBob, victim); }, EACCES,
       [&] {
         EXPECT_EQ(read_text(victim), "old");
         EXPECT_TRUE(fs::is_symlink(shared / "out.conf"));
       },
       true},
      {"another user's link to a folder there is refused on the way to the file too",
       [&] {
         fs::create_directory(dir() / "private");
         write_text(dir() / "private" / "out.conf", "old");
         fs::create_directory(shared);
         own(shared, 0, kTeam, 01770);
         fs::create_symlink(dir() / "private", shared / "sub");
         own(shared / "sub", kBob, kBob, 0);
         return shared / "sub" / "out.conf";
       },
       EACCES, [&] { EXPECT_EQ(read_text(dir() / "private" / "out.conf"), "old"); }, true},

      // Files of others in shared folders, saved by alice: each stays its
      // owner's, rewritten in place, as only root may give a file away.
      {"a team file stays its owner's",
       [&] { return placed(dir() / "team", kBob, kTeam, 02775, kBob, kTeam, 0660); }, 0,
       [&] {
         owned(dir() / "team" / "k.conf", true, kBob, kTeam);
         EXPECT_EQ(mode_of(dir() / "team" / "k.conf"), 0660u);
         EXPECT_EQ(owner_access(dir() / "team" / "k.conf", kBob), 0);
       },
       true, kAlice},
      {"a team file that names alice in its ACL stays its owner's with that ACL",
       [&] {
         const fs::path p = placed(dir() / "team", kBob, kTeam, 02775, kBob, kTeam, 0600);
         EXPECT_TRUE(kv::test::set_acl(p, {{E::UserObj, 6}, {E::User, 6, kAlice}, {E::GroupObj, 0}, {E::Mask, 6},
                                           {E::Other, 0}}));
         acl = kv::test::access_acl_text(p);
         return p;
       },
       0,
       [&] {
         owned(dir() / "team" / "k.conf", true, kBob, kTeam);
         EXPECT_EQ(mode_of(dir() / "team" / "k.conf"), 0660u);
         EXPECT_EQ(kv::test::access_acl_text(dir() / "team" / "k.conf"), acl);
         EXPECT_EQ(owner_access(dir() / "team" / "k.conf", kBob), 0);
       },
       true, kAlice, true},
      {"root's save of a user's private file leaves it the user's",
       [&] { return placed(dir() / "home", kBob, kBob, 0755, kBob, kBob, 0600); }, 0,
       [&] {
         owned(dir() / "home" / "k.conf", false, kBob, kBob);
         EXPECT_EQ(mode_of(dir() / "home" / "k.conf"), 0600u);
         EXPECT_EQ(owner_access(dir() / "home" / "k.conf", kBob), 0);
       },
       true},
      {"a file of a group the user is not in keeps it, rewritten in place",
       [&] { return placed(dir() / "mine", kAlice, kAlice, 0755, kAlice, kBob, 0664); }, 0,
       [&] { owned(dir() / "mine" / "k.conf", true, kAlice, kBob); }, true, kAlice},
      {"another user's writable file in a sticky folder is rewritten in place",
       [&] { return placed(shared, 0, 0, 01777, kBob, kBob, 0666); }, 0,
       [&] { owned(shared / "k.conf", true, kBob, kBob); }, true, kAlice},
      // Readers' locks are no save's: they hold up none.
      {"readers' locks on the file hold up no save by a rename",
       [&] {
         write_text(dir() / "f", "old");
         return read_locked(dir() / "f");
       },
       0, readers_gone},
      {"nor a rewrite in place",
       [&] { return read_locked(placed(dir() / "team", kBob, kTeam, 02775, kBob, kTeam, 0660)); }, 0,
       [&] {
         readers_gone();
         owned(dir() / "team" / "k.conf", true, kBob, kTeam);
       },
       true, kAlice},
      // Nor is another program's write lock, which covers the turn's byte
      // too where it spans the whole file or reaches its end.
      {"another program's write lock from a place in the file to its end holds up no save by a rename",
       [&] {
         write_text(dir() / "f", "old");
         return write_locked(dir() / "f", 1, false);
       },
       0, readers_gone},
      {"nor its lockf over the whole file a rewrite in place",
       [&] { return write_locked(placed(dir() / "team", kBob, kTeam, 02775, kBob, kTeam, 0660), 0, true); }, 0,
       [&] {
         readers_gone();
         owned(dir() / "team" / "k.conf", true, kBob, kTeam);
       },
       true, kAlice},
      // Nor is another program's lease (a file server's): it is waited out as
      // a blocking open waits for it, by the rewrite and by an append.
      {"another program's lease on the file, let go as the kernel asks, is waited out by a rewrite in place",
       [&] {
         const fs::path p = placed(dir() / "team", kBob, kTeam, 02775, kBob, kTeam, 0660);
         leaser = lease_held(p, kBob);
         return p;
       },
       0,
       [&] {
         const fs::path file = dir() / "team" / "k.conf";
         EXPECT_EQ(leaser->wait(), 0) << "the kernel asked for the lease";
         owned(file, true, kBob, kTeam);
         leaser = lease_held(file, kBob);
         OtherUser append(kAlice, [&](const OtherUser::Child&) {
           const int fd = kv::named_file::open_append(file.c_str());
           if (fd < 0) return errno;
           const bool written = ::write(fd, "+", 1) == 1;
           ::close(fd);
           return written ? 0 : EIO;
         }, {kTeam});
         EXPECT_EQ(append.wait(), 0) << "and by an append";
         EXPECT_EQ(leaser->wait(), 0) << "the kernel asked for the lease";
         leaser.reset();
         EXPECT_EQ(read_text(file), "new+");
       },
       true, kAlice},
      {"one the user cannot read there is refused: its old content could not be put back",
       [&] { return placed(shared, 0, 0, 01777, kBob, kBob, 0662); }, EPERM,
       [&] { EXPECT_EQ(read_text(shared / "k.conf"), "old"); }, true, kAlice},

      // A rewrite in place killed as its first byte lands: the file is
      // neither content, the old one is whole in a copy the user is told of,
      // and no later save takes that copy away.
      {"a team file's save killed part-way keeps the old content beside it, shared no wider",
       [&] { return placed(dir() / "team", kBob, kTeam, 02775, kBob, kTeam, 0660); }, 128 + SIGKILL,
       [&] {
         const fs::path file = dir() / "team" / "k.conf", copy = dir() / "team" / "k.conf.old~";
         EXPECT_EQ(read_text(file), "nld");
         EXPECT_EQ(read_text(copy), "old");
         EXPECT_EQ(stat_of(copy).st_gid, kTeam);
         EXPECT_EQ(mode_of(copy), 0660u);
         EXPECT_EQ(owner_access(copy, kBob), 0) << "the file's owner, out of its group, can read it still";
         EXPECT_EQ(rf::old_copies(file.string()), std::vector<std::string>{copy.string()});
         EXPECT_NE(rf::failure_note(file.string(), EEXIST).find(copy.string()), std::string::npos);
         OtherUser again(kAlice, [&](const OtherUser::Child&) {
           int e = 0;
           rf::replace(file.string(), "newer", &e);
           return e;
         }, {kTeam});
         EXPECT_EQ(again.wait(), EEXIST) << "the next rewrite in place is refused while the copy stands";
         int e = 0;
         EXPECT_TRUE(rf::replace(file.string(), "newest", &e)) << e;  // root's, by a rename
         EXPECT_EQ(read_text(file), "newest");
         EXPECT_EQ(read_text(copy), "old") << "a save never takes the copy away";
       },
       true, kAlice, true, true},
      {"a save killed part-way in a folder the saver may not write keeps it in the saver's data folder",
       [&] { return placed(dir() / "closed", kBob, kTeam, 0755, kBob, kTeam, 0660); }, 128 + SIGKILL,
       [&] {
         const fs::path file = dir() / "closed" / "k.conf";
         EXPECT_EQ(read_text(file), "nld");
         EXPECT_EQ(names_in(dir() / "closed"), std::set<std::string>{"k.conf"});
         const auto copies = copies_found_by(kAlice, data_home(kAlice), file);
         ASSERT_EQ(copies.size(), 1u);
         EXPECT_EQ(fs::path(copies[0]).parent_path(), data_home(kAlice) / "ZEVO" / "old-copies");
         EXPECT_EQ(read_text(copies[0]), "old");
         EXPECT_EQ(stat_of(copies[0]).st_uid, kAlice);
         EXPECT_EQ(mode_of(copies[0]), 0600u);
         EXPECT_TRUE(rf::old_copies(file.string()).empty()) << "another user's data folder is not looked in";
       },
       true, kAlice, false, true},
      {"a team file's owner out of the file's group reads the copy: a file shared by its ACL",
       [&] {
         const fs::path p = placed(dir() / "team", kBob, kTeam, 02775, kBob, kBob, 0600);
         EXPECT_TRUE(kv::test::set_acl(p, {{E::UserObj, 6}, {E::User, 6, kAlice}, {E::GroupObj, 0}, {E::Mask, 6},
                                           {E::Other, 0}}));
         return p;
       },
       128 + SIGKILL,
       [&] {
         const fs::path file = dir() / "team" / "k.conf", copy = dir() / "team" / "k.conf.old~";
         EXPECT_EQ(read_text(copy), "old");
         EXPECT_EQ(rf::old_copies(file.string()), std::vector<std::string>{copy.string()});
         EXPECT_EQ(read_access(copy, kBob), 0) << "the owner reads it";
         EXPECT_EQ(read_access(copy, kCarol, {kTeam}), EACCES) << "a teammate the file shuts out is shut out";
       },
       true, kAlice, true, true},
      {"and another user's 0666 file in a sticky folder open to all",
       [&] { return placed(shared, 0, 0, 01777, kBob, kBob, 0666); }, 128 + SIGKILL,
       [&] {
         const fs::path copy = shared / "k.conf.old~";
         EXPECT_EQ(read_text(copy), "old");
         EXPECT_EQ(rf::old_copies((shared / "k.conf").string()), std::vector<std::string>{copy.string()});
         EXPECT_EQ(read_access(copy, kBob), 0) << "the owner reads it";
       },
       true, kAlice, true, true},
      {"where the copy can take no ACL naming the owner, it is kept in the saver's data folder, told as the saver's",
       [&] { return placed(dir() / "team", kBob, kTeam, 02775, kBob, kTeam, 0660); }, 128 + SIGKILL,
       [&] {
         const fs::path file = dir() / "team" / "k.conf";
         EXPECT_EQ(names_in(dir() / "team"), std::set<std::string>{"k.conf"});
         std::vector<std::string> kept;
         const auto copies = copies_found_by(kAlice, data_home(kAlice), file, &kept);
         ASSERT_EQ(copies.size(), 1u);
         EXPECT_EQ(fs::path(copies[0]).parent_path(), data_home(kAlice) / "ZEVO" / "old-copies");
         EXPECT_EQ(read_text(copies[0]), "old");
         EXPECT_EQ(kept, std::vector<std::string>{"1 " + std::to_string(kAlice) + " named"});
       },
       true, kAlice, false, true, false, true},
      // A copy that stands is told whatever others do with it: a reader's
      // flock, another program's write lock over it.
      {"a copy left beside the file is told and stays in the way while others lock it",
       [&] {
         const fs::path p = placed(dir() / "team", kBob, kTeam, 02775, kBob, kTeam, 0660);
         const fs::path copy = dir() / "team" / "k.conf.old~";
         write_text(copy, "whole");
         own(copy, kBob, kTeam, 0660);
         const int reader = ::open(copy.c_str(), O_RDONLY | O_CLOEXEC);
         EXPECT_EQ(::flock(reader, LOCK_EX), 0);
         readers.push_back(reader);
         write_locked(copy, 0, false);
         return p;
       },
       EEXIST,
       [&] {
         const fs::path file = dir() / "team" / "k.conf", copy = dir() / "team" / "k.conf.old~";
         EXPECT_EQ(rf::old_copies(file.string()), std::vector<std::string>{copy.string()});
         EXPECT_NE(rf::failure_note(file.string(), EEXIST).find(copy.string()), std::string::npos);
         EXPECT_EQ(copies_found_by(kAlice, data_home(kAlice), file), std::vector<std::string>{copy.string()});
         readers_gone();
         EXPECT_EQ(read_text(file), "old");
         EXPECT_EQ(read_text(copy), "whole");
       },
       true, kAlice},
      // A file at the copy's name whose owner could not have saved the file
      // was put there by hand: no save left it.
      {"a file at the copy's name planted by a user who may not write the file is no copy: untold, and the save lands",
       [&] {
         const fs::path p = placed(shared, 0, 0, 01777, kBob, kTeam, 0664);
         write_text(shared / "k.conf.old~", "planted");
         own(shared / "k.conf.old~", kOutsider, kOutsider, 0644);
         return p;
       },
       0,
       [&] {
         const fs::path file = shared / "k.conf", planted = shared / "k.conf.old~";
         owned(file, true, kBob, kTeam);
         EXPECT_EQ(read_text(planted), "planted");
         EXPECT_EQ(stat_of(planted).st_uid, kOutsider);
         EXPECT_TRUE(rf::old_copies(file.string()).empty());
         EXPECT_TRUE(copies_found_by(kBob, data_home(kBob), file).empty()) << "nor to the file's owner";
         EXPECT_TRUE(copies_found_by(kAlice, data_home(kAlice), file).empty()) << "nor to the saver";
       },
       true, kAlice},
      // Only a regular file is a copy: anything else a teammate (who could
      // have saved the file) puts at its name is left alone.
      {"a fifo at the copy's name is no copy: untold, and the save lands",
       [&] {
         const fs::path p = placed(dir() / "team", kBob, kTeam, 02775, kBob, kTeam, 0660);
         EXPECT_EQ(::mkfifo((dir() / "team" / "k.conf.old~").c_str(), 0660), 0);
         own(dir() / "team" / "k.conf.old~", kCarol, kTeam, 0660);
         return p;
       },
       0, [&] { no_copy_there([](const fs::path& p) { return fs::is_fifo(p); }); }, true, kAlice},
      {"nor a folder",
       [&] {
         const fs::path p = placed(dir() / "team", kBob, kTeam, 02775, kBob, kTeam, 0660);
         fs::create_directory(dir() / "team" / "k.conf.old~");
         own(dir() / "team" / "k.conf.old~", kCarol, kTeam, 02770);
         return p;
       },
       0, [&] { no_copy_there([](const fs::path& p) { return fs::is_directory(p); }); }, true, kAlice},
      {"a save killed while it writes the old copy leaves none told, and the next save goes ahead",
       [&] { return placed(dir() / "team", kBob, kTeam, 02775, kBob, kTeam, 0660); }, 128 + SIGKILL, next_save_lands,
       true, kAlice, false, true, true},
      // Killed before a temporary bears its marked name: nothing is left
      // that the next save does not take.
      {"a save killed once its temporary is made, before the temporary takes its name",
       [&] { return placed(dir() / "team", kBob, kTeam, 02775, kBob, kTeam, 0660); }, 128 + SIGKILL, next_save_lands,
       true, kAlice, false, true, false, false, 1},
      {"and one killed once its copy's temporary is made",
       [&] { return placed(dir() / "team", kBob, kTeam, 02775, kBob, kTeam, 0660); }, 128 + SIGKILL, next_save_lands,
       true, kAlice, false, true, false, false, 2},
  };
  std::vector<std::string> skipped;
  for (const Case& c : cases) {
    if ((c.root && !kv::test::can_switch_user()) || (c.acl && !acls)) {
      skipped.push_back(c.what);
      continue;
    }
    SCOPED_TRACE(c.what);
    if (c.root) ::chmod(dir().c_str(), 0755);  // other users reach the files
    const fs::path path = c.prepare();
    int error = 0;
    const fs::path home = c.as ? data_home(c.as) : data_.path();
    auto save = [&] {
      ::setenv("XDG_DATA_HOME", home.c_str(), 1);
      if (c.no_acls && !refuse_setting_attributes()) return 200;
      int e = 0;
      rf::replace(path.string(), "new", &e);
      return e;
    };
    if (c.killed) {
      HeldSave held(c.as, c.at_flock ? __NR_flock : c.in_copy ? __NR_write : __NR_pwrite64, save, {kTeam});
      ASSERT_TRUE(held.held()) << "the save wrote nothing";
      while (c.in_copy && held.held_file().filename().string().find(".old~") == std::string::npos) {
        held.pass();
        ASSERT_TRUE(held.held()) << "the save wrote no copy";
      }
      for (int n = 1; n < c.at_flock; ++n) {
        held.pass();
        ASSERT_TRUE(held.held()) << "the save made no temporary after its " << n << "th";
      }
      held.kill(c.at_flock ? 0 : 1);
      error = held.wait();
    } else if (c.as) {
      OtherUser user(c.as, [&](const OtherUser::Child&) { return save(); }, {kTeam});
      error = user.wait();
    } else {
      EXPECT_EQ(rf::replace(path.string(), "new", &error), c.error == 0);
    }
    EXPECT_EQ(error, c.error);
    if (c.error == 0) {
      EXPECT_EQ(read_text(path), "new");
    }
    c.check();
    for (const std::string& name : names_in(dir())) EXPECT_NE(name[0], '.') << "work file left: " << name;
    if (!c.killed) {
      EXPECT_TRUE(files_under(data_.path()).empty()) << "an old copy left";
    }
    fs::permissions(dir(), fs::perms::owner_all);
    for (const auto& e : fs::directory_iterator(dir())) fs::remove_all(e.path());
    for (const auto& e : fs::directory_iterator(data_.path())) fs::remove_all(e.path());
  }
  if (!skipped.empty())
    GTEST_SKIP() << "needs root to give files to other users, or ACLs: " << ::testing::PrintToString(skipped);
}

// A file at an old copy's name beside a file is told as a copy only where
// its owner could have saved the file: the file's owner, or a user the file
// lets write it, just as the kernel lets that user, by the user's groups as
// the user database lists them, through the file's mode or its ACL and the
// ACL's mask. Anyone else may have put it there.
TEST_F(ReplaceFile, AFileAtTheCopysNameIsACopyOnlyWhereItsOwnerMayWriteTheFile) {
  if (!kv::test::can_switch_user()) GTEST_SKIP() << "needs root to give files to other users";
  constexpr uid_t kAlice = kv::test::kOtherUid, kBob = 54323, kCarol = 54325, kOutsider = 54326;
  constexpr gid_t kTeam = 54324, kCrew = 54327;
  const std::vector<LocalAccounts::User> users = {{kAlice, {kTeam}}, {kBob, {kTeam}}, {kCarol, {kCrew}}};
  LocalAccounts accounts(users);
  ASSERT_TRUE(accounts.ok());
  if (!kv::test::acls_kept(dir())) GTEST_SKIP() << "needs a file system that keeps ACLs";
  using E = kv::test::AclEntry;
  struct Row {
    const char* what;
    mode_t mode;
    std::vector<E> acl;  // none when empty
  };
  const Row rows[] = {
      {"the group may write", 0664, {}},
      {"others may write, the group not", 0646, {}},
      {"nobody but the owner", 0644, {}},
      {"a named user", 0, {{E::UserObj, 6}, {E::User, 6, kAlice}, {E::GroupObj, 4}, {E::Mask, 6}, {E::Other, 4}}},
      {"a named user the mask holds back",
       0,
       {{E::UserObj, 6}, {E::User, 6, kAlice}, {E::GroupObj, 4}, {E::Mask, 4}, {E::Other, 4}}},
      {"a named group", 0, {{E::UserObj, 6}, {E::GroupObj, 4}, {E::Group, 6, kCrew}, {E::Mask, 6}, {E::Other, 4}}},
      {"a named group the mask holds back, others may write",
       0,
       {{E::UserObj, 6}, {E::GroupObj, 4}, {E::Group, 6, kCrew}, {E::Mask, 4}, {E::Other, 6}}},
  };
  ::chmod(dir().c_str(), 0755);
  const fs::path file = dir() / "k.conf", copy = dir() / "k.conf.old~";
  for (const Row& row : rows) {
    for (const uid_t user : {kBob, kAlice, kCarol, kOutsider}) {
      SCOPED_TRACE(std::string(row.what) + ", the copy " + std::to_string(user) + "'s");
      write_text(file, "half");
      write_text(copy, "whole");
      ASSERT_EQ(::chown(file.c_str(), kBob, kTeam), 0);
      ASSERT_EQ(::chown(copy.c_str(), user, user), 0);
      if (row.acl.empty())
        ::chmod(file.c_str(), row.mode);
      else
        ASSERT_TRUE(kv::test::set_acl(file, row.acl));
      std::vector<gid_t> groups;
      for (const auto& u : users)
        if (u.uid == user) groups = u.groups;
      OtherUser kernel(user, [&](const OtherUser::Child&) { return ::access(file.c_str(), W_OK) == 0 ? 0 : 1; },
                       groups);
      const bool may_write = kernel.wait() == 0;
      const bool told = rf::old_copies(file.string()) == std::vector<std::string>{copy.string()};
      EXPECT_EQ(told, user == kBob || may_write) << "may write: " << may_write;
      fs::remove(file);
      fs::remove(copy);
    }
  }
}

// A path is walked as the kernel walks it: one that names a folder, by a
// '/' or a "/." after its last name, in the path or in a link on the way,
// is answered as the kernel answers a file created there, by the replace
// routine and by an append (encrypt's output) alike, and nothing is made.
TEST_F(ReplaceFile, APathNamingAFolderIsAnsweredAsTheKernelAnswers) {
  fs::create_directory(dir() / "dir");
  write_text(dir() / "file", "old");
  const std::pair<const char*, const char*> links[] = {
      {"to-missing-slash", "missing/"}, {"to-file-slash", "file/"},        {"to-dir-dot", "dir/."},
      {"to-missing-dot", "missing/."},  {"to-dir-dotdot", "dir/.."},      {"to-dot", "."},
  };
  for (const auto& [name, to] : links) fs::create_symlink(to, dir() / name);
  const auto before = names_in(dir());
  std::vector<std::string> paths = {"file/.", "dir/..", "dir/", "missing/", "file/", "dir/.", "missing/."};
  for (const auto& link : links) {
    paths.push_back(link.first);
    paths.push_back(std::string(link.first) + "/");
  }
  for (const std::string& name : paths) {
    SCOPED_TRACE(name);
    const std::string path = dir().string() + "/" + name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    ASSERT_LT(fd, 0) << "the kernel makes or opens a file there";
    const int kernel = errno;
    int replaced = 0;
    EXPECT_FALSE(rf::replace(path, "new", &replaced));
    EXPECT_EQ(replaced, kernel) << "the replace routine";
    const int appended = kv::named_file::open_append(path.c_str());
    EXPECT_EQ(appended < 0 ? errno : 0, kernel) << "an append";
    if (appended >= 0) ::close(appended);
    EXPECT_EQ(names_in(dir()), before);
    EXPECT_TRUE(fs::is_empty(dir() / "dir"));
    EXPECT_EQ(read_text(dir() / "file"), "old");
  }
}

// A teammate swaps a folder of theirs on the way to the file for a link to
// the saver's private folder, at any moment of a save (held at each of its
// opens in turn, the swap made there): the save lands in the folder the
// saver named, or is refused, and never writes in the private folder. For
// the replace routine and for an append (encrypt's output), a new file and
// one that stands.
TEST_F(ReplaceFile, AFolderSwappedForALinkMidSaveIsWrittenWhereAskedOrNotAtAll) {
  if (!kv::test::can_switch_user()) GTEST_SKIP() << "needs root to save as other users";
  constexpr uid_t kAlice = kv::test::kOtherUid, kBob = 54323;
  constexpr gid_t kTeam = 54324;
  struct Writer {
    const char* what;
    std::function<int(const std::string& path)> write;  // 0 or the errno
    bool appends;
  };
  const Writer writers[] = {
      {"the replace routine",
       [](const std::string& path) {
         int e = 0;
         rf::replace(path, "new", &e);
         return e;
       },
       false},
      {"an append",
       [](const std::string& path) {
         const int fd = kv::named_file::open_append(path.c_str());
         if (fd < 0) return errno;
         const bool written = ::write(fd, "new", 3) == 3;
         ::close(fd);
         return written ? 0 : EIO;
       },
       true},
  };
  ::chmod(dir().c_str(), 0755);
  const fs::path team = dir() / "team", mine = dir() / "alice";
  for (const Writer& writer : writers) {
    for (const bool standing : {false, true}) {
      int swaps = 0;
      for (int at = 0;; ++at) {
        SCOPED_TRACE(std::string(writer.what) + (standing ? ", a file that stands" : ", a new file") +
                     ", swapped at open " + std::to_string(at));
        // A team folder (sticky, the group's), bob's folder in it and bob's
        // link to alice's private folder.
        fs::create_directories(team / "sub");
        fs::create_directory(mine);
        write_text(mine / "out.conf", "private");
        ASSERT_EQ(::chown(team.c_str(), 0, kTeam), 0);
        ::chmod(team.c_str(), 01770);
        ASSERT_EQ(::chown((team / "sub").c_str(), kBob, kTeam), 0);
        ::chmod((team / "sub").c_str(), 02770);
        for (const fs::path& p : {mine, mine / "out.conf"}) ASSERT_EQ(::chown(p.c_str(), kAlice, kAlice), 0);
        ::chmod(mine.c_str(), 0700);
        if (standing) {
          write_text(team / "sub" / "out.conf", "asked ");
          ASSERT_EQ(::chown((team / "sub" / "out.conf").c_str(), kAlice, kTeam), 0);
        }
        fs::create_symlink(mine, team / "lnk");
        ASSERT_EQ(::lchown((team / "lnk").c_str(), kBob, kBob), 0);
        const ino_t asked = stat_of(team / "sub").st_ino;
        const std::string path = (team / "sub" / "out.conf").string();
        HeldSave save(kAlice, __NR_openat, [&] { return writer.write(path); }, {kTeam});
        bool swapped = false;
        for (int n = 0; save.held(); ++n) {
          if (n == at) {
            ASSERT_EQ(::renameat2(AT_FDCWD, (team / "sub").c_str(), AT_FDCWD, (team / "lnk").c_str(), RENAME_EXCHANGE),
                      0);
            swapped = true;
            save.go();
            break;
          }
          save.pass();
        }
        const int status = save.wait();
        EXPECT_EQ(read_text(mine / "out.conf"), "private");
        EXPECT_EQ(names_in(mine), std::set<std::string>{"out.conf"}) << "nothing made in the private folder";
        // The folder alice named, whatever its name now.
        const fs::path real = stat_of(team / "sub").st_ino == asked ? team / "sub" : team / "lnk";
        const std::string was = standing ? "asked " : "";
        if (status == 0) {
          EXPECT_EQ(read_text(real / "out.conf"), writer.appends ? was + "new" : "new");
        } else {
          EXPECT_TRUE(swapped) << "refused unswapped: " << status;
          EXPECT_EQ(standing ? read_text(real / "out.conf") : std::string(), was);
          EXPECT_EQ(fs::exists(real / "out.conf"), standing);
        }
        fs::remove_all(team);
        fs::remove_all(mine);
        if (!swapped) break;  // the save made no more opens
        ++swaps;
      }
      EXPECT_GT(swaps, 2);
    }
  }
}

// A file replaced keeps exactly who may read and write it: its access ACL as
// it was (the mode's group bits its mask), and none where it had none,
// whatever default ACL its folder gives new files. Where the new file cannot
// be given the ACL, the file is rewritten in place, or refused with the
// system's reason when its old content cannot be read to be put back.
TEST_F(ReplaceFile, KeepsWhoMayReadAndWriteItUnderAnAcl) {
  if (!kv::test::acls_kept(dir())) GTEST_SKIP() << dir() << " is on a file system that keeps no ACLs: nothing tried";
  using E = kv::test::AclEntry;
  constexpr uid_t kOther = kv::test::kOtherUid, kAlice = 54323;
  constexpr gid_t kTeam = 54324;
  const std::vector<E> named_user = {{E::UserObj, 6}, {E::User, 6, kOther}, {E::GroupObj, 0}, {E::Mask, 6}, {E::Other, 0}};
  const std::vector<E> shared = {{E::UserObj, 7}, {E::User, 7, kOther}, {E::GroupObj, 5}, {E::Mask, 7}, {E::Other, 0}};
  struct Row {
    const char* what;
    std::vector<E> acl;             // the file's; none: mode 0640
    std::vector<E> folder_default;  // none: the folder has no default ACL
    mode_t set_id = 0;
    bool barred = false;  // no ACL can be set by the saver (ENOTSUP)
    uid_t as = 0;         // the saver, owner of the folder and the file; 0: the test's user
    int error = 0;
  };
  const std::vector<Row> rows = {
      {"a named user, the owning group shut out by its entry under a mask rw", named_user, {}},
      {"a named group, set-gid, in a folder whose default ACL names a user",
       {{E::UserObj, 6}, {E::GroupObj, 0}, {E::Group, 6, kTeam}, {E::Mask, 6}, {E::Other, 4}},
       shared,
       S_ISGID},
      {"no ACL, in a folder whose default ACL names a user", {}, shared},
      {"an ACL the new file cannot be given: the file is rewritten in place", named_user, shared, 0, true},
      {"one the user cannot read back either: refused with the system's reason",
       {{E::UserObj, 2}, {E::User, 6, kOther}, {E::GroupObj, 0}, {E::Mask, 6}, {E::Other, 0}},
       {},
       0,
       true,
       kAlice,
       ENOTSUP},
  };
  ::chmod(dir().c_str(), 0755);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.as && !kv::test::can_switch_user()) continue;
    const uid_t as = row.as ? row.as : ::geteuid();
    const fs::path folder = dir() / "folder", file = folder / "shared.rtf";
    fs::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), as, row.as ? row.as : ::getegid()), 0);
    ::chmod(folder.c_str(), 0755);
    if (!row.folder_default.empty()) {
      ASSERT_TRUE(kv::test::set_acl(folder, row.folder_default, kv::test::AclKind::Default));
    }
    write_text(file, "old");
    ASSERT_EQ(::chown(file.c_str(), as, row.as ? row.as : ::getegid()), 0);
    if (row.acl.empty()) {
      ::removexattr(file.c_str(), "system.posix_acl_access");  // the one the folder gave it
      ::chmod(file.c_str(), 0640);
    } else {
      ASSERT_TRUE(kv::test::set_acl(file, row.acl));
    }
    ::chmod(file.c_str(), (mode_of(file) & 0777) | row.set_id);
    const std::string acl = kv::test::access_acl_text(file);
    ASSERT_EQ(acl == "none", row.acl.empty()) << acl;
    const mode_t mode = mode_of(file);
    const ino_t ino = stat_of(file).st_ino;

    OtherUser saver(as, [&](const OtherUser::Child&) {
      if (row.barred && !refuse_setting_attributes()) return 200;
      int error = 0;
      rf::replace(file.string(), "new", &error);
      return error;
    });
    EXPECT_EQ(saver.wait(), row.error) << "200: no filter";
    EXPECT_EQ(kv::test::access_acl_text(file), acl);
    EXPECT_EQ(mode_of(file), mode);
    EXPECT_EQ(read_text(file), row.error ? "old" : "new");
    EXPECT_EQ(stat_of(file).st_ino == ino, row.barred) << "rewritten in place";
    EXPECT_EQ(names_in(folder), std::set<std::string>{"shared.rtf"});
    fs::remove_all(folder);
  }
}

// The folder of the file is closed to the user, the file is not: the file
// is rewritten in place, reached through a link or not. A read-only file
// there stays refused.
TEST_F(ReplaceFile, ClosedFolderRewritesAWritableFileInPlace) {
  const fs::path closed = dir() / "closed";
  fs::create_directory(closed);
  write_text(closed / "file", "a longer old content");
  write_text(closed / "ro", "old");
  fs::create_symlink(closed / "file", dir() / "link");
  const uid_t user = PlainFileUser::uid();
  for (const fs::path& p : {dir(), closed, closed / "file", closed / "ro", dir() / "link"})
    ASSERT_EQ(::lchown(p.c_str(), user, user), 0);
  ::chmod((closed / "file").c_str(), 0640);
  ::chmod((closed / "ro").c_str(), 0444);
  ::chmod(closed.c_str(), 0555);
  struct stat before{};
  ::stat((closed / "file").c_str(), &before);
  {
    PlainFileUser plain;
    int error = 0;
    EXPECT_TRUE(rf::replace((dir() / "link").string(), "new", &error)) << error;
    EXPECT_TRUE(rf::replace((closed / "file").string(), "newer", &error)) << error;
    EXPECT_FALSE(rf::replace((closed / "ro").string(), "new", &error));
    EXPECT_EQ(error, EACCES);
    rf::Replacement dropped((closed / "file").string());
    EXPECT_TRUE(dropped.write("dropped"));
    dropped.discard();
  }
  struct stat after{};
  ::stat((closed / "file").c_str(), &after);
  EXPECT_EQ(read_text(closed / "file"), "newer") << "shortened to the new length, the discarded content not written";
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(mode_of(closed / "file"), 0640u);
  EXPECT_EQ(read_text(closed / "ro"), "old");
  EXPECT_TRUE(fs::is_symlink(dir() / "link"));
  ::chmod(closed.c_str(), 0755);
  EXPECT_EQ(names_in(closed), (std::set<std::string>{"file", "ro"}));
  EXPECT_TRUE(files_under(data_.path()).empty()) << "the old copy goes once the new content is there";
}

// A rewrite in place that fails leaves the old file as it was, and its old
// copy goes. On a full file system (a small tmpfs) the room for the longer
// content is missing before a byte changes; under a file-size limit that the
// old copy does not fit, nothing is written either; a write that fails
// part-way puts the old content back. With room the same save goes through,
// the file cut to its new length.
TEST_F(ReplaceFile, FailedRewriteInPlaceLeavesTheOldFile) {
  if (!kv::test::can_switch_user()) GTEST_SKIP() << "needs root to mount a file system and write as another user";
  const fs::path small = dir() / "small";
  fs::create_directory(small);
  ::chmod(dir().c_str(), 0755);
  ASSERT_EQ(::mount("tmpfs", small.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=256k,mode=0755"), 0)
      << errno;
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{small};
  auto lines = [](int count, const std::string& word) {
    std::string text;
    for (int i = 0; i < count; ++i) text += word + std::to_string(i) + "=" + std::string(30, word[0]) + "\r\n";
    return text;
  };
  const std::string old = lines(700, "Old"), longer = lines(1400, "New"), shorter = lines(600, "New");
  ASSERT_GT(shorter.size(), 20480u);
  const fs::path closed = small / "closed", open = small / "open";
  const uid_t user = PlainFileUser::uid();
  for (const fs::path& folder : {closed, open}) {
    fs::create_directory(folder);
    write_text(folder / "k.conf", old);
    ASSERT_EQ(::chown(folder.c_str(), user, user), 0);
    ASSERT_EQ(::chown((folder / "k.conf").c_str(), user, user), 0);
  }
  ::chmod(closed.c_str(), 0555);
  const ino_t ino = stat_of(closed / "k.conf").st_ino;
  {
    std::ofstream filler(small / "filler", std::ios::binary);
    const std::string block(4096, 'f');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
    }
  }

  for (const fs::path& folder : {closed, open}) {
    SCOPED_TRACE(folder.filename().string());
    int error = 0;
    bool written;
    {
      PlainFileUser plain;
      written = rf::replace((folder / "k.conf").string(), longer, &error);
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(error, ENOSPC);
    EXPECT_TRUE(read_text(folder / "k.conf") == old);
    EXPECT_EQ(names_in(folder), std::set<std::string>{"k.conf"});
  }
  fs::remove(small / "filler");

  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = saved;
  limit.rlim_cur = 20480;
  int error = 0;
  bool written;
  {
    PlainFileUser plain;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    written = rf::replace((closed / "k.conf").string(), shorter, &error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
  }
  ::signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(written);
  EXPECT_EQ(error, EFBIG);
  EXPECT_TRUE(read_text(closed / "k.conf") == old);

  HeldSave failing(::geteuid(), __NR_pwrite64, [&] {
    PlainFileUser plain;
    int e = 0;
    rf::replace((closed / "k.conf").string(), shorter, &e);
    return e;
  });
  ASSERT_TRUE(failing.held());
  failing.fail_part_way(4096, EIO);
  EXPECT_EQ(failing.wait(), EIO);
  EXPECT_TRUE(read_text(closed / "k.conf") == old) << "the first 4096 bytes went back";
  EXPECT_EQ(names_in(closed), std::set<std::string>{"k.conf"});
  EXPECT_TRUE(files_under(data_.path()).empty()) << "the old copy goes once the old content is back";

  {
    PlainFileUser plain;
    written = rf::replace((closed / "k.conf").string(), shorter, &error);
  }
  EXPECT_TRUE(written) << error;
  EXPECT_TRUE(read_text(closed / "k.conf") == shorter);
  EXPECT_EQ(stat_of(closed / "k.conf").st_ino, ino);
}

// Starts a save of `path` in a child process that is killed (SIGKILL) before
// its commit, as a crash ends it, and gives the name of the work file it
// left. Dated an hour back: file times are coarse, and a save right after
// could share its time.
std::string left_by_killed_save(const fs::path& path) {
  const fs::path folder = path.parent_path();
  const std::set<std::string> before = names_in(folder);
  OtherUser saver(::geteuid(), [&](const OtherUser::Child&) {
    rf::Replacement save(path.string());
    save.write("half a save");
    ::raise(SIGKILL);
    return 0;
  });
  EXPECT_EQ(saver.wait(), 128 + SIGKILL);
  std::string left;
  for (const std::string& name : names_in(folder))
    if (!before.count(name)) left = name;
  EXPECT_FALSE(left.empty()) << "the killed save left nothing";
  age(folder / left);
  return left;
}

// The next save of a file removes the work file a killed save of it left,
// and nothing else: the user's files named like work files stay, whatever
// their name, and so do the work files of another file, of another user and
// of a save still running. Each is the user's own plain file and an hour old
// unless its row says otherwise.
TEST_F(ReplaceFile, TheNextSaveClearsOnlyWhatAKilledSaveLeft) {
  constexpr uid_t kBob = 54323;
  const fs::path ini = dir() / "comm.ini";
  write_text(ini, "COMPORT=3\r\n");
  OtherUser running(::geteuid(), [&](const OtherUser::Child& child) {
    rf::Replacement save(ini.string());
    save.write("a save still writing");
    child.ready();
    child.wait_go();
    return 0;  // discarded
  });
  ASSERT_TRUE(running.wait_ready());
  std::string running_name;
  for (const std::string& name : names_in(dir()))
    if (name != "comm.ini") running_name = name;
  ASSERT_FALSE(running_name.empty());
  age(dir() / running_name);

  auto users = [&](const std::string& name) {
    write_text(dir() / name, "user's");
    age(dir() / name);
    return name;
  };
  struct Case {
    const char* what;
    std::function<std::string()> make;  // gives the name
    bool root = false;
  };
  const std::vector<Case> cases = {
      {"a backup", [&] { return users(".comm.ini.backup"); }},
      {"a dated copy", [&] { return users(".comm.ini.251201"); }},
      {"six letters and digits", [&] { return users(".comm.ini.orig01"); }},
      {"the old copy an interrupted rewrite in place left", [&] { return users("comm.ini.old~"); }},
      {"a user's file put at the name of a killed save's work file",
       [&] {
         const std::string name = left_by_killed_save(ini);
         write_text(dir() / "restored", "user's");
         fs::rename(dir() / "restored", dir() / name);
         age(dir() / name);
         return name;
       }},
      {"what a killed save of another file left", [&] { return left_by_killed_save(dir() / "comm.ini.orig01"); }},
      {"what a killed save of another user left",
       [&] {
         const std::string name = left_by_killed_save(ini);
         EXPECT_EQ(::lchown((dir() / name).c_str(), kBob, kBob), 0);
         return name;
       },
       true},
      {"the work file of a save still running", [&] { return running_name; }},
  };
  std::set<std::string> kept = {"comm.ini"};
  std::vector<std::string> skipped;
  for (const Case& c : cases) {
    if (c.root && !kv::test::can_switch_user())
      skipped.push_back(c.what);
    else
      kept.insert(c.make());
  }
  // Last: the start of every save clears what it may.
  const std::string killed = left_by_killed_save(ini);
  ASSERT_TRUE(fs::exists(dir() / killed));

  int error = 0;
  EXPECT_TRUE(rf::replace(ini.string(), "COMPORT=4\r\n", &error)) << error;
  EXPECT_EQ(names_in(dir()), kept) << "the killed save's " << killed << " goes, all else stays";
  for (const char* name : {".comm.ini.backup", ".comm.ini.251201", ".comm.ini.orig01"}) {
    EXPECT_EQ(read_text(dir() / name), "user's") << name;
  }
  running.go();
  EXPECT_EQ(running.wait(), 0);
  EXPECT_FALSE(fs::exists(dir() / running_name)) << "the running save removes its own when it ends";
  EXPECT_EQ(read_text(ini), "COMPORT=4\r\n");
  if (!skipped.empty()) GTEST_SKIP() << "needs root to give files to other users: " << ::testing::PrintToString(skipped);
}

// Whatever name the work file would take, something planted there is skipped:
// no link is followed, nothing planted is changed, and the file is replaced.
// Where the file system makes a file without a name first, the work file
// only ever bears a drawn name with its inode number after it, which nothing
// planted at the drawn names is in the way of; where it makes none (a child
// barred from it), the five planted names are passed over.
TEST_F(ReplaceFile, PlantedNamesAreSkipped) {
  const int probe = ::open(dir().c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0600);
  const bool makes_unnamed = probe >= 0;
  if (probe >= 0) ::close(probe);
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "files without a name first" : "no file without a name");
    const fs::path d = dir() / (unnamed ? "unnamed" : "named");
    fs::create_directory(d);
    const fs::path victim = d / "victim";
    write_text(victim, "keep");
    write_text(d / "f", "old");
    fs::create_symlink(victim, d / ".w1");
    fs::create_symlink(d / "created-through-link", d / ".w2");
    fs::create_directory(d / ".w3");
    ::mkfifo((d / ".w4").c_str(), 0600);
    write_text(d / ".w5", "someone's");
    // The number of names offered, or 100 and more when the save failed.
    auto save = [&]() -> int {
      int offered = 0;
      rf::Replacement r((d / "f").string(), rf::Existing::Replace,
                        [&] { return ".w" + std::to_string(++offered); });
      if (!r.ok()) return 100;
      if (!r.write("new") || !r.commit()) return 101;
      return offered;
    };
    OtherUser child(::geteuid(), [&](const OtherUser::Child&) {
      if (!unnamed && !refuse_unnamed_files()) return 102;
      return save();
    });
    EXPECT_EQ(child.wait(), unnamed && makes_unnamed ? 1 : 6)
        << (unnamed && makes_unnamed ? "the first name served" : "the five planted names were passed over");
    EXPECT_EQ(read_text(d / "f"), "new");
    EXPECT_EQ(read_text(victim), "keep");
    EXPECT_FALSE(fs::exists(d / "created-through-link"));
    EXPECT_TRUE(fs::is_symlink(d / ".w1"));
    EXPECT_TRUE(fs::is_directory(d / ".w3"));
    EXPECT_EQ(read_text(d / ".w5"), "someone's");
    EXPECT_FALSE(fs::exists(d / ".w6"));
  }
}

// A file that must be new: an existing name, a link there included, is left
// alone.
TEST_F(ReplaceFile, KeepingAnExistingFile) {
  struct Case {
    const char* what;
    std::function<void()> plant;
    bool written;
  };
  const fs::path name = dir() / "x.bin";
  const std::vector<Case> cases = {
      {"nothing there", [] {}, true},
      {"a file there", [&] { write_text(name, "user's"); }, false},
      {"a dangling link there", [&] { fs::create_symlink(dir() / "elsewhere", name); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.plant();
    rf::Replacement r(name.string(), rf::Existing::Keep);
    r.write("image");
    EXPECT_EQ(r.commit(), c.written);
    if (c.written) {
      EXPECT_EQ(read_text(name), "image");
      EXPECT_EQ(mode_of(name), 0644u);
    } else {
      EXPECT_EQ(r.error(), EEXIST);
    }
    EXPECT_FALSE(fs::exists(dir() / "elsewhere"));
    if (fs::is_regular_file(name) && !c.written) {
      EXPECT_EQ(read_text(name), "user's");
    }
    fs::remove(name);
    EXPECT_TRUE(names_in(dir()).empty());
  }
  // Something that appears between the start and the commit stays.
  rf::Replacement late(name.string(), rf::Existing::Keep);
  ASSERT_TRUE(late.ok());
  late.write("image");
  write_text(name, "came first");
  EXPECT_FALSE(late.commit());
  EXPECT_EQ(read_text(name), "came first");
  EXPECT_EQ(names_in(dir()), std::set<std::string>{"x.bin"});
}

// Two writers replacing one file at once each write a work file of their
// own: the file always holds one writer's whole content.
TEST_F(ReplaceFile, TwoWritersAtOnce) {
  const fs::path path = dir() / "shared.ini";
  const std::string a(200000, 'a'), b(150000, 'b');
  write_text(path, a);
  ::chmod(path.c_str(), 0600);
  auto writer = [&](const std::string& content, int* failures) {
    for (int i = 0; i < 40; ++i)
      if (!rf::replace(path.string(), content)) ++*failures;
  };
  int fa = 0, fb = 0;
  std::thread ta(writer, a, &fa), tb(writer, b, &fb);
  int torn = 0;
  for (int i = 0; i < 200; ++i) {
    const std::string now = read_text(path);
    if (now != a && now != b) ++torn;
  }
  ta.join();
  tb.join();
  EXPECT_EQ(fa + fb, 0);
  EXPECT_EQ(torn, 0) << "a reader saw a mixed or partial file";
  const std::string last = read_text(path);
  EXPECT_TRUE(last == a || last == b);
  EXPECT_EQ(mode_of(path), 0600u);
  EXPECT_EQ(names_in(dir()), std::set<std::string>{"shared.ini"});
}

// Two saves of one file at once take turns. One held inside its rewrite in
// place (holding the turn of saves of the file; its old copy, which is not
// told as one left behind, beside the file) keeps a second save, in place or
// by a rename over the file, that tries the turn meanwhile waiting until it
// is done; a second save whose wait runs out (the clock run fast) is refused and
// writes nothing. Either way the file ends holding one save whole, and only a
// save that landed says so.
TEST_F(ReplaceFile, TwoSavesOfOneFileTakeTurns) {
  if (!kv::test::can_switch_user()) GTEST_SKIP() << "needs root to save as other users";
  constexpr uid_t kAlice = kv::test::kOtherUid, kBob = 54323;
  constexpr gid_t kTeam = 54324;
  // Alice's copy is one the file's group lets her make: a copy, were it left.
  LocalAccounts accounts({{kAlice, {kTeam}}, {kBob, {kTeam}}});
  ASSERT_TRUE(accounts.ok());
  const std::string first(200000, 'a'), second(100, 'b');
  struct Row {
    const char* what;
    uid_t as;  // the second saver; 0: root, whose save of bob's file renames a new one over it
    bool wait_runs_out;
  };
  const Row rows[] = {
      {"another rewrite in place waits its turn", kAlice, false},
      {"a rename over the file waits its turn", 0, false},
      {"another rewrite in place whose wait runs out is refused", kAlice, true},
      {"a rename whose wait runs out is refused", 0, true},
  };
  ::chmod(dir().c_str(), 0755);
  const fs::path team = dir() / "team", file = team / "k.conf";
  const fs::path home = data_home(kAlice);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fs::create_directory(team);
    write_text(file, "old");
    for (const fs::path& p : {team, file}) ASSERT_EQ(::chown(p.c_str(), kBob, kTeam), 0);
    ::chmod(team.c_str(), 02775);
    ::chmod(file.c_str(), 0660);
    auto save = [&](const std::string& content, const fs::path& data_home) {
      ::setenv("XDG_DATA_HOME", data_home.c_str(), 1);
      int e = 0;
      rf::replace(file.string(), content, &e);
      return e;
    };
    HeldSave held(kAlice, __NR_pwrite64, [&] { return save(first, home); }, {kTeam});
    ASSERT_TRUE(held.held());
    EXPECT_TRUE(fs::exists(team / "k.conf.old~"));
    EXPECT_TRUE(rf::old_copies(file.string()).empty()) << "the copy of a save still running is none left behind";
    // The second save, held where it tries the turn of saves on the file.
    HeldSave later(
        row.as ? row.as : ::geteuid(), __NR_fcntl,
        [&] {
          if (row.wait_runs_out) kv::clock::set_scale(1000);
          return save(second, row.as ? home : data_.path());
        },
        {kTeam});
    bool trying = false;
    while (!trying && later.held()) {
      trying = later.held_file() == fs::canonical(file);
      if (!trying) later.pass();
    }
    ASSERT_TRUE(trying) << "the second save never tried the turn";
    later.pass();
    ASSERT_TRUE(later.held() && later.held_file() == fs::canonical(file)) << "found held, the turn is looked at again";
    later.go();
    if (row.wait_runs_out) {
      EXPECT_EQ(later.wait(), EBUSY);
    }
    held.go();
    EXPECT_EQ(held.wait(), 0);
    EXPECT_EQ(later.wait(), row.wait_runs_out ? EBUSY : 0);
    EXPECT_TRUE(read_text(file) == (row.wait_runs_out ? first : second)) << "one save, whole";
    EXPECT_EQ(names_in(team), std::set<std::string>{"k.conf"});
    EXPECT_TRUE(files_under(data_.path()).empty());
    fs::remove_all(team);
  }
}

// The checks each writer of the suite is put through, on the routine itself.
TEST_F(ReplaceFile, PassesTheWritersChecks) {
  const auto faults = kv::test::replace_faults([](const std::string& path) { return rf::replace(path, "new"); });
  EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
}

}  // namespace replace_file_test
