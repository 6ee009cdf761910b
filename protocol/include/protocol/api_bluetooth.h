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
// Lists the MAC addresses of the scanners paired with a Bluetooth base.
KV_PROTO_API int32_t GetPairedScannerMAC(HConnect h, ScannerMacList* list);
// Chooses the scanner the link talks to, by its 6-byte address or by the
// index of a paired scanner (low byte); the Deselect calls undo the choice.
KV_PROTO_API int32_t SelectScannerByMAC(HConnect h, const uint8_t* mac);
KV_PROTO_API int32_t SelectScannerByID(HConnect h, uint32_t index);
KV_PROTO_API int32_t DeselectScannerByMAC(HConnect h);
KV_PROTO_API int32_t DeselectScannerByID(HConnect h);
// Starts a Bluetooth synchronisation.
KV_PROTO_API int32_t BT_Synchronization(HConnect h);
