// Services that need processes: the communication lock between plenzo
// processes, started programs, the Exit command and local.ini beside the
// program. The test program is copied into a folder of its own, with a copy
// as Ferroquill/Downloader, so "beside the program" is that folder.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "libplenzo/core/context/context.h"
#include "libplenzo/host/headless_host.h"
#include "child_process.h"
#include "other_user.h"
#include "platform/private_folder.h"
#include "platform/user_lock.h"
#include "private_root.h"
#include "scoped_env.h"
#include "plenzo/shell/services.h"

namespace fs = std::filesystem;
using plenzo::test::ChildProcess;

namespace {

class ProgramFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kv-plenzo-child-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "Ferroquill");
    const fs::path child = fs::path(KV_TEST_BIN_DIR) / "plenzo_test_child";
    fs::copy_file(child, dir_ / "plenzo_test_child");
    fs::copy_file(child, dir_ / "Ferroquill" / "Downloader");
    fs::create_directories(dir_ / "DovoverAviduvor");
    fs::copy_file(child, dir_ / "DovoverAviduvor" / "Docuvio");
    go_ = (dir_ / "go").string();
    ASSERT_EQ(mkfifo(go_.c_str(), 0600), 0);
    // A private folder of its own: the lock of other test runs stays apart.
    runtime_ = kv::test::make_runtime_folder(dir_ / "root");
    if (const char* old = getenv(kv::test::kPrivateRootVariable)) old_root_ = old;
    setenv(kv::test::kPrivateRootVariable, (dir_ / "root").c_str(), 1);
  }
  void TearDown() override {
    // A companion left waiting by a failed check ends now.
    const int fd = ::open(go_.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
    fs::remove_all(dir_);
    if (old_root_)
      setenv(kv::test::kPrivateRootVariable, old_root_->c_str(), 1);
    else
      unsetenv(kv::test::kPrivateRootVariable);
  }

  std::vector<std::string> args(std::initializer_list<std::string> rest) const {
    std::vector<std::string> a{(dir_ / "plenzo_test_child").string()};
    a.insert(a.end(), rest);
    return a;
  }
  std::map<std::string, std::string> env() const { return {{"KV_TEST_COMPANION_GO", go_}}; }
  // Lets a waiting companion end (it holds the fifo open once it has spoken).
  void release_companion() const {
    const int fd = ::open(go_.c_str(), O_WRONLY | O_NONBLOCK);
    EXPECT_GE(fd, 0) << "no companion waits";
    if (fd >= 0) ::close(fd);
  }

  fs::path dir_;
  fs::path runtime_;
  std::string go_;
  std::optional<std::string> old_root_;
};

TEST_F(ProgramFolder, CommLockIsHeldByOneProcessAtATime) {
  ChildProcess a(args({"lock"}), env());
  ASSERT_EQ(a.read_line(), "1");
  ChildProcess b(args({"lock"}), env());
  EXPECT_EQ(b.read_line(), "0") << "the first holds it";
  ChildProcess multi(args({"multi"}), env());
  EXPECT_EQ(multi.read_line(), "1") << "MULTI!! always goes ahead";

  // A program started by the holder does not hold the lock after it is released.
  a.write_line("launch");
  EXPECT_EQ(a.read_line(), "companion 1 [held]");
  a.write_line("release");
  EXPECT_EQ(a.read_line(), "released");
  b.write_line("acquire");
  EXPECT_EQ(b.read_line(), "1") << "free once released";
  a.write_line("acquire");
  EXPECT_EQ(a.read_line(), "0");
  b.kill_now();
  EXPECT_EQ(b.wait(), 128 + SIGKILL);
  a.write_line("acquire");
  EXPECT_EQ(a.read_line(), "1") << "free once the holder is gone";
  a.write_line("release");
  EXPECT_EQ(a.read_line(), "released");
  release_companion();

  // With the multi-instance flag nothing was ever held: the lock is free now.
  kv::user_lock::Hold hold;
  EXPECT_EQ(kv::user_lock::try_take("ZevoCommLock", &hold), kv::user_lock::Take::Held);
  EXPECT_TRUE(fs::exists(runtime_ / "kestravon" / "ZevoCommLock")) << "the lock is the user's own file";
}

// Without a private folder (no runtime folder, no home) the lock is the
// user's name in the abstract namespace alone: it still keeps a second
// plenzo off the scanner. When another user has taken that name, this
// user's plenzo cannot tell it from a second one of its own: it says why
// once and stays off the scanner.
TEST_F(ProgramFolder, WithoutAPrivateFolderASecondOneStillWaits) {
  const fs::path bare = dir_ / "bare";
  fs::create_directories(bare);
  std::map<std::string, std::string> bare_env = env();
  bare_env[kv::test::kPrivateRootVariable] = bare.string();
  {
    ChildProcess a(args({"lock"}), bare_env);
    ASSERT_EQ(a.read_line(), "1");
    ChildProcess b(args({"lock"}), bare_env);
    EXPECT_EQ(b.read_line(), "0") << "the first holds it";
  }
  if (!kv::test::can_switch_user()) return;
  kv::test::ScopedEnv root(kv::test::kPrivateRootVariable, bare.string());
  const std::string name = kv::private_folder::abstract_name("ZevoCommLock");
  kv::test::OtherUser squatter(kv::test::kOtherUid, [&](const kv::test::OtherUser::Child& c) {
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path + 1, name.data(), name.size());
    if (::bind(s, reinterpret_cast<sockaddr*>(&addr),
               static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())) != 0 ||
        ::listen(s, 8) != 0)
      return 1;
    c.ready();
    c.wait_go();
    return 0;
  });
  ASSERT_TRUE(squatter.wait_ready()) << "status " << squatter.wait();
  ChildProcess c(args({"lock"}), bare_env, true);
  std::vector<std::string> lines;
  while (auto line = c.read_line()) {
    lines.push_back(*line);
    if (*line == "0" || *line == "1") break;
  }
  c.write_line("acquire");
  lines.push_back(c.read_line().value_or("(nothing)"));
  const auto said = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("plenzo: the communication lock cannot be made") != std::string::npos;
  });
  EXPECT_EQ(said, 1) << testing::PrintToString(lines);
  EXPECT_EQ(lines.back(), "0");
  EXPECT_EQ(lines[lines.size() - 2], "0");
  c.close_input();  // it ends, and with it its copy of the squatter's go pipe
  EXPECT_EQ(c.wait(), 0);
  squatter.go();
  EXPECT_EQ(squatter.wait(), 0);
}

TEST_F(ProgramFolder, CompanionGetsTheParameterAsOneArgumentAndIsPolled) {
  ChildProcess launcher(args({"launch", "Downloader.exe", "1"}), env());
  EXPECT_EQ(launcher.read_line(), "companion 1 [1]");
  launcher.write_line("poll");
  EXPECT_EQ(launcher.read_line(), "0") << "running";
  release_companion();
  const uint64_t end = kv::clock::now_ms() + 20000;
  std::optional<std::string> answer;
  do {
    launcher.write_line("poll");
    answer = launcher.read_line();
  } while (answer == "0" && kv::clock::now_ms() < end);
  EXPECT_EQ(answer, "1") << "ended";
  launcher.write_line("poll");
  EXPECT_EQ(launcher.read_line(), "1") << "nothing watched any more";

  // Blanks stay inside the one argument; no parameter gives no argument.
  struct Case {
    std::vector<std::string> launch;
    std::string line;
  };
  const Case cases[] = {
      {{"launch", "Downloader.EXE", "a b  \"c\"; $(x)"}, "companion 1 [a b  \"c\"; $(x)]"},
      {{"launch", "Downloader", ""}, "companion 0"},
      {{"launch", "Downloader.exe"}, "companion 0"},
      // The viewer's sheet path is not quoted: it still stays one argument.
      {{"view", "Docuvio.exe", "/tmp/a b/KT 5.rtf 210"}, "companion 1 [/tmp/a b/KT 5.rtf 210]"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> a = args({});
    a.insert(a.end(), c.launch.begin(), c.launch.end());
    ChildProcess l(a, env());
    EXPECT_EQ(l.read_line(), c.line);
    release_companion();
  }

  // A program that is not there counts as ended.
  ChildProcess missing(args({"launch", "Nothing.exe", "1"}), env());
  missing.write_line("poll");
  EXPECT_EQ(missing.read_line(), "1");
}

TEST_F(ProgramFolder, ExitCommandDeletesTheFontPackAndEndsWithZero) {
  const fs::path fonts = dir_ / "temp_fnts.fpk";
  std::ofstream(fonts) << "fonts";
  ChildProcess exit_app(args({"exit-app"}), env());
  std::vector<std::string> lines;
  while (auto line = exit_app.read_line()) lines.push_back(*line);
  EXPECT_EQ(lines, (std::vector<std::string>{"buffered, not yet flushed", "leave_host_link", "render_exit", "app_exit",
                                             "stage_exit", "destroy_back_buffer"}));
  EXPECT_EQ(exit_app.wait(), 0);
  EXPECT_FALSE(fs::exists(fonts));

  // The loop's end (the window closed) keeps it.
  std::ofstream(fonts) << "fonts";
  ChildProcess loop_end(args({"loop-end"}), env());
  lines.clear();
  while (auto line = loop_end.read_line()) lines.push_back(*line);
  EXPECT_EQ(lines, (std::vector<std::string>{"render_exit", "app_exit", "stage_exit", "destroy_back_buffer"}));
  EXPECT_EQ(loop_end.wait(), 0);
  EXPECT_TRUE(fs::exists(fonts));
}

TEST_F(ProgramFolder, LocalIniBesideTheProgram) {
  ChildProcess c(args({"local-ini"}), env());
  std::vector<std::string> lines;
  while (auto line = c.read_line()) lines.push_back(*line);
  EXPECT_EQ(lines, (std::vector<std::string>{"4 none", "1", "1", "4 COM3", "4 caf\xC3\xA9", "2 CO", "1", "4 gone", "0",
                                             "4 none"}));
  EXPECT_EQ(c.wait(), 0);
  std::ifstream in(dir_ / "local.ini", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "[ZEVO Ombrelay]\nLang=caf\xE9\n") << "system code page, as the profile functions wrote";
}

// plenzo blocks SIGTERM for its signalfd; what it starts must still end on
// SIGTERM, and ignores nothing plenzo ignores.
TEST(StartedPrograms, GetTheDefaultSignalMaskAndDispositions) {
  const fs::path out = fs::temp_directory_path() / ("kv-spawn-signals-" + std::to_string(getpid()));
  sigset_t term, old_mask;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &term, &old_mask), 0);
  struct sigaction ignore{}, old_usr1{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGUSR1, &ignore, &old_usr1);
  plenzo::ProgramSystem programs;
  const intptr_t pid =
      programs.start_process("/bin/sh", {"-c", "exec grep -E '^Sig(Blk|Ign):' /proc/self/status > '" + out.string() + "'"});
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  sigaction(SIGUSR1, &old_usr1, nullptr);
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(waitpid(static_cast<pid_t>(pid), &status, 0), pid);
  std::ifstream in(out);
  std::map<std::string, unsigned long long> masks;
  for (std::string name, hex; in >> name >> hex;) masks[name] = std::stoull(hex, nullptr, 16);
  fs::remove(out);
  ASSERT_EQ(masks.size(), 2u);
  EXPECT_EQ(masks["SigBlk:"] & (1ull << (SIGTERM - 1)), 0u) << "SIGTERM not blocked";
  EXPECT_EQ(masks["SigIgn:"] & (1ull << (SIGUSR1 - 1)), 0u) << "SIGUSR1 not ignored";
}

// Started programs and the lock are the state of the ProgramSystem that
// lives now: a later one takes over, the one before comes back with what it
// watched; without one nothing starts and the caller may go ahead.
class RecordingSystem : public plenzo::ProgramSystem {
 public:
  intptr_t start_process(const std::string& path, const std::vector<std::string>&) override {
    paths.push_back(path);
    return next_pid++;
  }
  int poll_process(intptr_t) override { return 0; }  // every started one still runs
  int take_comm_lock() override {
    ++takes;
    return 0;  // another plenzo holds it
  }
  std::vector<std::string> paths;
  intptr_t next_pid = 100;
  int takes = 0;
};

TEST(ProgramSystems, TheOneThatLivesServesAndTheOneBeforeComesBack) {
  kv::host::HeadlessHost h;
  kv::ui::Context context({.host = &h});
  kv::ui::ContextScope current(context);
  ASSERT_EQ(plenzo::current_program_system(), nullptr);
  plenzo::run_companion(u"Downloader.exe", nullptr);
  EXPECT_EQ(plenzo::poll_child_process(), 1) << "nothing was started";
  EXPECT_EQ(plenzo::acquire_comm_lock(), 1);
  RecordingSystem outer;
  EXPECT_EQ(plenzo::current_program_system(), &outer);
  plenzo::run_companion(u"Downloader.exe", nullptr);
  ASSERT_EQ(outer.paths.size(), 1u);
  EXPECT_EQ(plenzo::poll_child_process(), 0);
  EXPECT_EQ(plenzo::acquire_comm_lock(), 0);
  {
    RecordingSystem inner;
    inner.set_multi_instance(true);  // "MULTI!!" for this one only
    EXPECT_EQ(plenzo::current_program_system(), &inner);
    EXPECT_EQ(plenzo::poll_child_process(), 1) << "the outer one's program is not the inner one's";
    EXPECT_EQ(plenzo::acquire_comm_lock(), 1);
    EXPECT_EQ(inner.takes, 0);
    plenzo::run_viewer(u"Docuvio", u"sheet.rtf");
    EXPECT_EQ(inner.paths.size(), 1u);
  }
  EXPECT_EQ(plenzo::current_program_system(), &outer);
  EXPECT_EQ(outer.paths.size(), 1u);
  EXPECT_EQ(plenzo::poll_child_process(), 0) << "its program is watched again";
  EXPECT_EQ(plenzo::acquire_comm_lock(), 0);
  EXPECT_EQ(outer.takes, 2);
}

}  // namespace
