// Files read by a name the user gave: only regular files, and no wait but
// another program's lease on one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "fifo_feeder.h"
#include "file_text.h"
#include "lease_holder.h"
#include "other_user.h"
#include "platform/clock.h"
#include "platform/ini.h"
#include "platform/named_file.h"
#include "platform/no_follow.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

using kv::test::lease_held;
using kv::test::lease_kept;
using kv::test::OtherUser;
using kv::test::TempDir;
using kv::test::through_fifo;
using kv::test::write_text;

// What a reader made of a name: the bytes, or the errno of its refusal.
struct Read {
  std::string bytes;
  int error = 0;
  bool operator==(const Read&) const = default;
};

void PrintTo(const Read& r, std::ostream* os) { *os << "{\"" << r.bytes << "\", errno " << r.error << "}"; }

Read from_fd(int fd) {
  if (fd < 0) return {"", errno};
  Read r;
  char buf[64];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) r.bytes.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return r;
}

// Each reader of the platform that takes a name from outside, told that a
// file may hold at most kLimit bytes (ini::load knows that of its own).
constexpr uint64_t kLimit = kv::ini::kMaxFileSize;
const std::vector<std::pair<const char*, std::function<Read(const std::string&)>>> kReaders = {
    {"open_read", [](const std::string& p) { return from_fd(kv::named_file::open_read(p.c_str(), kLimit)); }},
    {"fopen_read",
     [](const std::string& p) {
       std::FILE* f = kv::named_file::fopen_read(p.c_str(), kLimit);
       if (!f) return Read{"", errno};
       const Read r = from_fd(::dup(::fileno(f)));
       std::fclose(f);
       return r;
     }},
    {"read_all",
     [](const std::string& p) {
       const auto bytes = kv::named_file::read_all(p, kLimit);
       return bytes ? Read{*bytes, 0} : Read{"", errno};
     }},
    {"ini::load",
     [](const std::string& p) {
       const auto doc = kv::ini::load(p);
       return doc ? Read{doc->text(), 0} : Read{"", -1};
     }},
};

// A file of `size` bytes that takes no room: zeros but for the first line.
std::string sparse_file(const fs::path& path, uint64_t size, const std::string& start) {
  write_text(path, start);
  fs::resize_file(path, size);
  return path.string();
}

TEST(NamedFile, OnlyRegularFilesAreReadAndOnlyALeaseIsWaitedOut) {
  TempDir dir{"kv-named-"};
  const std::string file = (dir.path() / "a.ini").string();
  write_text(file, "[S]\nk=v\n");
  const std::string link = (dir.path() / "link.ini").string();
  fs::create_symlink(file, link);
  const std::string fifo = (dir.path() / "pipe.ini").string();
  ASSERT_TRUE(kv::test::make_fifo(fifo));
  const Read good{"[S]\nk=v\n", 0};
  // A file server's lease on a file: the open waits, as a blocking open
  // does, until the holder lets it go at the kernel's asking.
  const std::string leased = (dir.path() / "leased.ini").string();
  write_text(leased, good.bytes);
  const std::string leased_link = (dir.path() / "leased-link.ini").string();
  fs::create_symlink(leased, leased_link);
  // As long as a file may be, and one byte longer: that one is refused
  // before anything is read.
  std::string longest = good.bytes;
  longest.resize(kLimit, '\0');
  const std::string at_limit = sparse_file(dir.path() / "longest.ini", kLimit, good.bytes);
  const std::string past_limit = sparse_file(dir.path() / "longer.ini", kLimit + 1, good.bytes);
  struct Case {
    const char* what;
    std::string path;
    Read want;
    bool leased = false;
  };
  const std::vector<Case> cases = {
      {"a file", file, good},
      {"the user's link to it", link, good},
      {"a file under another program's lease, let go at the break", leased, good, true},
      {"the user's link to such a file", leased_link, good, true},
      {"a fifo", fifo, {"", EINVAL}},
      {"a device", "/dev/zero", {"", EINVAL}},
      {"a folder", dir.path().string(), {"", EISDIR}},
      {"nothing", (dir.path() / "none.ini").string(), {"", ENOENT}},
      {"a file as long as it may be", at_limit, {longest, 0}},
      {"a file longer than it may be", past_limit, {"", EFBIG}},
  };
  for (const auto& [name, read] : kReaders) {
    for (const Case& c : cases) {
      Read want = c.want;
      if (std::string(name) == "ini::load" && want.error) want.error = -1;
      const auto holder = c.leased ? lease_held(c.path, ::geteuid(), F_WRLCK) : nullptr;
      // A reader that took the fifo for a file would get the good file's bytes.
      EXPECT_EQ(through_fifo(fifo, good.bytes, [&] { return read(c.path); }), want) << name << ": " << c.what;
      if (holder) {
        EXPECT_EQ(holder->wait(), 0) << name << ": " << c.what << ": the kernel asked for the lease";
      }
    }
  }
  // A file that holds more than its size tells (a file of /proc says 0, or
  // one grows while it is read) is read no further than the limit either.
  errno = 0;
  EXPECT_EQ(kv::named_file::read_all("/proc/self/status", 16), std::nullopt);
  EXPECT_EQ(errno, EFBIG);
  // The readers of fixed names share the open: a fifo there is no file
  // either, nor a file longer than it may be, and a lease is waited out.
  errno = 0;
  EXPECT_EQ(through_fifo(fifo, good.bytes, [&] { return kv::no_follow::fopen_read(fifo.c_str(), kLimit); }), nullptr);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(kv::no_follow::open_read(link.c_str(), kLimit), -1);
  EXPECT_EQ(errno, ELOOP);
  EXPECT_EQ(kv::no_follow::open_read(past_limit.c_str(), kLimit), -1);
  EXPECT_EQ(errno, EFBIG);
  const auto holder = lease_held(leased, ::geteuid(), F_WRLCK);
  EXPECT_EQ(from_fd(kv::no_follow::open_read(leased.c_str(), kLimit)), good);
  EXPECT_EQ(holder->wait(), 0) << "the kernel asked for the lease";
}

// A look that must not wait (a folder's listing) holds a file at once or
// not at all: a file whose lease is being broken is not waited for, and
// while one is held no program can take a write lease on it.
TEST(NamedFile, AFileIsHeldAtOnceOrNotAtAll) {
  TempDir dir{"kv-named-"};
  const std::string bytes = "[S]\nk=v\n";
  const std::string file = (dir.path() / "a.conf").string();
  write_text(file, bytes);
  const std::string link = (dir.path() / "link.conf").string();
  fs::create_symlink(file, link);
  const std::string fifo = (dir.path() / "pipe.conf").string();
  ASSERT_TRUE(kv::test::make_fifo(fifo));
  const std::string leased = (dir.path() / "leased.conf").string();
  write_text(leased, bytes);
  struct Case {
    const char* what;
    std::string path;
    int error;
    bool leased = false;
  };
  const Case cases[] = {
      {"a file", file, 0},
      {"the user's link to it", link, 0},
      {"a file whose holder keeps its lease when asked", leased, EWOULDBLOCK, true},
      {"a fifo", fifo, EINVAL},
      {"a device", "/dev/zero", EINVAL},
      {"a folder", dir.path().string(), EISDIR},
      {"nothing", (dir.path() / "none.conf").string(), ENOENT},
  };
  for (const Case& c : cases) {
    const auto holder = c.leased ? lease_kept(c.path, ::geteuid()) : nullptr;
    {
      const kv::named_file::HeldFile held(c.path.c_str());
      EXPECT_EQ(held.error(), c.error) << c.what;
      EXPECT_EQ(held.held(), c.error == 0) << c.what;
      if (held.held()) {
        EXPECT_EQ(from_fd(::open(held.name().c_str(), O_RDONLY | O_CLOEXEC)).bytes, bytes) << c.what;
        const int other = ::open(c.path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_EQ(::fcntl(other, F_SETLEASE, F_WRLCK), -1) << c.what << ": a write lease taken while it is held";
        ::close(other);
      }
    }
    if (holder) {
      holder->go();
      EXPECT_EQ(holder->wait(), 0) << c.what << ": the lease was asked for and was still held after the look";
    }
  }
}

// What `read` makes of a file in a child whose /proc is an empty folder, as
// on a system without it (a mount namespace of the child's own, so nothing
// else sees it): its error 124 for a reader that tells none, 125 when no
// such namespace can be made.
Read without_proc(const std::function<Read()>& read) {
  OtherUser child(::geteuid(), [&](const OtherUser::Child& c) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("none", "/proc", "tmpfs", 0, nullptr) != 0)
      return 125;
    const Read r = read();
    c.say(r.bytes);
    return r.error < 0 ? 124 : r.error;
  });
  Read got{child.heard(), 0};
  got.error = child.wait();
  return got;
}

// Without /proc the file found under a lease cannot be opened again through
// its descriptor: every reader and the append open it again by name until
// the holder lets go, and a file still held when the kernel's lease-break
// time is past is said to be held, never to be missing.
TEST(NamedFile, WithoutProcALeasedFileIsOpenedAgainByNameOrSaidToBeHeld) {
  if (!kv::test::can_switch_user()) GTEST_SKIP() << "a mount namespace of its own needs root";
  TempDir dir{"kv-named-"};
  const fs::path file = dir.path() / "leased.ini";
  const std::string good = "[S]\nk=v\n";
  auto readers = kReaders;
  readers.emplace_back("open_read_at", [](const std::string& p) {
    const int folder = ::open(fs::path(p).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const Read r = from_fd(kv::named_file::open_read_at(folder, fs::path(p).filename().c_str(), kLimit));
    ::close(folder);
    return r;
  });
  readers.emplace_back("no_follow::open_read",
                       [](const std::string& p) { return from_fd(kv::no_follow::open_read(p.c_str(), kLimit)); });
  readers.emplace_back("open_append", [](const std::string& p) {
    const int fd = kv::named_file::open_append(p.c_str());
    if (fd < 0) return Read{"", errno};
    const bool wrote = ::write(fd, "+", 1) == 1;
    ::close(fd);
    return wrote ? Read{"+", 0} : Read{"", EIO};
  });
  for (const auto& [name, read] : readers) {
    const bool appends = std::string(name) == "open_append";
    for (const bool kept : {false, true}) {
      write_text(file, good);
      const auto holder = kept ? lease_kept(file, ::geteuid()) : lease_held(file, ::geteuid(), F_WRLCK);
      const Read got = without_proc([&] {
        // The kernel's lease-break time passes in a moment on the reader's
        // clock; the kernel's own clock keeps the lease held meanwhile.
        if (kept) kv::clock::set_scale(1000);
        return read(file.string());
      });
      holder->go();
      const char* how = kept ? "a lease kept" : "a lease let go at the break";
      ASSERT_NE(got.error, 125) << "no mount namespace without /proc";
      Read want{appends ? "+" : good, 0};
      if (kept) want = {"", std::string(name) == "ini::load" ? 124 : EWOULDBLOCK};
      EXPECT_EQ(got, want) << name << ": " << how;
      EXPECT_EQ(holder->wait(), 0) << name << ": " << how << ": the kernel asked for the lease";
      EXPECT_EQ(kv::test::read_text(file), appends && !kept ? good + "+" : good) << name << ": " << how;
    }
  }
  // A look that must not wait holds the file all the same, named by its path.
  const Read held = without_proc([&] {
    const kv::named_file::HeldFile h(file.c_str());
    return Read{h.name(), h.error()};
  });
  EXPECT_EQ(held, (Read{file.string(), 0}));
}

// A name a program writes in place of the one chosen in a Save dialog is
// asked about, naming that file, only when it is another name and something
// is there that the dialog did not ask about.
TEST(NamedFile, ANameTheUserDidNotChooseIsAskedAboutWhenSomethingIsThere) {
  TempDir dir{"kv-named-"};
  const auto at = [&](const char* name) { return (dir.path() / name).string(); };
  write_text(at("pk.scp"), "a package\n");
  fs::create_symlink("missing", at("dangling.scp"));
  write_text(at("both.scp"), "one file\n");
  fs::create_hard_link(at("both.scp"), at("both.SCP"));  // one file by two names, as where case is ignored
  struct Case {
    const char* what;
    std::string chosen, written, question;
  };
  const Case cases[] = {
      {"another file there", at("pk.SCP"), at("pk.scp"), "pk.scp already exists.\r\nDo you want to replace it?"},
      {"a link there, leading nowhere", at("dangling.SCP"), at("dangling.scp"),
       "dangling.scp already exists.\r\nDo you want to replace it?"},
      {"the name chosen", at("pk.scp"), at("pk.scp"), ""},
      {"nothing there", at("new.SCP"), at("new.scp"), ""},
      {"the file the dialog asked about", at("both.SCP"), at("both.scp"), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(kv::named_file::replace_question(c.chosen, c.written), c.question) << c.what;
}

}  // namespace
