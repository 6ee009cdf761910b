// Raw bytes on a connection: unframed sends, the tunnel that bypasses the
// frame parser, and purging.
#pragma once
#include "protocol/types.h"

// Queues `count` bytes unframed. 0, or 5 when they could not be queued.
KV_PROTO_API int32_t SendData(HConnect h, const uint8_t* bytes, uint32_t count);
// Tunnel mode: every received byte goes raw to the tunnel ring. Returns 0.
KV_PROTO_API int32_t EnableLowEndTunnel(HConnect h, int32_t on);
// The next tunnel byte 0..255, or -1 (tunnel off, time-out).
KV_PROTO_API int32_t ReadDataChar(HConnect h, uint32_t timeout_ms);
// Purges the port and empties the tunnel ring. Returns 0.
KV_PROTO_API int32_t ClearCommBuffer(HConnect h);
