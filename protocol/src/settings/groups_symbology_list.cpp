// SetSymbology and GetSymbology: symbology items addressed by their 16-bit
// id and checked against the symbology item table.
#include <cstring>

#include "connection.h"
#include "protocol/api_settings.h"
#include "setting_item_codec.h"
#include "symbology_item_table.h"

using namespace kv::proto;
using namespace kv::proto::settings;

namespace {

constexpr uint32_t kTimeout = 4000;
constexpr size_t kSetArea = 512;      // 48 items of at most 6 values
constexpr size_t kGetArea = 256;      // 64 heads
constexpr size_t kMaxGetIds = kGetArea / kItemHeadSize;
constexpr size_t kReplyArea = 1512;
constexpr size_t kValueBytes = sizeof(SymbologyItem::value);

// A value byte range of a length bound: its first value may not exceed its second.
bool is_length_bound(const uint8_t range[2]) { return range[1] == 1 && (range[0] == 98 || range[0] == 74); }

int32_t set_items(ConnectionSlot& s, const SymbologyItem* items, int32_t count) {
  if (!items || count < 1 || count > static_cast<int32_t>(kSymbologyItemRows)) return KV_ERR_ARGUMENT;
  uint8_t request[kSetArea] = {};
  RequestBuilder rb(request, sizeof request);
  int32_t matches = 0;
  for (int32_t k = 0; k < count; ++k) {
    const SymbologyItem& it = items[k];
    for (const SymbologyItemRow& row : SymbologyItemTable) {
      if (row.id != it.id) continue;
      ++matches;
      if (it.length != row.length) return KV_ERR_ARGUMENT;
      uint8_t* out = rb.entry(static_cast<uint8_t>(row.id >> 8), static_cast<uint8_t>(row.id), row.length);
      if (!out) return KV_ERR_ARGUMENT;
      uint8_t bound[2] = {};
      int bounds = 0;
      for (uint16_t i = 0; i < row.length; ++i) {
        const uint8_t v = it.value[i];
        if (v > row.range[i][0] || v < row.range[i][1]) return KV_ERR_ARGUMENT;
        out[i] = v;
        if (is_length_bound(row.range[i]) && bounds < 2) bound[bounds++] = v;
      }
      if (bounds == 2 && bound[0] > bound[1]) return KV_ERR_ARGUMENT;
    }
  }
  if (matches != count || rb.empty()) return KV_ERR_ARGUMENT;
  CommandDescriptor cmd = command("SYMBOL_SET", request, rb.size());
  CommandDescriptor rep = reply("DTH_ACK");
  return to_result_code(SendCommandAndWait(s, cmd, &rep, kTimeout));
}

int32_t get_items(ConnectionSlot& s, const uint16_t* ids, uint32_t count, SymbologyItem* items) {
  if (!ids || !items) return KV_ERR_ARGUMENT;
  // The request area holds 64 heads: more ids are refused before anything is sent.
  if (count == 0 || count > kMaxGetIds) return KV_ERR_ARGUMENT;
  uint8_t request[kGetArea] = {};
  RequestBuilder rb(request, sizeof request);
  uint32_t matches = 0;
  for (uint32_t k = 0; k < count; ++k)
    for (const SymbologyItemRow& row : SymbologyItemTable)
      if (row.id == ids[k]) {
        rb.head(static_cast<uint8_t>(row.id >> 8), static_cast<uint8_t>(row.id));
        ++matches;
      }
  if (matches != count || rb.empty() || rb.overflow()) return KV_ERR_ARGUMENT;

  uint8_t area[kReplyArea] = {};
  CommandDescriptor cmd = command("SYMBOL_GET", request, rb.size());
  CommandDescriptor rep = reply("SYMBOL_GET_REPLY", area, sizeof area);
  const TransactResult r = SendCommandAndWait(s, cmd, &rep, kTimeout);
  if (r != TransactResult::Reply) return to_result_code(r);

  // Items take the reply's entries in reply order. An entry longer than an
  // item's eight value bytes is cut to eight; the walk steps over the rest.
  size_t pos = 0;
  for (uint32_t k = 0; k < count; ++k) {
    const ItemView e = read_entry(area, sizeof area, pos);
    SymbologyItem& out = items[k];
    out.id = static_cast<uint16_t>(e.group << 8 | e.item);
    const uint8_t len = static_cast<uint8_t>(e.length);  // the high byte is not read
    // The item says how many of its value bytes hold data: never more than it has.
    out.length = len < kValueBytes ? len : static_cast<uint16_t>(kValueBytes);
    if (len == 0) return KV_ERR_ARGUMENT;
    for (size_t i = 0; i < len && i < kValueBytes; ++i) out.value[i] = i < e.available ? e.values[i] : 0;
    pos += kItemHeadSize + len;
  }
  return KV_OK;
}

}  // namespace

KV_PROTO_API int32_t SetSymbology(HConnect h, const SymbologyItem* items, int32_t count) {
  return kv::guarded(KV_ERR_FAILED, [&]() -> int32_t {
    ConnectionSlot* s = slot_from_handle(h);
    if (!s) return invalid_handle();
    return s->store(set_items(*s, items, count));
  });
}

KV_PROTO_API int32_t GetSymbology(HConnect h, const uint16_t* ids, uint32_t count, SymbologyItem* items) {
  return kv::guarded(KV_ERR_FAILED, [&]() -> int32_t {
    ConnectionSlot* s = slot_from_handle(h);
    if (!s) return invalid_handle();
    return s->store(get_items(*s, ids, count, items));
  });
}
