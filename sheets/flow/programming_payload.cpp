// Changed parameters and the programming payload, read from the bound
// scanner library.
#include "sheets/programming_payload.h"

#include <cstring>

#include "sheets/flow_services.h"
#include "sheets/sheet_options.h"

namespace kv::sheet {
namespace {

constexpr char kMarker[] = "~~vrohlan~~";
constexpr int kMarkerBytes = 11;
constexpr int kNulvoField = 48;  // module, host and version text fields of GetNulvo's record

void put16be(uint8_t* p, int v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

// Length of the rule list at the start of the formatting image, its closing
// 0xFF 0xFF included; 0 when there is none. A list whose closing pair lies
// outside the image is no list: it would program whatever follows.
int rule_list_length(const uint8_t* image) {
  if (!image || (image[0] == 0 && image[1] == 0)) return 0;
  for (int i = 0; i + 1 < 4096; ++i)
    if (image[i] == 0xFF && image[i + 1] == 0xFF) return i + 2;
  return 0;
}

// The device header after the sequence, from GetNulvo's record.
struct DeviceHeader {
  bool present = false;
  uint8_t code[2] = {0, 0};
  char text[kNulvoField + 2] = {};
  int text_length = 0;
};

DeviceHeader device_header(const ScannerCalls& b) {
  DeviceHeader h;
  const char* record = b.GetNulvo ? b.GetNulvo() : nullptr;
  if (!record) return h;
  h.present = true;
  const char* host = record + kNulvoField;
  const char* version = record + 2 * kNulvoField;
  const size_t host_length = strnlen(host, kNulvoField - 1);
  std::memcpy(h.text, host, host_length);
  h.text_length = static_cast<int>(host_length);
  h.text[h.text_length++] = '-';
  h.text[h.text_length] = version[0];
  if (version[0]) ++h.text_length;  // "%s-%c" of an empty version ends at the '-'
  h.code[0] = static_cast<uint8_t>(record[3 * kNulvoField]);
  h.code[1] = static_cast<uint8_t>(record[3 * kNulvoField + 1]);
  return h;
}

}  // namespace

int collect_changed_parameters(const FlowServices& services, ChangedParameterList& list, DefaultsOf from) {
  list.count = 0;
  const ScannerCalls b = scanner_calls(services);
  if (!b.GetMask || !b.GetDefaultParam) return 0;
  // The scanner's copy stays as the last Read left it through New and Open,
  // so it counts only for the configuration that Read made.
  const uint8_t* defaults = from == DefaultsOf::kScanner ? b.GetDefaultParam() : nullptr;
  if (!defaults && b.GetDefaultBuffer) defaults = b.GetDefaultBuffer();
  const uint8_t* current = b.GetCurrentParamBuffer ? b.GetCurrentParamBuffer() : nullptr;
  if (!defaults || !current) return 0;
  uint8_t mask[kMaskBytes];
  if (b.GetMask(mask, kMaskBytes, 0) == 0) return 0;
  std::memset(list.triples, 0, sizeof list.triples);
  std::memset(list.bitmap_values, 0, sizeof list.bitmap_values);

  const bool pdf = !is_data_matrix_format(sheet_options().format);
  int n = 0;
  for (int p = 0; p < kComparedPositions; ++p) {
    const uint8_t d = defaults[p], c = current[p];
    if (mask[p] == 0 || c == d) continue;
    const bool full_swap = (d == 0x00 && c == 0xFF) || (d == 0xFF && c == 0x00);
    if (pdf && full_swap && (p < 0x450 || p > 0x46F)) continue;
    if (n < kTripleCapacity) {
      list.triples[3 * n] = static_cast<uint8_t>(p >> 8);
      list.triples[3 * n + 1] = static_cast<uint8_t>(p);
      list.triples[3 * n + 2] = c;
    }
    list.bitmap_values[p / 8] |= static_cast<uint8_t>(0x80 >> (p % 8));
    list.bitmap_values[kBitmapBytes + n] = c;
    ++n;
  }
  list.count = n;
  return n;
}

void build_programming_payload(const FlowServices& services, uint8_t* record, ChangedParameterList& changes,
                               DefaultsOf from) {
  if (!record) return;
  const SheetOptions options = sheet_options();
  const int chunk = payload_chunk_size(options.format);
  uint8_t guid[16] = {};
  if (services.new_guid) services.new_guid(guid);

  const int n = collect_changed_parameters(services, changes, from);
  const bool triples = n < kTripleCapacity;
  const int data_length = triples ? 3 * n : n + kBitmapBytes;
  const uint8_t* data = triples ? changes.triples : changes.bitmap_values;

  const ScannerCalls b = scanner_calls(services);
  const uint8_t* image = b.get_Ferroquill ? b.get_Ferroquill() : nullptr;
  const int rule_length = rule_list_length(image);
  const int rule_bytes = rule_length > 2 ? rule_length : 0;  // an empty list adds no slot
  const int stream = data_length + rule_bytes;
  const int slots = (stream + chunk - 1) / chunk;
  const int last_data_slot = data_length > 0 ? (data_length - 1) / chunk : 0;
  const DeviceHeader device = device_header(b);
  const uint8_t model_byte = options.model_mode == 1 ? 0 : 2;

  std::memset(record, 0, kPayloadBytes);
  record[0] = static_cast<uint8_t>(slots);
  // Slots past the record's fifteen are never written: the count alone
  // tells the builders that the sheet cannot be made.
  const int filled = slots < kPayloadMaxSlots ? slots : kPayloadMaxSlots;
  for (int i = 0; i < filled; ++i) {
    uint8_t* slot = record + kPayloadSlotOffset + kPayloadSlotBytes * i;
    int at = 0;
    std::memcpy(slot, kMarker, kMarkerBytes);
    at = kMarkerBytes + 2;
    slot[at++] = 0x69;
    slot[at++] = 0x21;
    slot[at++] = options.default_mode == 1 ? 0x42 : 0x40;
    at += 2;
    if (slots == 1) {
      slot[at++] = 0x00;
    } else {
      slot[at++] = static_cast<uint8_t>(i + 1);
      slot[at++] = static_cast<uint8_t>(slots);
      std::memcpy(slot + at, guid, 16);
      at += 16;
    }
    if (device.present) slot[at++] = static_cast<uint8_t>(device.text_length + 4);
    slot[at++] = model_byte;
    if (device.present) {
      slot[at++] = device.code[0];
      slot[at++] = device.code[1];
      std::memcpy(slot + at, device.text, static_cast<size_t>(device.text_length));
      at += device.text_length;
      slot[at++] = 0;
    }

    // This slot's share of the stream: bytes i C .. (i + 1) C - 1, the rest
    // in the last slot; the block headers ride along.
    const int from = i * chunk;
    const int to = i == slots - 1 ? stream : from + chunk;
    if (i == 0) {
      slot[at++] = triples ? kDataBlockTriples : kDataBlockBitmap;
      put16be(slot + at, data_length);
      at += 2;
    }
    if (from < data_length) {
      const int end = to < data_length ? to : data_length;
      std::memcpy(slot + at, data + from, static_cast<size_t>(end - from));
      at += end - from;
    }
    if (i == last_data_slot && rule_length >= 2) {
      slot[at++] = kRuleBlock;
      put16be(slot + at, rule_length);
      at += 2;
      if (rule_length == 2) {  // the empty list stays whole with its header
        slot[at++] = 0xFF;
        slot[at++] = 0xFF;
      }
    }
    if (rule_bytes > 0 && to > data_length) {
      const int start = from > data_length ? from : data_length;
      std::memcpy(slot + at, image + (start - data_length), static_cast<size_t>(to - start));
      at += to - start;
    }

    put16be(slot + 16, at - 18);
    put16be(slot + kMarkerBytes, (at - 13) | 0x8000);
    record[1 + 2 * i] = static_cast<uint8_t>(at);
    record[2 + 2 * i] = static_cast<uint8_t>(at >> 8);
  }
}

}  // namespace kv::sheet
