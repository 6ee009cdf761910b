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
#include "xvfb_server.h"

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

TEST(XTestKeySink, TypesOnAnXServerAndReadsCapsLockBack) {
  const auto program = kv::test::find_program("Xvfb");
  if (!program) GTEST_SKIP() << "Xvfb is not installed";
  kv::test::XvfbServer server;
  const std::string display = server.start(*program, "640x480x24");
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
