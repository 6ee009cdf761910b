// Connections and handles: opening a scanner on a port, closing it, and the
// per-connection options and status calls.
#pragma once
#include "protocol/types.h"

// Whether opening identifies the device (non-zero, the default) or not. Returns 0.
KV_PROTO_API int32_t ConnectionHandshaking(int32_t enable);
// The next open skips identification once.
KV_PROTO_API void SetSearchComWithoutCheckScanner(void);
// Opens "COMn[:mode]", wakes the scan engine and identifies the device.
// The handle, or -1 with GetLastErrorCode(-1) telling why.
KV_PROTO_API HConnect SearchCOMW(const char16_t* port);
KV_PROTO_API HConnect SearchCOMA(const char* port);
// Closes the connection; returns the handle.
KV_PROTO_API HConnect Disconnect(HConnect h);

KV_PROTO_API int32_t SetCommOption(HConnect h, const CommOption* option, uint32_t mask);
// The connection's last result; for an invalid handle the library-wide one.
KV_PROTO_API int32_t GetLastErrorCode(HConnect h);
// "0.91.02"
KV_PROTO_API const char* KVN_GetLibVersion(void);
// The open port's handle value, -1 when closed. (On this platform: the port number.)
KV_PROTO_API int32_t GetHCOMFromHConnect(HConnect h);
KV_PROTO_API int32_t IfConnected(HConnect h);
KV_PROTO_API int32_t SetCurrentCommSpeed(HConnect h, uint32_t baud);
// byte_size 5..8; parity 0 none, 1 odd, 2 even, 3 mark, 4 space; stop_bits 0 one, 1 one and a half, 2 two.
KV_PROTO_API int32_t SetCurrentCommState(HConnect h, uint32_t baud, uint32_t byte_size, uint32_t parity,
                                         uint32_t stop_bits);
KV_PROTO_API HConnect SetWakeupCallback(HConnect h, WakeupCallback callback, uint32_t user);
KV_PROTO_API int32_t WakeupScanEngine(HConnect h);
