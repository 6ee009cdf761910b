// What another local user can do to this user's work, tried with a child
// switched to another uid: take or block the user lock, take the shared
// socket folder first, plant links where the suite writes files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "file_text.h"
#include "other_user.h"
#include "platform/no_follow.h"
#include "platform/private_folder.h"
#include "platform/title_socket.h"
#include "platform/user_lock.h"
#include "private_root.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
namespace lk = kv::user_lock;
using kv::test::OtherUser;
using kv::test::PrivateRoot;
using kv::test::ScopedEnv;
using kv::test::TempDir;

namespace {

using kv::test::read_text;
using kv::test::write_text;

// Each test has a private folder of its own: the lock and the sockets of
// other test runs on the machine stay apart.
class UserLock : public ::testing::Test {
 protected:
  TempDir root_dir_{"kv-users-"};
  PrivateRoot root_{root_dir_.path()};
};

TEST_F(UserLock, OneHolderAtATimeUntilClosedOrEnded) {
  lk::Hold a, b;
  ASSERT_EQ(lk::try_take("ZevoCommLock", &a), lk::Take::Held);
  EXPECT_EQ(fs::status(root_.folder() / "ZevoCommLock").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(lk::try_take("ZevoCommLock", &b), lk::Take::Busy) << "another holder, even of this process";
  EXPECT_FALSE(b.held());
  EXPECT_EQ(lk::try_take("OtherLock", &b), lk::Take::Held) << "locks of other names are apart";
  b.release();
  a.release();
  ASSERT_EQ(lk::try_take("ZevoCommLock", &a), lk::Take::Held) << "free once released";
  lk::Hold moved = std::move(a);
  EXPECT_EQ(lk::try_take("ZevoCommLock", &b), lk::Take::Busy) << "a moved hold still holds";
  moved.release();

  // A holder that dies without letting go: the kernel lets go for it.
  OtherUser holder(::geteuid(), [](const OtherUser::Child& c) {
    lk::Hold hold;
    if (lk::try_take("ZevoCommLock", &hold) != lk::Take::Held) return 1;
    c.ready();
    c.wait_go();
    return 0;
  });
  ASSERT_TRUE(holder.wait_ready());
  EXPECT_EQ(lk::try_take("ZevoCommLock", &a), lk::Take::Busy);
  holder.go();
  EXPECT_EQ(holder.wait(), 0);
  ASSERT_EQ(lk::try_take("ZevoCommLock", &a), lk::Take::Held);
  a.release();

  EXPECT_EQ(lk::try_take("", &a), lk::Take::Unavailable);
  EXPECT_EQ(lk::try_take("../x", &a), lk::Take::Unavailable);
}

// Another user does all it can: binds the old abstract names of the lock and
// the name of this user's lock (listening, so it answers as a holder would),
// takes its own lock of that name, and reaches for this user's lock file.
TEST_F(UserLock, AnotherUserCannotTakeOrBlockIt) {
  if (!kv::test::can_switch_user()) GTEST_SKIP() << "needs root to act as another user";
  TempDir theirs{"kv-users-"};
  const fs::path their_runtime = kv::test::make_runtime_folder(theirs.path(), kv::test::kOtherUid);
  ASSERT_EQ(::chown(their_runtime.c_str(), kv::test::kOtherUid, kv::test::kOtherUid), 0);
  const std::string mine = (root_.folder() / "ZevoCommLock").string();
  const std::string their_root = theirs.path().string();
  const std::string my_name = kv::private_folder::abstract_name("ZevoCommLock");
  // Taken and let go before the other user starts: its name is free for the other to bind.
  lk::Hold warm;
  ASSERT_EQ(lk::try_take("ZevoCommLock", &warm), lk::Take::Held) << "the user's folder exists before the other tries";
  warm.release();
  OtherUser other(kv::test::kOtherUid, [&](const OtherUser::Child& c) {
    for (const std::string& name :
         {std::string("ZevoCommLock0"), "ZevoCommLock" + std::to_string(kv::test::kOtherUid), my_name}) {
      const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::memcpy(addr.sun_path + 1, name.data(), name.size());
      // Kept open: bound until the child ends (another test run may hold the old names already).
      if (::bind(s, reinterpret_cast<sockaddr*>(&addr),
                 static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())) == 0)
        ::listen(s, 8);
      else if (name == my_name)
        return 5;
    }
    const int into_mine = ::open(mine.c_str(), O_RDONLY | O_CREAT, 0666);
    if (into_mine >= 0) return 3;  // reached the user's lock file
    setenv(kv::test::kPrivateRootVariable, their_root.c_str(), 1);
    lk::Hold hold;
    if (lk::try_take("ZevoCommLock", &hold) != lk::Take::Held) return 4;
    c.ready();
    c.wait_go();
    return 0;
  });
  ASSERT_TRUE(other.wait_ready()) << "child status " << other.wait();
  lk::Hold hold, second;
  EXPECT_EQ(lk::try_take("ZevoCommLock", &hold), lk::Take::Held) << "the user still gets the lock";
  EXPECT_EQ(lk::try_take("ZevoCommLock", &second), lk::Take::Busy) << "and it still keeps a second holder out";
  hold.release();
  other.go();
  EXPECT_EQ(other.wait(), 0);
}

// While the lock is held, another user connects to its abstract name 5,000
// times (more than any listener's queue holds), or the user takes it 5,000
// times more, with the private folder kept or removed (the name alone then
// keeps the lock). However many came before, the next take is busy and the
// holder still holds; once it lets go, the user takes the lock again.
TEST_F(UserLock, NoNumberOfProbesOrTakesLetsASecondHolderIn) {
  constexpr int kTimes = 5000;
  const std::string my_name = kv::private_folder::abstract_name("ZevoCommLock");
  auto connects_of_another_user = [&] {
    OtherUser other(kv::test::kOtherUid, [&](const OtherUser::Child&) {
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::memcpy(addr.sun_path + 1, my_name.data(), my_name.size());
      const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + my_name.size());
      for (int i = 0; i < kTimes; ++i) {
        // Not waiting: a full queue makes a blocking connect wait for room.
        const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (s < 0) return 2;
        ::connect(s, reinterpret_cast<sockaddr*>(&addr), size);
        ::close(s);
      }
      return 0;
    });
    return other.wait();
  };
  auto takes_of_the_user = [] {
    int not_busy = 0;
    for (int i = 0; i < kTimes; ++i) {
      lk::Hold again;
      if (lk::try_take("ZevoCommLock", &again) != lk::Take::Busy) ++not_busy;
    }
    return not_busy;
  };
  const struct {
    const char* what;
    bool other_user;
    std::function<int()> flood;  // 0: it ran and, where it takes, found the lock busy each time
  } floods[] = {
      {"another user's connects", true, connects_of_another_user},
      {"the user's own takes", false, takes_of_the_user},
  };
  for (const auto& flood : floods) {
    if (flood.other_user && !kv::test::can_switch_user()) continue;
    for (const bool removed : {false, true}) {
      SCOPED_TRACE(std::string(flood.what) + (removed ? ", the folder removed" : ", the folder kept"));
      lk::Hold hold, second;
      ASSERT_EQ(lk::try_take("ZevoCommLock", &hold), lk::Take::Held);
      if (removed) fs::remove_all(root_.folder());
      EXPECT_EQ(flood.flood(), 0);
      EXPECT_TRUE(hold.held());
      EXPECT_EQ(lk::try_take("ZevoCommLock", &second), lk::Take::Busy) << "a second holder got in";
      hold.release();
      EXPECT_EQ(lk::try_take("ZevoCommLock", &second), lk::Take::Held) << "nothing left of the flood blocks it";
    }
  }
}

// Bars this process from netlink sockets, as a kernel without the socket
// diagnostics would.
bool bar_socket_diagnostics() {
  sock_filter code[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socket, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_NETLINK, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAFNOSUPPORT),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(code)), code};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0 &&
         ::socket(AF_NETLINK, SOCK_DGRAM, 0) < 0;
}

// Without the socket diagnostics the holder's name still keeps the lock when
// its folder is removed: a taker without them, and one with them, find it
// busy.
TEST_F(UserLock, WithoutSocketDiagnosticsTheNameStillHolds) {
  auto take_result = [](lk::Take t) { return t == lk::Take::Held ? 10 : t == lk::Take::Busy ? 11 : 12; };
  OtherUser holder(::geteuid(), [&](const OtherUser::Child& c) {
    if (!bar_socket_diagnostics()) return 1;
    lk::Hold hold;
    if (lk::try_take("ZevoCommLock", &hold) != lk::Take::Held) return 2;
    c.ready();
    c.wait_go();
    return 0;
  });
  ASSERT_TRUE(holder.wait_ready()) << "holder status " << holder.wait();
  fs::remove_all(root_.folder());
  OtherUser barred(::geteuid(), [&](const OtherUser::Child&) {
    if (!bar_socket_diagnostics()) return 1;
    lk::Hold hold;
    return take_result(lk::try_take("ZevoCommLock", &hold));
  });
  EXPECT_EQ(barred.wait(), take_result(lk::Take::Busy)) << "10: held, 12: unavailable";
  lk::Hold second;
  EXPECT_EQ(lk::try_take("ZevoCommLock", &second), lk::Take::Busy) << "with the diagnostics";
  holder.go();
  EXPECT_EQ(holder.wait(), 0);
  EXPECT_EQ(lk::try_take("ZevoCommLock", &second), lk::Take::Held);
}

// Another user makes /tmp/kestravon-<uid> before this user starts and removes
// it between two rounds of a message and a lock take. Nothing of it counts:
// both messages arrive and the second take finds the lock busy. The user here
// is a child with a uid of its own, so the real folders of the test runner
// are not touched.
TEST(SocketFolder, AnotherUsersFolderInTmpChangesNothing) {
  if (!kv::test::can_switch_user()) GTEST_SKIP() << "needs root to act as two other users";
  const uid_t user = 60000 + static_cast<uid_t>(::getpid() % 5000);  // apart from other runs on the machine
  const fs::path taken = "/tmp/kestravon-" + std::to_string(user);
  fs::remove_all(taken);
  TempDir root{"kv-users-"};
  ::chmod(root.path().c_str(), 0755);
  const fs::path runtime = kv::test::make_runtime_folder(root.path(), user);
  ASSERT_EQ(::chown(runtime.c_str(), user, user), 0);
  const std::string root_s = root.path().string(), runtime_s = runtime.string(), taken_s = taken.string();

  // The other user acts in short-lived children: a child that waited would
  // hold the victim's go pipe open.
  auto other_user = [&](const std::function<bool()>& act) {
    OtherUser other(kv::test::kOtherUid, [&](const OtherUser::Child&) { return act() ? 0 : 2; });
    return other.wait();
  };
  ASSERT_EQ(other_user([&] { return ::mkdir(taken_s.c_str(), 0700) == 0; }), 0);

  OtherUser victim(user, [&](const OtherUser::Child& c) {
    namespace ts = kv::title_socket;
    setenv(kv::test::kPrivateRootVariable, root_s.c_str(), 1);
    auto listener = ts::Listener::bind("Kestravon Dravelkit");
    if (!listener) return 2;
    if (ts::send("Kestravon Dravelkit", {0x8123, 7}) != ts::SendResult::Sent) return 3;
    if (listener->receive(0) != ts::Datagram{0x8123, 7}) return 4;
    lk::Hold held, second;
    if (lk::try_take("ZevoCommLock", &held) != lk::Take::Held) return 5;
    c.ready();
    c.wait_go();  // the other user removes its folder meanwhile
    int faults = 0;
    if (ts::send("Kestravon Dravelkit", {0x8124, 8}) != ts::SendResult::Sent ||
        listener->receive(0) != ts::Datagram{0x8124, 8})
      faults |= 1;
    if (lk::try_take("ZevoCommLock", &second) != lk::Take::Busy) faults |= 2;
    if (listener->path() != runtime_s + "/kestravon/Kestravon Dravelkit") faults |= 4;
    return faults ? 10 + faults : 0;
  });
  const bool victim_ready = victim.wait_ready();
  const int removed = other_user([&] { return ::rmdir(taken_s.c_str()) == 0; });
  victim.go();
  const int status = victim.wait();
  const bool left_in_tmp = fs::exists(taken);
  fs::remove_all(taken);
  ASSERT_TRUE(victim_ready) << "child status " << status;
  EXPECT_EQ(removed, 0);
  EXPECT_EQ(status, 0) << "2: bind, 3/4: first message, 5: first take; after the removal 10 plus 1: message lost, "
                          "2: second take not busy, 4: another folder";
  EXPECT_FALSE(left_in_tmp) << "nothing of this user's in /tmp";
  EXPECT_EQ(fs::status(runtime / "kestravon").permissions(), fs::perms::owner_all);
}

// Planted at the name a file is written under: nothing is followed or
// written through, and the linked file keeps its text.
TEST(NoFollow, PlantedNamesAreRefusedAndTheirTargetsKept) {
  TempDir dir{"kv-users-"};
  const fs::path victim = dir.path() / "victim";
  const fs::path name = dir.path() / "trace.log";
  struct Case {
    const char* what;
    std::function<void()> plant;
    int error;
  };
  const std::vector<Case> cases = {
      {"link to a file", [&] { fs::create_symlink(victim, name); }, ELOOP},
      {"dangling link", [&] { fs::create_symlink(dir.path() / "new", name); }, ELOOP},
      {"link to a folder", [&] { fs::create_directory_symlink(dir.path(), name); }, ELOOP},
      {"hard link", [&] { fs::create_hard_link(victim, name); }, EPERM},
      {"fifo", [&] { ::mkfifo(name.c_str(), 0666); }, 0},  // ENXIO, or EINVAL when opened to read too
      {"folder", [&] { fs::create_directory(name); }, EISDIR},
  };
  for (const char* mode : {"w", "wb", "wt+", "w+", "a", "ab"}) {
    for (const Case& c : cases) {
      write_text(victim, "keep");
      c.plant();
      errno = 0;
      std::FILE* f = kv::no_follow::fopen_write(name.c_str(), mode);
      EXPECT_EQ(f, nullptr) << c.what << " " << mode;
      if (c.error)
        EXPECT_EQ(errno, c.error) << c.what << " " << mode;
      else
        EXPECT_TRUE(errno == ENXIO || errno == EINVAL) << c.what << " " << mode;
      if (f) std::fclose(f);
      EXPECT_EQ(read_text(victim), "keep") << c.what << " " << mode;
      EXPECT_FALSE(fs::exists(dir.path() / "new")) << c.what << " " << mode;
      fs::remove(name);
      fs::remove(victim);
    }
  }
  if (kv::test::can_switch_user()) {
    // A file another user left at the name (mode 0666) is theirs: not written to.
    write_text(name, "theirs");
    ::chmod(name.c_str(), 0666);
    ASSERT_EQ(::chown(name.c_str(), kv::test::kOtherUid, kv::test::kOtherUid), 0);
    errno = 0;
    EXPECT_EQ(kv::no_follow::fopen_write(name.c_str(), "w"), nullptr);
    EXPECT_EQ(errno, EPERM);
    EXPECT_EQ(read_text(name), "theirs");
    fs::remove(name);
  }
}

TEST(NoFollow, OwnFilesAreCreatedTruncatedOrAppended) {
  TempDir dir{"kv-users-"};
  const fs::path name = dir.path() / "trace.log";
  const mode_t old_mask = ::umask(022);
  std::FILE* f = kv::no_follow::fopen_write(name.c_str(), "wt+");
  ASSERT_NE(f, nullptr);
  std::fputs("first", f);
  std::rewind(f);
  char back[8] = {};
  EXPECT_EQ(std::fread(back, 1, 5, f), 5u) << "\"+\" reads as well";
  EXPECT_STREQ(back, "first");
  std::fclose(f);
  struct stat st{};
  ::stat(name.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the user's alone, whatever the umask";
  const int fd = kv::no_follow::open_write(name.c_str(), kv::no_follow::Write::Append);
  EXPECT_EQ(::fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  ::close(fd);
  ::umask(old_mask);

  f = kv::no_follow::fopen_write(name.c_str(), "ab");
  ASSERT_NE(f, nullptr);
  std::fputs("+more", f);
  std::fclose(f);
  EXPECT_EQ(read_text(name), "first+more");
  f = kv::no_follow::fopen_write(name.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("new", f);
  std::fclose(f);
  EXPECT_EQ(read_text(name), "new") << "truncated";
}

}  // namespace
