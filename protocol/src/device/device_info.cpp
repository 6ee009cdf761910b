// Identity of the scanner: the Get ID exchange that fills the 272-byte
// identity block (GetDeviceInfo, and the scan build's GetDeviceInfo2).
//
// The reply holds one entry {group, item, length (16 bits), value} per part
// asked for, in the order asked. Every copy is bounded twice: by the part's
// place in the block (so an over-long text never spills into the next one or
// past the block) and by the bytes the reply really carried.
#include <algorithm>
#include <cstring>

#include "connection.h"
#include "device_command.h"
#include "protocol/api_device.h"

using namespace kv::proto;

namespace {

constexpr size_t kRequestArea = 128;
constexpr size_t kReplyArea = 256;

enum class PartKind { Text, Byte };

struct InfoPart {
  uint32_t bit;
  uint8_t group;
  uint8_t item;
  size_t offset;
  PartKind kind;
};

// The parts this build's GetDeviceInfo knows, in request order.
constexpr InfoPart kInfoParts[] = {
    {0x01, 0x00, 0x00, KV_INFO_VENDOR, PartKind::Text},
    {0x02, 0x00, 0x01, KV_INFO_MODEL, PartKind::Text},
    {0x04, 0x00, 0x02, KV_INFO_THIRD, PartKind::Text},
    {0x08, 0x00, 0x03, KV_INFO_FIRMWARE, PartKind::Text},
#if !KV_SCAN_BUILD
    {0x10, 0x01, 0x00, KV_INFO_EXTENDED, PartKind::Text},
    {0x20, 0x01, 0x01, KV_INFO_EXT_BYTE, PartKind::Byte},
#endif
};

#if KV_SCAN_BUILD
// GetDeviceInfo2: items 0..4 of group 0; item 4 is the configuration code.
constexpr InfoPart kInfo2Parts[] = {
    {0x01, 0x00, 0x00, KV_INFO_VENDOR, PartKind::Text},   {0x02, 0x00, 0x01, KV_INFO_MODEL, PartKind::Text},
    {0x04, 0x00, 0x02, KV_INFO_THIRD, PartKind::Text},    {0x08, 0x00, 0x03, KV_INFO_FIRMWARE, PartKind::Text},
    {0x10, 0x00, 0x04, KV_INFO_EXTENDED, PartKind::Text},
};
#endif

// Characters a text at `offset` may hold before its end zero: 63 in a
// 64-byte slot; the last slot runs to the end of the block.
size_t text_room(size_t offset) {
  const size_t slot_end = std::min<size_t>(offset + 64, KV_DEVICE_INFO_SIZE);
  return slot_end - offset - 1;
}

// How a value length from the reply is read.
enum class LengthRule {
  Unsigned,      // GetDeviceInfo: the low byte of the length, 0..255
  SignedLowByte  // GetDeviceInfo2: a low byte of 0x80 or more is "negative": an empty text
};

template <size_t N>
int32_t ReadIdentity(HConnect h, uint8_t* block, uint32_t mask, const InfoPart (&parts)[N], LengthRule rule) {
  ConnectionSlot* s = slot_from_handle(h);
  if (!s) return invalid_handle();

  uint8_t request[kRequestArea] = {};
  size_t request_len = 0;
  const InfoPart* asked[N];
  size_t asked_count = 0;
  for (const InfoPart& p : parts) {
    if (!(mask & p.bit)) continue;
    const uint8_t head[4] = {p.group, p.item, 0x00, 0x00};
    std::memcpy(request + request_len, head, sizeof head);
    request_len += sizeof head;
    asked[asked_count++] = &p;
  }
  if (asked_count == 0) return s->store(KV_ERR_ARGUMENT);
  if (!block) return s->store(KV_ERR_ARGUMENT);

  uint8_t reply_data[kReplyArea] = {};
  CommandDescriptor cmd = command("Get ID", request, request_len);
  CommandDescriptor rep = reply("Get ID REPLY", reply_data, sizeof reply_data);
  const int32_t rc = RunDeviceCommand(*s, cmd, &rep, 4000);
  if (rc != KV_OK) return rc;

  // Walk the entries as far as the reply really goes.
  const size_t end = rep.length;
  size_t pos = 0;
  for (size_t i = 0; i < asked_count; ++i) {
    const InfoPart& p = *asked[i];
    if (pos + 4 > end) return s->store(KV_ERR_BAD_REPLY);
    // The count is the low byte of the length; the high byte is skipped.
    const size_t value_len = reply_data[pos + 3];
    pos += 4;
    // A value cut short by the end of the reply is not taken; the parts
    // before it stay written.
    if (value_len > end - pos) return s->store(KV_ERR_BAD_REPLY);
    if (p.kind == PartKind::Byte) {
      if (value_len < 1) return s->store(KV_ERR_BAD_REPLY);
      block[p.offset] = reply_data[pos];
    } else {
      size_t copy = std::min(value_len, text_room(p.offset));
      if (rule == LengthRule::SignedLowByte && (reply_data[pos - 1] & 0x80)) copy = 0;
      std::memcpy(block + p.offset, reply_data + pos, copy);
      block[p.offset + copy] = 0;
    }
    pos += value_len;
  }
  return KV_OK;
}

}  // namespace

KV_PROTO_API int32_t GetDeviceInfo(HConnect h, uint8_t* block, uint32_t mask) {
  return kv::guarded(KV_ERR_FAILED, [&] { return ReadIdentity(h, block, mask, kInfoParts, LengthRule::Unsigned); });
}

#if KV_SCAN_BUILD
KV_PROTO_API int32_t GetDeviceInfo2(HConnect h, uint8_t* block, uint32_t mask) {
  return kv::guarded(KV_ERR_FAILED, [&] {
    return ReadIdentity(h, block, mask, kInfo2Parts, LengthRule::SignedLowByte);
  });
}
#endif
