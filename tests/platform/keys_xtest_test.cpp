// The desktop key sink: the virtual-key to keysym table, the default sink
// without a display, and (where Xvfb is installed) keys typed on a virtual
// X server.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "keys_xtest.h"
#include "platform/keys.h"

extern char** environ;

namespace {

using namespace kv::keys;

// Sets or clears DISPLAY for one test and puts it back afterwards.
class DisplayEnv {
 public:
  explicit DisplayEnv(const char* value) {
    if (const char* old = std::getenv("DISPLAY")) old_ = old;
    if (value)
      setenv("DISPLAY", value, 1);
    else
      unsetenv("DISPLAY");
  }
  ~DisplayEnv() {
    if (old_)
      setenv("DISPLAY", old_->c_str(), 1);
    else
      unsetenv("DISPLAY");
    set_key_sink(nullptr);
  }

 private:
  std::optional<std::string> old_;
};

TEST(XTestKeySink, VirtualKeysMapToUsLayoutKeysyms) {
  struct Case {
    uint8_t vk;
    uint32_t keysym;
  };
  const Case cases[] = {
      {'A', 'a'},           {'Z', 'z'},           {'0', '0'},           {'9', '9'},
      {VK_SHIFT, 0xFFE1},   {0xA0, 0xFFE1},       {0xA1, 0xFFE2},       {0x11, 0xFFE3},
      {VK_LCONTROL, 0xFFE3}, {VK_RCONTROL, 0xFFE4}, {VK_MENU, 0xFFE9},    {VK_LMENU, 0xFFE9},
      {VK_RMENU, 0xFFEA},   {VK_CAPITAL, 0xFFE5}, {VK_RETURN, 0xFF0D},  {VK_TAB, 0xFF09},
      {VK_SPACE, ' '},      {0x08, 0xFF08},       {VK_DELETE, 0xFFFF},  {VK_ESCAPE, 0xFF1B},
      {VK_INSERT, 0xFF63},  {VK_HOME, 0xFF50},    {VK_END, 0xFF57},     {VK_PRIOR, 0xFF55},
      {VK_NEXT, 0xFF56},    {VK_LEFT, 0xFF51},    {VK_UP, 0xFF52},      {VK_RIGHT, 0xFF53},
      {VK_DOWN, 0xFF54},    {VK_NUMLOCK, 0xFF7F}, {VK_ADD, 0xFFAB},     {VK_NUMPAD0, 0xFFB0},
      {VK_NUMPAD0 + 9, 0xFFB9}, {VK_F1, 0xFFBE},  {VK_F10, 0xFFC7},     {0x87, 0xFFD5},
      {VK_OEM_1, ';'},      {VK_OEM_PLUS, '='},   {VK_OEM_COMMA, ','},  {VK_OEM_MINUS, '-'},
      {VK_OEM_PERIOD, '.'}, {VK_OEM_2, '/'},      {VK_OEM_3, '`'},      {VK_OEM_4, '['},
      {VK_OEM_5, '\\'},     {VK_OEM_6, ']'},      {VK_OEM_7, '\''},
      // No key: mouse buttons, the gaps around letters and digits, beyond F24.
      {0x00, 0},            {0x01, 0},            {0x3A, 0},            {0x40, 0},
      {0x5B, 0},            {0x88, 0},            {0xFF, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(keysym_for_vk(c.vk), c.keysym) << "vk 0x" << std::hex << int(c.vk);
}

TEST(XTestKeySink, WithoutDisplayTheDefaultSinkDropsKeysAndWarnsOnce) {
  DisplayEnv env(nullptr);
  std::string why;
  EXPECT_EQ(open_xtest_key_sink(&why), nullptr);
  EXPECT_EQ(why, "DISPLAY is not set");

  set_key_sink(nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(key_state(VK_CAPITAL), 0);
  for (uint8_t vk : {uint8_t('A'), VK_CAPITAL, VK_SHIFT, uint8_t(VK_NUMPAD0 + 7), uint8_t(0x00), uint8_t(0xFF)}) {
    key_event(vk, true);
    key_event(vk, false);
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("(DISPLAY is not set); keystrokes are dropped"), std::string::npos) << err;
  EXPECT_EQ(err.find("keystrokes are dropped"), err.rfind("keystrokes are dropped")) << "once";
  EXPECT_EQ(key_state(VK_CAPITAL), 0);
}

TEST(XTestKeySink, AnUnreachableDisplayGivesNoSink) {
  // No server listens on this display number's local socket.
  DisplayEnv env(":64999");
  std::string why;
  EXPECT_EQ(open_xtest_key_sink(&why), nullptr);
  EXPECT_FALSE(why.empty());
}

// A virtual X server on a free display number, stopped at the end.
class Xvfb {
 public:
  static std::optional<std::string> find() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
      size_t end = dirs.find(':', start);
      if (end == std::string::npos) end = dirs.size();
      const std::filesystem::path p = std::filesystem::path(dirs.substr(start, end - start)) / "Xvfb";
      if (access(p.c_str(), X_OK) == 0) return p.string();
      start = end + 1;
    }
    return std::nullopt;
  }

  // The display name (":N"), or empty when the server did not start.
  std::string start(const std::string& program) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {program.c_str(), "-displayfd", fd.c_str(), "-nolisten", "tcp",
                          "-screen",       "0",          "640x480x24", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
      pid_ = -1;
      close(fds[0]);
      return {};
    }
    // The server writes its display number once it accepts clients.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos && poll(&p, 1, 10000) == 1) {
      char buf[16];
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) return {};
    return ":" + number.substr(0, number.find('\n'));
  }

  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

 private:
  pid_t pid_ = -1;
};

TEST(XTestKeySink, TypesOnAnXServerAndReadsCapsLockBack) {
  const auto program = Xvfb::find();
  if (!program) GTEST_SKIP() << "Xvfb is not installed";
  Xvfb server;
  const std::string display = server.start(*program);
  ASSERT_FALSE(display.empty()) << "Xvfb did not start";
  DisplayEnv env(display.c_str());

  std::string why;
  auto sink = open_xtest_key_sink(&why);
  if (!sink && why.find("not installed") != std::string::npos) GTEST_SKIP() << why;
  ASSERT_NE(sink, nullptr) << why;

  // A held key shows as down on the server, and up once released.
  EXPECT_EQ(sink->key_state('A'), 0);
  sink->key('A', true);
  EXPECT_EQ(sink->key_state('A'), kKeyDown);
  sink->key('A', false);
  EXPECT_EQ(sink->key_state('A'), 0);

  // Caps Lock locks on its press and stays on after release; a second press unlocks.
  EXPECT_EQ(sink->key_state(VK_CAPITAL), 0);
  sink->key(VK_CAPITAL, true);
  EXPECT_EQ(sink->key_state(VK_CAPITAL), kKeyToggled | kKeyDown);
  sink->key(VK_CAPITAL, false);
  EXPECT_EQ(sink->key_state(VK_CAPITAL), kKeyToggled);
  sink->key(VK_CAPITAL, true);
  sink->key(VK_CAPITAL, false);
  EXPECT_EQ(sink->key_state(VK_CAPITAL), 0);

  // A key with no keysym is left alone.
  sink->key(0x00, true);
  EXPECT_EQ(sink->key_state(0x00), 0);

  // The default sink picks the display up by itself.
  sink.reset();
  set_key_sink(nullptr);
  testing::internal::CaptureStderr();
  key_event(VK_CAPITAL, true);
  key_event(VK_CAPITAL, false);
  EXPECT_EQ(key_state(VK_CAPITAL), kKeyToggled);
  key_event(VK_CAPITAL, true);
  key_event(VK_CAPITAL, false);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "no drop warning";
  EXPECT_EQ(key_state(VK_CAPITAL), 0);
}

}  // namespace
