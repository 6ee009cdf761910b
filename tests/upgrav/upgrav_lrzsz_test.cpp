// The 1 KB / CRC-16 transfer against lrzsz's rb, a receiver none of us wrote.
// Our sender opens COM9 (one pseudo-terminal), rb runs on a second one, and a
// bridge between the two masters carries the bytes toward rb at 115200 baud.
// The line speed matters: rb empties its input right after each 'C' it sends,
// which on an instant pseudo-terminal can swallow a block that a real line
// would still be carrying.
//
// How rb ends the session differently from our sender: rb waits a
// second after the EOT before it acknowledges it, empties its input, and
// then asks for the closing block 0 with 'C', as a standard receiver does.
// Our sender sends the empty block 0 right after the EOT's ACK without
// waiting for that 'C', so rb drops the block's first part, asks again with
// 'C' and accepts the block when it comes again. rb then ends with success;
// whether our sender saw rb's final ACK depends on how its one-second drains
// fall against rb's one-second waits, so its result is 0 or -1 here. What the
// test holds to: every data block was acknowledged (the progress reached the
// end of the file), rb ended with success, and its file equals the source.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>

#include "package_writer.h"
#include "platform/clock.h"
#include "platform/serial.h"
#include "pty_pair.h"
#include "sim_process.h"
#include "sha256.h"
#include "upgrav/serial_link.h"
#include "upgrav/upgrade_progress.h"
#include "upgrav/ymodem_sender.h"

using namespace kv::test;
using namespace kv::upg;

namespace {

bool have_rb() { return ::access("/usr/bin/rb", X_OK) == 0 || ::system("command -v rb >/dev/null 2>&1") == 0; }

}  // namespace

TEST(Lrzsz, RbReceivesKilobyteCrc16Blocks) {
  if (!have_rb()) GTEST_SKIP() << "lrzsz (rb) is not installed";
  const std::string dir = make_temp_dir("rb");
  const std::string src_dir = make_temp_dir("rbsrc");
  // Whole blocks, and a tail under 128 bytes that goes as a SOH block.
  const std::string src = src_dir + "/firmware.pkg";
  ASSERT_TRUE(write_file(src, pseudo_random_bytes(40 * 1024 + 77, 99)));
  {
    PtyPair pty(9);
    ASSERT_TRUE(pty.ok());
    int rb_master = -1, rb_slave = -1;
    ASSERT_TRUE(open_raw_pty(rb_master, rb_slave));
    ASSERT_EQ(upg_open_port("COM9", 115200), 0);
    auto bridge = std::make_unique<PacedBridge>(pty.master(), rb_master, 115200);
    pid_t rb = start_on_tty(rb_slave, dir, {"rb", "--ymodem", "-vv"}, "rb.log");
    ASSERT_GT(rb, 0);
    upg_set_progress(0);
    const int r = ymodem_send_file(src.c_str(), 1024, 16);
    EXPECT_TRUE(r == 0 || r == -1) << r;
    // 40 blocks of 1 KB and a 128-byte block: 41088 bytes, 40 KB.
    EXPECT_EQ(upg_get_progress(), 40) << "every data block acknowledged";
    EXPECT_EQ(wait_child(rb, 20000), 0) << "rb's log: " << std::string(
        [&] { auto b = read_file(dir + "/rb.log"); return std::string(b.begin(), b.end()); }());
    bridge.reset();  // its thread uses both masters until it has stopped
    upg_close_port();
    ::close(rb_slave);
    ::close(rb_master);
  }
  auto got = read_file(dir + "/firmware.pkg");
  EXPECT_EQ(got.size(), 40u * 1024 + 77) << "rb cuts the last block to the size in block 0";
  EXPECT_EQ(sha256_hex(got), sha256_hex(read_file(src)));
  remove_tree(dir);
  remove_tree(src_dir);
}

// The simulator's receiver against lrzsz's sb, a standard sender, which waits
// for 'C' before the empty block 0 that ends the batch.
TEST(Lrzsz, SimulatorReceiverServesStandardSender) {
  if (::system("command -v sb >/dev/null 2>&1") != 0) GTEST_SKIP() << "lrzsz (sb) is not installed";
  SimProcess sim({}, 8);
  ASSERT_TRUE(sim.running());
  const std::string dir = make_temp_dir("sb");
  const std::string src = dir + "/image.bin";
  ASSERT_TRUE(write_file(src, pseudo_random_bytes(20 * 1024 + 300, 77)));
  ASSERT_TRUE(sim.command("upgrade receive 1024 16"));
  pid_t pid = ::fork();
  if (pid == 0) {
    int fd = ::open(kv::port_device_path(8).c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) ::_exit(126);
    int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(fd, 0);
    ::dup2(fd, 1);
    if (devnull >= 0) ::dup2(devnull, 2);
    ::execlp("sb", "sb", "--ymodem", "-k", src.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(pid, 0);
  EXPECT_EQ(wait_child(pid, 30000), 0);
  std::vector<std::string> reply;
  ASSERT_TRUE(sim.command("upgrade status", reply));
  auto has = [&](const std::string& line) { return std::find(reply.begin(), reply.end(), line) != reply.end(); };
  EXPECT_TRUE(has("transfer ok"));
  EXPECT_TRUE(has("standard-end yes"));
  EXPECT_TRUE(has("name image.bin"));
  ASSERT_TRUE(sim.command("upgrade save " + dir + "/got.bin"));
  EXPECT_EQ(sha256_hex(read_file(dir + "/got.bin")), sha256_hex(read_file(src)));
  remove_tree(dir);
}
