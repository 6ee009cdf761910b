// Wi-Fi setting groups: system, scanning, interface and the WF operation
// group. FieldMask bit n (1u << n) selects field n as numbered below.
#pragma once
#include <cstdint>

#include "protocol/types.h"

// 31 bytes.
struct WifiSystemSettings {
  uint8_t name[16];   // field 0 (0x1): up to 16 characters, zero-ended when shorter
  uint8_t value1[4];  // field 1 (0x2)
  uint8_t value2[4];  // field 2 (0x4)
  uint8_t flag[3];    // fields 3 to 5 (0x8, 0x10, 0x20): 0..1, one item
  uint8_t field6;     // 0x40: 0..1
  uint8_t field7;     // 0x80: 5, 10, 15, 20, 25, 30, 45 or 60
  uint8_t field8;     // 0x100: 0..4
  uint8_t field9;     // 0x200: 0..1
};

// 17 one-byte fields. Fields 2-3 and 10-11 are character pairs (selected by
// bits 0x4 and 0x200): second byte 0xFF, or the pair 0D 0A. Fields 7 and 8
// travel as two bits of one byte.
struct WifiScanningSettings {
  uint8_t field[17];
};

// 12 bytes.
struct WifiSettings {
  uint8_t address[6];  // field 0 (0x1): read only
  uint8_t field1;      // 0x2 \ one item
  uint8_t field2;      // 0x4 /
  uint8_t field3;      // 0x8: 0, 1, 3 or 6
  uint8_t field4;      // 0x10
  uint8_t field5;      // 0x20: 0..1
  uint8_t field6;      // 0x40: 0..1
};

// 17 one-byte fields; fields 11 and 12 travel as two bits of one byte.
struct WF_OperationSettings {
  uint8_t field[17];
};

KV_PROTO_API int32_t SetWifiSystemSetting(HConnect h, const WifiSystemSettings* rec, uint32_t mask);
KV_PROTO_API int32_t GetWifiSystemSetting(HConnect h, WifiSystemSettings* rec, uint32_t mask);
KV_PROTO_API int32_t SetWifiScanningSetting(HConnect h, const WifiScanningSettings* rec, uint32_t mask);
KV_PROTO_API int32_t GetWifiScanningSetting(HConnect h, WifiScanningSettings* rec, uint32_t mask);
// Mask 0 sends an empty Set; bit 0x1 (the read-only address) gives 2.
KV_PROTO_API int32_t SetWifi(HConnect h, const WifiSettings* rec, uint32_t mask);
KV_PROTO_API int32_t GetWifi(HConnect h, WifiSettings* rec, uint32_t mask);
KV_PROTO_API int32_t SetWF_Operation(HConnect h, const WF_OperationSettings* rec, uint32_t mask);
KV_PROTO_API int32_t GetWF_Operation(HConnect h, WF_OperationSettings* rec, uint32_t mask);
