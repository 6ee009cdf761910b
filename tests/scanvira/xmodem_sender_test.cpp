// The XMODEM sender against scanner-sim's bare XMODEM receiver.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "package_writer.h"
#include "platform/clock.h"
#include "pty_pair.h"
#include "scanvira/serial_layer.h"
#include "scanvira/trace_hook.h"
#include "scanvira/upgrade_progress.h"
#include "scanvira/xmodem_sender.h"
#include "sim_process.h"

using namespace kv::scanvira;
using kv::test::hex;

namespace {

// The progress counter at each write, each value once.
std::vector<int> g_counters;
// Trace hook that keeps only the "writeToComm\n" events and records the progress counter at each
// one. A value is added only when it differs from the last one stored, so the many writes of one
// block give a single entry. A value that comes back after a change would be stored again.
void note_counter(const char* text) {
  if (std::string(text) != "writeToComm\n") return;
  const int v = GetProgressCounter();
  if (g_counters.empty() || g_counters.back() != v) g_counters.push_back(v);
}

// Copies the characters as raw bytes, with no terminating zero, so a string of 10 characters gives
// 10 bytes.
std::vector<uint8_t> bytes_of(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Each test gets its own simulator process and temp directory. SetUp aborts the test unless the
// simulator is running, the directory was made and COM27 opens at 115200 baud.
class XmodemSim : public ::testing::Test {
 protected:
  kv::test::SimProcess sim_{{}, 27};
  std::string dir_ = kv::test::make_temp_dir("xmsend");
  void SetUp() override {
    ASSERT_TRUE(sim_.running());
    ASSERT_FALSE(dir_.empty());
    ASSERT_EQ(SerialOpen("COM27", 115200), 0);
  }
  // Some tests scale the clock (by 4 or 10), so the scale is set back to 1 here before the temp
  // tree is removed.
  void TearDown() override {
    kv::clock::set_scale(1);
    kv::test::remove_tree(dir_);
  }
  // Writes the data under dir_ and returns the path. A failed write is recorded as a test failure,
  // but the path is still returned.
  std::string file(const std::string& name, const std::vector<uint8_t>& data) {
    const std::string path = dir_ + "/" + name;
    EXPECT_TRUE(kv::test::write_file(path, data));
    return path;
  }
  // The fault is always reset to "none" first, so a fault armed for an earlier case cannot leak
  // into this one. The log is cleared before the receiver is armed, so host_stream() sees only
  // this transfer.
  void receive(const std::string& mode, const std::string& fault = "none") {
    ASSERT_TRUE(sim_.command("xmodem fault none"));
    if (fault != "none") {
      ASSERT_TRUE(sim_.command("xmodem fault " + fault));
    }
    sim_.clear_log();
    ASSERT_TRUE(sim_.command("xmodem receive " + mode));
  }
  // Returns what follows "key " on the first reply line that starts with it: for the line "packets
  // 3" and the key "packets" it gives "3". If no line matches, or the command fails and leaves no
  // reply, it gives "?".
  std::string status(const std::string& key) {
    std::vector<std::string> reply;
    sim_.command("xmodem status", reply);
    for (const auto& l : reply)
      if (l.rfind(key + " ", 0) == 0) return l.substr(key.size() + 1);
    return "?";
  }
  // Waits until the receiver's outcome is no longer "running" (the EOT's
  // arrival), or the time runs out.
  std::string outcome(uint32_t ms = 5000) {
    std::string o;
    // Reads the status again on each pass and sleeps 20 ms between reads. On timeout it returns
    // the last status read, which can still be "running", so callers assert on the value itself.
    for (uint32_t waited = 0; (o = status("transfer")) == "running" && waited < ms; waited += 20) kv::clock::sleep(20);
    return o;
  }
  // Everything the host sent, in order, from the frame log.
  std::vector<uint8_t> host_stream() {
    std::vector<uint8_t> out;
    // Only frames sent by the host are kept, so the receiver's replies are left out. Frames are
    // joined end to end, so where one frame ends and the next begins has no effect on the
    // comparison.
    for (const auto& f : sim_.frames())
      if (f.from_host) out.insert(out.end(), f.bytes.begin(), f.bytes.end());
    return out;
  }
  // Has the simulator save what it received to got.bin in the temp directory, then reads that file
  // back. Each call overwrites the file.
  std::vector<uint8_t> received() {
    const std::string path = dir_ + "/got.bin";
    EXPECT_TRUE(sim_.command("upgrade save " + path));
    return kv::test::read_file(path);
  }
};

// The block as it goes out: header, 1024 data bytes (padded), CRC high and low.
std::vector<uint8_t> crc_block(uint8_t number, std::vector<uint8_t> data) {
  data.resize(1024, 0x1A);
  const uint16_t crc = XmodemCrc16(data.data(), data.size());
  std::vector<uint8_t> out(3 + data.size() + 2);
  out[0] = 0x02;
  out[1] = number;
  out[2] = static_cast<uint8_t>(~number);
  std::copy(data.begin(), data.end(), out.begin() + 3);
  out[3 + data.size()] = static_cast<uint8_t>(crc >> 8);
  out[4 + data.size()] = static_cast<uint8_t>(crc);
  return out;
}

}  // namespace

TEST(XmodemCrc, CheckValue) {
  const auto s = bytes_of("123456789");
  // The nine ASCII digits are the usual CRC check input. A different result means the polynomial,
  // the starting value or the bit order does not match the receiver's.
  EXPECT_EQ(XmodemCrc16(s.data(), s.size()), 0x31C3);
}

TEST_F(XmodemSim, CrcBlocksPaddedAndEndedByEot) {
  const auto ten = bytes_of("0123456789");
  receive("crc");
  // xmsend returns the byte count of its last file read. Ten bytes come back from one short read,
  // which ends the file with no further read, so the result is 10.
  EXPECT_EQ(xmsend(file("ten.bin", ten).c_str(), 0), 10);
  ASSERT_EQ(outcome(), "ok");
  std::vector<uint8_t> want = crc_block(1, ten);
  want.push_back(0x04);
  EXPECT_EQ(host_stream(), want) << "02 01 FE, the bytes, 1014 x 1A, CRC high and low, 04";

  // Whole blocks: blocks 1 and 2, then EOT at once. The progress, looked at
  // on every write, reads k once block k is acknowledged.
  const auto two_k = kv::test::pseudo_random_bytes(2048, 5);
  // With the unit set to one 1024-byte block, the counter moves once per acknowledged block. The
  // unit is a global setting and is put back to 128 at the end of the test.
  SetProgressUnit(1024);
  UpgradeProgressStep(-1);
  SetProgressCounter(0);
  g_counters.clear();
  // The hook is installed just around this one transfer and removed at once, so the later
  // transfers in this test add nothing to g_counters.
  set_trace_hook(note_counter);
  receive("crc");
  // Two whole blocks take a third read to find the end of the file. That read returns 0, unlike
  // the short read of the 10-byte file.
  EXPECT_EQ(xmsend(file("2k.bin", two_k).c_str(), 0), 0) << "the last read found the end";
  set_trace_hook(nullptr);
  ASSERT_EQ(outcome(), "ok");
  EXPECT_EQ(g_counters, (std::vector<int>{0, 1, 2})) << "0 while block 1 goes, 1 while block 2 goes, 2 at the EOT";
  want = crc_block(1, {two_k.begin(), two_k.begin() + 1024});
  const auto second = crc_block(2, {two_k.begin() + 1024, two_k.end()});
  want.insert(want.end(), second.begin(), second.end());
  want.push_back(0x04);
  EXPECT_EQ(host_stream(), want);
  EXPECT_EQ(received(), two_k);

  // An empty file: EOT alone.
  receive("crc");
  // An empty file sends no data block at all; the stream is the EOT byte alone.
  EXPECT_EQ(xmsend(file("empty.bin", {}).c_str(), 0), 0);
  ASSERT_EQ(outcome(), "ok");
  EXPECT_EQ(host_stream(), hex("04"));

  // Slow mode: the same bytes, 64 at a time.
  receive("crc");
  // Only the received bytes are compared here, because slow mode changes how the writes are split
  // but not what must arrive.
  EXPECT_EQ(xmsend(file("2k.bin", two_k).c_str(), 1), 0);
  ASSERT_EQ(outcome(), "ok");
  EXPECT_EQ(received(), two_k);
  SetProgressUnit(128);
}

TEST_F(XmodemSim, SumBlocksAfterNak) {
  const auto data = kv::test::pseudo_random_bytes(300, 9);
  receive("sum");
  // Sum mode sends 128-byte blocks. 300 bytes make blocks of 128, 128 and 44, so 3 packets. The
  // last read gives 44 (300 - 256), and the receiver stores 3 × 128 = 384 bytes, with the last 84
  // bytes being 0x1A padding.
  EXPECT_EQ(xmsend(file("300.bin", data).c_str(), 0), 300 - 256);
  ASSERT_EQ(outcome(), "ok");
  EXPECT_EQ(status("check"), "8");
  EXPECT_EQ(status("packets"), "3");
  auto got = received();
  ASSERT_EQ(got.size(), 384u);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), got.begin()));
  EXPECT_TRUE(std::all_of(got.begin() + 300, got.end(), [](uint8_t b) { return b == 0x1A; }));
  const auto stream = host_stream();
  // A sum-mode block is 3 header bytes, 128 data bytes and 1 checksum byte, so 132 bytes. Byte 131
  // is block 1's checksum: the data bytes added with wraparound at 256.
  ASSERT_GE(stream.size(), 132u);
  EXPECT_EQ(std::vector<uint8_t>(stream.begin(), stream.begin() + 3), hex("01 01 FE"));
  uint8_t sum = 0;
  for (int i = 0; i < 128; ++i) sum = static_cast<uint8_t>(sum + data[i]);
  EXPECT_EQ(stream[131], sum);
}

// The first 1024 bytes, starting with "BIN\0", are sent in neither mode. The receiver must see
// only the 1500-byte body, and the stream must not contain those four bytes anywhere.
TEST_F(XmodemSim, FirmwareHeaderNeverSent) {
  // "BIN", a zero, then header bytes the receiver must never see.
  std::vector<uint8_t> fw(1024, 0xA5);
  fw[0] = 'B', fw[1] = 'I', fw[2] = 'N', fw[3] = 0;
  const auto body = kv::test::pseudo_random_bytes(1500, 3);
  fw.insert(fw.end(), body.begin(), body.end());
  const std::string path = file("fw.bin", fw);
  for (const char* mode : {"crc", "sum"}) {
    receive(mode);
    // Only a non-negative result is checked, because the last read differs by mode: 1500 mod 1024
    // = 476 in crc mode and 1500 mod 128 = 92 in sum mode.
    EXPECT_GE(xmsend(path.c_str(), 0), 0) << mode;
    ASSERT_EQ(outcome(), "ok") << mode;
    auto got = received();
    ASSERT_GE(got.size(), body.size()) << mode;
    EXPECT_TRUE(std::equal(body.begin(), body.end(), got.begin())) << mode;
    const auto stream = host_stream();
    EXPECT_EQ(std::search(stream.begin(), stream.end(), fw.begin(), fw.begin() + 4), stream.end()) << mode;
  }
}

TEST_F(XmodemSim, ARefusedBlockIsSentAgain) {
  kv::clock::set_scale(4);  // each repeat drains the line twice for a second
  const auto data = kv::test::pseudo_random_bytes(3000, 11);
  const std::string path = file("3k.bin", data);
  struct Case {
    const char* mode;
    const char* fault;
    std::vector<uint8_t> header;  // of the block sent twice
    const char* naks;
  };
  // Each case names the header of the block that must go out exactly twice. naks is the receiver's
  // count of NAKs it sent: 1 for the refused block 2, and 0 when block 1 is asked for again with
  // the start byte.
  const Case cases[] = {
      {"crc", "nak-block 2", hex("02 02 FD"), "1"},
      // A receiver that lost block 1's header asks with its start byte again.
      {"crc", "ask-again-block 1", hex("02 01 FE"), "0"},
      {"sum", "ask-again-block 1", hex("01 01 FE"), "0"},  // its start byte is NAK
  };
  for (const Case& c : cases) {
    receive(c.mode, c.fault);
    EXPECT_GE(xmsend(path.c_str(), 0), 0) << c.mode << " " << c.fault;
    ASSERT_EQ(outcome(), "ok") << c.mode << " " << c.fault;
    EXPECT_EQ(status("naks"), c.naks) << c.mode << " " << c.fault;
    const auto stream = host_stream();
    int sends = 0;
    // After each match the search moves on by one byte, so every occurrence of the 3-byte header
    // is counted, including the resent block.
    for (auto it = stream.begin(); (it = std::search(it, stream.end(), c.header.begin(), c.header.end())) != stream.end();
         ++it)
      ++sends;
    EXPECT_EQ(sends, 2) << c.mode << " " << c.fault;
    auto got = received();
    // 3000 bytes fill 3072 in both modes (3 × 1024, or 24 × 128), so the 72 bytes of 0x1A padding
    // are cut off before comparing.
    got.resize(data.size());
    EXPECT_EQ(got, data) << c.mode << " " << c.fault;
  }
}

TEST_F(XmodemSim, RefusalsEndWithoutEot) {
  kv::clock::set_scale(10);
  // 1034 bytes make one full block plus a second block holding 10 bytes, which is the short last
  // block that the first case refuses.
  const auto data = kv::test::pseudo_random_bytes(1034, 13);
  const std::string path = file("short-last.bin", data);
  auto count_headers = [](const std::vector<uint8_t>& s, const std::vector<uint8_t>& h) {
    int n = 0;
    for (auto it = s.begin(); (it = std::search(it, s.end(), h.begin(), h.end())) != s.end(); ++it) ++n;
    return n;
  };
  struct Case {
    const char* fault;
    std::vector<uint8_t> header;  // of the refused block
  };
  const Case cases[] = {
      {"nak-block 2 times 5", hex("02 02 FD")},  // a short last block refused five times
      {"silent-block 1", hex("02 01 FE")},       // no answer at all
  };
  for (const Case& c : cases) {
    receive("crc", c.fault);
    EXPECT_EQ(xmsend(path.c_str(), 0), -1) << c.fault;
    const auto stream = host_stream();
    // The count includes the first send, so the sender gives up after the fifth try. It returns -1
    // without sending EOT, which leaves the receiver still "running".
    EXPECT_EQ(count_headers(stream, c.header), 5) << c.fault << ": five sends";
    ASSERT_FALSE(stream.empty());
    EXPECT_NE(stream.back(), 0x04) << c.fault << ": no EOT";
    EXPECT_EQ(status("transfer"), "running") << c.fault;
    // The receiver is stopped so that it does not carry its unfinished transfer into the next
    // case.
    ASSERT_TRUE(sim_.command("xmodem stop"));
  }
  // A CAN after block 2 ends the transfer at once. Block 2 is sent only once, no EOT follows and
  // the receiver reports "cancelled".
  receive("crc", "can-block 2");
  EXPECT_EQ(xmsend(path.c_str(), 0), -1);
  EXPECT_EQ(status("transfer"), "cancelled");
  EXPECT_EQ(count_headers(host_stream(), hex("02 02 FD")), 1) << "CAN ends at once";
  EXPECT_NE(host_stream().back(), 0x04);

  // Nobody asks: two waits of 2500 ms for the start byte.
  SetLastFailureText("");
  ASSERT_TRUE(sim_.command("xmodem stop"));
  EXPECT_EQ(xmsend(path.c_str(), 0), -1);
  EXPECT_EQ(LastFailureText(), "No NAK receive");
  // A file that does not exist also gives -1.
  EXPECT_EQ(xmsend((dir_ + "/missing.bin").c_str(), 0), -1);
}
