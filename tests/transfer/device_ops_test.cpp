// The engine's other device operations against scanner-sim: blocks 3 to 6,
// the clock, the download flag and the flash-data sequences.
#include "scan/engine_device_ops.h"
#include "transfer_fixture.h"

using namespace kv::scan;

namespace transfer_test {
namespace {

using DeviceOps = TransferTest;

// Each block written here is read back at the same offset and must match; block 5 is checked
// instead by the flash page the simulator saw written.
TEST_F(DeviceOps, OtherBlocksMoveAtTheirOffsets) {
  connect();
  const Bytes data = pattern(1500, 4);
  EXPECT_EQ(WriteInternalBlock4(data.data(), 1500), 0);
  Bytes back(1500);
  EXPECT_EQ(ReadInternalBlock(4, 0, back.data(), 1500), 0);
  EXPECT_EQ(back, data);

  EXPECT_EQ(WriteInternalBlock6(1024, data.data(), 1024), 0);
  Bytes six(1024);
  EXPECT_EQ(ReadInternalBlock(6, 1024, six.data(), 1024), 0);
  EXPECT_EQ(six, Bytes(data.begin(), data.begin() + 1024));

  // Clears the simulator's record of block writes, so the single write counted below is block 5's.
  sim_command("block-writes clear");
  EXPECT_EQ(WriteInternalBlock5(8192, data.data(), 1024), 0);
  auto writes = page_writes();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].area, 1);
  // Offset 8192 lands 8 pages into block 5, so with block 5 starting at page 32 the write goes to
  // page 40.
  EXPECT_EQ(writes[0].page, 32 + 8);  // block 5 starts at page 32

  // Refused before anything is sent.
  EXPECT_EQ(WriteInternalBlock5(1024, data.data(), 16), 2);
  // Blocks 1 and 7 lie outside the blocks 3 to 6 this read serves, so both give 2.
  EXPECT_EQ(ReadInternalBlock(1, 0, back.data(), 16), 2);
  EXPECT_EQ(ReadInternalBlock(7, 0, back.data(), 16), 2);
}

TEST_F(DeviceOps, ClockFlagAndFlashSequence) {
  connect();
  SysDateTime when{2026, 12, 12, 15, 30, 45};
  EXPECT_EQ(SetScannerSysDateTime(&when), 0);
  EXPECT_NE(device_value("date-time"), "");
  EXPECT_EQ(SetScannerDownloadFlag(7), 0);
  EXPECT_EQ(device_value("download-flag"), "07");
  EXPECT_EQ(SwitchTunnelOff(), 0);
  // The download flag reads 02 straight away, but the flash value arrives later, so it is polled
  // for up to 3000 ms.
  EXPECT_EQ(StartFlashDataSequence1(), 0);
  EXPECT_EQ(device_value("download-flag"), "02");
  ASSERT_TRUE(wait_until([this] { return device_value("flash") == "01 02"; }, 3000)) << device_value("flash");
}

// No connect() here, so every operation, whether read, write, flag or flash sequence, returns 17.
TEST_F(DeviceOps, NoConnectionGives17) {
  uint8_t b[16] = {};
  EXPECT_EQ(ReadInternalBlock(3, 0, b, 16), 17);
  EXPECT_EQ(WriteInternalBlock4(b, 16), 17);
  EXPECT_EQ(SetScannerDownloadFlag(1), 17);
  EXPECT_EQ(StartFlashDataSequence3(), 17);
}

}  // namespace
}  // namespace transfer_test
