// Port search, host link and device tests against scanner-sim.
#include <grp.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include <platform/clock.h>
#include <platform/serial.h>
#include <platform/text.h>
#include <protocol/frame_codec.h>

#include "other_user.h"
#include "plain_test_support.h"
#include "scan/config_map.h"
#include "scan/config_selection.h"
#include "scan/global_connection.h"
#include "scan/plain_api.h"
#include "scan/plain_errors.h"
#include "scan/plain_state.h"
#include "plain_test_map.h"
#include "scan/port_search.h"
#include "sim_process.h"

using namespace kv::scan;
using kv::test::SimProcess;

namespace {

using Clock = std::chrono::steady_clock;

class PortSearch : public plain_test::LinkMapTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(LinkMapTest::SetUp());
    // No upgrade mode or identity left over either.
    g_plain.direct_upgrade = 0;
    set_scanner_identity(ScannerIdentity{});
  }
  void TearDown() override {
    DisconnectGlobal();  // while the simulator still runs
    TempDirTest::TearDown();
  }

  // Starts the simulator after `commands` (control lines) were given to it.
  void start_sim(const std::vector<std::string>& commands = {}) {
    sim_ = std::make_unique<SimProcess>();
    ASSERT_TRUE(sim_->running());
    for (const auto& c : commands) ASSERT_TRUE(sim_->command(c)) << c;
  }

  // Polls like the configuration program: until IsConneted is 1 or GetError is set.
  bool wait_search(int seconds = 40) {
    auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
      if (IsConneted() == 1) return true;
      if (GetError() != 0) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "search did not end";
    return false;
  }

  bool search(int flag = 0) {
    EXPECT_EQ(SearchComPort(kv::text::from_utf8(sim_->port_name()).c_str(), flag), 0);
    return wait_search();
  }

  // Host frames of one command, decoded.
  std::vector<kv::proto::DecodedFrame> host_frames_of(uint8_t cmd, uint8_t sub, uint8_t sub2) {
    std::vector<kv::proto::DecodedFrame> out;
    for (const auto& bytes : sim_->host_frames()) {
      auto f = kv::proto::decode_frame(bytes.data(), bytes.size());
      if (f && f->head.cmd == cmd && f->head.sub == sub && f->head.sub2 == sub2) out.push_back(*f);
    }
    return out;
  }

  std::unique_ptr<SimProcess> sim_;
};

TEST_F(PortSearch, PortWithoutScannerFailsWith17) {
  EXPECT_EQ(SearchComPort(u"COM200", 0), 0);
  EXPECT_FALSE(wait_search());
  EXPECT_EQ(GetError(), 17);
  EXPECT_EQ(IsConneted(), 0);
  EXPECT_EQ(SearchComPort(nullptr, 0), 0);  // an empty name
  EXPECT_FALSE(wait_search());
  EXPECT_EQ(GetError(), 17);
}

// Why the port could not be opened, as GetPortErrorText answers it.
std::string port_error_text() {
  char16_t text[512];
  GetPortErrorText(text, 512);
  return kv::text::to_utf8(text);
}

// A port another program holds: the search fails with 17 and says why; a
// port that is not there adds nothing to 17, and a search that opens the
// port leaves no cause behind.
TEST_F(PortSearch, APortHeldByAnotherProgramSaysWhy) {
  start_sim();
  const std::string device = kv::port_device_path(kv::parse_port_number(sim_->port_name()));
  const std::string said =
      sim_->port_name() + " (" + device + ") is in use by another program: close it, or choose another port.";
  {
    auto holder = kv::SerialPort::open(sim_->port_name());
    ASSERT_TRUE(holder);
    EXPECT_FALSE(search());
    EXPECT_EQ(GetError(), 17);
    EXPECT_EQ(port_error_text(), said);
    char16_t cut[8];
    EXPECT_EQ(GetPortErrorText(cut, 8), static_cast<int>(said.size()));
    EXPECT_EQ(kv::text::to_utf8(cut), said.substr(0, 7));
    EXPECT_EQ(GetPortErrorText(nullptr, 0), static_cast<int>(said.size()));
  }
  ClearError();
  EXPECT_EQ(SearchComPort(u"COM200", 0), 0);
  EXPECT_FALSE(wait_search());
  EXPECT_EQ(GetError(), 17);
  EXPECT_EQ(port_error_text(), "");
  ClearError();
  ASSERT_TRUE(search());
  EXPECT_EQ(port_error_text(), "");
}

// The same search by a child switched to an unused uid, on a port whose
// device belongs to a group it is not in: 17, and the group to join.
TEST_F(PortSearch, AnotherUserIsToldWhichGroupToJoin) {
  if (!kv::test::can_switch_user()) GTEST_SKIP() << "needs root to act as another user";
  start_sim();
  const std::string device = kv::port_device_path(kv::parse_port_number(sim_->port_name()));
  // The other user follows the link from the simulator's folder.
  for (const std::string& folder : {sim_->port_dir(), sim_->port_dir() + "/.."})
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0) << folder;
  const group* dialout = ::getgrnam("dialout");
  const gid_t gid = dialout ? dialout->gr_gid : kv::test::kOtherUid + 1;
  const std::string group_name = dialout ? "dialout" : std::to_string(gid);
  ASSERT_EQ(::chown(device.c_str(), 0, gid), 0);
  ASSERT_EQ(::chmod(device.c_str(), 0660), 0);
  const std::u16string port = kv::text::from_utf8(sim_->port_name());
  kv::test::OtherUser other(kv::test::kOtherUid, [&](const kv::test::OtherUser::Child& child) {
    SearchComPort(port.c_str(), 0);
    while (GetError() == 0 && IsConneted() == 0) kv::clock::sleep(10);
    if (GetError() != 17) return 1;
    return child.say(port_error_text()) ? 0 : 2;
  });
  const std::string text = other.heard();
  EXPECT_EQ(other.wait(), 0);
  EXPECT_EQ(text, sim_->port_name() + " (" + device + ") belongs to the group " + group_name +
                      ", which you are not in: join it with \"sudo usermod -aG " + group_name + " " +
                      std::to_string(kv::test::kOtherUid) + "\", then log out and in again.");
}

TEST_F(PortSearch, ModelMissingFromTheMapFailsWith2) {
  start_sim({"id vendor ACME"});
  EXPECT_FALSE(search());
  EXPECT_EQ(GetError(), 2);
  EXPECT_EQ(IsConneted(), 0);
  EXPECT_EQ(global_connection(), kNoHandle);
}

TEST_F(PortSearch, GoodSearchNotifiesBeforeReadyAndCutsTheHostText) {
  start_sim({"id model KESTRAVON A334-BT", "id firmware KV2-1.00-2.10"});
  ASSERT_TRUE(search());
  // The notification exchange is over when the connection shows as ready:
  // its frame and the scanner's answer are already on the wire.
  auto frames = sim_->frames();
  ASSERT_GE(frames.size(), 2u);
  const auto gui = kv::test::hex("7E 80 31 32 00 00 04 5C 02 00 00 00 81 7E");
  size_t at = frames.size();
  for (size_t i = 0; i < frames.size(); ++i)
    if (frames[i].from_host && frames[i].bytes == gui) at = i;
  ASSERT_LT(at, frames.size()) << "no GUI_Notify frame";
  ASSERT_LT(at + 1, frames.size());
  EXPECT_FALSE(frames[at + 1].from_host);  // the answer came before IsConneted said 1
  // Identity reads (Get ID, internal block 1) come before it.
  EXPECT_GE(host_frames_of(0xD6, 0x00, 0x01).size(), 4u);  // mask 0x1B refused, then 0x0B; twice
  EXPECT_EQ(host_frames_of(0xD6, 0x00, 0x62).size(), 4u);  // two pages of block 1, twice
  EXPECT_EQ(sim_->host_frames().back(), gui);

  EXPECT_EQ(GetError(), 0);
  EXPECT_EQ(IfDirectUpgMode(), 0);
  ScannerIdentity id = scanner_identity();
  EXPECT_STREQ(id.module, "ZEVO");
  EXPECT_STREQ(id.host, "KESTRAVON A334");
  EXPECT_STREQ(id.version, "KV2-1.00-2.10");
  EXPECT_EQ(kv::text::to_utf8(stored_port_text()), sim_->port_name() + ":115200");

  char16_t info[kInfoTextChars];
  EXPECT_EQ(get_MachineInfo(info), 0);  // host link alive
  EXPECT_EQ(kv::text::to_utf8(info), "ZEVO KESTRAVON A334 2.10");
  EXPECT_EQ(IsConneted(), 1);
}

TEST_F(PortSearch, NotConnectedWhileTheSearchRuns) {
  start_sim();
  ASSERT_TRUE(search());
  // A second search: neither the old connection nor the new handle may look
  // ready before the search has finished, though a handle is held throughout.
  ASSERT_EQ(SearchComPort(kv::text::from_utf8(sim_->port_name()).c_str(), 0), 0);
  EXPECT_EQ(IsConneted(), 0);
  int polls_with_handle = 0;
  auto end = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < end) {
    bool handle = has_connection_handle();
    if (IsConneted() == 1) break;
    if (handle) ++polls_with_handle;
  }
  EXPECT_NE(g_plain.ready.load(), -1);  // IsConneted said 1 only once the search had finished
  EXPECT_GT(polls_with_handle, 0);
  EXPECT_EQ(GetError(), 0);
}

TEST_F(PortSearch, HostTextWithDigitAfterDashStays) {
  start_sim({"id model KESTRAVON A334-2", "id config A1 05"});
  ASSERT_TRUE(search());
  ScannerIdentity id = scanner_identity();
  EXPECT_STREQ(id.host, "KESTRAVON A334-2");
  EXPECT_EQ(id.code[0], 0x01);  // configuration code from text 4
  EXPECT_EQ(id.code[1], 0x05);
}

TEST_F(PortSearch, BootPromptWithFlag1GivesDirectUpgradeMode) {
  start_sim({"boot-prompt on"});
  ASSERT_TRUE(search(1));
  EXPECT_EQ(IfDirectUpgMode(), 1);
  EXPECT_EQ(IsConneted(), 1);
  EXPECT_EQ(GetError(), 0);
  EXPECT_EQ(kv::text::to_utf8(stored_port_text()), sim_->port_name() + ":115200");
  // The boot loader got CR bytes and no identity read after the probe.
  EXPECT_EQ(host_frames_of(0xD6, 0x00, 0x62).size(), 0u);
  // Leaving host link clears the mode.
  ExitHostLinkMode();
  EXPECT_EQ(IfDirectUpgMode(), 0);
  EXPECT_EQ(IsConneted(), 0);
}

TEST_F(PortSearch, BootPromptWithFlag0FailsWithoutProbing) {
  start_sim({"boot-prompt on"});
  EXPECT_FALSE(search(0));
  EXPECT_EQ(GetError(), 17);
  EXPECT_EQ(IfDirectUpgMode(), 0);
  EXPECT_EQ(IsConneted(), 0);
  // No probe: the sim never answered a prompt, so it never got a CR.
  for (const auto& f : sim_->frames()) EXPECT_TRUE(f.from_host) << "the boot loader answered";
}

TEST_F(PortSearch, SilentPortWithFlag1FailsAfterProbing) {
  start_sim({"fault silence on"});
  // The search runs on its own thread: the call returns while the search
  // still waits for the silent scanner's answers.
  EXPECT_EQ(SearchComPort(kv::text::from_utf8(sim_->port_name()).c_str(), 1), 0);
  EXPECT_EQ(GetError(), 0);
  EXPECT_EQ(IsConneted(), 0);
  EXPECT_FALSE(wait_search());
  EXPECT_EQ(GetError(), 17);
  EXPECT_EQ(IsConneted(), 0);
  EXPECT_EQ(global_connection(), kNoHandle);
}

TEST_F(PortSearch, SoundBuzzerSendsBoundedBlocks) {
  EXPECT_EQ(SoundBuzzer("010203", 1), 17);  // no connection
  start_sim();
  ASSERT_TRUE(search());
  EXPECT_EQ(SoundBuzzer(nullptr, 1), 0);
  EXPECT_EQ(SoundBuzzer("01", 0), 0);
  sim_->clear_log();
  ASSERT_EQ(SoundBuzzer("010203", 1), 0);
  auto beeps = host_frames_of(0x80, 0x01, 0x00);
  ASSERT_EQ(beeps.size(), 1u);
  std::vector<uint8_t> expect = {0x01, 0x02, 0x03, 0xFF};
  expect.resize(64, 0x00);
  EXPECT_EQ(beeps[0].data, expect);

  // 18 tones: one block of the 18 tones and 0xFF.
  sim_->clear_log();
  std::string tones;
  for (int i = 0; i < 18; ++i) tones += "0" + std::string(1, "0123456789ABCDEF"[i % 16]);
  ASSERT_EQ(SoundBuzzer(tones.c_str(), 1), 0);
  beeps = host_frames_of(0x80, 0x01, 0x00);
  ASSERT_EQ(beeps.size(), 1u);
  for (int i = 0; i < 18; ++i) EXPECT_EQ(beeps[0].data[i], i % 16);
  EXPECT_EQ(beeps[0].data[18], 0xFF);

  // Three rounds of a short text.
  sim_->clear_log();
  ASSERT_EQ(SoundBuzzer("0102", 3), 0);
  EXPECT_EQ(host_frames_of(0x80, 0x01, 0x00).size(), 3u);

  // A text far longer than the tone buffer is cut at 1024 tones (17 blocks of 63).
  sim_->clear_log();
  std::string long_text(5000, '0');
  ASSERT_EQ(SoundBuzzer(long_text.c_str(), 1), 0);
  EXPECT_EQ(host_frames_of(0x80, 0x01, 0x00).size(), 17u);
}

TEST_F(PortSearch, SplashLightSwitchesTheTrigger) {
  EXPECT_EQ(SplashLight(1, 1), 17);
  start_sim();
  ASSERT_TRUE(search());
  sim_->clear_log();
  auto start = Clock::now();
  ASSERT_EQ(SplashLight(7, 2), 0);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(1900));
  auto triggers = host_frames_of(0x80, 0x02, 0x00);
  ASSERT_EQ(triggers.size(), 4u);
  EXPECT_EQ(triggers[0].data, std::vector<uint8_t>{1});
  EXPECT_EQ(triggers[1].data, std::vector<uint8_t>{0});
  EXPECT_EQ(triggers[2].data, std::vector<uint8_t>{1});
  EXPECT_EQ(triggers[3].data, std::vector<uint8_t>{0});
}

TEST_F(PortSearch, HostLinkExportsCloseTheConnection) {
  start_sim();
  ASSERT_TRUE(search());
  EXPECT_EQ(IsHostLinkAlive(), 1);
  DisConnectWithoutExitHostlink();
  EXPECT_EQ(IsConneted(), 0);
  EXPECT_EQ(global_connection(), 0);

  ASSERT_TRUE(search());
  sim_->clear_log();
  ExitHostLinkMode();
  EXPECT_EQ(IsConneted(), 0);
  EXPECT_EQ(host_frames_of(0x80, 0x05, 0x01).size(), 1u);
  EXPECT_EQ(ExitHostLinkMode(), 0);  // nothing to close
  EXPECT_EQ(ActiveHostLinkMode(), 0);
}

TEST_F(PortSearch, LostHostLinkAndNakCode) {
  start_sim();
  ASSERT_TRUE(search());
  ASSERT_TRUE(sim_->command("host-link off"));
  ASSERT_TRUE(sim_->command("refuse-code 0x33"));
  EXPECT_EQ(IsHostLinkAlive(), 0);
  EXPECT_EQ(GetNakLastErr(), 0x33);
  char16_t info[kInfoTextChars];
  EXPECT_EQ(get_MachineInfo(info), 17);  // host link lost: disconnected
  EXPECT_EQ(IsConneted(), 0);
}

TEST_F(PortSearch, OldHostBoardFirmwareIsRefused) {
  start_sim({"id model A334", "id firmware x-y-1.00.03"});
  ASSERT_TRUE(search());
  char16_t info[kInfoTextChars];
  EXPECT_EQ(get_MachineInfo(info), 35);
  EXPECT_EQ(kv::text::to_utf8(info), "ZEVO A334 1.00.03");  // the text stays written
  EXPECT_EQ(IsConneted(), 0);
  EXPECT_EQ(get_MachineInfo(nullptr), 0);  // identity still known
}

TEST_F(PortSearch, MachineInfoNeedsThreeVersionParts) {
  EXPECT_EQ(get_MachineInfo(nullptr), 17);  // no identity yet
  start_sim({"id firmware 2.10"});
  ASSERT_TRUE(search());
  char16_t info[kInfoTextChars] = u"x";
  EXPECT_EQ(get_MachineInfo(info), 2);
  EXPECT_EQ(IsConneted(), 0);
}

TEST_F(PortSearch, ReopenAfterUpgradeUsesTheStoredPort) {
  start_sim();
  ASSERT_TRUE(search());
  EXPECT_EQ(ReopenAfterUpgrade(), 0);
  EXPECT_NE(global_connection(), kNoHandle);
  EXPECT_NE(global_connection(), 0);
  EXPECT_EQ(IsConneted(), 1);  // the ready marker is not changed
  set_stored_port_text(u"COM201:115200");
  EXPECT_EQ(ReopenAfterUpgrade(), 17);
}

}  // namespace

namespace {

TEST_F(PortSearch, CheckConnectedScannerRereadsTheIdentity) {
  EXPECT_EQ(CheckConnectedScanner(), 17);
  start_sim();
  ASSERT_TRUE(search());
  EXPECT_EQ(CheckConnectedScanner(), 0);
  ASSERT_TRUE(sim_->command("id vendor ACME"));
  EXPECT_EQ(CheckConnectedScanner(), 2);  // left host link
  EXPECT_EQ(IsConneted(), 0);
  ASSERT_TRUE(sim_->command("host-link show"));
}

}  // namespace
