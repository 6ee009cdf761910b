// Device functions of the scan build alone: buzzer volume and the
// capability block. (Date and time and GetDeviceInfo2 sit with their
// tool-build relatives.)
#include "device_fixture.h"

namespace devtest {
namespace {

#if KV_SCAN_BUILD
using ScanDeviceTest = DeviceTest;

TEST_F(ScanDeviceTest, BuzzerVolumeSendsTheLowByte) {
  ASSERT_EQ(SetBuzzerVolume(h, 0x1FF), 0);
  ASSERT_EQ(wire().size(), 1u);
  EXPECT_EQ(to_hex(wire()[0]), "7E 80 01 03 00 00 01 FF 7C 7E");
  EXPECT_EQ(device("volume"), "255");
}

TEST_F(ScanDeviceTest, CapabilityBlock) {
  uint8_t cap[16];
  std::fill(std::begin(cap), std::end(cap), 0xEE);

  // Refused by the device (its default).
  EXPECT_EQ(GetDeviceCap(h, cap, 0), 6);
  ASSERT_EQ(wire().size(), 1u);
  EXPECT_EQ(to_hex(wire()[0]), "7E D6 00 61 00 00 00 B7 7E");

  ctl("cap 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E");  // 15 bytes
  EXPECT_EQ(GetDeviceCap(h, cap, 0), 8);
  EXPECT_EQ(GetLastErrorCode(h), 8);
  for (uint8_t b : cap) EXPECT_EQ(b, 0xEE);

  ctl("cap 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11");  // 18 bytes: 16 taken
  ASSERT_EQ(GetDeviceCap(h, cap, 12345), 0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(cap[i], i);

  EXPECT_EQ(GetDeviceCap(h, nullptr, 0), 2);
}
#endif

}  // namespace
}  // namespace devtest
