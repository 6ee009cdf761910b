// Device identity, trigger, readability switches and the device commands:
// indicators, beeper, light, storing and restoring the configuration, host
// link, test and upgrade modes, the device clock, status, the scanner's
// internal blocks, flash operations and host notifications. The last group
// (GetDeviceInfo2 and after) exists in the scan build only.
#pragma once
#include "protocol/types.h"

// ---------------------------------------------------------------- identity
// The 272-byte identity block filled by GetDeviceInfo / GetDeviceInfo2.
#define KV_DEVICE_INFO_SIZE 272
#define KV_INFO_VENDOR 0     // mask bit 0x01
#define KV_INFO_MODEL 64     // mask bit 0x02
#define KV_INFO_THIRD 128    // mask bit 0x04
#define KV_INFO_FIRMWARE 192 // mask bit 0x08
#define KV_INFO_EXTENDED 256 // mask bit 0x10 (tool build: extended text; GetDeviceInfo2: configuration code)
#define KV_INFO_EXT_BYTE 271 // mask bit 0x20 (tool build)

// Reads the identity texts the mask selects into `block` (KV_DEVICE_INFO_SIZE
// bytes); unselected parts keep the caller's bytes. Tool build: bits 0x01 to
// 0x20; scan build: 0x01 to 0x08.
KV_PROTO_API int32_t GetDeviceInfo(HConnect h, uint8_t* block, uint32_t mask);
// Low byte 1 switches the software trigger on, 0 off.
KV_PROTO_API int32_t SerialTrigger(HConnect h, uint32_t on);

// ---------------------------------------------------------------- readability
// 64 bytes, one on/off switch per entry: tool build entries 0..41, scan build 0..26.
#define KV_READABILITY_SIZE 64
#if KV_SCAN_BUILD
#define KV_READABILITY_ENTRIES 27
#else
#define KV_READABILITY_ENTRIES 42
#endif
// Fills the entries of `record`; an entry holding 0xFF is not asked for.
KV_PROTO_API int32_t GetReadability(HConnect h, uint8_t* record);
// Writes the entries holding 0 or 1; other bytes leave the scanner's value.
KV_PROTO_API int32_t SetReadability(HConnect h, const uint8_t* record);

// ---------------------------------------------------------------- device commands
// Date and time for SetSysDateTime / SetDateTime (7 bytes of fields).
struct SysDateTime {
  uint16_t year;
  uint8_t month;
  uint8_t day;
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
};

// Filled by GetDeviceStatus: status byte, then the states of indicators 1..3.
struct DeviceStatus {
  uint8_t status;
  uint8_t indicator[3];
};
#define KV_STATUS_BYTE 0x1u        // GetDeviceStatus mask: the status byte
#define KV_STATUS_INDICATORS 0x2u  // GetDeviceStatus mask: the indicator states

// Called by SetInternalMisc after every acknowledged page with the caller's
// user value and the bytes acknowledged so far.
typedef void (*MiscProgressCallback)(uint32_t user, uint32_t bytes_done);

// indicator 1..3, state 0..2.
KV_PROTO_API int32_t IndicatorControl(HConnect h, uint32_t indicator, uint32_t state);
// Up to 63 entries of 0..16 ended by 0xFF.
KV_PROTO_API int32_t Beeping(HConnect h, const uint8_t* pattern);
KV_PROTO_API int32_t StoreConfiguration(HConnect h);
KV_PROTO_API int32_t FactoryDefault(HConnect h);
KV_PROTO_API int32_t MasterDefault(HConnect h);
KV_PROTO_API int32_t HostLink(HConnect h);
KV_PROTO_API int32_t ExitHostLink(HConnect h);
// 0 while the scanner is in host-link mode.
KV_PROTO_API int32_t CheckHostLink(HConnect h);
// The error byte of the last DTH_NAK seen; leaves the last result alone.
KV_PROTO_API int32_t GetLastNAKError(HConnect h, uint32_t* nak_code);
// mode 0 or 1.
KV_PROTO_API int32_t EnterFS_TestMode(HConnect h, uint32_t mode);
// interface 0, 1, 2, 4 or 6.
KV_PROTO_API int32_t SwitchHostInterface(HConnect h, uint32_t interface_number);
KV_PROTO_API int32_t GetDeviceStatus(HConnect h, DeviceStatus* out, uint32_t mask);
// on 0 or 1.
KV_PROTO_API int32_t LightSourceControl(HConnect h, uint32_t on);
KV_PROTO_API int32_t EnterUpgradeMode(HConnect h);
// Checks every field (years 1900..2099, real dates) before sending.
KV_PROTO_API int32_t SetSysDateTime(HConnect h, const SysDateTime* when);

// Internal blocks, moved in 1024-byte pages. Blocks 1 and 2 hold 2048 bytes
// (parameter and formatting images); 3 to 6 take caller offsets; block 7,
// the scanner's default parameters, exists in the scan build only.
KV_PROTO_API int32_t SetInternalMisc(HConnect h, uint32_t block, uint32_t offset, const uint8_t* data,
                                     uint32_t length, MiscProgressCallback progress, uint32_t user);
KV_PROTO_API int32_t GetInternalMisc(HConnect h, uint32_t block, uint32_t offset, uint8_t* buffer,
                                     uint32_t length);

// `count` copies (at most 256) of the value's low byte.
KV_PROTO_API int32_t SetDownloadFlag(HConnect h, uint32_t value, uint32_t count);
// A negative operation waits up to 50 s for the answer; others are only sent.
KV_PROTO_API int32_t OperateFlashData(HConnect h, int32_t operation);
// 1 to 1024 bytes, padded with zeros to the next size class (4 .. 1024).
KV_PROTO_API int32_t GUI_Notify(HConnect h, const uint8_t* data, uint32_t length);

// ---------------------------------------------------------------- scan build only
#if KV_SCAN_BUILD
// Like GetDeviceInfo with items 0..4 of group 0; bit 0x10 reads the
// configuration-code text to offset 256.
KV_PROTO_API int32_t GetDeviceInfo2(HConnect h, uint8_t* block, uint32_t mask);
// Sends the volume's low byte unchecked.
KV_PROTO_API int32_t SetBuzzerVolume(HConnect h, uint32_t volume);
// Sends the date and time unchecked.
KV_PROTO_API int32_t SetDateTime(HConnect h, const SysDateTime* when);
// Reads the 16 capability bytes; `unused` is not looked at.
KV_PROTO_API int32_t GetDeviceCap(HConnect h, uint8_t* out, uint32_t unused);
#endif
