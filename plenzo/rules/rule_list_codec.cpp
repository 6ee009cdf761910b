// Decoding and encoding the data-formatting rule list.
#include "plenzo/rules/rule_list_codec.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "ascii/ascii_names.h"
#include "plenzo/rules/display_bytes.h"

namespace plenzo {
namespace {

// Ids of rule group 0's settings. Group g's row for a setting is its id + kRuleGroupSize * g, and
// count is the ID_DW_RULE row, whose current text carries "Rule N".
struct RuleIds {
  int32_t barcode, min, max, range, match, org, add, trans, count;
};

RuleIds rule_ids(SettingRows& rows) {
  return {rows.id_by_name(u"ID_RULE_BARCODE"), rows.id_by_name(u"ID_RULE_MIN"),
          rows.id_by_name(u"ID_RULE_MAX"),     rows.id_by_name(u"ID_RULE_ASCIIRNG"),
          rows.id_by_name(u"ID_RULE_DATAMATCH"), rows.id_by_name(u"ID_RULE_ORG"),
          rows.id_by_name(u"ID_RULE_ADD"),     rows.id_by_name(u"ID_RULE_TRANS"),
          rows.id_by_name(u"ID_DW_RULE")};
}

// The usable group count is the count row's option count minus one, cut short at the first group
// missing any of the eight setting rows. Example: 9 options give 8 groups, but if group 5 lacks
// its ORG row the answer is 5. A count row with no options answers 0.
int groups_of(SettingRows& rows, const RuleIds& ids) {
  kv::scan::SettingCell* count = rows.row(ids.count);
  if (count == nullptr) return 0;
  int n = static_cast<int>(option_fields(*count).size()) - 1;
  const int32_t setting[] = {ids.barcode, ids.min, ids.max, ids.range, ids.match, ids.org, ids.add, ids.trans};
  for (int g = 0; g < n; ++g)
    for (int32_t id : setting)
      if (id <= 0 || rows.row(id + kRuleGroupSize * g) == nullptr) return g;
  return std::max(n, 0);
}

// Bounded reads of the image.
class Reader {
 public:
  // pos_ only moves forward, and every read checks it against size_ so that decoding never leaves
  // the image.
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool byte(uint8_t* b) {
    if (pos_ >= size_) return false;
    *b = data_[pos_++];
    return true;
  }
  // A peek past the end fails rather than reading.
  bool peek(size_t ahead, uint8_t* b) const {
    if (pos_ + ahead >= size_) return false;
    *b = data_[pos_ + ahead];
    return true;
  }
  bool length_code(int32_t* n) {
    // read_length_code gets only the bytes that remain. A result of 0, for example when just one
    // byte is left for a two-byte code, leaves pos_ unchanged and reports failure.
    int used = read_length_code(data_ + pos_, size_ - pos_, n);
    pos_ += used;
    return used > 0;
  }
  bool bytes(size_t n, const uint8_t** out) {
    if (n > size_ - pos_) return false;
    *out = data_ + pos_;
    pos_ += n;
    return true;
  }
  // Skipping is clamped at the end of the data.
  void skip(size_t n) { pos_ += std::min(n, size_ - pos_); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Bounded writes into the 4096-byte buffer.
class Writer {
 public:
  explicit Writer(uint8_t* data) : data_(data) {}
  // Bytes past kFormattingImageSize are dropped and only flag an overflow, which makes
  // encode_rule_list answer 0 instead of handing out a cut list.
  void put(uint8_t b) {
    if (pos_ < kFormattingImageSize)
      data_[pos_++] = b;
    else
      overflow_ = true;
  }
  void put(const uint8_t* b, size_t n) {
    for (size_t i = 0; i < n; ++i) put(b[i]);
  }
  void length_code(int32_t n) {
    uint8_t code[2];
    put(code, static_cast<size_t>(write_length_code(n, code)));
  }
  // Holds a place for a count byte that set() fills in after the items are written, because the
  // count is known only once skipped items are excluded.
  size_t reserve() {
    size_t at = pos_;
    put(0);
    return at;
  }
  void set(size_t at, uint8_t b) {
    // A placeholder that itself fell past the end is silently ignored.
    if (at < kFormattingImageSize) data_[at] = b;
  }
  size_t size() const { return pos_; }
  bool overflow() const { return overflow_; }

 private:
  uint8_t* data_;
  size_t pos_ = 0;
  bool overflow_ = false;
};

// A user text built item by item: the items up to the first one that would
// not fit (with the terminating zero) are kept whole, the rest dropped.
class ItemText {
 public:
  void add(const std::u16string& item) {
    // The limit leaves one character for the terminating zero. Once an item is refused, later
    // items are refused too, even short ones, so the text is always a whole-item prefix.
    if (full_ || text_.size() + item.size() > kUserTextChars - 1) {
      full_ = true;
      return;
    }
    text_ += item;
  }
  const std::u16string& text() const { return text_; }

 private:
  std::u16string text_;
  bool full_ = false;
};

std::u16string item(std::u16string_view a, std::u16string_view b = {}, std::u16string_view c = {},
                    std::u16string_view d = {}) {
  std::u16string s(a);
  s += b;
  s += c;
  s += d;
  return s;
}

// One rule as decoded, applied to the rows only when the whole rule was read.
struct DecodedRule {
  int barcode_option = 0;
  ItemText barcodes;
  int32_t min = 0, max = 0;
  int range_option = 0;
  ItemText ranges;
  int match_option = 0;
  ItemText matches;
  int org_option = 0;
  ItemText fields;
  int add_option = 0;
  ItemText added;
  int trans_option = 0;
  ItemText trans;
};

// Reads one rule in this order: the barcode count and codes; min and max length codes; the range
// count and low/high pairs; the match count and (position code, length, bytes); the org count and
// (kind, length code, delimiter bytes unless kind 1); the add count and (length, bytes); then the
// transfer bytes up to kListEnd. Any short read answers false, so the caller applies nothing.
bool read_rule(SettingRows& rows, Reader& r, DecodedRule& d) {
  uint8_t nb;
  if (!r.byte(&nb)) return false;
  // Any listed barcode selects option 1, even if no code has a name in the table and the text
  // stays empty.
  d.barcode_option = nb == 0 ? 0 : 1;
  for (int i = 0; i < nb; ++i) {
    uint8_t code;
    if (!r.byte(&code)) return false;
    if (auto name = barcode_name(rows, code)) d.barcodes.add(item(u"(", *name, u") "));
  }
  if (!r.length_code(&d.min) || !r.length_code(&d.max)) return false;

  uint8_t nr;
  if (!r.byte(&nr)) return false;
  // A non-empty range list selects option 4, not 1.
  d.range_option = nr == 0 ? 0 : 4;
  for (int i = 0; i < nr; ++i) {
    uint8_t lo, hi;
    if (!r.byte(&lo) || !r.byte(&hi)) return false;
    d.ranges.add(item(u"(", decimal_text(lo), u"~", decimal_text(hi) + u") "));
  }

  uint8_t nm;
  if (!r.byte(&nm)) return false;
  // The match, org and add options take the item count itself as their value.
  d.match_option = nm;
  for (int i = 0; i < nm; ++i) {
    int32_t pos;
    uint8_t len;
    const uint8_t* chars;
    if (!r.length_code(&pos) || !r.byte(&len) || !r.bytes(len, &chars)) return false;
    d.matches.add(item(u"(", decimal_text(pos), u":", display_text_of(chars, len) + u") "));
  }

  uint8_t no;
  if (!r.byte(&no)) return false;
  d.org_option = no;
  for (int i = 0; i < no; ++i) {
    uint8_t kind;
    int32_t n;
    if (!r.byte(&kind) || !r.length_code(&n)) return false;
    // Kind 1 is a fixed field length n. Any other kind means n delimiter bytes follow; kind 2 is
    // Exclude and every other kind Include, such as the 0x82 the writer uses.
    if (kind == 1) {
      d.fields.add(item(u"(by fix length:", decimal_text(n), u") "));
      continue;
    }
    const uint8_t* delimiter;
    if (!r.bytes(static_cast<size_t>(n), &delimiter)) return false;
    d.fields.add(item(u"(by Delimiter:", display_text_of(delimiter, static_cast<size_t>(n)),
                      kind == 2 ? u" Exclude) " : u" Include) "));
  }

  uint8_t na;
  if (!r.byte(&na)) return false;
  d.add_option = na;
  for (int i = 0; i < na; ++i) {
    uint8_t len;
    const uint8_t* chars;
    if (!r.byte(&len) || !r.bytes(len, &chars)) return false;
    d.added.add(item(u"(", display_text_of(chars, len), u") "));
  }

  uint8_t first, second;
  // 0xF0 followed directly by the end marker means the original data is passed through: option 0,
  // with both bytes consumed.
  if (r.peek(0, &first) && r.peek(1, &second) && first == 0xF0 && second == kListEnd) {
    d.trans_option = 0;
    r.skip(2);
    return true;
  }
  for (;;) {
    uint8_t u;
    if (!r.byte(&u)) return false;
    if (u == kListEnd) break;
    // Example with no = 3: 0xF0 to 0xF2 read as Original Field #1 to #3, 0xF3 as Last Field, and
    // 0xA1 as Add Field #2. With no fields, 0xF0 is Source Data. Bytes below 0xA0 are skipped.
    if (no == 0 && u == 0xF0)
      d.trans.add(u"(Source Data) ");
    else if (u == 0xF0 + no)
      d.trans.add(u"(Last Field) ");
    else if (u >= 0xF0)
      d.trans.add(item(u"(Original Field #", decimal_text(u - 0xEF), u") "));
    else if (u >= 0xA0)
      d.trans.add(item(u"(Add Field #", decimal_text(u - 0x9F), u") "));
  }
  d.trans_option = 1;
  return true;
}

void put_user_text(SettingRows& rows, int32_t id, const std::u16string& text) {
  if (kv::scan::SettingCell* cell = rows.row(id)) set_user_text(*cell, text);
}

void put_current_text(SettingRows& rows, int32_t id, int32_t number) {
  if (kv::scan::SettingCell* cell = rows.row(id)) set_current_text(*cell, decimal_text(number));
}

// Writes a decoded rule into group n. Min and max go in as current text; every other setting gets
// its option and its user text.
void apply_rule(SettingRows& rows, const RuleIds& ids, int n, const DecodedRule& d) {
  const int32_t k = kRuleGroupSize * n;
  set_setting_value(rows, ids.barcode + k, d.barcode_option);
  put_user_text(rows, ids.barcode + k, d.barcodes.text());
  put_current_text(rows, ids.min + k, d.min);
  put_current_text(rows, ids.max + k, d.max);
  set_setting_value(rows, ids.range + k, d.range_option);
  put_user_text(rows, ids.range + k, d.ranges.text());
  set_setting_value(rows, ids.match + k, d.match_option);
  put_user_text(rows, ids.match + k, d.matches.text());
  set_setting_value(rows, ids.org + k, d.org_option);
  put_user_text(rows, ids.org + k, d.fields.text());
  set_setting_value(rows, ids.add + k, d.add_option);
  put_user_text(rows, ids.add + k, d.added.text());
  set_setting_value(rows, ids.trans + k, d.trans_option);
  put_user_text(rows, ids.trans + k, d.trans.text());
}

// ---- encoding ------------------------------------------------------------------

// A count byte holds at most 255 items; the editors write far fewer.
constexpr size_t kMaxItems = 255;

// Drops the leading character of an item, the opening '(' the decoder puts on each item.
std::u16string_view without_first(std::u16string_view s) { return s.empty() ? s : s.substr(1); }

std::u16string_view user_of(SettingRows& rows, int32_t id) { return user_text_of(rows, id); }

std::u16string_view current_of(SettingRows& rows, int32_t id) {
  kv::scan::SettingCell* cell = rows.row(id);
  return cell != nullptr ? current_text(*cell) : std::u16string_view();
}

// Writes the byte count followed by at most kMaxTextBytes bytes; the converter cuts longer text.
void put_counted_bytes(Writer& w, std::u16string_view display) {
  std::array<uint8_t, kMaxTextBytes> bytes;
  int n = bytes_of_display_text(display, bytes.data(), kMaxTextBytes);
  w.put(static_cast<uint8_t>(n));
  w.put(bytes.data(), static_cast<size_t>(n));
}

bool ends_with(std::u16string_view s, std::u16string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

void write_rule(SettingRows& rows, const RuleIds& ids, int n, Writer& w) {
  const int32_t k = kRuleGroupSize * n;

  size_t at = w.reserve();
  size_t count = 0;
  // Names with no symbology value are skipped and not counted, so the count byte can be lower than
  // the number of listed items.
  for (const std::u16string& it : list_items(user_of(rows, ids.barcode + k))) {
    if (count == kMaxItems) break;
    int32_t v = barcode_value(rows, without_first(it));
    if (v < 0) continue;  // a name the table lacks writes nothing
    w.put(static_cast<uint8_t>(v));
    ++count;
  }
  w.set(at, static_cast<uint8_t>(count));

  // write_length_code clamps these to 0 to 32767 and uses one byte below 127, two otherwise.
  w.length_code(decimal_value(current_of(rows, ids.min + k)));
  w.length_code(decimal_value(current_of(rows, ids.max + k)));

  at = w.reserve();
  count = 0;
  for (const std::u16string& it : list_items(user_of(rows, ids.range + k))) {
    if (count == kMaxItems) break;
    std::u16string_view s = without_first(it);
    size_t tilde = s.find(u'~');
    // The digits before '~' give the low byte and those after it the high byte; an item with no
    // '~' writes 0 as its high byte.
    w.put(static_cast<uint8_t>(decimal_value(s.substr(0, tilde))));
    w.put(static_cast<uint8_t>(tilde == std::u16string_view::npos ? 0 : decimal_value(s.substr(tilde + 1))));
    ++count;
  }
  w.set(at, static_cast<uint8_t>(count));

  at = w.reserve();
  count = 0;
  for (const std::u16string& it : list_items(user_of(rows, ids.match + k))) {
    if (count == kMaxItems) break;
    std::u16string_view s = without_first(it);
    size_t colon = s.find(u':');
    // The position before ':' is written as a length code, and the characters after it as counted
    // bytes.
    w.length_code(decimal_value(s.substr(0, colon)));
    put_counted_bytes(w, colon == std::u16string_view::npos ? std::u16string_view() : s.substr(colon + 1));
    ++count;
  }
  w.set(at, static_cast<uint8_t>(count));

  at = w.reserve();
  count = 0;
  for (const std::u16string& it : original_field_items(user_of(rows, ids.org + k))) {
    if (count == kMaxItems) break;
    std::u16string_view s(it);
    size_t colon = s.find(u':');
    std::u16string_view head = s.substr(0, colon);
    std::u16string_view rest = colon == std::u16string_view::npos ? std::u16string_view() : s.substr(colon + 1);
    // "fix" before the colon marks a fixed-length field, written as kind 1 plus its length code.
    if (head.find(u"fix") != std::u16string_view::npos) {
      w.put(1);
      w.length_code(decimal_value(rest));
    } else {
      // "<delimiter> Include" or "<delimiter> Exclude": the three characters
      // before "clude" tell which.
      if (rest.size() >= 5 && rest.substr(rest.size() - 5) == u"clude") rest.remove_suffix(5);
      // Example: ", Include" loses "clude", leaving tail " In", so the kind is 0x82 and the
      // delimiter is ",". Any other tail writes 0x02, which reads back as Exclude.
      std::u16string_view tail = rest.size() >= 3 ? rest.substr(rest.size() - 3) : rest;
      w.put(tail == u" In" ? 0x82 : 0x02);
      put_counted_bytes(w, rest.substr(0, rest.size() - tail.size()));
    }
    ++count;
  }
  w.set(at, static_cast<uint8_t>(count));
  // The number of original fields written fixes the Last Field code, 0xF0 + fields, which matches
  // the decoder's 0xF0 + no.
  const int fields = static_cast<int>(count);

  at = w.reserve();
  count = 0;
  for (const std::u16string& it : list_items(user_of(rows, ids.add + k))) {
    if (count == kMaxItems) break;
    put_counted_bytes(w, without_first(it));
    ++count;
  }
  w.set(at, static_cast<uint8_t>(count));

  // A current text naming the original data writes a lone 0xF0; together with the end marker below
  // it forms the pair the decoder reads as option 0.
  if (current_of(rows, ids.trans + k).find(u"Original") != std::u16string_view::npos) {
    w.put(0xF0);
  } else {
    for (const std::u16string& it : list_items(user_of(rows, ids.trans + k))) {
      std::u16string_view s(it);
      size_t hash = s.find(u'#');
      int32_t number = hash == std::u16string_view::npos ? 0 : decimal_value(s.substr(hash + 1));
      // Inverse of the decoder's mapping: Add Field #2 writes 0xA1, Original Field #1 writes 0xF0,
      // Last writes 0xF0 + fields, and Source writes 0xF0. Items matching none of these write
      // nothing.
      if (s.find(u"Add") != std::u16string_view::npos)
        w.put(static_cast<uint8_t>(0xA0 + number - 1));
      else if (s.find(u"Original") != std::u16string_view::npos)
        w.put(static_cast<uint8_t>(0xF0 + number - 1));
      else if (s.find(u"Last") != std::u16string_view::npos)
        w.put(static_cast<uint8_t>(0xF0 + fields));
      else if (s.find(u"Source") != std::u16string_view::npos)
        w.put(0xF0);
    }
  }
  w.put(kListEnd);
}

}  // namespace

// The original-field items. A delimiter that ends in ')' puts ") " inside
// its item ("(by Delimiter:) Include) "): the piece after it is then
// "Include" or "Exclude" alone, and belongs to the item before.
std::vector<std::u16string> original_field_items(std::u16string_view text) {
  std::vector<std::u16string> pieces = list_items(text), items;
  for (size_t i = 0; i < pieces.size(); ++i) {
    std::u16string item = pieces[i];
    bool delimiter = item.substr(0, item.find(u':')).find(u"fix") == std::u16string::npos;
    bool whole = ends_with(item, u" Include") || ends_with(item, u" Exclude");
    // Fixed-length items are never joined, and neither is a delimiter item that already ends in "
    // Include" or " Exclude"; the following piece is consumed only when it is exactly one of those
    // words.
    if (delimiter && !whole && i + 1 < pieces.size() && (pieces[i + 1] == u"Include" || pieces[i + 1] == u"Exclude"))
      item += u") " + pieces[++i];
    items.push_back(std::move(item));
  }
  return items;
}


int read_length_code(const uint8_t* bytes, size_t available, int32_t* number) {
  if (bytes == nullptr || available == 0) return 0;
  // Values below 127 take one byte. Otherwise the two bytes are big-endian with the top bit
  // cleared: 0x81 0x2C reads as 300. A first byte of 0x7F also counts as a two-byte prefix.
  if (bytes[0] < 127) {
    if (number != nullptr) *number = bytes[0];
    return 1;
  }
  if (available < 2) return 0;
  if (number != nullptr) *number = ((bytes[0] & 0x7F) << 8) | bytes[1];
  return 2;
}

int write_length_code(int32_t number, uint8_t* out) {
  // Example: 126 writes one byte, 127 writes 0x80 0x7F, and 300 writes 0x81 0x2C. Negative values
  // write 0.
  number = std::clamp(number, 0, 32767);
  if (number < 127) {
    out[0] = static_cast<uint8_t>(number);
    return 1;
  }
  out[0] = static_cast<uint8_t>((number >> 8) | 0x80);
  out[1] = static_cast<uint8_t>(number & 0xFF);
  return 2;
}

int write_length_code(const char16_t* decimal, uint8_t* out) {
  return write_length_code(decimal != nullptr ? decimal_value(decimal) : 0, out);
}

int parse_rule_number(std::u16string_view text) {
  size_t at = text.find(u"Rule ");
  if (at == std::u16string_view::npos) return 0;
  int32_t n = 0;
  // Reads the digits after "Rule ": "Rule 12" gives 12, and text without "Rule " gives 0. Reading
  // stops once n reaches 100000, so the int cannot overflow.
  for (size_t i = at + 5; i < text.size() && text[i] >= u'0' && text[i] <= u'9' && n < 100000; ++i)
    n = n * 10 + (text[i] - u'0');
  return n;
}

int rule_count(SettingRows& rows) { return parse_rule_number(current_of(rows, rows.id_by_name(u"ID_DW_RULE"))); }

int rule_groups(SettingRows& rows) {
  RuleIds ids = rule_ids(rows);
  return groups_of(rows, ids);
}

void decode_rule_list(SettingRows& rows, const uint8_t* image) {
  if (image == nullptr) return;
  RuleIds ids = rule_ids(rows);
  const int groups = groups_of(rows, ids);
  Reader r(image, kFormattingImageSize);
  int n = 0;
  // Decoding stops at the group limit, at the end marker, or at the first rule that cannot be read
  // whole. Groups past the stopping point keep their previous settings.
  for (; n < groups; ++n) {
    uint8_t b;
    if (!r.peek(0, &b) || b == kListEnd) break;
    DecodedRule d;
    if (!read_rule(rows, r, d)) break;
    apply_rule(rows, ids, n, d);
  }
  // The count row gets option n, the same option numbering that groups_of reads.
  set_setting_value(rows, ids.count, n);
}

int encode_rule_list(SettingRows& rows, uint8_t* buffer) {
  if (buffer == nullptr) return 0;
  std::memset(buffer, 0, kFormattingImageSize);
  RuleIds ids = rule_ids(rows);
  // Only rules that are both selected by the count text and backed by complete rows are written.
  const int count = std::min(rule_count(rows), groups_of(rows, ids));
  Writer w(buffer);
  for (int n = 0; n < count; ++n) write_rule(rows, ids, n, w);
  // The final end marker follows the marker each rule writes after its transfer bytes.
  w.put(kListEnd);
  // On overflow the answer is 0, though the buffer still holds the bytes that fit.
  return w.overflow() ? 0 : static_cast<int>(w.size());
}

}  // namespace plenzo
