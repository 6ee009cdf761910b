// The XMODEM sender against lrzsz's rx, a receiver none of us wrote. Our port
// is a pseudo-terminal, and a bridge carries our bytes to rx at 115200 baud.
// rx's line is a socket, not a terminal: after each answer it sends, rx
// empties a terminal's input (TCFLSH), so on a busy machine, where rx may
// run that flush long after its answer left, it throws away what the sender
// has already sent back: block 1's header, or the EOT that goes without
// waiting for an answer, after which rx waits for ever. On a socket that
// flush does nothing, and the test holds to the protocol alone. (The lost
// header is played deterministically by the simulator's receiver.)
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "package_writer.h"
#include "pty_pair.h"
#include "scanvira/serial_layer.h"
#include "scanvira/xmodem_sender.h"

using namespace kv::scanvira;
using namespace kv::test;

TEST(XmodemLrzsz, RxTakesCrcAndSumBlocks) {
  if (::system("command -v rx >/dev/null 2>&1") != 0) GTEST_SKIP() << "lrzsz (rx) is not installed";
  const std::string dir = make_temp_dir("rx");
  ASSERT_FALSE(dir.empty());
  const auto data = pseudo_random_bytes(2900, 41);
  const std::string src = dir + "/source.bin";
  ASSERT_TRUE(write_file(src, data));
  struct Case {
    std::vector<std::string> argv;
    size_t block;
  };
  const Case cases[] = {
      {{"rx", "-b", "-c", "got.bin"}, 1024},  // asks with 'C': 1 KB blocks, CRC-16
      {{"rx", "-b", "got.bin"}, 128},         // asks with NAK: 128-byte blocks, 8-bit sum
  };
  for (const Case& c : cases) {
    ::unlink((dir + "/got.bin").c_str());
    PtyPair pty(28);
    ASSERT_TRUE(pty.ok());
    int rx_line[2] = {-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, rx_line), 0);
    const int rx_master = rx_line[0], rx_slave = rx_line[1];
    ASSERT_EQ(SerialOpen("COM28", 115200), 0);
    int status = -2;
    {
      PacedBridge bridge(pty.master(), rx_master, 115200);
      const pid_t rx = start_on_tty(rx_slave, dir, c.argv, "rx.log");
      ASSERT_GT(rx, 0);
      EXPECT_GE(xmsend(src.c_str(), 0), 0) << c.block;
      status = wait_child(rx, 30000);
    }
    SerialClose();
    ::close(rx_slave);
    ::close(rx_master);
    const auto log = read_file(dir + "/rx.log");
    EXPECT_EQ(status, 0) << "rx: " << std::string(log.begin(), log.end());
    // XMODEM carries no length: the file is the bytes sent and the padding.
    std::vector<uint8_t> want = data;
    want.resize((data.size() + c.block - 1) / c.block * c.block, 0x1A);
    EXPECT_EQ(read_file(dir + "/got.bin"), want) << c.block;
  }
  remove_tree(dir);
}
