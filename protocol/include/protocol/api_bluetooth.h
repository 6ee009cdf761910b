// Bluetooth base operations.
#pragma once
#include "protocol/types.h"

// 43 bytes: the number of addresses, then up to seven 6-byte MAC addresses.
struct ScannerMacList {
  uint8_t count;
  uint8_t mac[42];
};

// Lists the MAC addresses of the scanners connected to a Bluetooth base.
KV_PROTO_API int32_t GetConnectedScannerMAC(HConnect h, ScannerMacList* list);
