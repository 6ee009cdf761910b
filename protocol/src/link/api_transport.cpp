// Raw bytes on a connection: unframed sends, the tunnel, purging.
#include "connection.h"
#include "protocol/api_transport.h"

using namespace kv::proto;

// A zero count succeeds before bytes is checked, so a null pointer with a zero count gives KV_OK.
// Otherwise the bytes enter the transmit ring unframed, and KV_ERR_FAILED is stored when the ring
// lacks room in time or the port is closed.
KV_PROTO_API int32_t SendData(HConnect h, const uint8_t* bytes, uint32_t count) {
  return kv::guarded(KV_ERR_FAILED, [&]() -> int32_t {
    ConnectionSlot* s = slot_from_handle(h);
    if (!s) return invalid_handle();
    if (count == 0) return s->store(KV_OK);
    if (!bytes) return s->store(KV_ERR_ARGUMENT);
    return s->store(QueueTransmit(*s, bytes, count) ? KV_OK : KV_ERR_FAILED);
  });
}

// Returns KV_OK without storing it in the slot; on is passed on cast to unsigned.
KV_PROTO_API int32_t EnableLowEndTunnel(HConnect h, int32_t on) {
  return kv::guarded(KV_ERR_FAILED, [&]() -> int32_t {
    ConnectionSlot* s = slot_from_handle(h);
    if (!s) return invalid_handle();
    SetTunnelMode(*s, static_cast<uint32_t>(on));
    return KV_OK;
  });
}

// Returns ReadTunnelByte's value as it is, and -1 for an invalid handle.
KV_PROTO_API int32_t ReadDataChar(HConnect h, uint32_t timeout_ms) {
  return kv::guarded(-1, [&]() -> int32_t {
    ConnectionSlot* s = slot_from_handle(h);
    if (!s) {
      invalid_handle();
      return -1;
    }
    return ReadTunnelByte(*s, timeout_ms);
  });
}

KV_PROTO_API int32_t ClearCommBuffer(HConnect h) {
  return kv::guarded(KV_ERR_FAILED, [&]() -> int32_t {
    ConnectionSlot* s = slot_from_handle(h);
    if (!s) return invalid_handle();
    PurgePort(*s);
    return s->store(KV_OK);
  });
}
