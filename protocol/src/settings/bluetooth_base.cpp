// Bluetooth base operations: the list of scanners connected to a base.
#include <cstring>

#include "connection.h"
#include "protocol/api_bluetooth.h"

namespace kv::proto {

// Fills `list` (43 bytes): the address count, then the first 42 bytes of
// the reply data. Returns a ResultCode; the list is unwritten unless 0.
int32_t GetConnectedMacList(ConnectionSlot& s, uint8_t list[43]) {
  const uint8_t request[4] = {0xFF, 0x00, 0x00, 0x00};
  uint8_t area[128] = {};
  CommandDescriptor cmd = command("BT_GET_CONNECT_SCANNER_BYMAC", request, sizeof request);
  CommandDescriptor rep = reply("BT_SCANNER_REPLY", area, sizeof area);
  TransactResult r = SendCommandAndWait(s, cmd, &rep, 4000);
  if (r == TransactResult::Reply) {
    list[0] = static_cast<uint8_t>(rep.length / 6);
    std::memcpy(list + 1, area, 42);
  }
  return to_result_code(r);
}

}  // namespace kv::proto

using namespace kv::proto;

KV_PROTO_API int32_t GetConnectedScannerMAC(HConnect h, ScannerMacList* list) {
  return kv::guarded(KV_ERR_FAILED, [&]() -> int32_t {
    ConnectionSlot* s = slot_from_handle(h);
    if (!s) return invalid_handle();
    if (!list) return s->store(KV_ERR_ARGUMENT);
    uint8_t tmp[43] = {};
    int32_t rc = GetConnectedMacList(*s, tmp);
    if (rc == KV_OK) std::memcpy(list, tmp, sizeof tmp);
    return s->store(rc);
  });
}
