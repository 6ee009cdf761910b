// The batch-rule codec and the element operations.
#include "plenzo/rules/batch_rules.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "plenzo/rules/display_bytes.h"

namespace plenzo {
namespace {

// Each element takes eight bytes after the count byte: symbology, length hundreds, length
// remainder, character count, then four characters. Sixteen elements therefore fill 1 + 128 bytes
// of the 256-byte area.
constexpr int kElementBytes = 8;
constexpr int kMatchChars = 4;
// Encoding splits 9999 into 99 and 99, the 0x63 0x63 pair that reads back as any length.
constexpr int32_t kAnyLength = 9999;

// Program-wide state read by encode_batch_rules and replaced by decode_batch_rules;
// set_batch_element_count keeps it within 0 to 16.
int g_element_count = 0;

struct BatchIds {
  int32_t name, barcode, len, chars;
  int d;  // 0: unusable
};

// The stride d is how far one element's rows sit from the next. Example: NAME 100, BARCODE 101,
// LEN 102, CHAR 103 give d = 4, so element 2's LEN row is 102 + 8 = 110. Any missing or
// out-of-order id leaves d at 0, and every element lookup then fails.
BatchIds batch_ids(SettingRows& rows) {
  BatchIds ids{rows.id_by_name(u"ID_BATRULE_NAME"), rows.id_by_name(u"ID_BATRULE_BARCODE"),
               rows.id_by_name(u"ID_BATRULE_LEN"), rows.id_by_name(u"ID_BATRULE_CHAR"), 0};
  // The four settings follow each other in this order in the map.
  if (ids.name > 0 && ids.name < ids.barcode && ids.barcode < ids.len && ids.len < ids.chars)
    ids.d = ids.chars - ids.name + 1;
  return ids;
}

kv::scan::SettingCell* element_row(SettingRows& rows, const BatchIds& ids, int32_t id, int element) {
  // Element 16, the edit slot, is still reachable here even though encoding and clearing stop at
  // 15.
  if (ids.d == 0 || element < 0 || element > kBatchEditSlot) return nullptr;
  return rows.row(id + ids.d * element);
}

void select(SettingRows& rows, const BatchIds& ids, int32_t id, int element, int option) {
  if (element_row(rows, ids, id, element) != nullptr) set_setting_value(rows, id + ids.d * element, option);
}

void put_user(SettingRows& rows, const BatchIds& ids, int32_t id, int element, std::u16string_view text) {
  if (kv::scan::SettingCell* cell = element_row(rows, ids, id, element)) set_user_text(*cell, text);
}

std::u16string_view user_of(SettingRows& rows, const BatchIds& ids, int32_t id, int element) {
  kv::scan::SettingCell* cell = element_row(rows, ids, id, element);
  return cell != nullptr ? user_text(*cell) : std::u16string_view();
}

// Only the barcode, length and character settings are reset; the name rows are left alone. The
// loop ends before kBatchEditSlot, so clearing never touches the edit slot.
void clear_elements(SettingRows& rows, const BatchIds& ids, int first) {
  for (int e = std::max(first, 0); e < kBatchElements; ++e) {
    for (int32_t id : {ids.barcode, ids.len, ids.chars}) {
      kv::scan::SettingCell* cell = element_row(rows, ids, id, e);
      if (cell == nullptr) continue;
      cell->modified_flag = 1;
      set_user_text(*cell, u"");
      set_setting_value(rows, id + ids.d * e, 0);
    }
  }
}

}  // namespace

int batch_element_count() { return g_element_count; }
// Example: 20 stores 16, and -3 stores 0.
void set_batch_element_count(int n) { g_element_count = std::clamp(n, 0, kBatchElements); }

int batch_group_size(SettingRows& rows) { return batch_ids(rows).d; }

int encode_batch_rules(SettingRows& rows, uint8_t* buffer) {
  if (buffer == nullptr) return 0;
  std::memset(buffer, 0, kBatchAreaSize);
  BatchIds ids = batch_ids(rows);
  // When the map lacks the batch settings, the area still gets a count byte of 0 and the call
  // answers 1.
  const int n = ids.d == 0 ? 0 : batch_element_count();
  buffer[0] = static_cast<uint8_t>(n);
  uint8_t* out = buffer + 1;
  for (int k = 0; k < n; ++k, out += kElementBytes) {
    std::u16string_view barcode = user_of(rows, ids, ids.barcode, k);
    out[0] = kEverySymbology;
    if (!barcode.empty()) {
      std::vector<std::u16string> items = list_items(barcode);
      // Only the first listed symbology is stored, with its leading character dropped before the
      // table lookup.
      int32_t v = items.empty() ? -1 : barcode_value(rows, std::u16string_view(items[0]).substr(1));
      if (v >= 0) out[0] = static_cast<uint8_t>(v);  // a name the table lacks: every symbology
    }
    std::u16string_view len = user_of(rows, ids, ids.len, k);
    // Example: "123" writes 1 and 23, "12345" clamps to 9999, and empty text writes 99, 99.
    int32_t length = len.empty() ? kAnyLength : std::clamp(decimal_value(len), 0, kAnyLength);
    out[1] = static_cast<uint8_t>(length / 100);
    out[2] = static_cast<uint8_t>(length % 100);
    std::array<uint8_t, kMaxTextBytes> chars;
    // The 0xFF fill makes unused positions among the four kept characters come out as the padding
    // the decoder looks for.
    chars.fill(0xFF);
    int count = bytes_of_display_text(user_of(rows, ids, ids.chars, k), chars.data(), kMaxTextBytes);
    // The count records every converted byte, up to 16, although only the first four are copied
    // into the area.
    out[3] = static_cast<uint8_t>(count);
    std::memcpy(out + 4, chars.data(), kMatchChars);
  }
  // Example: three elements answer 1 + 24 = 25.
  return 1 + kElementBytes * n;
}

void decode_batch_rules(SettingRows& rows, const uint8_t* area) {
  if (area == nullptr) return;
  BatchIds ids = batch_ids(rows);
  // A count above 16 decodes as zero elements rather than being clamped.
  const int n = area[0] <= kBatchElements ? area[0] : 0;
  set_batch_element_count(n);
  // Clearing all sixteen elements first means those past the new count do not keep stale text.
  clear_elements(rows, ids, 0);
  const uint8_t* in = area + 1;
  for (int k = 0; k < n; ++k, in += kElementBytes) {
    if (in[0] == kEverySymbology) {
      select(rows, ids, ids.barcode, k, 0);
      put_user(rows, ids, ids.barcode, k, u"");
    } else {
      select(rows, ids, ids.barcode, k, 1);
      std::u16string text;
      // A value the name table lacks still selects option 1, but with empty text.
      if (auto name = barcode_name(rows, in[0])) text = u"(" + std::u16string(*name) + u") ";
      put_user(rows, ids, ids.barcode, k, text);
    }
    int32_t length = in[1] * 100 + in[2];
    // 0x63 0x63 reads back as 99 * 100 + 99 = 9999.
    if (length == kAnyLength) {
      select(rows, ids, ids.len, k, 0);
      put_user(rows, ids, ids.len, k, u"");
    } else {
      select(rows, ids, ids.len, k, 1);
      put_user(rows, ids, ids.len, k, decimal_text(length));
    }
    if (in[3] == 0) {
      select(rows, ids, ids.chars, k, 0);
      put_user(rows, ids, ids.chars, k, u"");
    } else {
      // The count byte may exceed the four characters kept: the padding tells.
      int m = in[5] == 0xFF ? 1 : in[6] == 0xFF ? 2 : in[7] == 0xFF ? 3 : 4;
      // Example: characters 'A', 'B', 0xFF, 0xFF with a count byte of 6 give m = 2, so "AB" is
      // shown.
      select(rows, ids, ids.chars, k, 1);
      put_user(rows, ids, ids.chars, k, display_text_of(in + 4, static_cast<size_t>(m)));
    }
  }
}

void shift_batch_rules(SettingRows& rows, int from, int to) {
  BatchIds ids = batch_ids(rows);
  if (ids.d == 0 || from < 0 || from > kBatchEditSlot || to < 0 || to > kBatchEditSlot) return;
  // Every id from BARCODE through CHAR is copied, including any rows that lie between them; NAME
  // comes before BARCODE and is not copied.
  for (int32_t id = ids.barcode; id <= ids.chars; ++id) {
    kv::scan::SettingCell* src = rows.row(id + ids.d * from);
    kv::scan::SettingCell* dst = rows.row(id + ids.d * to);
    if (src == nullptr || dst == nullptr) continue;
    // Both texts are copied out of src before dst is written, so no view into src is read after
    // the write, even when from equals to.
    std::u16string current(current_text(*src));
    std::u16string user(user_text(*src));
    set_current_text(*dst, current);
    set_user_text(*dst, user);
    // A copy into the edit slot is not marked modified, so the slot does not count as a stored
    // change.
    if (to < kBatchEditSlot) dst->modified_flag = 1;
  }
}

void store_batch_row(SettingRows& rows, int first) { clear_elements(rows, batch_ids(rows), first); }

}  // namespace plenzo
