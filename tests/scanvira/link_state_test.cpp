// The serial layer on a pseudo-terminal the test drives, the progress steps
// and the identity block.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "package_scramble.h"
#include "platform/clock.h"
#include "pty_pair.h"
#include "scanvira/identity_block.h"
#include "scanvira/serial_layer.h"
#include "scanvira/trace_hook.h"
#include "scanvira/upgrade_progress.h"

using namespace kv::scanvira;
using kv::test::PtyPair;

namespace {

// Bytes the reader thread has put into the ring, from its trace lines.
std::atomic<long> g_received{0};
void count_received(const char* text) {
  long n = 0;
  if (std::sscanf(text, "Received len=%ld,", &n) == 1) g_received += n;
}

bool wait_received(long n) {
  for (int i = 0; i < 500 && g_received < n; ++i) kv::clock::sleep(10);
  return g_received >= n;
}

}  // namespace

TEST(SerialLayer, RingZeroWaitReopenAndClose) {
  PtyPair pty(21);
  ASSERT_TRUE(pty.ok());
  set_trace_hook(count_received);
  ASSERT_EQ(SerialOpen(u"COM21", 115200), 0);
  EXPECT_TRUE(SerialIsOpen());

  // 9000 bytes arriving unread: the ring keeps the last 8191.
  std::vector<uint8_t> burst(9000);
  for (size_t i = 0; i < burst.size(); ++i) burst[i] = static_cast<uint8_t>(i * 13 + i / 256);
  ASSERT_TRUE(pty.write(burst));
  ASSERT_TRUE(wait_received(9000));
  EXPECT_EQ(SerialPending(), kReceiveRingSize - 1);
  for (size_t i = burst.size() - (kReceiveRingSize - 1); i < burst.size(); ++i)
    ASSERT_EQ(ReadCommData(0), burst[i]) << "byte " << i << " is waiting, so a zero wait takes it";
  // Nothing waiting: -1.
  EXPECT_EQ(ReadCommData(0), -1);

  // A byte arriving within the wait is taken; a flush drops what waits.
  g_received = 0;
  ASSERT_TRUE(pty.write({0x00, 0x41}));
  EXPECT_EQ(ReadCommData(2000), 0x00) << "a NUL byte is a byte";
  ASSERT_TRUE(wait_received(2));
  SerialFlush();
  EXPECT_EQ(SerialPending(), 0u);
  EXPECT_EQ(ReadCommData(50), -1);

  const uint8_t out[3] = {1, 2, 3};
  EXPECT_EQ(writeToComm(out, 3), 0) << "nothing left unwritten";
  EXPECT_EQ(pty.read(3, 2000), (std::vector<uint8_t>{1, 2, 3}));

  // Opening the open port closes it first; the port is exclusive, so a
  // second open without that would be refused.
  ASSERT_EQ(SerialOpen("COM21", 57600), 0);
  EXPECT_EQ(writeToComm(out, 1), 0);
  EXPECT_EQ(pty.read(1, 2000), (std::vector<uint8_t>{1}));

  EXPECT_EQ(SerialClose(), 0);
  EXPECT_FALSE(SerialIsOpen());
  EXPECT_EQ(SerialClose(), 0) << "a second close is harmless";
  EXPECT_EQ(writeToComm(out, 3), 3) << "nothing is written without a port";
  EXPECT_EQ(SerialOpen(u"COM200", 115200), -1);
  EXPECT_EQ(SerialOpen(static_cast<const char16_t*>(nullptr), 115200), -1);
  EXPECT_FALSE(SerialIsOpen());
  set_trace_hook(nullptr);
}

TEST(ProgressSteps, CounterFollowsStepsAcrossCommands) {
  struct Step {
    int n;
    int want;
  };
  // Unit 1024: XMODEM reports block + 2, so the counter reads k after block k.
  SetProgressUnit(1024);
  UpgradeProgressStep(-1);
  for (int k = 1; k <= 300; ++k) {
    UpgradeProgressStep(k + 2);
    ASSERT_EQ(GetProgressCounter(), k);
  }
  // A step below the last starts a new command: the last step joins the total.
  const Step next[] = {{0, 300}, {1, 301}, {3, 303}, {4, 304}, {1, 305}};
  for (const Step& s : next) {
    UpgradeProgressStep(s.n);
    EXPECT_EQ(GetProgressCounter(), s.want) << "step " << s.n;
  }
  // Unit 128: eight blocks make a kilobyte; (0 - 2) x 128 / 1024 truncates to 0.
  SetProgressUnit(128);
  UpgradeProgressStep(-1);
  const Step small[] = {{0, 0}, {1, 0}, {3, 0}, {9, 0}, {10, 1}, {26, 3}};
  for (const Step& s : small) {
    UpgradeProgressStep(s.n);
    EXPECT_EQ(GetProgressCounter(), s.want) << "step " << s.n;
  }
  SetProgressUnit(1024);
  UpgradeProgressStep(-1);
  UpgradeProgressStep(0);
  EXPECT_EQ(GetProgressCounter(), -2) << "the formula as given, before any block";
  SetProgressUnit(128);
  UpgradeProgressStep(-1);
}

TEST(IdentityBlock, DescramblesWithTheCheckCodeInside) {
  // The plain record, scrambled as a scanner does: running key of the code
  // "C" + c1..c4 + "#" + c5..c7, the 7 characters then stored at 112.
  uint8_t plain[kSysInfSize] = {};
  std::strcpy(reinterpret_cast<char*>(plain), "ZEVO");
  std::strcpy(reinterpret_cast<char*>(plain) + 48, "KESTRAVON F384");
  std::strcpy(reinterpret_cast<char*>(plain) + 96, "1.07");
  plain[20] = 0xFF;  // comes out as 0
  plain[200] = 0x5A;  // past the scrambled part
  const char* chars = kv::default_check_code();
  const int key = kv::CheckCodeToKey(("C" + std::string(chars, 4) + "#" + std::string(chars + 4, 3)).c_str());
  ASSERT_GE(key, 0);
  uint8_t block[kSysInfSize];
  std::memcpy(block, plain, sizeof block);
  kv::XorRunningKey(block, kSysInfScrambled, static_cast<uint8_t>(key), kv::version_key_step());
  std::memcpy(block + kSysInfCodeAt, chars, 7);

  KeepIdentity(block);
  EXPECT_EQ(std::memcmp(RawIdentityBlock(), block, kSysInfSize), 0) << "the raw block is kept as read";
  EXPECT_EQ(FieldText(IdentityRecord().hardware_code), "ZEVO");
  EXPECT_EQ(FieldText(IdentityRecord().host_text), "KESTRAVON F384");
  EXPECT_EQ(FieldText(IdentityRecord().firmware_version), "1.07");

  uint8_t copy[kSysInfSize];
  std::memcpy(copy, block, sizeof copy);
  DescrambleSysInfBlock(copy);
  EXPECT_EQ(std::memcmp(copy, plain, 20), 0);
  EXPECT_EQ(copy[20], 0) << "0xFF becomes 0";
  EXPECT_EQ(std::memcmp(copy + 21, plain + 21, kSysInfCodeAt - 21), 0);
  EXPECT_EQ(std::memcmp(copy + kSysInfScrambled, block + kSysInfScrambled, kSysInfSize - kSysInfScrambled), 0)
      << "only the first 128 bytes are scrambled";

  // A text that fills its whole field stops at the field's end.
  char field[48];
  std::memset(field, 'A', sizeof field);
  EXPECT_EQ(FieldText(field).size(), 48u);
  DescrambleSysInfBlock(nullptr);
}
