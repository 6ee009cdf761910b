// The data-formatting rule list: LengthCode, decoding and encoding over
// libscan.so's rows (the shipped map) and over a table of the test's own,
// round trips, hostile images and the bounds of the 4096-byte image.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "logic_support.h"
#include "plenzo/rules/library_rules.h"
#include "plenzo/rules/rule_list_codec.h"

using namespace plenzo;
using namespace kv::test;
using kv::scan::SettingCell;

namespace {

const char16_t* const kRuleKeys[] = {u"ID_RULE_BARCODE",   u"ID_RULE_MIN", u"ID_RULE_MAX", u"ID_RULE_ASCIIRNG",
                                     u"ID_RULE_DATAMATCH", u"ID_RULE_ORG", u"ID_RULE_ADD", u"ID_RULE_TRANS"};

// Each rule's rows sit 8 ids after the previous rule's rows, so rule 2's added-field row is
// id_by_name(u"ID_RULE_ADD") + 16; the default rule 0 uses the named row itself.
SettingCell& cell(SettingRows& rows, const char16_t* key, int rule = 0) {
  SettingCell* c = rows.row(rows.id_by_name(key) + 8 * rule);
  EXPECT_NE(c, nullptr) << u8(key);
  return *c;
}

std::string user(SettingRows& rows, const char16_t* key, int rule = 0) { return u8(user_text(cell(rows, key, rule))); }
std::string current(SettingRows& rows, const char16_t* key, int rule = 0) {
  return u8(current_text(cell(rows, key, rule)));
}

// A rule as the editors leave it: every option and text set.
struct RuleTexts {
  // The defaults give the smallest rule the tests build on. A minimum of "0" encodes as 00, and a
  // maximum of "7999" (0x1F3F) encodes in the two-byte form as 9F 3F.
  std::u16string barcode_user, min = u"0", max = u"7999", range_user, match_user, org_user, add_user, trans_user;
};

// Each list setting gets its text and an option index: 0 when the text is empty, otherwise a fixed
// index, or for match, field and added lists the number of items in the text. Minimum and maximum
// get only their shown text.
void set_rule(SettingRows& rows, int n, const RuleTexts& t) {
  auto both = [&](const char16_t* key, int option_if_set, const std::u16string& text) {
    // The option is written before the user text so the text set here stays in the row.
    set_setting_value(rows, rows.id_by_name(key) + 8 * n, text.empty() ? 0 : option_if_set);
    set_user_text(cell(rows, key, n), text);
  };
  both(u"ID_RULE_BARCODE", 1, t.barcode_user);
  set_current_text(cell(rows, u"ID_RULE_MIN", n), t.min);
  set_current_text(cell(rows, u"ID_RULE_MAX", n), t.max);
  both(u"ID_RULE_ASCIIRNG", 4, t.range_user);
  both(u"ID_RULE_DATAMATCH", static_cast<int>(list_items(t.match_user).size()), t.match_user);
  both(u"ID_RULE_ORG", static_cast<int>(list_items(t.org_user).size()), t.org_user);
  both(u"ID_RULE_ADD", static_cast<int>(list_items(t.add_user).size()), t.add_user);
  both(u"ID_RULE_TRANS", 1, t.trans_user);
}

// Selects option n of the rule-count row; the decoder later shows such counts as "Rule n".
void set_count(SettingRows& rows, int n) { set_setting_value(rows, rows.id_by_name(u"ID_DW_RULE"), n); }

std::vector<uint8_t> encode(SettingRows& rows, int* length = nullptr) {
  // The buffer is prefilled with 0xAA so any byte the encoder skips stands out; the result is cut
  // to the returned length, so a length of 0 gives an empty vector.
  std::vector<uint8_t> buf(kFormattingImageSize, 0xAA);
  int n = encode_rule_list(rows, buf.data());
  if (length) *length = n;
  buf.resize(static_cast<size_t>(n));
  return buf;
}

std::vector<uint8_t> image_of(const std::vector<uint8_t>& list) {
  // The list is padded with 0xFF to the full image, or cut at the image size, which matches what
  // the library keeps (see the store check near the end of the round-trip test).
  std::vector<uint8_t> image(kFormattingImageSize, 0xFF);
  std::memcpy(image.data(), list.data(), std::min(list.size(), image.size()));
  return image;
}

class RuleList : public ScanBound {};

}  // namespace

TEST(LengthCode, OneAndTwoByteForms) {
  struct Case {
    int32_t n;
    const char* bytes;
  } cases[] = {{0, "00"}, {126, "7E"}, {127, "80 7F"}, {200, "80 C8"}, {300, "81 2C"}, {32767, "FF FF"},
               {40000, "FF FF"}, {-5, "00"}};
  // Values up to 126 take one byte. From 127 on, the writer emits 0x80 | high byte, then the low
  // byte: 300 = 0x012C gives 81 2C. Values above 32767 are clamped to FF FF, and negatives become
  // 00.
  for (const Case& c : cases) {
    uint8_t out[2] = {0xEE, 0xEE};
    int used = write_length_code(c.n, out);
    EXPECT_EQ(hex_of(out, static_cast<size_t>(used)), c.bytes) << c.n;
  }
  uint8_t out[2];
  // The text form parses the digits first, so "200" gives the same 80 C8 as the number 200.
  EXPECT_EQ(write_length_code(u"200", out), 2);
  EXPECT_EQ(hex_of(out, 2), "80 C8");
  int32_t n = -1;
  // The reader takes any lead byte of 0x7F or more as the two-byte form, with value ((b0 & 0x7F)
  // << 8) | b1. So 80 C8 reads as 200 and 7F 01 as 0x7F01, while 7E reads as the one-byte 126.
  const uint8_t two[] = {0x80, 0xC8}, one[] = {0x7E, 0x33}, high[] = {0x7F, 0x01};
  EXPECT_EQ(read_length_code(two, 2, &n), 2);
  EXPECT_EQ(n, 200);
  EXPECT_EQ(read_length_code(one, 2, &n), 1);
  EXPECT_EQ(n, 126);
  EXPECT_EQ(read_length_code(high, 2, &n), 2);  // 0x7F starts the two-byte form
  EXPECT_EQ(n, 0x7F01);
  EXPECT_EQ(read_length_code(two, 1, &n), 0);  // the second byte is past the end
  EXPECT_EQ(read_length_code(two, 0, &n), 0);
}

TEST_F(RuleList, EmptyImageAndEmptyCount) {
  // The count is set to 3 first to show that an all-0xFF image still resets it.
  set_count(rows, 3);
  std::vector<uint8_t> ff(kFormattingImageSize, 0xFF);
  decode_rule_list(rows, ff.data());
  EXPECT_EQ(current(rows, u"ID_DW_RULE"), "No Rule");
  EXPECT_EQ(rule_count(rows), 0);
  // A count text that does not hold "Rule " counts as zero rules, so the encoder writes only the
  // list's closing FF.
  set_current_text(cell(rows, u"ID_DW_RULE"), u"Three rules");  // no "Rule "
  int length = 0;
  EXPECT_EQ(hex_of(encode(rows, &length).data(), 1), "FF");
  EXPECT_EQ(length, 1);
  // A null image or output buffer is a no-op: the rows stay as they were, and encoding returns 0.
  decode_rule_list(rows, nullptr);  // nothing happens
  EXPECT_EQ(current(rows, u"ID_DW_RULE"), "Three rules");
  EXPECT_EQ(encode_rule_list(rows, nullptr), 0);
}

TEST_F(RuleList, SmallestRuleAndFieldKinds) {
  set_count(rows, 1);
  RuleTexts t;
  t.max = u"50";
  set_rule(rows, 0, t);
  int length = 0;
  std::vector<uint8_t> b = encode(rows, &length);
  // The bytes are: no barcodes, minimum 00, maximum 0x32 = 50, no ranges, no matches, no original
  // fields, no added fields, F0 for the default transmission, FF to end the rule, and FF to end
  // the list.
  EXPECT_EQ(hex_of(b.data(), b.size()), "00 00 32 00 00 00 00 F0 FF FF");
  EXPECT_EQ(length, 10);

  t.org_user = u"(by Delimiter:, Include) ";
  set_rule(rows, 0, t);
  b = encode(rows);
  // The original-field list is count 01, kind 0x82 for a delimiter that is included, delimiter
  // length 01, then ',' (0x2C); an excluded delimiter uses kind 0x02 instead.
  EXPECT_EQ(hex_of(b.data(), b.size()), "00 00 32 00 00 01 82 01 2C 00 F0 FF FF");
  t.org_user = u"(by Delimiter:, Exclude) ";
  set_rule(rows, 0, t);
  b = encode(rows);
  EXPECT_EQ(hex_of(b.data(), b.size()), "00 00 32 00 00 01 02 01 2C 00 F0 FF FF");

  // A delimiter ending in ')' is followed by " Include) " in its item.
  t.org_user = u"(by Delimiter:) Include) (by Delimiter:)) Exclude) (by fix length:2) ";
  set_rule(rows, 0, t);
  b = encode(rows);
  // The three fields come out as 82 01 29 for ")" included, 02 02 29 29 for "))" excluded, and 01
  // 02 for a fixed length of 2; decoding rebuilds the same text.
  EXPECT_EQ(hex_of(b.data(), b.size()), "00 00 32 00 00 03 82 01 29 02 02 29 29 01 02 00 F0 FF FF");
  decode_rule_list(rows, image_of(b).data());
  EXPECT_EQ(user(rows, u"ID_RULE_ORG"), "(by Delimiter:) Include) (by Delimiter:)) Exclude) (by fix length:2) ");

  t.org_user = u"";
  t.match_user = u"(300:AB) ";
  t.min = u"127";
  t.max = u"200";
  set_rule(rows, 0, t);
  b = encode(rows);
  // A minimum of 127 is the first value past the one-byte form (80 7F). The match position 300
  // encodes as 81 2C, followed by length 02 and "AB".
  EXPECT_EQ(hex_of(b.data(), b.size()), "00 80 7F 80 C8 00 01 81 2C 02 41 42 00 00 F0 FF FF");
  decode_rule_list(rows, image_of(b).data());
  EXPECT_EQ(current(rows, u"ID_RULE_MAX"), "200");
  EXPECT_EQ(current(rows, u"ID_RULE_MIN"), "127");
  EXPECT_EQ(user(rows, u"ID_RULE_DATAMATCH"), "(300:AB) ");
  // One match item selects the option shown as "Match 1".
  EXPECT_EQ(current(rows, u"ID_RULE_DATAMATCH"), "Match 1");
}

TEST_F(RuleList, TransmissionOrderWithTwoOriginalFields) {
  set_count(rows, 1);
  RuleTexts t;
  t.org_user = u"(by fix length:3) (by fix length:4) ";
  t.trans_user = u"(Last Field) (Original Field #1) ";
  set_rule(rows, 0, t);
  std::vector<uint8_t> b = encode(rows);
  // With two original fields, F0 + k stands for Original Field #(k+1) and F0 + 2 (F2) for the last
  // field, so the order encodes as F2 F0.
  EXPECT_EQ(hex_of(b.data(), b.size()), "00 00 9F 3F 00 00 02 01 03 01 04 00 F2 F0 FF FF");
  // The rule is cleared before decoding so every text checked below comes from the image alone.
  set_rule(rows, 0, RuleTexts{});
  decode_rule_list(rows, image_of(b).data());
  EXPECT_EQ(user(rows, u"ID_RULE_TRANS"), "(Last Field) (Original Field #1) ");
  EXPECT_EQ(current(rows, u"ID_RULE_TRANS"), "User Define");
  EXPECT_EQ(current(rows, u"ID_RULE_ORG"), "2 Fields");
  EXPECT_EQ(current(rows, u"ID_DW_RULE"), "Rule 1");

  // Without original fields F0 is the source data; alone it is the original
  // data transmission, as the list cannot tell the two apart.
  t = RuleTexts{};
  t.add_user = u"(X) ";
  t.trans_user = u"(Source Data) (Add Field #1) ";
  set_rule(rows, 0, t);
  b = encode(rows);
  // With no original fields, F0 is the source data and A0 + k stands for Added Field #(k+1).
  EXPECT_EQ(hex_of(b.data() + b.size() - 4, 4), "F0 A0 FF FF");
  decode_rule_list(rows, image_of(b).data());
  EXPECT_EQ(user(rows, u"ID_RULE_TRANS"), "(Source Data) (Add Field #1) ");
  t.trans_user = u"(Source Data) ";
  set_rule(rows, 0, t);
  // A lone F0 is the same byte the default rule writes, so the decoder shows the default option
  // with an empty user text.
  decode_rule_list(rows, image_of(encode(rows)).data());
  EXPECT_EQ(current(rows, u"ID_RULE_TRANS"), "Original Data Transmission");
  EXPECT_EQ(user(rows, u"ID_RULE_TRANS"), "");
}

TEST_F(RuleList, EditorTextsSurviveEncodingAndDecoding) {
  std::vector<RuleTexts> rules(3);
  rules[0].barcode_user = u"(Code 39) (QR Code) (Data Matrix) ";
  rules[0].min = u"4";
  rules[0].max = u"300";
  rules[0].range_user = u"(48~57) (65~90) (97~122) ";
  rules[0].match_user = u"(0:AB) (3:[ENTER][TAB]) (7999:[128]x) ";
  rules[0].org_user = u"(by fix length:3) (by Delimiter:, Include) (by Delimiter:[SP]; Exclude) ";
  rules[0].add_user = u"([TAB]) (--) ";
  rules[0].trans_user = u"(Original Field #2) (Add Field #1) (Last Field) (Original Field #1) (Add Field #2) ";
  rules[2].barcode_user = u"(MaxiCode) ";
  rules[2].match_user = u"(12:[[][]]) ";
  rules[2].org_user = u"(by Delimiter::: Include) ";
  rules[2].trans_user = u"(Last Field) ";
  set_count(rows, 3);
  for (int n = 0; n < 3; ++n) set_rule(rows, n, rules[static_cast<size_t>(n)]);
  std::vector<uint8_t> list = encode(rows);
  // The rules and the count are cleared so the checks below prove that decoding restores them.
  for (int n = 0; n < 3; ++n) set_rule(rows, n, RuleTexts{});
  set_count(rows, 0);
  decode_rule_list(rows, image_of(list).data());
  EXPECT_EQ(rule_count(rows), 3);
  for (int n = 0; n < 3; ++n) {
    const RuleTexts& r = rules[static_cast<size_t>(n)];
    EXPECT_EQ(user(rows, u"ID_RULE_BARCODE", n), u8(r.barcode_user)) << n;
    EXPECT_EQ(current(rows, u"ID_RULE_MIN", n), u8(r.min)) << n;
    EXPECT_EQ(current(rows, u"ID_RULE_MAX", n), u8(r.max)) << n;
    EXPECT_EQ(user(rows, u"ID_RULE_ASCIIRNG", n), u8(r.range_user)) << n;
    EXPECT_EQ(user(rows, u"ID_RULE_DATAMATCH", n), u8(r.match_user)) << n;
    EXPECT_EQ(user(rows, u"ID_RULE_ORG", n), u8(r.org_user)) << n;
    EXPECT_EQ(user(rows, u"ID_RULE_ADD", n), u8(r.add_user)) << n;
    EXPECT_EQ(user(rows, u"ID_RULE_TRANS", n), u8(r.trans_user)) << n;
  }
  // Rule 1 was left empty, so it decodes to the default barcode and transmission options.
  EXPECT_EQ(current(rows, u"ID_RULE_BARCODE", 1), "All Bar Codes");
  EXPECT_EQ(current(rows, u"ID_RULE_TRANS", 1), "Original Data Transmission");
  EXPECT_EQ(current(rows, u"ID_RULE_ORG", 0), "3 Fields");
  EXPECT_EQ(current(rows, u"ID_RULE_ADD", 0), "2 Added");
  EXPECT_EQ(current(rows, u"ID_RULE_ASCIIRNG", 0), "User Define");
  // Through the library: put_Ferroquill keeps the list, the rest 0xFF.
  EXPECT_EQ(store_rules_to_library(rows), static_cast<int>(list.size()));
  const uint8_t* image = scan_binding().get_Ferroquill();
  EXPECT_EQ(std::vector<uint8_t>(image, image + kFormattingImageSize), image_of(list));
}

// Lists made within the editors' limits decode and encode to the same bytes.
TEST_F(RuleList, GeneratedListsComeBackByteForByte) {
  // A fixed seed makes any failing round reproducible by its number.
  std::mt19937 rng(20240517);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // Appends a count byte from 1 to max, followed by that many random bytes.
  auto chars = [&](std::vector<uint8_t>& out, int max) {
    int n = pick(1, max);
    out.push_back(static_cast<uint8_t>(n));
    for (int i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(pick(0, 255)));
  };
  auto length = [&](std::vector<uint8_t>& out, int32_t v) {
    uint8_t b[2];
    out.insert(out.end(), b, b + write_length_code(v, b));
  };
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> list;
    int rules = pick(0, 10);
    for (int r = 0; r < rules; ++r) {
      // Barcode codes are drawn without repeats from 1 to 16, at most three per rule.
      std::vector<int> codes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
      std::shuffle(codes.begin(), codes.end(), rng);
      int nb = pick(0, 3);
      list.push_back(static_cast<uint8_t>(nb));
      for (int i = 0; i < nb; ++i) list.push_back(static_cast<uint8_t>(codes[static_cast<size_t>(i)]));
      length(list, pick(0, 7999));
      length(list, pick(0, 7999));
      int nr = pick(0, 5);
      list.push_back(static_cast<uint8_t>(nr));
      for (int i = 0; i < nr; ++i) {
        // Each range is a pair lo ≤ hi inside 0..127.
        int lo = pick(0, 127);
        list.push_back(static_cast<uint8_t>(lo));
        list.push_back(static_cast<uint8_t>(pick(lo, 127)));
      }
      int nm = pick(0, 3);
      list.push_back(static_cast<uint8_t>(nm));
      for (int i = 0; i < nm; ++i) {
        length(list, pick(0, 7999));
        chars(list, 5);
      }
      int no = pick(0, 6);
      list.push_back(static_cast<uint8_t>(no));
      for (int i = 0; i < no; ++i) {
        // The field kinds are: 1 for a fixed length followed by a length code, 0x82 for an
        // included delimiter and 0x02 for an excluded one, each delimiter with one or two
        // characters.
        int kind = pick(0, 2);
        if (kind == 0) {
          list.push_back(1);
          length(list, pick(0, 7999));
        } else {
          list.push_back(kind == 1 ? 0x82 : 0x02);
          chars(list, 2);
        }
      }
      int na = pick(0, 8);
      list.push_back(static_cast<uint8_t>(na));
      for (int i = 0; i < na; ++i) chars(list, 5);
      // One rule in four keeps the default transmission, the lone F0.
      if (pick(0, 3) == 0) {
        list.push_back(0xF0);
      } else {
        std::vector<uint8_t> items;
        // The transmission is 1 to 20 codes drawn from the rule's original fields (F0 + k), its
        // last field or source data (F0 + no), and its added fields (A0 + k).
        for (int k = 0; k < no; ++k) items.push_back(static_cast<uint8_t>(0xF0 + k));
        items.push_back(static_cast<uint8_t>(0xF0 + no));  // last field (source data without fields)
        for (int k = 0; k < na; ++k) items.push_back(static_cast<uint8_t>(0xA0 + k));
        int nt = pick(1, 20);
        for (int i = 0; i < nt; ++i) list.push_back(items[static_cast<size_t>(pick(0, static_cast<int>(items.size()) - 1))]);
      }
      list.push_back(0xFF);
    }
    list.push_back(0xFF);
    decode_rule_list(rows, image_of(list).data());
    ASSERT_EQ(rule_count(rows), rules) << round;
    int n = 0;
    std::vector<uint8_t> again = encode(rows, &n);
    // Re-encoding the decoded rows must give back every generated byte, so nothing the decoder
    // accepts is lost or reordered.
    ASSERT_EQ(hex_of(again.data(), again.size()), hex_of(list.data(), list.size())) << round;
    ASSERT_EQ(n, static_cast<int>(list.size()));
  }
}

TEST_F(RuleList, EncodingLeavesTheRowsAsTheyWere) {
  RuleTexts t;
  t.barcode_user = u"(Code 128) ";
  t.match_user = u"(1:A) (2:B) ";
  t.org_user = u"(by Delimiter:/ Exclude) ";
  t.trans_user = u"(Original Field #1) (Last Field) ";
  set_count(rows, 2);
  set_rule(rows, 0, t);
  set_rule(rows, 1, t);
  const SettingCell* table = scan_tables().settings;
  // A byte snapshot of the whole settings table; encoding twice must match it exactly.
  std::vector<uint8_t> before(reinterpret_cast<const uint8_t*>(table),
                              reinterpret_cast<const uint8_t*>(table + kv::scan::kSettingRows));
  std::vector<uint8_t> first = encode(rows), second = encode(rows);
  EXPECT_EQ(first, second);
  EXPECT_EQ(0, std::memcmp(before.data(), table, before.size()));
}

TEST_F(RuleList, ListsPastTheImageAreNotStored) {
  RuleTexts small;
  small.max = u"9";
  set_count(rows, 1);
  set_rule(rows, 0, small);
  // A rule with a maximum of 9 is the 10-byte list from the smallest-rule test.
  ASSERT_EQ(store_rules_to_library(rows), 10);
  std::vector<uint8_t> stored(scan_binding().get_Ferroquill(), scan_binding().get_Ferroquill() + kFormattingImageSize);

  // Ten rules of 53 added fields of 16 bytes each: about 9000 bytes.
  std::u16string added;
  // Each item takes 17 bytes (a count and 16 characters), so a rule is about 911 bytes and ten
  // rules about 9111, well past the 4096-byte image.
  for (int i = 0; i < 53; ++i) added += u"(ABCDEFGHIJKLMNOP) ";
  RuleTexts big;
  big.add_user = added;
  set_count(rows, 10);
  for (int n = 0; n < 10; ++n) set_rule(rows, n, big);
  std::vector<uint8_t> buf(kFormattingImageSize + 64, 0xAA);
  EXPECT_EQ(encode_rule_list(rows, buf.data()), 0);
  // An oversized list returns 0, and no byte beyond the image size is written.
  for (size_t i = kFormattingImageSize; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xAA) << i;
  EXPECT_EQ(store_rules_to_library(rows), 0);
  // A failed store leaves the library's previous image untouched.
  EXPECT_EQ(0, std::memcmp(scan_binding().get_Ferroquill(), stored.data(), stored.size()));
}

TEST_F(RuleList, NamesTheTableLacksAndCountsTheOptionsLack) {
  set_count(rows, 1);
  RuleTexts t;
  t.barcode_user = u"(Code 39) (Nonesuch) (QR Code) ";
  set_rule(rows, 0, t);
  std::vector<uint8_t> b = encode(rows);
  // "Nonesuch" has no code and is dropped, so the count is 02, followed by 01 and 0D.
  EXPECT_EQ(hex_of(b.data(), 3), "02 01 0D");
  // Five matches: no option "Match 5", so the shown text stays; the list is
  // still kept whole.
  std::vector<uint8_t> list = {0x00, 0x00, 0x05, 0x00, 0x05};
  // Each match is a one-byte position i, length 01 and 'A'.
  for (int i = 0; i < 5; ++i) list.insert(list.end(), {static_cast<uint8_t>(i), 0x01, 0x41});
  list.insert(list.end(), {0x00, 0x00, 0xF0, 0xFF, 0xFF});
  set_current_text(cell(rows, u"ID_RULE_DATAMATCH"), u"None Used");
  decode_rule_list(rows, image_of(list).data());
  EXPECT_EQ(current(rows, u"ID_RULE_DATAMATCH"), "None Used");
  EXPECT_EQ(user(rows, u"ID_RULE_DATAMATCH"), "(0:A) (1:A) (2:A) (3:A) (4:A) ");
  // A code without a barcode row adds nothing.
  list = {0x02, 0x63, 0x0D, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0xFF, 0xFF};
  decode_rule_list(rows, image_of(list).data());
  EXPECT_EQ(user(rows, u"ID_RULE_BARCODE"), "(QR Code) ");
}

TEST_F(RuleList, RulesBeyondTheMapsGroupsAreNotDecoded) {
  EXPECT_EQ(rule_groups(rows), 10);
  std::vector<uint8_t> list;
  // Each rule is nine bytes, with its index as the maximum.
  for (int r = 0; r < 12; ++r) list.insert(list.end(), {0x00, 0x00, static_cast<uint8_t>(r), 0x00, 0x00, 0x00, 0x00, 0xF0, 0xFF});
  list.push_back(0xFF);
  // The row just after ID_RULE_MAX_9 must not change, so rules 11 and 12 write nowhere.
  SettingCell* after = rows.row(rows.id_by_name(u"ID_RULE_MAX_9") + 1);
  ASSERT_NE(after, nullptr);
  std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(after), reinterpret_cast<uint8_t*>(after + 1));
  decode_rule_list(rows, image_of(list).data());
  EXPECT_EQ(current(rows, u"ID_DW_RULE"), "Rule 10");
  EXPECT_EQ(current(rows, u"ID_RULE_MAX", 9), "9");
  EXPECT_EQ(0, std::memcmp(before.data(), after, before.size()));

  // A map with fewer rule groups than count options: only the groups count.
  FakeRows fake = FakeRows::with_rules(4, 2);
  EXPECT_EQ(rule_groups(fake), 2);
  decode_rule_list(fake, image_of(list).data());
  EXPECT_EQ(current(fake, u"ID_DW_RULE"), "Rule 2");
  set_current_text(cell(fake, u"ID_DW_RULE"), u"Rule 4");
  int length = 0;
  encode(fake, &length);
  // Even with "Rule 4" shown, only the two groups are encoded: 2 rules × 9 bytes + the closing FF
  // = 19.
  EXPECT_EQ(length, 2 * 9 + 1);
}

TEST_F(RuleList, AListRunningOffTheImageEndsBeforeTheRuleItCannotFinish) {
  // Rule 1 is whole; rule 2 reads 0x01 to the end and never meets its 0xFF.
  std::vector<uint8_t> image(kFormattingImageSize, 0x01);
  const uint8_t first[] = {0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0xF0, 0xFF};
  std::memcpy(image.data(), first, sizeof first);
  // The marker proves that rule 2's rows stay untouched when that rule is dropped.
  set_user_text(cell(rows, u"ID_RULE_ADD", 1), u"(marker) ");
  decode_rule_list(rows, image.data());
  EXPECT_EQ(current(rows, u"ID_DW_RULE"), "Rule 1");
  EXPECT_EQ(current(rows, u"ID_RULE_MAX"), "5");
  EXPECT_EQ(user(rows, u"ID_RULE_ADD", 1), "(marker) ");
  // A rule that ends at byte 4094, then a rule whose minimum length starts a
  // two-byte code in the last byte.
  std::vector<uint8_t> tail = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 16};
  for (int i = 0; i < 15; ++i) {
    tail.push_back(255);
    tail.insert(tail.end(), 255, 'A');
  }
  tail.push_back(244);
  tail.insert(tail.end(), 244, 'A');
  tail.insert(tail.end(), {0xF0, 0xFF, 0x00, 0x80});
  ASSERT_EQ(tail.size(), static_cast<size_t>(kFormattingImageSize));
  decode_rule_list(rows, tail.data());
  EXPECT_EQ(current(rows, u"ID_DW_RULE"), "Rule 1");
  // Each item shows as "(", 255 'A's and ") " = 258 characters; a fourth would reach 1032, past
  // the 1023-character limit.
  EXPECT_EQ(user(rows, u"ID_RULE_ADD").size(), 3u * 258u);
}

TEST_F(RuleList, UserTextsKeepTheWholeItemsThatFit) {
  // 200 added fields of 16 control bytes: 115 characters each in display form.
  std::vector<uint8_t> list = {0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 200};
  for (int i = 0; i < 200; ++i) {
    list.push_back(16);
    list.insert(list.end(), 16, 0x01);
  }
  list.insert(list.end(), {0xF0, 0xFF, 0xFF});
  ASSERT_LT(list.size(), static_cast<size_t>(kFormattingImageSize));
  decode_rule_list(rows, image_of(list).data());
  std::string one = "(";
  for (int i = 0; i < 16; ++i) one += "[L_CTL]";
  one += ") ";
  ASSERT_EQ(one.size(), 115u);
  std::string eight;
  for (int i = 0; i < 8; ++i) eight += one;
  // Eight items are 920 characters; a ninth would bring the text to 1035.
  EXPECT_EQ(user(rows, u"ID_RULE_ADD"), eight);  // a ninth would pass 1023 characters
  EXPECT_EQ(rule_count(rows), 1);
}

// Hostile images: whatever the bytes, decoding stays inside the image and
// the table, changes no row outside the rule groups and the count, and
// leaves every user text terminated within its 1024 characters. Run under
// the sanitizer build as well.
TEST(RuleListImages, RandomImagesStayInBounds) {
  FakeRows fake = FakeRows::with_rules(3, 3);
  const int32_t first_rule = fake.id_by_name(u"ID_RULE_BARCODE");
  const int32_t count_id = fake.id_by_name(u"ID_DW_RULE");
  std::vector<SettingCell> before = fake.cells();
  std::mt19937 rng(7);
  std::vector<uint8_t> image(kFormattingImageSize);
  for (int round = 0; round < 1500; ++round) {
    // Even rounds use fully random bytes. Odd rounds keep three bytes in four between 0 and 5, so
    // counts stay small and decoding reaches later fields.
    if (round % 2 == 0) {
      for (uint8_t& b : image) b = static_cast<uint8_t>(rng());
    } else {
      // Mostly small numbers, so decoding goes deep into the rules.
      for (uint8_t& b : image) {
        uint32_t r = rng();
        b = static_cast<uint8_t>(r % 4 == 0 ? (r >> 8) : (r >> 8) % 6);
      }
    }
    decode_rule_list(fake, image.data());
    for (size_t i = 0; i < fake.size(); ++i) {
      const SettingCell& c = fake.cells()[i];
      ASSERT_LT(user_text(c).size(), 1024u);
      // The test takes cell i to have id 1000 + i; rows before the first rule group, other than
      // the count row, must keep their bytes.
      int32_t id = 1000 + static_cast<int32_t>(i);
      if (id < first_rule && id != count_id) {
        ASSERT_EQ(0, std::memcmp(&c, &before[i], sizeof c)) << "row " << i << " round " << round;
      }
    }
  }
}
