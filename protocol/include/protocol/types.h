// Types shared by the handle-based API of the scanner protocol library.
#pragma once
#include <cstdint>

#include "platform/export.h"

// The scan build exports the API from libscan.so; the tool build links it
// into the program and exports nothing.
#if KV_SCAN_BUILD
#define KV_PROTO_API KV_EXPORT
#else
#define KV_PROTO_API extern "C"
#endif

// A connection: one slot of the library's connection table; -1 is none.
typedef int32_t HConnect;
#define KV_INVALID_HCONNECT ((HConnect)-1)

// Called by WakeupScanEngine on the caller's thread.
typedef void (*WakeupCallback)(HConnect connection, uint32_t user);

// Record of SetCommOption.
struct CommOption {
  int32_t nReplyTimeout;  // ms; -1 = none
  uint32_t dwCmdPause;    // ms after a transaction that did not end in a NAK
  uint32_t dwNakPause;    // ms after a NAK
};

// SetCommOption mask bits.
#define KV_COMMOPT_REPLY_TIMEOUT 0x1u
#define KV_COMMOPT_CMD_PAUSE 0x2u
#define KV_COMMOPT_NAK_PAUSE 0x4u
