// The file sender against a scripted receiver: packet layout, progress, and
// what a local failure sends.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "package_writer.h"
#include "platform/clock.h"
#include "pty_pair.h"
#include "upgrav/block_checks.h"
#include "upgrav/upgrade_progress.h"
#include "upgrav/ymodem_sender.h"

using namespace kv::upg;

namespace {

// The script stands in for the serial line. replies feed read_byte in order, and each write is
// recorded together with the progress at that moment.
struct Script {
  std::deque<int> replies;                 // bytes the receiver answers, in order
  std::vector<std::vector<uint8_t>> sent;  // each write
  std::vector<int> progress;               // progress at each write
  // This is a zero-based index into the read_block calls; that call returns -2 without reading.
  int fail_read_at = -1;                   // read_block call that fails (-2)
  int reads = 0;
};

Script* script(YmodemSession& s) { return static_cast<Script*>(s.user); }

// The session opens and reads the file for real, but every byte on the line comes from or goes to
// the Script, and drain succeeds at once.
std::unique_ptr<YmodemSession> scripted(const std::string& path, uint32_t block, int bits, Script& sc) {
  auto s = std::make_unique<YmodemSession>();
  s->path = path;
  s->block_size = block;
  s->check_bits = bits;
  s->user = &sc;
  s->open_file = ym_open_file;
  s->read_block = [](YmodemSession& ss, uint8_t* d, size_t* n) {
    Script* sc = script(ss);
    // The post-increment compares before counting, so a fail_read_at of 1 fails the second call.
    if (sc->reads++ == sc->fail_read_at) return -2;
    return ym_read_block(ss, d, n);
  };
  s->read_byte = [](YmodemSession& ss, uint32_t) {
    Script* sc = script(ss);
    // Once the replies run out, the sender sees -1; a -1 placed among the replies has the same
    // effect.
    if (sc->replies.empty()) return -1;
    int b = sc->replies.front();
    sc->replies.pop_front();
    return b;
  };
  s->write_bytes = [](YmodemSession& ss, const uint8_t* b, size_t n) {
    script(ss)->sent.emplace_back(b, b + n);
    script(ss)->progress.push_back(upg_get_progress());
    return 1;
  };
  s->drain = [](YmodemSession&) { return 1; };
  return s;
}

class ScriptedSend : public ::testing::Test {
 protected:
  std::string dir_ = kv::test::make_temp_dir("ym");
  void TearDown() override { kv::test::remove_tree(dir_); }
  std::string file(const char* name, size_t size) {
    std::string p = dir_ + "/" + name;
    // The size is the seed, so files of one size hold the same bytes.
    kv::test::write_file(p, kv::test::pseudo_random_bytes(size, static_cast<uint32_t>(size)));
    return p;
  }
};

}  // namespace

TEST_F(ScriptedSend, ThreeThousandBytesInKilobyteBlocks) {
  std::string path = file("FW.PKG", 3000);
  Script sc;
  // 'C' starts the session and ACK covers block 0; a second 'C' asks for data, three ACKs cover
  // the three data blocks, one ACK the EOT, and the last the closing block 0. That makes six
  // writes.
  sc.replies = {'C', kACK, 'C', kACK, kACK, kACK, kACK /*EOT*/, kACK};
  auto s = scripted(path, 1024, 16, sc);
  upg_set_progress(0);
  ASSERT_EQ(ymodem_send(*s), 0);
  std::fclose(s->file);
  ASSERT_EQ(sc.sent.size(), 6u);
  // Block 0: SOH 00 FF, name, NUL, size, zeros, CRC-16.
  const auto& b0 = sc.sent[0];
  ASSERT_EQ(b0.size(), 3u + 128 + 2);
  EXPECT_EQ(b0[0], kSOH);
  EXPECT_EQ(b0[1], 0x00);
  EXPECT_EQ(b0[2], 0xFF);
  EXPECT_STREQ(reinterpret_cast<const char*>(b0.data() + 3), "FW.PKG");
  // Offset 10 is 3 header bytes, plus "FW.PKG", plus its NUL.
  EXPECT_STREQ(reinterpret_cast<const char*>(b0.data() + 10), "3000");
  // The CRC covers the 128 data bytes and is sent high byte first.
  EXPECT_EQ(ym_crc16(b0.data() + 3, 128), (b0[131] << 8) | b0[132]);
  auto data = kv::test::read_file(path);
  for (int i = 1; i <= 3; ++i) {
    const auto& p = sc.sent[i];
    ASSERT_EQ(p.size(), 3u + 1024 + 2);
    EXPECT_EQ(p[0], kSTX);
    EXPECT_EQ(p[1], i);
    EXPECT_EQ(p[2], 255 - i);
  }
  // The last block: 952 file bytes and 72 zeros.
  const auto& last = sc.sent[3];
  EXPECT_TRUE(std::equal(data.begin() + 2048, data.end(), last.begin() + 3));
  for (size_t k = 3 + 952; k < 3 + 1024; ++k) ASSERT_EQ(last[k], 0);
  EXPECT_EQ(sc.sent[4], std::vector<uint8_t>{kEOT});
  const auto& end = sc.sent[5];
  ASSERT_EQ(end.size(), 133u);
  EXPECT_EQ(end[0], kSOH);
  EXPECT_EQ(end[1], 0);
  // Only the data area is checked; the closing block's CRC bytes, 131 and 132, are not.
  for (size_t k = 3; k < 131; ++k) ASSERT_EQ(end[k], 0);
  // Progress seen at the data writes: 0 (first), 1, 2; finally 3.
  EXPECT_EQ(sc.progress[2], 1);
  EXPECT_EQ(sc.progress[3], 2);
  // 952 bytes padded to a whole block gives 3 × 1024 bytes acknowledged, which is 3 KB.
  EXPECT_EQ(upg_get_progress(), 3);
}

TEST_F(ScriptedSend, ShortFilesAndWideChecks) {
  struct Case {
    size_t size;
    uint32_t block;
    int bits;
    uint8_t header;
    size_t data_len;
  };
  // A remainder of at most 128 bytes goes as a padded SOH block; anything larger takes a whole
  // block of the negotiated size, even 131072 bytes for 129 bytes of file.
  const Case cases[] = {
      {100, 4096, 32, kSOH, 128},   // 100 bytes and 28 zeros in a SOH block
      {200, 4096, 32, kSTX, 4096},  // more than 128 left: a whole STX block
      {128, 131072, 64, kSOH, 128},
      {129, 131072, 64, kSTX, 131072},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::string path = file("A.BIN", c.size);
    Script sc;
    // A NAK in place of the first 'C' still starts the session: four writes follow and no resend.
    sc.replies = {kNAK, kACK, 'C', kACK, kACK, kACK};
    auto s = scripted(path, c.block, c.bits, sc);
    ASSERT_EQ(ymodem_send(*s), 0);
    std::fclose(s->file);
    ASSERT_EQ(sc.sent.size(), 4u);
    // The check is 2, 4 or 8 bytes for 16, 32 or 64 bits.
    const size_t check = c.bits / 8;
    EXPECT_EQ(sc.sent[0].size(), 3 + 128 + check) << "block 0 carries the wide check too";
    EXPECT_EQ(sc.sent[1][0], c.header);
    EXPECT_EQ(sc.sent[1].size(), 3 + c.data_len + check);
    std::vector<uint8_t> p = sc.sent[1];
    std::vector<uint8_t> re(p.begin(), p.begin() + 3 + static_cast<long>(c.data_len));
    // The 8 spare bytes fit the widest check.
    re.resize(re.size() + 8);
    // The check is recomputed over the data, and the whole packet is compared with the rebuilt
    // one.
    ym_append_check(re.data() + 3, c.data_len, c.bits);
    EXPECT_TRUE(std::equal(p.begin(), p.end(), re.begin()));
  }
}

TEST_F(ScriptedSend, BlockZeroOfFwPkgWithCrc32) {
  std::string path = file("FW.PKG", 70000);
  Script sc;
  // The -1 after block 0's ACK ends the session, so only block 0 is inspected.
  sc.replies = {'C', kACK, -1};
  auto s = scripted(path, 1024, 32, sc);
  EXPECT_EQ(ymodem_send(*s), -1);
  std::fclose(s->file);
  ASSERT_GE(sc.sent.size(), 1u);
  const auto& b0 = sc.sent[0];
  EXPECT_EQ(b0.size(), 3u + 128 + 4);
  std::vector<uint8_t> want(128, 0);
  // That is 12 bytes: "FW.PKG", a NUL, and "70000"; the rest of the 128 stays zero.
  std::memcpy(want.data(), "FW.PKG\0" "70000", 12);
  EXPECT_TRUE(std::equal(want.begin(), want.end(), b0.begin() + 3));
}

TEST_F(ScriptedSend, ReadFailureMidFileCancelsTheReceiver) {
  std::string path = file("X.PKG", 5000);
  Script sc;
  sc.replies = {'C', kACK, 'C', kACK, kACK, kACK};
  sc.fail_read_at = 1;  // the second block cannot be read
  auto s = scripted(path, 1024, 16, sc);
  EXPECT_EQ(ymodem_send(*s), -1);
  std::fclose(s->file);
  // Block 0 and the first data block go out before the failed read, and CAN CAN follows them.
  ASSERT_GE(sc.sent.size(), 3u);
  EXPECT_EQ(sc.sent.back(), (std::vector<uint8_t>{kCAN, kCAN}));
  for (const auto& w : sc.sent) EXPECT_NE(w, std::vector<uint8_t>{kEOT}) << "no EOT after a failed read";
}

TEST_F(ScriptedSend, NamesAndPaths) {
  // Both separators count; a bare name is its own file name; 64 characters are too many.
  std::string path = file("N.PKG", 10);
  Script sc;
  sc.replies = {'C', kACK, -1};
  // The path does not exist, so the open fails before any block is sent.
  auto s = scripted("this-file-does-not-exist.pkg", 1024, 16, sc);
  EXPECT_EQ(ymodem_send(*s), -1);
  EXPECT_EQ(sc.sent.back(), (std::vector<uint8_t>{kCAN, kCAN})) << "a local failure cancels the receiver";

  YmodemSession w;
  // The name is taken after the last separator of either kind.
  w.path = "C:\\fw\\dir/NAME.PKG";
  EXPECT_EQ(ym_open_file(w), -1);  // does not exist, but the name was taken
  EXPECT_STREQ(w.name, "NAME.PKG");
  // A 64-character name is refused; the 63-character one below is opened.
  std::string long_name(64, 'a');
  std::string long_path = file(long_name.c_str(), 10);
  YmodemSession l;
  l.path = long_path;
  EXPECT_EQ(ym_open_file(l), -1);
  long_name.pop_back();
  l.path = file(long_name.c_str(), 10);
  EXPECT_EQ(ym_open_file(l), 0);
  EXPECT_EQ(std::strlen(l.name), 63u);
  std::fclose(l.file);
  // A default session has no path, and opening it fails.
  YmodemSession e;
  EXPECT_EQ(ym_open_file(e), -1);
}

TEST_F(ScriptedSend, HandshakeBoundedUnderNoise) {
  // A receiver that keeps sending other bytes is given up after the bound.
  std::string path = file("F.PKG", 10);
  auto s = std::make_unique<YmodemSession>();
  s->path = path;
  ym_use_serial_link(*s);
  // The lambda has no captures, so the counter is a static the lambda can reach; it is reset to 0
  // before each run.
  static int calls;
  calls = 0;
  // Every read returns a byte that is neither 'C' nor NAK, after 100 ms.
  s->read_byte = [](YmodemSession&, uint32_t) {
    ++calls;
    kv::clock::sleep(100);
    return 0x55;
  };
  uint64_t t0 = kv::clock::now_ms();
  EXPECT_EQ(ymodem_send(*s), -1);
  uint64_t took = kv::clock::now_ms() - t0;
  // 9900 ms is the 10 s bound less 100 ms of slack.
  EXPECT_GE(took, 9900u);
  // Each read takes at least 100 ms: at most the 10 s bound's worth of them.
  EXPECT_LE(calls, 101);
}
