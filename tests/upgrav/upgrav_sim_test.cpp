// The upgrade library against scanner-sim: the 2D probe, Get ID, the checks
// before the transfer, the negotiated transfers and the transfer faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "package_writer.h"
#include "platform/clock.h"
#include "platform/dynlib.h"
#include "pty_pair.h"
#include "sha256.h"
#include "sim_process.h"
#include "upgrav/serial_link.h"
#include "upgrav/upgrade_progress.h"
#include "upgrav/upgrade_run.h"
#include "upgrav/upgrav.h"
#include "upgrav/ymodem_sender.h"

using namespace kv::test;
using namespace kv::upg;

namespace {

// The simulator listens on this port; the fixture hands it to setcom, and the tests that open the
// link themselves build "COM5" from it.
constexpr int kPort = 5;

// Each test gets a freshly started simulator that reports the identity good_recipe() matches, so a
// package only fails where a test changes one side.
class UpgradeSim : public ::testing::Test {
 protected:
  std::unique_ptr<SimProcess> sim_;
  std::string dir_;

  // The port is chosen before any test runs, because start_upgrade and CheckIf2D open whatever
  // port setcom last named.
  void SetUp() override {
    sim_ = std::make_unique<SimProcess>(std::vector<std::string>{}, kPort);
    ASSERT_TRUE(sim_->running());
    setcom(kPort);
    // These three answers match good_recipe(); a case in ChecksBeforeTheTransfer replaces one of
    // them to provoke -3, -4 or -6.
    cmd("id vendor ZEVO");
    cmd("id model KESTRAVON A334");
    cmd("id firmware 1-2.07-2.01");
    dir_ = make_temp_dir("upg");
    // Progress starts at 0 here, because the tests compare it to the kilobytes of one transfer.
    reset_upg_progress();
  }
  // Teardown runs in three steps: close the library's port, stop the simulator, then remove the
  // directory that received files were saved into.
  void TearDown() override {
    upg_close_port();
    sim_.reset();
    remove_tree(dir_);
  }
  // The failed line is printed with the failure. The assertion sits inside a helper, so it returns
  // from cmd only and the test carries on.
  void cmd(const std::string& line) { ASSERT_TRUE(sim_->command(line)) << line; }

  // This returns what follows "key " on the matching line of the status reply. For example, the
  // line "block 4096 32" with key "block" gives "4096 32", and "?" stands for a key that is
  // absent.
  std::string status(const std::string& key) {
    std::vector<std::string> reply;
    EXPECT_TRUE(sim_->command("upgrade status", reply));
    for (const auto& l : reply)
      if (l.rfind(key + " ", 0) == 0) return l.substr(key.size() + 1);
    return "?";
  }
  // The simulator writes what it received to received.bin, and the file is read back. Each call
  // overwrites the previous save.
  std::vector<uint8_t> received() {
    std::string p = dir_ + "/received.bin";
    EXPECT_TRUE(sim_->command("upgrade save " + p));
    return read_file(p);
  }
  // The file name defaults to fw.pkg, so cases in a loop overwrite one another's package.
  std::string package(const PackageRecipe& recipe, const std::string& name = "fw.pkg") {
    std::string p = dir_ + "/" + name;
    EXPECT_TRUE(write_file(p, build_package(recipe)));
    return p;
  }
  // The result is random bytes with no package structure. A different seed gives different
  // content.
  std::string plain_file(size_t size, const std::string& name, uint32_t seed = 3) {
    std::string p = dir_ + "/" + name;
    EXPECT_TRUE(write_file(p, pseudo_random_bytes(size, seed)));
    return p;
  }
  // A frame counts only if it equals the whole hex string, and only frames logged since the last
  // clear_log are searched.
  bool host_sent(const std::string& hex_frame) {
    const auto want = hex(hex_frame);
    for (const auto& f : sim_->host_frames())
      if (f == want) return true;
    return false;
  }
  // Vendor, model and version are exactly what SetUp gives the simulator, so the identity checks
  // pass.
  static PackageRecipe good_recipe(size_t size = 40000) {
    PackageRecipe s;
    s.vendor = "ZEVO";
    s.model = "KESTRAVON A334";
    s.version = "1-2.07-2.01";
    s.total_size = size;
    return s;
  }
};

}  // namespace

// Accepting the proposal and a NAK of 176 both give 1, a NAK of 33 gives 0, and one silent probe
// gives 0 only after about 2 s.
TEST_F(UpgradeSim, CheckIf2DProbeAndAnswers) {
  struct Case {
    std::vector<std::string> setup;
    int want;
  };
  const Case cases[] = {
      {{"upgrade accept 128"}, 1},
      {{"upgrade accept none", "upgrade proposal-nak 176"}, 1},  // NAK 0xB0
      {{"upgrade accept none", "upgrade proposal-nak 33"}, 0},
      {{"fault silence times 1"}, 0},
  };
  for (const Case& c : cases) {
    // Each case starts from a reset, so the previous case's accept or NAK setting does not carry
    // over.
    cmd("upgrade reset");
    for (const auto& l : c.setup) cmd(l);
    // The log is cleared so that host_sent sees this case's probe frame only.
    sim_->clear_log();
    uint64_t t0 = kv::clock::now_ms();
    EXPECT_EQ(CheckIf2D(), c.want) << c.setup.back();
    // Only the silence case is timed. Its setup is the only one starting with "fault".
    if (c.want == 0 && c.setup[0].rfind("fault", 0) == 0) {
      // 1900 ms leaves 100 ms of slack under the 2 s wait.
      EXPECT_GE(kv::clock::now_ms() - t0, 1900u) << "2 s of silence";
    }
    EXPECT_TRUE(host_sent("7E 80 19 02 00 00 03 00 80 40 58 7E"));
    EXPECT_FALSE(upg_port_is_open()) << "closed before it returns";
  }
}

// The answer ends the probe, not the 2 s of silence after it: bytes the
// scanner sends right behind its answer are never read, however long they
// wait in the ring.
TEST_F(UpgradeSim, TheAnswerEndsTheProbe) {
  // The same answers as the probe test, but this time three bytes follow each answer.
  struct Case {
    std::vector<std::string> setup;
    int want;
  };
  const Case cases[] = {
      {{"upgrade accept 128"}, 1},
      {{"upgrade accept none", "upgrade proposal-nak 176"}, 1},
      {{"upgrade accept none", "upgrade proposal-nak 33"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setup.back());
    cmd("upgrade reset");
    for (const auto& l : c.setup) cmd(l);
    // The simulator is told to send the bytes 31 32 33 after its answer.
    cmd("plain 31 32 33 after");
    // The link is opened directly rather than through CheckIf2D, so it stays open after the probe
    // and its ring can still be counted.
    ASSERT_EQ(upg_open_named_port(upg_port_text()), 0);
    EXPECT_EQ(upg_probe_2d(), c.want);
    // Only a guard against bytes that never come: they were sent with the answer.
    const uint64_t end = kv::clock::now_ms() + 30000;
    while (upg_ring_count() < 3 && kv::clock::now_ms() < end) kv::clock::sleep(10);
    // Exactly 3 bytes must be left; had the probe consumed any of the trailing bytes, fewer would
    // remain.
    EXPECT_EQ(upg_ring_count(), 3u) << "the probe read on past the answer";
    // The port is closed so the next case can open it again.
    upg_close_port();
  }
}

TEST_F(UpgradeSim, ChattyPeerDoesNotHangTheProbe) {
  // The simulator gives no answer to the probe but keeps sending bytes, so the probe can end only
  // through its own bound.
  cmd("fault silence");
  cmd("upgrade chatty on every 30");
  // The peer never falls silent: that the probe returns at all shows it is bounded.
  EXPECT_EQ(CheckIf2D(), 0);
  cmd("upgrade chatty off");
}

// A script package skips the identity checks, yet the Get ID request is still sent and its answer
// fills upg_device().
TEST_F(UpgradeSim, GetIdRequestOnTheWire) {
  std::string scp = plain_file(1000, "s.scp");
  EXPECT_EQ(start_upgrade(scp.c_str()), 0);
  EXPECT_TRUE(host_sent("7E D6 00 01 00 00 10 00 00 00 00 00 01 00 00 00 02 00 00 00 03 00 00 C7 7E"));
  EXPECT_STREQ(upg_device().vendor, "ZEVO");
  EXPECT_STREQ(upg_device().firmware, "1-2.07-2.01");
}

// Each case changes one thing on the package or the device. A mismatched vendor gives -3, a
// mismatched model -4, the "os flag" version 1-3.07-2.01 gives -5 unless info_flag is 1, and an
// older device firmware gives -6 (1.50 is refused, 1.95 passes). A silent device gives -2.
TEST_F(UpgradeSim, ChecksBeforeTheTransfer) {
  struct Case {
    const char* what;
    PackageRecipe recipe;
    std::vector<std::string> sim;
    int want;
  };
  // This copies good_recipe() and applies one change to it.
  auto with = [](auto change) {
    PackageRecipe s = good_recipe();
    change(s);
    return s;
  };
  const std::vector<Case> cases = {
      {"package vendor", with([](PackageRecipe& s) { s.vendor = "ACME"; }), {}, -3},
      {"device vendor", good_recipe(), {"id vendor ACME"}, -3},
      {"package model", with([](PackageRecipe& s) { s.model = "SCANNER A334"; }), {}, -4},
      {"device model", good_recipe(), {"id model KESTRAVON B999"}, -4},
      {"os flag 0", with([](PackageRecipe& s) { s.version = "1-3.07-2.01"; }), {}, -5},
      {"os flag 1", with([](PackageRecipe& s) { s.version = "1-3.07-2.01"; s.info_flag = 1; }), {}, 0},
      {"firmware", good_recipe(), {"id firmware 1-2.07-1.50"}, -6},
      {"firmware step", good_recipe(), {"id firmware 1-2.07-1.95"}, 0},
      {"short version", good_recipe(), {"id firmware 1.95"}, -6},
      {"no get id", good_recipe(), {"fault silence"}, -2},
      {"no info", with([](PackageRecipe& s) { s.info_section = false; }), {}, -3},
      {"bad check code", with([](PackageRecipe& s) { s.check_code = "ZZZZZZZ"; }), {}, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Faults, protocol state and identity are restored for every case, because a previous case's
    // simulator lines may have changed any of them.
    cmd("fault clear");
    cmd("upgrade reset");
    cmd("id vendor ZEVO");
    cmd("id model KESTRAVON A334");
    cmd("id firmware 1-2.07-2.01");
    for (const auto& l : c.sim) cmd(l);
    std::string p = package(c.recipe);
    EXPECT_EQ(start_upgrade(p.c_str()), c.want);
    // The port must be closed after every refusal as well as after success.
    EXPECT_FALSE(upg_port_is_open());
  }
  EXPECT_EQ(start_upgrade(nullptr), -1);
  EXPECT_EQ(start_upgrade("x"), -3) << "a short path is no script package and cannot be read";
  // A damaged package is refused before its texts are looked at.
  cmd("fault clear");
  auto bad = build_package(good_recipe());
  // A single bit flipped at byte 100 leaves vendor, model and version intact, yet the package is
  // still refused.
  bad[100] ^= 1;
  write_file(dir_ + "/bad.pkg", bad);
  EXPECT_EQ(start_upgrade((dir_ + "/bad.pkg").c_str()), -3);
  // A .bin without "GKPC" cannot be loaded as a package.
  std::string bin = plain_file(30000, "plain.bin");
  EXPECT_EQ(start_upgrade(bin.c_str()), -3);
  // No port.
  setcom(77);
  EXPECT_EQ(start_upgrade(package(good_recipe()).c_str()), -2);
}

TEST_F(UpgradeSim, ScriptPackageSkipsTheIdentityChecks) {
  // With this device vendor a firmware package would give -3; the .SCP file passes anyway.
  cmd("id vendor ACME");
  // 262144 bytes is 256 KB, the largest script accepted; the 262145-byte file below is refused.
  std::string scp = plain_file(262144, "Macro.SCP", 11);
  EXPECT_EQ(start_upgrade(scp.c_str()), 0);
  EXPECT_TRUE(host_sent("7E 80 19 03 00 00 04 00 04 00 00 9A 7E"));
  EXPECT_EQ(sha256_hex(received()), sha256_hex(read_file(scp)));
  EXPECT_EQ(status("name"), "Macro.SCP");
  // 262144 bytes / 1024 = 256 KB of progress.
  EXPECT_EQ(get_upg_progress(), 256);

  // One byte more is refused in the transfer stage: nothing is announced.
  sim_->clear_log();
  std::string big = plain_file(262145, "big.scp");
  EXPECT_EQ(start_upgrade(big.c_str()), kUpgTransferFailed);
  // The size check keeps the indexing inside short frames. No frame may announce sub-command 3.
  for (const auto& f : sim_->host_frames()) EXPECT_FALSE(f.size() > 4 && f[1] == 0x80 && f[3] == 0x03);
}

TEST_F(UpgradeSim, OtherFilesGoAsSubcommand1) {
  std::string other = plain_file(5000, "readme");
  EXPECT_EQ(start_upgrade(other.c_str()), -3) << "not a script package: the package checks apply";
  // A file with an unknown extension that passes the checks: sub-command 1.
  auto pkg = build_package(good_recipe(30000));
  write_file(dir_ + "/fw.dat", pkg);
  EXPECT_EQ(start_upgrade((dir_ + "/fw.dat").c_str()), 0);
  EXPECT_EQ(status("subcommand"), "1");
  EXPECT_EQ(received(), pkg);
}

TEST_F(UpgradeSim, FailedTransfersGiveMinus7) {
  struct Case {
    std::vector<std::string> sim;
    const char* what;
  };
  // Three receiver faults, one per stage: the final answer, the sub-command and a data block. All
  // three must give -7.
  const Case cases[] = {
      {{"upgrade final nak 49"}, "final NAK"},
      {{"upgrade subcmd nak 33"}, "sub-command refused"},
      {{"upgrade fault can-block 1"}, "receiver cancelled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cmd("upgrade reset");
    for (const auto& l : c.sim) cmd(l);
    std::string p = package(good_recipe());
    EXPECT_EQ(start_upgrade(p.c_str()), kUpgTransferFailed);
  }
  EXPECT_EQ(std::string(upg_last_message()), "") << "each call empties the last message";
  cmd("upgrade reset");
  cmd("upgrade final nak 49");
  EXPECT_EQ(start_upgrade(package(good_recipe()).c_str()), kUpgTransferFailed);
  // The text carries the scanner's NAK code, 49.
  EXPECT_STREQ(upg_last_message(), "Programming Flash Fail, error=49");
}

TEST_F(UpgradeSim, SilentFinalAnswerGivesMinus7) {
  cmd("upgrade final silent");
  std::string scp = plain_file(3000, "quiet.scp");
  uint64_t t0 = kv::clock::now_ms();
  EXPECT_EQ(start_upgrade(scp.c_str()), kUpgTransferFailed);
  // 30 waits × 500 ms = 15000 ms, the least a silent final answer can take.
  EXPECT_GE(kv::clock::now_ms() - t0, 15000u) << "30 waits of 500 ms";
}

TEST_F(UpgradeSim, NegotiatedPairsCarryTheFileIntact) {
  struct Case {
    const char* accept;
    uint32_t block;
    int bits;
  };
  // The accept value maps to a block size in KB and check width: 128 gives 131072 bytes with a
  // 64-bit check, 4 gives 4096/32, and none falls back to 1024/16.
  const Case cases[] = {{"128", 131072, 64}, {"4", 4096, 32}, {"none", 1024, 16}};
  const size_t size = 300000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.accept);
    cmd("upgrade reset");
    cmd(std::string("upgrade accept ") + c.accept);
    reset_upg_progress();
    PackageRecipe recipe = good_recipe(size);
    // The seed is the block size, so each case sends a different package.
    recipe.seed = c.block;
    std::string p = package(recipe, "FW.PKG");
    EXPECT_EQ(start_upgrade(p.c_str()), 0);
    EXPECT_EQ(status("block"), std::to_string(c.block) + " " + std::to_string(c.bits));
    EXPECT_EQ(status("transfer"), "ok");
    // FW.PKG goes as sub-command 0, the .dat file as 1 and scripts as 3.
    EXPECT_EQ(status("subcommand"), "0");
    EXPECT_EQ(sha256_hex(received()), sha256_hex(read_file(p)));
    // Progress: every block's length (a short tail fills a whole block) in KB.
    uint64_t sent = 0, left = size;
    // For 300000 bytes in 1024-byte blocks there are 292 whole blocks (299008 bytes), and the
    // 992-byte tail counts as 1024, which makes 300032 bytes or 293 KB. For 4096 the count is
    // 303104 bytes (296 KB); for 131072 it is 393216 bytes (384 KB).
    while (left) {
      uint64_t take = std::min<uint64_t>(left, c.block);
      // A tail over 128 bytes counts as a full block; one of 128 or less counts 128.
      sent += left > c.block ? c.block : (left > 128 ? c.block : 128);
      left -= take;
    }
    EXPECT_EQ(get_upg_progress(), static_cast<int>(sent / 1024));
  }
}

TEST_F(UpgradeSim, SenderDirectlyInEveryBlockSizeAndCheck) {
  // The port is opened once for all nine block/check pairs; only the simulator's receive mode
  // changes between them.
  ASSERT_EQ(upg_open_port(("COM" + std::to_string(kPort)).c_str(), 115200), 0);
  for (uint32_t block : {1024u, 4096u, 131072u}) {
    for (int bits : {16, 32, 64}) {
      SCOPED_TRACE(std::to_string(block) + "/" + std::to_string(bits));
      cmd("upgrade receive " + std::to_string(block) + " " + std::to_string(bits));
      // Two whole blocks and a tail of 100 bytes, which goes as a SOH block.
      std::string p = plain_file(2 * block + 100, "img" + std::to_string(bits) + ".bin", block + bits);
      EXPECT_EQ(ymodem_send_file(p.c_str(), block, bits), 0);
      EXPECT_EQ(status("transfer"), "ok");
      EXPECT_EQ(sha256_hex(received()), sha256_hex(read_file(p)));
    }
  }
}

TEST_F(UpgradeSim, BlockNumbersWrap) {
  ASSERT_EQ(upg_open_port(("COM" + std::to_string(kPort)).c_str(), 115200), 0);
  cmd("upgrade receive 1024 16");
  // 300 whole blocks plus a 5-byte tail make 301 data packets, numbered 1 to 301. The one-byte
  // block number therefore passes 255 once.
  std::string p = plain_file(300 * 1024 + 5, "wrap.bin");
  EXPECT_EQ(ymodem_send_file(p.c_str(), 1024, 16), 0);
  EXPECT_EQ(status("wraps"), "1");
  EXPECT_EQ(status("packets"), "301");
  EXPECT_EQ(sha256_hex(received()), sha256_hex(read_file(p)));
}

TEST_F(UpgradeSim, FiveNaksOfOneBlockFailTheTransfer) {
  ASSERT_EQ(upg_open_port(("COM" + std::to_string(kPort)).c_str(), 115200), 0);
  cmd("upgrade fault nak-block 2 times 5");
  cmd("upgrade receive 1024 16");
  std::string p = plain_file(5000, "n.bin");
  uint64_t t0 = kv::clock::now_ms();
  EXPECT_EQ(ymodem_send_file(p.c_str(), 1024, 16), -1);
  // 4000 ms covers the four resends, each behind a one-second drain, that come before the fifth
  // NAK ends the transfer.
  EXPECT_GE(kv::clock::now_ms() - t0, 4000u) << "a drain of a second before each resend";
  EXPECT_EQ(status("naks"), "5");
  // The port is closed so it can be reopened after the simulator reset.
  upg_close_port();
  // Four NAKs are survived.
  cmd("upgrade reset");
  ASSERT_EQ(upg_open_port(("COM" + std::to_string(kPort)).c_str(), 115200), 0);
  cmd("upgrade fault nak-block 2 times 4");
  cmd("upgrade receive 1024 16");
  EXPECT_EQ(ymodem_send_file(p.c_str(), 1024, 16), 0);
  EXPECT_EQ(received(), read_file(p));
}

TEST_F(UpgradeSim, ReceiverFaultsFailTheSender) {
  const char* faults[] = {"can-block 1", "silent-after-block0", "no-c", "refuse-eot", "no-start"};
  std::string p = plain_file(3000, "f.bin");
  for (const char* f : faults) {
    SCOPED_TRACE(f);
    cmd("upgrade reset");
    // Each fault gets a fresh simulator state and a freshly opened port.
    ASSERT_EQ(upg_open_port(("COM" + std::to_string(kPort)).c_str(), 115200), 0);
    cmd(std::string("upgrade fault ") + f);
    cmd("upgrade receive 1024 16");
    EXPECT_EQ(ymodem_send_file(p.c_str(), 1024, 16), -1);  // returns: every fault is given up
    upg_close_port();
  }
}

TEST(UpgravLibrary, ExportsPlainCNames) {
  void* h = kv::dynlib::load("Upgrav.dll", KV_BIN_DIR);
  ASSERT_NE(h, nullptr);
  // Each name must be found unmangled in the library.
  for (const char* name : {"start_upgrade", "setcom", "CheckIf2D", "get_upg_progress", "set_upg_progress",
                           "reset_upg_progress", "nUpgrav"})
    EXPECT_NE(kv::dynlib::symbol(h, name), nullptr) << name;
  auto set = reinterpret_cast<int (*)(int)>(kv::dynlib::symbol(h, "setcom"));
  EXPECT_EQ(set(5), 8);
  auto setp = reinterpret_cast<int (*)(int)>(kv::dynlib::symbol(h, "set_upg_progress"));
  auto getp = reinterpret_cast<int (*)()>(kv::dynlib::symbol(h, "get_upg_progress"));
  auto resetp = reinterpret_cast<void (*)()>(kv::dynlib::symbol(h, "reset_upg_progress"));
  // set_upg_progress returns the value it stored. This is the same value, 0x3200000, that the scan
  // test's poll treats as a finished upgrade.
  EXPECT_EQ(setp(52428800), 52428800);
  EXPECT_EQ(getp(), 52428800);
  resetp();
  EXPECT_EQ(getp(), 0);
  // nUpgrav is an exported int, read through its symbol's address.
  EXPECT_EQ(*static_cast<int*>(kv::dynlib::symbol(h, "nUpgrav")), 0);
}
