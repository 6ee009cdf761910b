// The setting-group engine: the one Get and the one Set behind every
// settings group (see setting_group_engine.h for how a group is declared).
#include "setting_group_engine.h"

#include <cstring>

#include "connection.h"
#include "platform/clock.h"
#include "setting_item_codec.h"

namespace kv::proto::settings {

namespace {

// Fixed areas, cleared before use. Every group's largest request and reply
// is far below these.
constexpr size_t kRequestArea = 1024;
constexpr size_t kReplyArea = 2048;
constexpr size_t kMaxItems = 64;

// With mask 0 only kAlwaysGet items are requested; any other item needs at least one of its field
// bits or extra bits.
bool selected_for_get(const ItemDef& it, uint32_t mask) {
  return (it.flags & kAlwaysGet) || (mask & it.select_bits()) != 0;
}

// A null refusal never refuses; otherwise the build, the model span and the value list must all
// match.
bool refused(const FieldDef& f, int model, uint32_t v) {
  const Refusal* r = f.refusal;
  return r && in_this_build(r->build) && model >= r->model_lo && model <= r->model_hi && r->values(v);
}

// Default decoding: plain fields in order, or one bit per field.
size_t decode_plain(const DecodeArgs& a) {
  const ItemDef& it = a.item;
  // A kBits item is one wire byte; each field takes the bit at its shift, and the walk steps
  // exactly 1 byte.
  if (it.flags & kBits) {
    const uint8_t b = value_byte(a, 0);
    for (uint8_t i = 0; i < it.field_count; ++i) write_field(a.record, it.fields[i], (b >> it.fields[i].shift) & 1u);
    return 1;
  }
  size_t pos = 0;
  for (uint8_t i = 0; i < it.field_count; ++i) {
    const FieldDef& f = it.fields[i];
    uint32_t v = value_byte(a, pos);
    // A 16-bit field arrives high byte first.
    if (f.width == 2) v = v << 8 | value_byte(a, pos + 1);
    write_field(a.record, f, v);
    pos += f.width;
  }
  return it.wire_len;
}

// Default encoding. Returns 0, 2 or 9.
int32_t encode_plain(const EncodeArgs& a) {
  const ItemDef& it = a.item;
  if (it.flags & kBits) {
    uint8_t b = 0;
    for (uint8_t i = 0; i < it.field_count; ++i) {
      const FieldDef& f = it.fields[i];
      uint32_t v;
      // Only selected bits are tested, refusal (9) before range (2); unselected bits are copied
      // from the scanner's values untested.
      if (a.mask & f.bit) {
        v = read_field(a.record, f);
        if (refused(f, a.model, v)) return KV_ERR_NOT_AVAILABLE;
        if (!f.accept(v)) return KV_ERR_ARGUMENT;
      } else {
        v = read_field(a.current, f) & 1u;  // the scanner's bit as it stands
      }
      b = static_cast<uint8_t>(b | (v & 1u) << f.shift);
    }
    a.out[0] = b;
    return KV_OK;
  }
  size_t pos = 0;
  // Keeps the first two field values for the kPairBounds test, e.g. lower 10 and upper 5 give 2
  // after both fields are encoded.
  uint32_t bound[2] = {};
  for (uint8_t i = 0; i < it.field_count; ++i) {
    const FieldDef& f = it.fields[i];
    const bool mine = (a.mask & f.bit) != 0;
    // Unselected fields come from `current` and are range-tested too, so with no read first a zero
    // outside the range gives 2.
    const uint32_t v = field_value(a, f);
    // Refusal applies only to the caller's own values, never to the scanner's.
    if (mine && refused(f, a.model, v)) return KV_ERR_NOT_AVAILABLE;
    if (!f.accept(v)) return KV_ERR_ARGUMENT;
    if (f.width == 2) {
      put_be16(a.out + pos, static_cast<uint16_t>(v));
    } else {
      a.out[pos] = static_cast<uint8_t>(v);
    }
    pos += f.width;
    if (i < 2) bound[i] = v;
  }
  if ((it.flags & kPairBounds) && bound[0] > bound[1]) return KV_ERR_ARGUMENT;
  return KV_OK;
}

}  // namespace

// memcpy keeps 16-bit record fields in native order without an aligned access.
uint32_t read_field(const uint8_t* record, const FieldDef& f) {
  if (f.width == 2) {
    uint16_t v;
    std::memcpy(&v, record + f.offset, sizeof v);
    return v;
  }
  return record[f.offset];
}

void write_field(uint8_t* record, const FieldDef& f, uint32_t v) {
  if (f.width == 2) {
    const uint16_t w = static_cast<uint16_t>(v);
    std::memcpy(record + f.offset, &w, sizeof w);
  } else {
    record[f.offset] = static_cast<uint8_t>(v);
  }
}

uint32_t field_value(const EncodeArgs& a, const FieldDef& f) {
  return read_field((a.mask & f.bit) ? a.record : a.current, f);
}

int32_t run_get(const GroupDef& g, ConnectionSlot& s, uint8_t* record, uint32_t mask) {
  // The Get refuses before sending anything when the mask holds every exclusive bit; zero
  // exclusive bits skip the test.
  if (g.exclusive_bits && (mask & g.exclusive_bits) == g.exclusive_bits) return KV_ERR_ARGUMENT;

  uint8_t request[kRequestArea] = {};
  RequestBuilder rb(request, sizeof request);
  const ItemDef* asked[kMaxItems];
  size_t count = 0;
  for (size_t i = 0; i < g.item_count && count < kMaxItems; ++i) {
    const ItemDef& it = g.items[i];
    if (!in_this_build(it.build) || !selected_for_get(it, mask)) continue;
    // A Get request carries only item heads; asked[] records the order the reply walk must follow.
    rb.head(it.group, it.item);
    asked[count++] = &it;
  }
  // With SendEmpty an empty selection still sends a request without heads.
  if (count == 0 && g.get_empty == EmptyMask::Refuse) return KV_ERR_ARGUMENT;

  uint8_t area[kReplyArea] = {};
  CommandDescriptor cmd = command(g.rows.get, request, rb.size());
  CommandDescriptor rep = reply(g.rows.reply, area, sizeof area);
  const TransactResult r = SendCommandAndWait(s, cmd, &rep, g.get_timeout_ms);
  // On any outcome but a reply the record is left untouched.
  if (r != TransactResult::Reply) return to_result_code(r);

  // Positions follow from the request: the heads are skipped unread, and
  // bytes beyond a short reply read as 0.
  int32_t rc = KV_OK;
  size_t pos = 0;
  for (size_t k = 0; k < count; ++k) {
    const ItemDef& it = *asked[k];
    // Past the area the entry is clamped to its end with avail 0, so every value byte reads 0.
    DecodeArgs a{it, area + (pos < sizeof area ? pos : sizeof area), pos < sizeof area ? sizeof area - pos : 0,
                 record};
    int32_t item_rc = KV_OK;
    const size_t step = it.codec.decode ? it.codec.decode(a, &item_rc) : decode_plain(a);
    // Only the first item error is kept; the walk goes on so later items are still decoded.
    if (item_rc != KV_OK && rc == KV_OK) rc = item_rc;
    // Plain items of 1 and 2 bytes give pos 5, then 11.
    pos += kItemHeadSize + step;
  }
  // The length error replaces only a clean result.
  if (rc == KV_OK && g.check_reply_length && pos > rep.length) rc = KV_ERR_BAD_REPLY;
  return rc;
}

int32_t run_set(const GroupDef& g, ConnectionSlot& s, const uint8_t* record, uint32_t mask) {
  // Scratch record for the scanner's values; it stays all zero when nothing is read first.
  uint8_t current[kMaxRecord] = {};
  if (g.read == ReadFirst::SameMask) {
    // This read applies the exclusive-bit test, so the Set can also end with 2 here.
    const int32_t rc = run_get(g, s, current, mask);
    if (rc != KV_OK) return rc;
  } else if (g.read == ReadFirst::Triggered) {
    // Both triggered reads write into the same scratch; a read whose trigger is 0 never runs.
    for (const TriggeredRead& tr : g.reads) {
      if (!(mask & tr.trigger)) continue;
      const int32_t rc = run_get(g, s, current, tr.mask);
      if (rc != KV_OK) return rc;
    }
  }

  uint8_t request[kRequestArea] = {};
  RequestBuilder rb(request, sizeof request);
  const int model = s.nModel.load();
  for (size_t i = 0; i < g.item_count; ++i) {
    const ItemDef& it = g.items[i];
    if (!in_this_build(it.build) || !(mask & it.select_bits())) continue;
    uint8_t* out = rb.entry(it.group, it.item, it.wire_len);
    // No room left for the entry gives 2 before anything is sent.
    if (!out) return KV_ERR_ARGUMENT;
    EncodeArgs a{it, record, current, mask, model, out};
    int32_t rc;
    if (it.codec.encode) {
      uint16_t len = it.wire_len;
      rc = it.codec.encode(a, &len);
      // A codec may write fewer bytes; the entry is trimmed only on success.
      if (rc == KV_OK && len < it.wire_len) rb.shrink_last(len);
    } else {
      rc = encode_plain(a);
    }
    // The first failing item ends the Set; nothing is sent.
    if (rc != KV_OK) return rc;
  }
  if (rb.empty() && g.set_empty == EmptyMask::Refuse) return KV_ERR_ARGUMENT;

  CommandDescriptor cmd = command(g.rows.set, request, rb.size());
  CommandDescriptor rep = reply("DTH_ACK");
  const TransactResult r = SendCommandAndWait(s, cmd, &rep, g.set_timeout_ms);
  // The pause follows every transaction, including a failed one.
  if (g.post_set_pause_ms) kv::clock::sleep(g.post_set_pause_ms);
  return to_result_code(r);
}

int32_t get_group(const GroupDef& g, HConnect h, void* record, uint32_t mask) {
  ConnectionSlot* s = slot_from_handle(h);
  if (!s) return invalid_handle();
  // A null record gives 2, stored as the last result.
  if (!record) return s->store(KV_ERR_ARGUMENT);
  return s->store(run_get(g, *s, static_cast<uint8_t*>(record), mask));
}

int32_t set_group(const GroupDef& g, HConnect h, const void* record, uint32_t mask) {
  ConnectionSlot* s = slot_from_handle(h);
  if (!s) return invalid_handle();
  if (!record) return s->store(KV_ERR_ARGUMENT);
  return s->store(run_set(g, *s, static_cast<const uint8_t*>(record), mask));
}

// A mask of all ones selects every item, so `value` must hold the group's whole record.
int32_t get_byte(const GroupDef& g, HConnect h, uint8_t* value) { return get_group(g, h, value, 0xFFFFFFFFu); }

int32_t set_byte(const GroupDef& g, HConnect h, const uint8_t* value) {
  return set_group(g, h, value, 0xFFFFFFFFu);
}

}  // namespace kv::proto::settings
