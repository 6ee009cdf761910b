// The Get calls of the second-generation library that the scripted-scanner
// fuzz target makes (and the seed maker records against scanner-sim), each
// with a record area and a mask or the numbers the call takes instead.
#pragma once
#include <cstdint>
#include <cstring>

#include "protocol/kestravon.h"

namespace kv::fuzz {

// A record area big enough for every settings record.
alignas(16) inline uint8_t g_rec[4096];

template <typename T>
T* rec() {
  std::memset(g_rec, 0, sizeof g_rec);
  return reinterpret_cast<T*>(g_rec);
}

using Call = int32_t (*)(HConnect, uint32_t mask);

#define KV_GET(fn, T) [](HConnect h, uint32_t mask) { return fn(h, rec<T>(), mask); }
#define KV_GET_BYTE(fn) [](HConnect h, uint32_t) { return fn(h, rec<uint8_t>()); }

inline const Call kGen2Calls[] = {
    KV_GET(GetCode39, Code39Settings),
    KV_GET(GetCodabar, CodabarSettings),
    KV_GET(GetUPC, UPCSettings),
    KV_GET(GetEAN, EANSettings),
    KV_GET(GetIATA, IATASettings),
    KV_GET(GetInterleaved25, Interleaved25Settings),
    KV_GET(GetCode25, Code25Settings),
    KV_GET(GetCode11, Code11Settings),
    KV_GET(GetCode93, Code93Settings),
    KV_GET(GetMSIPlessey, MSIPlesseySettings),
    KV_GET(GetCode128, Code128Settings),
    KV_GET(GetUKPlessey, UKPlesseySettings),
    KV_GET(GetTelepen, TelepenSettings),
    KV_GET(GetDataBar, DataBarSettings),
    KV_GET_BYTE(GetCompositeCodes),
    [](HConnect h, uint32_t mask) {
      // Ids from the mask: the group in the high byte.
      const uint16_t ids[3] = {static_cast<uint16_t>(mask & 0xFFFF), static_cast<uint16_t>(mask >> 16), 0x0001};
      return GetSymbology(h, ids, 1 + mask % 3, rec<SymbologyItem>());
    },
    KV_GET(GetTransmission, TransmissionSettings),
    KV_GET(GetBluetooth, BluetoothSettings),
    KV_GET(GetRS232, RS232Settings),
    KV_GET(GetPS2, PS2Settings),
    KV_GET(GetUSBHID, USBHIDSettings),
    KV_GET(GetUSBCOM, USBCOMSettings),
    KV_GET(GetEmulation, EmulationSettings),
    KV_GET(GetTS_Operation, TS_OperationSettings),
    KV_GET(GetLS_Operation, LS_OperationSettings),
    KV_GET(GetBT_Operation, BT_OperationSettings),
    KV_GET(GetFS_Operation, FS_OperationSettings),
    KV_GET(GetSE_Operation, SE_OperationSettings),
    KV_GET(GetWifiSystemSetting, WifiSystemSettings),
    KV_GET(GetWifiScanningSetting, WifiScanningSettings),
    KV_GET(GetWifi, WifiSettings),
    KV_GET(GetWF_Operation, WF_OperationSettings),
    [](HConnect h, uint32_t) { return GetConnectedScannerMAC(h, rec<ScannerMacList>()); },
    [](HConnect h, uint32_t) { return GetPairedScannerMAC(h, rec<ScannerMacList>()); },
    KV_GET(GetDeviceInfo, uint8_t),
    [](HConnect h, uint32_t mask) {
      // Entries holding 0xFF are not asked for.
      uint8_t* r = rec<uint8_t>();
      for (int i = 0; i < 64; ++i) r[i] = (mask >> (i % 32)) & 1 ? 0xFF : 0;
      return GetReadability(h, r);
    },
    KV_GET(GetDeviceStatus, DeviceStatus),
    [](HConnect h, uint32_t mask) {
      return GetInternalMisc(h, 1 + mask % 7, (mask >> 8) & 0x7FF, rec<uint8_t>(), 1 + (mask >> 20) % 2600);
    },
#if KV_SCAN_BUILD
    KV_GET(GetDeviceInfo2, uint8_t),
    [](HConnect h, uint32_t mask) { return GetDeviceCap(h, rec<uint8_t>(), mask); },
#else
    KV_GET(GetSymbologyGroup24, SymbologyGroup24Settings),
    KV_GET(GetCode128Item5, Code128Item5Settings),
    KV_GET(GetSymbologyGroup25, SymbologyGroup25Settings),
    KV_GET(GetSymbologyGroup30, SymbologyGroup30Settings),
    KV_GET(GetSymbologyGroup31, SymbologyGroup31Settings),
    KV_GET(GetSymbologyGroup32, SymbologyGroup32Settings),
    KV_GET(GetSymbologyGroup33, SymbologyGroup33Settings),
    KV_GET(GetSymbologyGroup34, SymbologyGroup34Settings),
    KV_GET_BYTE(GetSymbologyGroup51),
    KV_GET_BYTE(GetSymbologyGroup52),
    KV_GET_BYTE(GetSymbologyGroup53),
    KV_GET_BYTE(GetSymbologyGroup54),
    KV_GET(GetG70_Operation, G70_OperationSettings),
#endif
};
inline constexpr size_t kGen2CallCount = sizeof kGen2Calls / sizeof kGen2Calls[0];

// Masks a step's byte picks: everything, nothing, single bits, and the
// mask-shaped arguments of the calls that take other numbers.
inline uint32_t gen2_mask(uint8_t b) {
  switch (b >> 6) {
    case 0: return 0xFFFFFFFFu;
    case 1: return 1u << (b & 31);
    case 2: return b & 0x3F;
    default: return 0x00012345u * (b & 0x3F);
  }
}

#undef KV_GET
#undef KV_GET_BYTE

}  // namespace kv::fuzz
