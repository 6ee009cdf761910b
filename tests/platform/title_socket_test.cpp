// Window-title sockets (posting {id, value} to a program by its window title)
// and the user's documents folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/thread.h"
#include "platform/title_socket.h"
#include "platform/user_folders.h"
#include "private_root.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
namespace ts = kv::title_socket;
using kv::test::PrivateRoot;
using kv::test::ScopedEnv;
using kv::test::TempDir;

namespace {

mode_t mode_of(const fs::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Sends raw bytes to a socket path, optionally with explicit credentials.
bool send_raw(const std::string& path, const void* data, size_t n, const ucred* cred = nullptr) {
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path, path.data(), path.size());
  iovec iov{const_cast<void*>(data), n};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))] = {};
  msghdr msg{};
  msg.msg_name = &a;
  msg.msg_namelen = sizeof a;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  if (cred) {
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_CREDENTIALS;
    c->cmsg_len = CMSG_LEN(sizeof(ucred));
    std::memcpy(CMSG_DATA(c), cred, sizeof *cred);
  }
  const bool ok = ::sendmsg(fd, &msg, 0) == static_cast<ssize_t>(n);
  ::close(fd);
  return ok;
}

class TitleSocket : public ::testing::Test {
 protected:
  TempDir root_dir_{"kv-ts-"};
  PrivateRoot root_{root_dir_.path()};
};

TEST_F(TitleSocket, DatagramReachesTheListenerOfThatTitleOnly) {
  auto main = ts::Listener::bind("Kestravon Dravelkit");
  auto other = ts::Listener::bind("ORV Set Up Tool");
  ASSERT_TRUE(main && other);
  EXPECT_EQ(main->path(), (root_.folder() / "Kestravon Dravelkit").string());
  EXPECT_EQ(mode_of(root_.folder()), 0700u);

  EXPECT_EQ(ts::send("Kestravon Dravelkit", {32, 2}), ts::SendResult::Sent);
  EXPECT_EQ(ts::send("Kestravon Dravelkit", {-7, 0x12345678}), ts::SendResult::Sent);
  EXPECT_EQ(main->receive(), (ts::Datagram{32, 2}));
  EXPECT_EQ(main->receive(), (ts::Datagram{-7, 0x12345678}));
  EXPECT_EQ(main->receive(), std::nullopt);
  EXPECT_EQ(other->receive(), std::nullopt);
}

TEST_F(TitleSocket, WireFormIsTwoLittleEndianInt32) {
  uint8_t b[8];
  ts::encode({32, -2}, b);
  const uint8_t want[8] = {32, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(0, std::memcmp(b, want, 8));
  EXPECT_EQ(ts::decode(want), (ts::Datagram{32, -2}));

  // A sender of our own making (as another program would write it).
  auto l = ts::Listener::bind("Raw");
  ASSERT_TRUE(l);
  const uint8_t bytes[8] = {31, 0, 0, 0, 1, 0, 0, 0};
  ASSERT_TRUE(send_raw(l->path(), bytes, 8));
  EXPECT_EQ(l->receive(), (ts::Datagram{31, 1}));
}

TEST_F(TitleSocket, NoListenerSendsNothingAndMakesNoFolder) {
  EXPECT_EQ(ts::send("Kestravon Dravelkit", {30, 1}), ts::SendResult::NoListener);
  EXPECT_FALSE(fs::exists(root_.folder()));
  {
    auto l = ts::Listener::bind("Kestravon Dravelkit");
    ASSERT_TRUE(l);
  }
  // The listener removed its file as it went.
  EXPECT_FALSE(fs::exists(root_.folder() / "Kestravon Dravelkit"));
  EXPECT_EQ(ts::send("Kestravon Dravelkit", {30, 1}), ts::SendResult::NoListener);
}

TEST_F(TitleSocket, OnlyEightByteDatagramsOfTheSameUserCount) {
  auto l = ts::Listener::bind("Sizes");
  ASSERT_TRUE(l);
  const uint8_t bytes[9] = {1, 0, 0, 0, 2, 0, 0, 0, 3};
  ASSERT_TRUE(send_raw(l->path(), bytes, 7));
  ASSERT_TRUE(send_raw(l->path(), bytes, 9));
  ASSERT_TRUE(send_raw(l->path(), bytes, 0));
  ASSERT_TRUE(send_raw(l->path(), bytes, 8));
  EXPECT_EQ(l->receive(), (ts::Datagram{1, 2}));
  EXPECT_EQ(l->dropped(), 3u);

  // Another user: only a privileged sender can name other credentials, so the
  // case runs where the tests have that right.
  ucred foreign{getpid(), getuid() == 0 ? 65534u : getuid() + 1, getgid()};
  if (send_raw(l->path(), bytes, 8, &foreign)) {
    EXPECT_EQ(l->receive(), std::nullopt);
    EXPECT_EQ(l->dropped(), 4u);
  }
  ucred own{getpid(), getuid(), getgid()};
  ASSERT_TRUE(send_raw(l->path(), bytes, 8, &own));
  EXPECT_EQ(l->receive(), (ts::Datagram{1, 2}));
}

TEST_F(TitleSocket, LeftoverFileIsReplacedLiveListenerIsNot) {
  auto first = ts::Listener::bind("Kestravon Dravelkit");
  ASSERT_TRUE(first);
  ts::BindError err;
  EXPECT_EQ(ts::Listener::bind("Kestravon Dravelkit", &err), nullptr);
  EXPECT_EQ(err, ts::BindError::InUse);

  // A socket file whose program has ended (bound, then closed without unlink).
  const std::string path = first->path();
  first.reset();
  int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path, path.data(), path.size());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ::close(fd);
  ASSERT_TRUE(fs::exists(path));
  EXPECT_EQ(ts::send("Kestravon Dravelkit", {1, 1}), ts::SendResult::NoListener);
  auto second = ts::Listener::bind("Kestravon Dravelkit", &err);
  ASSERT_TRUE(second);
  EXPECT_EQ(err, ts::BindError::None);
  EXPECT_EQ(ts::send("Kestravon Dravelkit", {1, 1}), ts::SendResult::Sent);
  EXPECT_EQ(second->receive(), (ts::Datagram{1, 1}));

  // A plain file of that name is not ours to remove.
  std::ofstream(root_.folder() / "Plain") << "x";
  EXPECT_EQ(ts::Listener::bind("Plain", &err), nullptr);
  EXPECT_EQ(err, ts::BindError::System);
  EXPECT_TRUE(fs::exists(root_.folder() / "Plain"));
}

TEST_F(TitleSocket, TitlesBecomeOneFileName) {
  struct Case {
    const char* title;
    const char* file;
  };
  const Case cases[] = {
      {"a/b", "a%2Fb"},
      {"..", "%2E."},
      {"50% off", "50%25 off"},
      {"相關文檔", "相關文檔"},
  };
  for (const Case& c : cases) {
    auto p = ts::path_for(c.title);
    ASSERT_TRUE(p) << c.title;
    EXPECT_EQ(*p, (root_.folder() / c.file).string());
    auto l = ts::Listener::bind(c.title);
    ASSERT_TRUE(l) << c.title;
    EXPECT_EQ(ts::send(c.title, {5, 6}), ts::SendResult::Sent);
    EXPECT_EQ(l->receive(), (ts::Datagram{5, 6}));
  }
  EXPECT_EQ(ts::path_for(""), std::nullopt);
  EXPECT_EQ(ts::path_for(std::string(200, 'x')), std::nullopt);  // longer than a socket address
}

TEST_F(TitleSocket, FolderMustBePrivate) {
  const fs::path dir = root_.folder();
  fs::create_directory(dir);
  ::chmod(dir.c_str(), 0755);
  auto f = ts::folder();
  ASSERT_TRUE(f);
  EXPECT_EQ(*f, dir.string() + "/");
  EXPECT_EQ(mode_of(dir), 0700u);  // tightened

  // A link in place of the folder is refused, and no other folder is taken
  // in its stead: a sender would not find a listener there.
  fs::remove(dir);
  TempDir elsewhere{"kv-ts-"};
  fs::create_directory_symlink(elsewhere.path(), dir);
  EXPECT_EQ(ts::folder(), std::nullopt);
  ts::BindError err;
  EXPECT_EQ(ts::Listener::bind("Kestravon Dravelkit", &err), nullptr);
  EXPECT_EQ(err, ts::BindError::Folder);
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

// A home folder deep enough that a socket's path does not fit a socket
// address: listener and sender still meet; a title too long to be reached
// even so fails on both sides instead of looking like no listener.
TEST_F(TitleSocket, LongFolderPathsStillMeet) {
  TempDir home{"kv-ts-"};
  fs::path deep = home.path();
  while (deep.string().size() < 150) deep /= std::string(40, 'd');
  PrivateRoot root(deep);
  auto l = ts::Listener::bind("Kestravon Dravelkit");
  ASSERT_TRUE(l);
  EXPECT_GE(l->path().size(), sizeof(sockaddr_un::sun_path));
  EXPECT_EQ(fs::path(l->path()).parent_path(), root.folder());
  EXPECT_TRUE(fs::is_socket(l->path()));
  EXPECT_EQ(ts::send("Kestravon Dravelkit", {32, 2}), ts::SendResult::Sent);
  EXPECT_EQ(l->receive(), (ts::Datagram{32, 2}));
  ts::BindError err;
  EXPECT_EQ(ts::Listener::bind("Kestravon Dravelkit", &err), nullptr);
  EXPECT_EQ(err, ts::BindError::InUse);
  const std::string path = l->path();
  l.reset();
  EXPECT_FALSE(fs::exists(path)) << "removed as it went";

  const std::string too_long(90, 't');
  EXPECT_EQ(ts::path_for(too_long), std::nullopt);
  EXPECT_EQ(ts::Listener::bind(too_long, &err), nullptr);
  EXPECT_EQ(err, ts::BindError::Name);
  EXPECT_EQ(ts::send(too_long, {1, 1}), ts::SendResult::Failed);
}

TEST_F(TitleSocket, ReceiveWaitsOnThePlatformClockAndStops) {
  auto l = ts::Listener::bind("Waits");
  ASSERT_TRUE(l);
  const double old_scale = kv::clock::scale();
  kv::clock::set_scale(1000);
  const uint64_t t0 = kv::clock::now_ms();
  EXPECT_EQ(l->receive(2000), std::nullopt);  // 2 virtual seconds
  EXPECT_GE(kv::clock::now_ms() - t0, 2000u);
  kv::clock::set_scale(old_scale);

  // A datagram posted from another thread ends an endless wait.
  kv::Thread sender;
  sender.start([] { ts::send("Waits", {33, 1}); });
  EXPECT_EQ(l->receive(kv::kInfinite), (ts::Datagram{33, 1}));
  sender.join();

  // A stop request ends it too.
  std::optional<ts::Datagram> got{ts::Datagram{-1, -1}};
  kv::Thread waiter;
  waiter.start([&] { got = l->receive(kv::kInfinite); });
  waiter.request_stop();
  waiter.join();
  EXPECT_EQ(got, std::nullopt);
}

TEST(UserFolders, DocumentsFolder) {
  TempDir home{"kv-ts-"};
  ScopedEnv h("HOME", home.path().string());
  ScopedEnv cfg("XDG_CONFIG_HOME", std::nullopt);
  EXPECT_EQ(kv::user_folders::documents(), std::nullopt);  // nothing known, no ~/Documents

  fs::create_directory(home.path() / "Documents");
  EXPECT_EQ(kv::user_folders::documents(), (home.path() / "Documents").string());

  fs::create_directory(home.path() / ".config");
  std::ofstream(home.path() / ".config" / "user-dirs.dirs")
      << "# XDG_DOCUMENTS_DIR=\"$HOME/no\"\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/My Docs/\"\n";
  EXPECT_EQ(kv::user_folders::documents(), (home.path() / "My Docs").string());
  std::ofstream(home.path() / ".config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"/srv/docs\"\r\n";
  EXPECT_EQ(kv::user_folders::documents(), "/srv/docs");
  // A relative value is no folder.
  std::ofstream(home.path() / ".config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"docs\"\n";
  EXPECT_EQ(kv::user_folders::documents(), (home.path() / "Documents").string());
}

// The data folder follows XDG_DATA_HOME when that is an absolute path, else
// the home folder's .local/share; it never depends on the current folder, and
// without a home there is none. make_data makes what is missing on the way,
// closed to others.
TEST(UserFolders, DataFolder) {
  TempDir home{"kv-ts-"};
  const std::string h = home.path().string();
  struct Case {
    std::optional<std::string> data_home, home;
    std::optional<std::string> data;
  };
  const Case cases[] = {
      {std::nullopt, h, h + "/.local/share/ZEVO"},
      {"", h + "/", h + "/.local/share/ZEVO"},
      {h + "/data/", h, h + "/data/ZEVO"},
      {"relative/data", h, h + "/.local/share/ZEVO"},
      {std::nullopt, "relative", std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt},
      {"", "/", std::nullopt},
      {"/", h, "/ZEVO"},
  };
  for (const Case& c : cases) {
    ScopedEnv d("XDG_DATA_HOME", c.data_home);
    ScopedEnv o("HOME", c.home);
    EXPECT_EQ(kv::user_folders::data_path(), c.data) << c.data_home.value_or("(unset)") << " " << c.home.value_or("(unset)");
  }

  ScopedEnv d("XDG_DATA_HOME", std::nullopt);
  ScopedEnv o("HOME", h);
  const mode_t old_mask = ::umask(0);
  const auto made = kv::user_folders::make_data();
  ::umask(old_mask);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->path(), h + "/.local/share/ZEVO");
  for (const char* made : {"/.local", "/.local/share", "/.local/share/ZEVO"}) {
    struct stat st{};
    ASSERT_EQ(::stat((h + made).c_str(), &st), 0) << made;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
  }
  const auto again = kv::user_folders::make_data();  // there already
  const auto opened = kv::user_folders::open_data();
  ASSERT_TRUE(again && opened);
  EXPECT_EQ(again->path(), h + "/.local/share/ZEVO");
  EXPECT_EQ(opened->path(), h + "/.local/share/ZEVO");
  fs::remove_all(home.path() / ".local");
  std::ofstream(home.path() / ".local") << "a file in the way";
  errno = 0;
  EXPECT_FALSE(kv::user_folders::make_data());
  EXPECT_EQ(errno, ENOTDIR);
}

// Every file of the data folder that another user may write is refused, and
// standard error names each of them once, however often each is looked at
// (each look opening the folder anew, as the programs do).
TEST(UserFolders, EachRefusedFileOfTheDataFolderIsNamedOnce) {
  TempDir home{"kv-ts-"};
  ScopedEnv d("XDG_DATA_HOME", std::nullopt);
  ScopedEnv o("HOME", home.path().string());
  const auto made = kv::user_folders::make_data();
  ASSERT_TRUE(made);
  const std::string folder = made->path();
  for (const char* name : {"config.ini", "debug.txt", "mine.ini"}) {
    std::ofstream(folder + "/" + name) << "x";
    ::chmod((folder + "/" + name).c_str(), std::string(name) == "mine.ini" ? 0600 : 0666);
  }
  testing::internal::CaptureStderr();
  for (int look = 0; look < 2; ++look) {
    for (const char* name : {"config.ini", "debug.txt", "mine.ini"}) {
      const auto data = kv::user_folders::open_data();
      ASSERT_TRUE(data);
      const int fd = data->open_read(name, 16);
      EXPECT_EQ(fd >= 0, std::string(name) == "mine.ini") << name;
      if (fd >= 0) ::close(fd);
    }
  }
  const std::string said = testing::internal::GetCapturedStderr();
  auto times = [&](const std::string& name) {
    const std::string line = "kestravon: " + folder + "/" + name + " is not used";
    int n = 0;
    for (size_t at = said.find(line); at != std::string::npos; at = said.find(line, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(times("config.ini"), 1) << said;
  EXPECT_EQ(times("debug.txt"), 1) << said;
  EXPECT_EQ(times("mine.ini"), 0) << said;
}

}  // namespace
