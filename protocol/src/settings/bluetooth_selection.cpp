// Bluetooth base operations beside the connected-scanner list: the paired
// list, choosing the scanner the link talks to, and synchronisation.
#include <cstring>

#include "connection.h"
#include "protocol/api_bluetooth.h"

using namespace kv::proto;

namespace {

// Selection calls wait up to 4000 ms for their acknowledgement, and the list read below waits just
// as long.
constexpr uint32_t kTimeout = 4000;
constexpr uint32_t kUndoTimeout = 1500;  // deselection and synchronisation

// Resolves the handle, sends the named command with its data, and waits up to timeout_ms for a
// DTH_ACK frame. The reply has no buffer, so only its arrival counts. The transaction result is
// turned into a ResultCode and stored on the slot. An unknown handle returns invalid_handle() and
// sends nothing.
int32_t acked(HConnect h, const char* row, const uint8_t* data, size_t len, uint32_t timeout_ms) {
  ConnectionSlot* s = slot_from_handle(h);
  if (!s) return invalid_handle();
  CommandDescriptor cmd = command(row, data, len);
  CommandDescriptor rep = reply("DTH_ACK");
  return s->store(to_result_code(SendCommandAndWait(*s, cmd, &rep, timeout_ms)));
}

}  // namespace

KV_PROTO_API int32_t GetPairedScannerMAC(HConnect h, ScannerMacList* list) {
  return kv::guarded(KV_ERR_FAILED, [&]() -> int32_t {
    ConnectionSlot* s = slot_from_handle(h);
    if (!s) return invalid_handle();
    if (!list) return s->store(KV_ERR_ARGUMENT);
    // This is the connected-list request with byte 1 set to 0x02 instead of 0x00.
    const uint8_t request[4] = {0xFF, 0x02, 0x00, 0x00};
    uint8_t area[128] = {};
    CommandDescriptor cmd = command("BT_GET_PAIRED_SCANNER_BYID", request, sizeof request);
    CommandDescriptor rep = reply("BT_SCANNER_REPLY", area, sizeof area);
    const TransactResult r = SendCommandAndWait(*s, cmd, &rep, kTimeout);
    if (r == TransactResult::Reply) {
      // Each address takes 6 bytes of reply data, so an 18-byte reply gives a count of 3.
      list->count = static_cast<uint8_t>(rep.length / 6);
      std::memcpy(list->mac, area, sizeof list->mac);
    }
    return s->store(to_result_code(r));
  });
}

KV_PROTO_API int32_t SelectScannerByMAC(HConnect h, const uint8_t* mac) {
  return kv::guarded(KV_ERR_FAILED, [&]() -> int32_t {
    // A null address still records KV_ERR_ARGUMENT on the slot when the handle is valid.
    if (!mac) {
      ConnectionSlot* s = slot_from_handle(h);
      return s ? s->store(KV_ERR_ARGUMENT) : invalid_handle();
    }
    // A four-byte head whose last byte, 6, matches the six address bytes copied in after it.
    uint8_t data[10] = {0xFF, 0x00, 0x00, 0x06};
    std::memcpy(data + 4, mac, 6);
    return acked(h, "BT_SELECT_SCANNER_BYMAC", data, sizeof data, kTimeout);
  });
}

KV_PROTO_API int32_t SelectScannerByID(HConnect h, uint32_t index) {
  return kv::guarded(KV_ERR_FAILED, [&] {
    // Only the low byte of index is sent, so 257 goes out as 1.
    const uint8_t data[5] = {0xFF, 0x01, 0x00, 0x01, static_cast<uint8_t>(index)};
    return acked(h, "BT_SELECT_SCANNER_BYID", data, sizeof data, kTimeout);
  });
}

KV_PROTO_API int32_t DeselectScannerByMAC(HConnect h) {
  return kv::guarded(KV_ERR_FAILED, [&] {
    // This is the same head as SelectScannerByMAC, with the address bytes left at zero and the
    // shorter undo timeout.
    const uint8_t data[10] = {0xFF, 0x00, 0x00, 0x06};
    return acked(h, "BT_SELECT_SCANNER_BYMAC", data, sizeof data, kUndoTimeout);
  });
}

KV_PROTO_API int32_t DeselectScannerByID(HConnect h) {
  return kv::guarded(KV_ERR_FAILED, [&] {
    const uint8_t data[5] = {0xFF, 0x01, 0x00, 0x01, 0x00};
    return acked(h, "BT_SELECT_SCANNER_BYID", data, sizeof data, kUndoTimeout);
  });
}

KV_PROTO_API int32_t BT_Synchronization(HConnect h) {
  // This sends no data and waits at most 1500 ms for the acknowledgement.
  return kv::guarded(KV_ERR_FAILED, [&] { return acked(h, "BT_SYMCHRONIZATION", nullptr, 0, kUndoTimeout); });
}
