// The software trigger, and the readability switches: one on/off byte per
// symbology (variant) in a 64-byte record, travelling as symbology items.
// Most items carry one switch; a few carry two or three consecutive entries
// of the record, which always travel together.
#include <cstring>

#include "connection.h"
#include "device_command.h"
#include "protocol/api_device.h"

using namespace kv::proto;

namespace {

constexpr size_t kArea = 256;
constexpr uint8_t kSkip = 0xFF;  // GetReadability: an entry not asked for

struct ReadabilityItem {
  uint8_t group;
  uint8_t item;
  uint8_t count;  // entries (value bytes) of the item
};

// Items in entry order; each takes the next `count` entries of the record.
constexpr ReadabilityItem kItems[] = {
    {0x00, 0x00, 1}, {0x00, 0x03, 1}, {0x01, 0x00, 1}, {0x02, 0x00, 2}, {0x03, 0x03, 1},
    {0x04, 0x00, 1}, {0x04, 0x02, 1}, {0x04, 0x04, 1}, {0x04, 0x05, 1}, {0x04, 0x06, 1},
    {0x03, 0x00, 2}, {0x05, 0x00, 1}, {0x06, 0x00, 1}, {0x07, 0x00, 1}, {0x08, 0x00, 1},
#if !KV_SCAN_BUILD
    {0x08, 0x04, 1},
#endif
    {0x09, 0x00, 1}, {0x0A, 0x00, 1}, {0x20, 0x00, 3}, {0x21, 0x00, 1}, {0x22, 0x00, 2},
    {0x23, 0x00, 1}, {0x50, 0x00, 1},
#if !KV_SCAN_BUILD
    {0x24, 0x00, 1}, {0x25, 0x00, 1}, {0x30, 0x00, 1}, {0x31, 0x00, 1}, {0x32, 0x00, 1},
    {0x33, 0x00, 1}, {0x34, 0x00, 1}, {0x51, 0x00, 1}, {0x52, 0x00, 1}, {0x53, 0x00, 1},
    {0x54, 0x00, 1}, {0x55, 0x00, 1}, {0x56, 0x00, 1}, {0x57, 0x00, 1},
#endif
};

constexpr size_t entry_total() {
  size_t n = 0;
  for (const auto& it : kItems) n += it.count;
  return n;
}
static_assert(entry_total() == KV_READABILITY_ENTRIES, "readability table and entry count disagree");

// 1 when lower <= value <= upper, else -1.
int CheckRange(uint8_t value, uint8_t lower, uint8_t upper) { return (value >= lower && value <= upper) ? 1 : -1; }

bool is_switch(uint8_t v) { return CheckRange(v, 0, 1) == 1; }

void append_head(uint8_t* area, size_t& len, const ReadabilityItem& it, uint8_t value_count) {
  area[len++] = it.group;
  area[len++] = it.item;
  area[len++] = 0x00;
  area[len++] = value_count;
}

// Reads the items that have an entry other than 0xFF in `record` and writes
// their values to all of the item's entries.
int32_t ReadSwitches(ConnectionSlot& s, uint8_t* record) {
  uint8_t request[kArea] = {};
  size_t request_len = 0;
  size_t reply_needed = 0;
  size_t first = 0;
  for (const auto& it : kItems) {
    bool wanted = false;
    for (size_t k = 0; k < it.count; ++k) wanted |= record[first + k] != kSkip;
    if (wanted) {
      append_head(request, request_len, it, 0);
      reply_needed += 4u + it.count;
    }
    first += it.count;
  }
  if (request_len == 0) return s.store(KV_ERR_ARGUMENT);

  uint8_t reply_data[kArea] = {};
  CommandDescriptor cmd = command("SYMBOL_GET", request, request_len);
  CommandDescriptor rep = reply("SYMBOL_GET_REPLY", reply_data, sizeof reply_data);
  const int32_t rc = RunDeviceCommand(s, cmd, &rep, 4000);
  if (rc != KV_OK) return rc;
  // A reply without every value asked for leaves the record as it was.
  if (rep.length < reply_needed) return s.store(KV_ERR_BAD_REPLY);

  size_t pos = 0;
  first = 0;
  for (const auto& it : kItems) {
    bool wanted = false;
    for (size_t k = 0; k < it.count; ++k) wanted |= record[first + k] != kSkip;
    if (wanted) {
      pos += 4;  // the item's head, not compared
      for (size_t k = 0; k < it.count; ++k) record[first + k] = reply_data[pos++];
    }
    first += it.count;
  }
  return KV_OK;
}

}  // namespace

KV_PROTO_API int32_t SerialTrigger(HConnect h, uint32_t on) {
  return kv::guarded(KV_ERR_FAILED, [&]() -> int32_t {
    ConnectionSlot* s = slot_from_handle(h);
    if (!s) return invalid_handle();
    const uint8_t byte = static_cast<uint8_t>(on);
    if (byte > 1) return s->store(KV_ERR_ARGUMENT);
    CommandDescriptor cmd = command("Trigger", &byte, 1);
    CommandDescriptor rep = reply("DTH_ACK");
    return RunDeviceCommand(*s, cmd, &rep, 4000);
  });
}

KV_PROTO_API int32_t GetReadability(HConnect h, uint8_t* record) {
  return kv::guarded(KV_ERR_FAILED, [&]() -> int32_t {
    ConnectionSlot* s = slot_from_handle(h);
    if (!s) return invalid_handle();
    if (!record) return s->store(KV_ERR_ARGUMENT);
    // Work on a copy so that a failed read leaves the caller's record unwritten.
    uint8_t work[KV_READABILITY_SIZE];
    std::memcpy(work, record, sizeof work);
    const int32_t rc = ReadSwitches(*s, work);
    if (rc == KV_OK) std::memcpy(record, work, KV_READABILITY_ENTRIES);
    return rc;
  });
}

KV_PROTO_API int32_t SetReadability(HConnect h, const uint8_t* record) {
  return kv::guarded(KV_ERR_FAILED, [&]() -> int32_t {
    ConnectionSlot* s = slot_from_handle(h);
    if (!s) return invalid_handle();
    if (!record) return s->store(KV_ERR_ARGUMENT);

    // The scanner's current switches fill the entries of a pair or triple
    // that the caller leaves alone.
    uint8_t current[KV_READABILITY_SIZE] = {};
    const int32_t rc = ReadSwitches(*s, current);
    if (rc != KV_OK) return rc;

    uint8_t request[kArea] = {};
    size_t request_len = 0;
    size_t first = 0;
    for (const auto& it : kItems) {
      bool send = false;
      for (size_t k = 0; k < it.count; ++k) send |= is_switch(record[first + k]);
      if (send) {
        append_head(request, request_len, it, it.count);
        for (size_t k = 0; k < it.count; ++k) {
          const uint8_t v = is_switch(record[first + k]) ? record[first + k] : current[first + k];
          if (v > 1) return s->store(KV_ERR_ARGUMENT);  // the scanner reported no switch value
          request[request_len++] = v;
        }
      }
      first += it.count;
    }
    if (request_len == 0) return s->store(KV_ERR_ARGUMENT);

    CommandDescriptor cmd = command("SYMBOL_SET", request, request_len);
    CommandDescriptor rep = reply("DTH_ACK");
    return RunDeviceCommand(*s, cmd, &rep, 4000);
  });
}
