// Named-block exchanges against scanner-sim's first-generation mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "scanvira/identity_block.h"
#include "scanvira/named_blocks.h"
#include "scanvira/serial_layer.h"
#include "scanvira/xmodem_sender.h"
#include "package_writer.h"
#include "pty_pair.h"
#include "sim_process.h"

using namespace kv::scanvira;
using kv::test::hex;
using kv::test::SimProcess;

namespace {

class FirstGenSim : public ::testing::Test {
 protected:
  SimProcess sim_{{"--first-gen"}, 23};
  void SetUp() override {
    ASSERT_TRUE(sim_.running());
    ASSERT_EQ(SerialOpen("COM23", 115200), 0);
    // Reads sleep half their length in ms before taking the data: halved.
    kv::clock::set_scale(2);
  }
  void TearDown() override { kv::clock::set_scale(1); }

  void cmd(const std::string& line) { ASSERT_TRUE(sim_.command(line)) << line; }
  // A data line of "gen1 status" that starts with `key`, without the key.
  std::string status(const std::string& key) {
    std::vector<std::string> reply;
    sim_.command("gen1 status", reply);
    for (const auto& l : reply) {
      if (l == key) return "";
      if (l.rfind(key + " ", 0) == 0) return l.substr(key.size() + 1);
    }
    return "?";
  }
  std::vector<uint8_t> last_host_exchange() {
    auto h = sim_.host_frames();
    return h.empty() ? std::vector<uint8_t>{} : h.back();
  }
  // Lets whatever the device still sends arrive and drops it.
  void settle() {
    while (ReadCommData(200) >= 0) SerialFlush();
  }
  std::vector<uint8_t> buffer(size_t n) { return std::vector<uint8_t>(BlockBuffer(), BlockBuffer() + n); }
};

}  // namespace

TEST_F(FirstGenSim, ReadsTheIdentityBlockEchoByEcho) {
  ASSERT_EQ(ReadBlock("SYSINF", 256), 256);
  EXPECT_EQ(last_host_exchange(), hex("53 59 53 49 4E 46 00 00"));
  EXPECT_EQ(status("early"), "0") << "each header byte waited for the echo of the one before";
  // The simulator scrambles with the package scrambling alone; the texts come back.
  KeepIdentity(BlockBuffer());
  EXPECT_EQ(FieldText(IdentityRecord().hardware_code), "ZEVO");
  EXPECT_EQ(FieldText(IdentityRecord().host_text), "KESTRAVON F384");
  EXPECT_EQ(FieldText(IdentityRecord().firmware_version), "1.00");
  cmd("gen1 identity firmware 2.31");
  ASSERT_EQ(ReadBlock("SYSINF", 256), 256);
  KeepIdentity(BlockBuffer());
  EXPECT_EQ(FieldText(IdentityRecord().firmware_version), "2.31");
}

TEST_F(FirstGenSim, ReadResultsByReply) {
  struct Case {
    const char* preset;
    const char* faults;  // fault switches for the exchange, ", " between them
    int want;
    const char* data;    // the buffer's first bytes on success
    const char* answer;  // the device's answer (its last two bytes when it is long)
  };
  const Case cases[] = {
      {"FF FF", "", 2, "FF FF", "00 02 FF FF 01 FE"},
      {"FF FF", "bad-sum", -5, nullptr, "00 02 FF FF 01 FF"},
      {"", "", 0, nullptr, "00 00 00 00"},
      {"fill 258 255", "", 258, "FF FF FF", "00 FE"},  // the sum wraps
      // Refused at the length, before anything is stored. The answer is cut
      // after its first data bytes: a whole one (9845 bytes) is more than the
      // receive ring holds, and a pseudo-terminal delivers it faster than the
      // length can be taken, so the ring would drop the length bytes.
      {"01 02", "long-length 9841, short 6", -3, nullptr, "26 71 01 02 00 00"},
      {"01 02", "long-length 1000", 1000, "01 02 00", nullptr},
  };
  for (const Case& c : cases) {
    cmd(std::string("gen1 block SYSINF ") + c.preset);
    for (std::string rest = c.faults; !rest.empty();) {
      const size_t cut = rest.find(", ");
      cmd("gen1 fault " + rest.substr(0, cut));
      rest = cut == std::string::npos ? "" : rest.substr(cut + 2);
    }
    std::fill(BlockBuffer(), BlockBuffer() + 4, 0xAA);
    EXPECT_EQ(ReadBlock("SYSINF", 256), c.want) << c.preset << " / " << c.faults;
    if (c.answer) {
      const auto sent = sim_.sim_frames();
      const auto want = hex(c.answer);
      ASSERT_FALSE(sent.empty());
      ASSERT_GE(sent.back().size(), want.size());
      EXPECT_TRUE(std::equal(want.begin(), want.end(), sent.back().end() - static_cast<long>(want.size())))
          << c.preset << ": " << kv::test::to_hex(sent.back());
    }
    if (c.data) {
      EXPECT_EQ(buffer(hex(c.data).size()), hex(c.data)) << c.preset;
    }
    if (c.want == -3) {
      EXPECT_EQ(buffer(2), hex("AA AA")) << "nothing stored";
    }
    settle();
  }
  EXPECT_EQ(status("early"), "0");
}

TEST_F(FirstGenSim, FramesAndPromptsMeetSilence) {
  // The boot probe's CRs and the second generation's block-size proposal.
  const auto probe = hex("0D 0D 0D 0D 0D 0D 0D 0D 7E 80 19 02 00 00 03 00 80 40 58 7E");
  ASSERT_EQ(writeToComm(probe.data(), probe.size()), 0);
  EXPECT_EQ(ReadCommData(1000), -1) << "no byte answered";
  EXPECT_EQ(status("pending"), "");
  EXPECT_EQ(ReadBlock("SYSINF", 256), 256);
}

TEST_F(FirstGenSim, BlocksAgainAfterATransfer) {
  const std::string dir = kv::test::make_temp_dir("gen1xm");
  const std::string path = dir + "/small.bin";
  ASSERT_TRUE(kv::test::write_file(path, {1, 2, 3}));
  cmd("xmodem receive crc");
  EXPECT_EQ(xmsend(path.c_str(), 0), 3);
  for (int i = 0; i < 100 && ReadBlock("SYSINF", 256) != 256; ++i) kv::clock::sleep(20);
  EXPECT_EQ(ReadBlock("SYSINF", 256), 256) << "the named blocks take the line back";
  kv::test::remove_tree(dir);
}

TEST_F(FirstGenSim, WrongEchoStopsTheHeader) {
  cmd("gen1 fault echo-wrong 3");
  EXPECT_EQ(ReadBlock("SYSPRM", 2048), -1);
  // The device saw three header bytes and nothing after them.
  for (int i = 0; i < 100 && status("pending") != "53 59 53"; ++i) kv::clock::sleep(10);
  kv::clock::sleep(200);  // for a byte still on the line to arrive: nothing tells that none is
  EXPECT_EQ(status("pending"), "53 59 53");
  EXPECT_EQ(status("exchanges"), "0");
  // The next exchange finds its way in again.
  EXPECT_EQ(ReadBlock("SYSPRM", 2048), 4096);
  EXPECT_EQ(last_host_exchange(), hex("53 59 53 50 52 4D 00 00"));
}

TEST_F(FirstGenSim, MissingBytesByPlace) {
  // Every case waits out one time-out (1280 to 2508 ms): a faster clock.
  kv::clock::set_scale(4);
  cmd("gen1 block SYSINF 10 20 30");  // reply 00 03 10 20 30 00 60
  struct Case {
    const char* fault;
    int want;
  };
  const Case cases[] = {
      {"echo-missing 2", -1}, {"echo-missing 7", -1}, {"short 0", -2}, {"short 1", -2},
      {"short 4", -3},        {"short 5", -4},        {"short 6", -4}, {"ack silent", -2},
  };
  for (const Case& c : cases) {
    cmd(std::string("gen1 fault ") + c.fault);
    EXPECT_EQ(ReadBlock("SYSINF", 256), c.want) << c.fault;
    // The device saw every byte sent (it echoed the ones before); a header
    // cut short is dropped.
    cmd("gen1 reset");
  }
  EXPECT_EQ(ReadBlock("SYSINF", 256), 3);
}

TEST_F(FirstGenSim, WritesWithReplyBlockAndWithAck) {
  BlockBuffer()[0] = 0x04;
  BlockBuffer()[1] = 0x01;
  EXPECT_EQ(WriteBlock("SYSLED", 2), 0) << "the reply block 00 00 00 00";
  EXPECT_EQ(last_host_exchange(), hex("53 59 53 4C 45 44 00 02 04 01 00 05"));
  EXPECT_EQ(SendDftmas(), 0);
  EXPECT_EQ(last_host_exchange(), hex("44 46 54 4D 41 53 00 00 00 00"));

  std::vector<uint8_t> image(4096);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + 3);
  std::copy(image.begin(), image.end(), BlockBuffer());
  EXPECT_EQ(WriteBlockAck("SYSPRM", 2048, 0), 2048) << "paced in bursts of 32";
  EXPECT_EQ(WriteBlockAck("FERQIL", 4096, 1), 4096) << "byte by byte";
  EXPECT_EQ(status("early"), "0");
  // What was written reads back.
  ASSERT_EQ(ReadBlock("SYSPRM", 2048), 2048);
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + 2048, BlockBuffer()));
  ASSERT_EQ(ReadBlock("FERQIL", 2048), 4096);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), BlockBuffer()));

  std::copy(image.begin(), image.end(), BlockBuffer());
  cmd("gen1 fault ack nak");
  EXPECT_EQ(WriteBlockAck("SYSPRM", 2048, 0), -2) << "15 in place of 06";
  cmd("gen1 fault ack silent");
  EXPECT_EQ(WriteBlockAck("SYSPRM", 2048, 0), -2) << "nothing in place of 06";
  cmd("gen1 fault echo-wrong 7");
  EXPECT_EQ(WriteBlock("SYSSND", 8), -1);
  cmd("gen1 reset");
  // Lengths beyond the buffer are refused before anything is sent.
  EXPECT_EQ(WriteBlock("SYSSND", 9841), -3);
  EXPECT_EQ(WriteBlockAck("SYSPRM", 9841, 0), -3);
  EXPECT_EQ(status("pending"), "");
  EXPECT_EQ(status("exchanges"), "0");
}
