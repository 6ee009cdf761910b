// Batch rules through libscan.so's rows and its put_BatchRule /
// get_BatchRule, element copies and clears, configuration files, and
// Scanvira, which has no batch area.
#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

#include "logic_support.h"
#include "plenzo/rules/batch_rules.h"
#include "plenzo/rules/library_rules.h"
#include "plenzo/rules/rule_list_codec.h"
#include "pty_pair.h"

using namespace plenzo;
using namespace kv::test;
using kv::scan::SettingCell;

namespace {

// An element's row is the key's row id plus the group size times k. With the group size of 4
// checked below, element 2 of a key sits 8 rows after element 0.
SettingCell& element(SettingRows& rows, const char16_t* key, int k) {
  SettingCell* c = rows.row(rows.id_by_name(key) + batch_group_size(rows) * k);
  EXPECT_NE(c, nullptr);
  return *c;
}

// An element as the element editor leaves it.
void set_element(SettingRows& rows, int k, const std::u16string& barcode, const std::u16string& length,
                 const std::u16string& chars) {
  // Each of the three settings gets value 0 when its text is empty and 1 otherwise, and its user
  // text is written after the value.
  const int d = batch_group_size(rows);
  set_setting_value(rows, rows.id_by_name(u"ID_BATRULE_BARCODE") + d * k, barcode.empty() ? 0 : 1);
  set_user_text(element(rows, u"ID_BATRULE_BARCODE", k), barcode);
  set_setting_value(rows, rows.id_by_name(u"ID_BATRULE_LEN") + d * k, length.empty() ? 0 : 1);
  set_user_text(element(rows, u"ID_BATRULE_LEN", k), length);
  set_setting_value(rows, rows.id_by_name(u"ID_BATRULE_CHAR") + d * k, chars.empty() ? 0 : 1);
  set_user_text(element(rows, u"ID_BATRULE_CHAR", k), chars);
}

// The user text is what was typed; the current text below is the option text the row shows, such
// as "User Define" or "All Lengths".
std::string element_user(SettingRows& rows, const char16_t* key, int k) { return u8(user_text(element(rows, key, k))); }
std::string element_current(SettingRows& rows, const char16_t* key, int k) {
  return u8(current_text(element(rows, key, k)));
}

std::string area_hex(const uint8_t* a, size_t n) { return hex_of(a, n); }

// The area starts as kBatchAreaSize bytes of 0xAA and is cut to the length encode reports. Bytes
// the encoder did not count therefore never reach the checks.
std::vector<uint8_t> encode_area(SettingRows& rows) {
  std::vector<uint8_t> area(kBatchAreaSize, 0xAA);
  area.resize(static_cast<size_t>(encode_batch_rules(rows, area.data())));
  return area;
}

void* complete_lookup(void* library, const char* name) {
  void* p = dlsym(library, name);
  if (p == nullptr && std::strcmp(name, "Upgrade") == 0) return reinterpret_cast<void*>(&upgrade_stand_in);
  return p;
}

// The lookup gives Scanvira the stand-in, so that a test can switch to it;
// scan exports every name itself.
class Batch : public ScanBound {
 protected:
  Batch() : ScanBound(complete_lookup) {}
  // Each test starts with an element count of 0, and store_batch_row is called from element 0 so
  // that no element rows are left from an earlier test.
  void SetUp() override {
    ScanBound::SetUp();
    set_batch_element_count(0);
    store_batch_row(rows, 0);
  }
};

}  // namespace

// With no elements the encoding is the single count byte 0. Storing it into a library area first
// filled with 0x11 leaves count 0 followed by 0xFF padding, and the same bytes appear at offset
// 0x600 of the current parameter image.
TEST_F(Batch, NoElementsReachTheLibraryAsCountZeroAndPadding) {
  EXPECT_EQ(batch_group_size(rows), 4);
  std::vector<uint8_t> area = encode_area(rows);
  ASSERT_EQ(area.size(), 1u);
  EXPECT_EQ(area[0], 0);
  std::memset(scan_binding().get_BatchRule(), 0x11, kBatchAreaSize);
  store_rules_to_library(rows);
  std::vector<uint8_t> expect(kBatchAreaSize, 0xFF);
  expect[0] = 0;
  const uint8_t* got = scan_binding().get_BatchRule();
  EXPECT_EQ(std::vector<uint8_t>(got, got + kBatchAreaSize), expect);
  const uint8_t* image = scan_binding().GetCurrentParamBuffer() + 0x600;
  EXPECT_EQ(std::vector<uint8_t>(image, image + kBatchAreaSize), expect);
}

// Five elements of 8 bytes each after the count byte give 1 + 5 * 8 = 41 bytes, and element k
// starts at offset 1 + 8k. Element 2's five characters fit only four bytes, and element 4's
// bracket names become single bytes.
TEST_F(Batch, ElementBytes) {
  set_batch_element_count(5);
  set_element(rows, 0, u"", u"", u"");
  set_element(rows, 1, u"(QR Code) ", u"1234", u"AB");
  set_element(rows, 2, u"(Code 39) ", u"9999", u"ABCDE");
  set_element(rows, 3, u"(Nonesuch) ", u"7", u"[ENTER]");
  set_element(rows, 4, u"", u"12", u"[128][NUL]x");
  std::vector<uint8_t> area = encode_area(rows);
  ASSERT_EQ(area.size(), 41u);
  EXPECT_EQ(area[0], 5);
  EXPECT_EQ(area_hex(area.data() + 1, 8), "99 63 63 00 FF FF FF FF");
  EXPECT_EQ(area_hex(area.data() + 9, 8), "0D 0C 22 02 41 42 FF FF");
  EXPECT_EQ(area_hex(area.data() + 17, 8), "01 63 63 05 41 42 43 44");  // the count keeps 5
  EXPECT_EQ(area_hex(area.data() + 25, 8), "99 00 07 01 0D FF FF FF");   // unknown name: every symbology
  EXPECT_EQ(area_hex(area.data() + 33, 8), "99 00 0C 03 80 00 78 FF");

  // The copy is padded with 0xFF to the full area size, and the rows are reset first, so
  // everything read back comes from the encoded bytes alone.
  std::vector<uint8_t> copy(kBatchAreaSize, 0xFF);
  std::memcpy(copy.data(), area.data(), area.size());
  set_batch_element_count(0);
  store_batch_row(rows, 0);
  decode_batch_rules(rows, copy.data());
  EXPECT_EQ(batch_element_count(), 5);
  EXPECT_EQ(element_current(rows, u"ID_BATRULE_BARCODE", 0), "All Bar Codes");
  EXPECT_EQ(element_current(rows, u"ID_BATRULE_LEN", 0), "All Lengths");
  EXPECT_EQ(element_current(rows, u"ID_BATRULE_CHAR", 0), "None");
  EXPECT_EQ(element_user(rows, u"ID_BATRULE_BARCODE", 1), "(QR Code) ");
  EXPECT_EQ(element_current(rows, u"ID_BATRULE_BARCODE", 1), "User Define");
  EXPECT_EQ(element_user(rows, u"ID_BATRULE_LEN", 1), "1234");
  EXPECT_EQ(element_user(rows, u"ID_BATRULE_CHAR", 1), "AB");  // m = 2 from the padding
  EXPECT_EQ(element_current(rows, u"ID_BATRULE_CHAR", 1), "User Define");
  EXPECT_EQ(element_current(rows, u"ID_BATRULE_LEN", 2), "All Lengths");  // 9999 is any length
  EXPECT_EQ(element_user(rows, u"ID_BATRULE_LEN", 2), "");
  EXPECT_EQ(element_user(rows, u"ID_BATRULE_CHAR", 2), "ABCD");
  EXPECT_EQ(element_user(rows, u"ID_BATRULE_CHAR", 3), "[ENTER]");
  EXPECT_EQ(element_user(rows, u"ID_BATRULE_CHAR", 4), "[128][NUL]x");

  // A symbology value without a row: a selective option with no name.
  copy[1] = 0x50;
  // Only the first byte of element 0 was changed, to a value that has no row.
  decode_batch_rules(rows, copy.data());
  EXPECT_EQ(element_current(rows, u"ID_BATRULE_BARCODE", 0), "User Define");
  EXPECT_EQ(element_user(rows, u"ID_BATRULE_BARCODE", 0), "");
}

// Sixteen elements hold text, but the area declares 3. The LEN flags are cleared beforehand, so
// the flags of 1 found afterwards show that decoding cleared elements 3 to 15 and marked them
// modified.
TEST_F(Batch, DecodingClearsTheElementsPastTheCountAndRefusesLargeCounts) {
  set_batch_element_count(16);
  for (int k = 0; k < 16; ++k) set_element(rows, k, u"(EAN-13) ", u"5", u"Z");
  std::vector<uint8_t> area(kBatchAreaSize, 0xFF);
  area[0] = 3;
  for (int k = 0; k < 3; ++k) {
    const uint8_t e[] = {0x05, 0x00, 0x05, 0x01, 'Z', 0xFF, 0xFF, 0xFF};
    std::memcpy(area.data() + 1 + 8 * k, e, 8);
  }
  for (int k = 0; k < 16; ++k) element(rows, u"ID_BATRULE_LEN", k).modified_flag = 0;
  decode_batch_rules(rows, area.data());
  EXPECT_EQ(batch_element_count(), 3);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(element_user(rows, u"ID_BATRULE_BARCODE", k), "(EAN-13) ");
  for (int k = 3; k < 16; ++k) {
    for (const char16_t* key : {u"ID_BATRULE_BARCODE", u"ID_BATRULE_LEN", u"ID_BATRULE_CHAR"}) {
      EXPECT_EQ(element_user(rows, key, k), "") << k;
      EXPECT_EQ(element(rows, key, k).modified_flag, 1) << k;
    }
    EXPECT_EQ(element_current(rows, u"ID_BATRULE_BARCODE", k), "All Bar Codes");
  }
  // An area never written holds 0xFF: no elements, not 255.
  std::vector<uint8_t> never(kBatchAreaSize, 0xFF);
  decode_batch_rules(rows, never.data());
  EXPECT_EQ(batch_element_count(), 0);
  // With a count of 17 the element count becomes 0, the same as for an unwritten area.
  never[0] = 17;
  decode_batch_rules(rows, never.data());
  EXPECT_EQ(batch_element_count(), 0);
  // A null area leaves the rows alone when decoding, and encoding into null writes nothing and
  // returns 0.
  decode_batch_rules(rows, nullptr);
  EXPECT_EQ(encode_batch_rules(rows, nullptr), 0);
}

// Copying the edit slot into element 4 carries barcode, length and characters and marks them
// modified. The name row is neither copied nor flagged.
TEST_F(Batch, CopiesAndClears) {
  SettingCell& slot_name = element(rows, u"ID_BATRULE_NAME", kBatchEditSlot);
  set_current_text(slot_name, u"Element05");
  set_element(rows, kBatchEditSlot, u"(Aztec) ", u"42", u"[TAB]");
  for (const char16_t* key : {u"ID_BATRULE_NAME", u"ID_BATRULE_BARCODE", u"ID_BATRULE_LEN", u"ID_BATRULE_CHAR"})
    element(rows, key, 4).modified_flag = 0;
  shift_batch_rules(rows, kBatchEditSlot, 4);
  EXPECT_EQ(element_user(rows, u"ID_BATRULE_BARCODE", 4), "(Aztec) ");
  EXPECT_EQ(element_current(rows, u"ID_BATRULE_BARCODE", 4), "User Define");
  EXPECT_EQ(element_user(rows, u"ID_BATRULE_LEN", 4), "42");
  EXPECT_EQ(element_user(rows, u"ID_BATRULE_CHAR", 4), "[TAB]");
  EXPECT_EQ(element(rows, u"ID_BATRULE_CHAR", 4).modified_flag, 1);
  EXPECT_EQ(element(rows, u"ID_BATRULE_NAME", 4).modified_flag, 0);  // the name is not copied
  EXPECT_NE(element_current(rows, u"ID_BATRULE_NAME", 4), "Element05");

  for (const char16_t* key : {u"ID_BATRULE_BARCODE", u"ID_BATRULE_LEN", u"ID_BATRULE_CHAR"})
    element(rows, key, kBatchEditSlot).modified_flag = 0;
  set_element(rows, 4, u"(UPC-A) ", u"", u"");
  element(rows, u"ID_BATRULE_BARCODE", kBatchEditSlot).modified_flag = 0;
  // Copying the other way, into the slot, moves the text but leaves the slot's modified flags at
  // 0.
  shift_batch_rules(rows, 4, kBatchEditSlot);
  EXPECT_EQ(element_user(rows, u"ID_BATRULE_BARCODE", kBatchEditSlot), "(UPC-A) ");
  for (const char16_t* key : {u"ID_BATRULE_BARCODE", u"ID_BATRULE_LEN", u"ID_BATRULE_CHAR"})
    EXPECT_EQ(element(rows, key, kBatchEditSlot).modified_flag, 0);

  set_element(rows, 1, u"(UPC-E) ", u"3", u"Q");
  set_element(rows, 2, u"(UPC-E) ", u"3", u"Q");
  element(rows, u"ID_BATRULE_LEN", 1).modified_flag = 0;
  // Elements 1 and 2 held the same texts: element 1 keeps its text and its cleared flag, element 2
  // is emptied back to "None", and the edit slot is untouched.
  store_batch_row(rows, 2);
  EXPECT_EQ(element_user(rows, u"ID_BATRULE_CHAR", 1), "Q");
  EXPECT_EQ(element(rows, u"ID_BATRULE_LEN", 1).modified_flag, 0);
  EXPECT_EQ(element_user(rows, u"ID_BATRULE_CHAR", 2), "");
  EXPECT_EQ(element_current(rows, u"ID_BATRULE_CHAR", 2), "None");
  EXPECT_EQ(element_user(rows, u"ID_BATRULE_BARCODE", kBatchEditSlot), "(UPC-A) ");  // the slot is not cleared
  // Out-of-range elements do nothing.
  shift_batch_rules(rows, 17, 0);
  shift_batch_rules(rows, 0, -1);
  EXPECT_EQ(element_user(rows, u"ID_BATRULE_CHAR", 1), "Q");
}

// The rules are stored and the file saved, then the rows and the library images are emptied.
// Reopening the file and loading must bring back both elements, the one rule and the maximum text.
TEST_F(Batch, ElementsAndRulesSurviveAConfigurationFile) {
  std::string dir = make_temp_dir("batchconf");
  const ScanBindingTable& t = scan_binding();
  ASSERT_EQ(t.NewConfig(u"ZEVO", u"KESTRAVON A334", u"1.00.05", u16(dir).c_str()), 0);
  set_batch_element_count(2);
  set_element(rows, 0, u"(PDF417) ", u"80", u"[F1]");
  set_element(rows, 1, u"", u"", u"01");
  set_setting_value(rows, rows.id_by_name(u"ID_DW_RULE"), 1);
  set_current_text(*rows.row(rows.id_by_name(u"ID_RULE_MAX")), u"77");
  store_rules_to_library(rows);
  std::u16string path = u16(dir + "/batch.conf");
  ASSERT_EQ(t.SaveConfigFileAs(path.c_str()), 0);

  set_batch_element_count(0);
  store_batch_row(rows, 0);
  set_setting_value(rows, rows.id_by_name(u"ID_DW_RULE"), 0);
  // The byte read next is the batch area's count, which must now be 0 so that what comes back can
  // only come from the file.
  store_rules_to_library(rows);  // the library's images now say nothing
  EXPECT_EQ(t.get_BatchRule()[0], 0);

  ASSERT_EQ(t.OpenConfFile(path.c_str()), 0);
  load_rules_from_library(rows);
  EXPECT_EQ(batch_element_count(), 2);
  EXPECT_EQ(element_user(rows, u"ID_BATRULE_BARCODE", 0), "(PDF417) ");
  EXPECT_EQ(element_user(rows, u"ID_BATRULE_LEN", 0), "80");
  EXPECT_EQ(element_user(rows, u"ID_BATRULE_CHAR", 0), "[F1]");
  EXPECT_EQ(element_user(rows, u"ID_BATRULE_CHAR", 1), "01");
  EXPECT_EQ(rule_count(rows), 1);
  EXPECT_EQ(u8(current_text(*rows.row(rows.id_by_name(u"ID_RULE_MAX")))), "77");
  remove_tree(dir);
}

// After the switch there are no batch slots. Storing returns 10 and leaves the first 4096 bytes of
// the parameter image unchanged; only the rule area read through get_Ferroquill changes.
TEST_F(Batch, ScanviraHasNoBatchAreaAndNoBatchByteReachesIt) {
  set_batch_element_count(1);
  set_element(rows, 0, u"(QR Code) ", u"5", u"A");
  switch_scan_library();
  ASSERT_EQ(is_2d_library_loaded(), 0);
  ASSERT_EQ(scan_binding().get_BatchRule, nullptr);
  ASSERT_EQ(scan_binding().put_BatchRule, nullptr);
  BoundSettingRows scanvira_rows;
  // Scanvira's own rows: give its element 0 the same texts and a rule.
  set_element(scanvira_rows, 0, u"(QR Code) ", u"5", u"A");
  set_setting_value(scanvira_rows, scanvira_rows.id_by_name(u"ID_DW_RULE"), 1);
  set_setting_value(scanvira_rows, scanvira_rows.id_by_name(u"ID_RULE_TRANS"), 0);
  uint8_t* image = scan_binding().GetCurrentParamBuffer();
  std::vector<uint8_t> before(image, image + 4096);
  EXPECT_EQ(store_rules_to_library(scanvira_rows), 10);
  EXPECT_EQ(std::vector<uint8_t>(image, image + 4096), before);
  EXPECT_EQ(scan_binding().get_Ferroquill()[9], 0xFF);
  EXPECT_EQ(scan_binding().get_Ferroquill()[0], 0x00);
  // Loading reads the rule list only; the element count stays.
  set_batch_element_count(1);
  load_rules_from_library(scanvira_rows);
  EXPECT_EQ(batch_element_count(), 1);
  EXPECT_EQ(rule_count(scanvira_rows), 1);
}
