// Selecting a configuration from the map, and the model checks.
#include <gtest/gtest.h>

#include <cstring>

#include <platform/text.h>

#include "plain_test_map.h"
#include "plain_test_support.h"
#include "scan/config_map.h"
#include "scan/config_selection.h"
#include "scan/library_state.h"
#include "scan/plain_state.h"

using namespace kv::scan;

namespace {

// Each test loads kTestMap into a fresh engine and a fresh library state. SetUp stops the test
// early if the map's family is not ZEVO, since every case below names it.
class Selection : public plain_test::MapTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MapTest::SetUp());
    ASSERT_EQ(map_family_name(), "ZEVO");
  }
  // Makes the given texts and configuration code the connected scanner's identity, which the model
  // checks, the firmware rule and the code choice all read. strcpy needs each text to fit its
  // field.
  static void identity(const char* module, const char* host, const char* version, uint8_t c0 = 0,
                       uint8_t c1 = 0) {
    ScannerIdentity id;
    std::strcpy(id.module, module);
    std::strcpy(id.host, host);
    std::strcpy(id.version, version);
    id.code[0] = c0;
    id.code[1] = c1;
    set_scanner_identity(id);
  }
  ScopedLibraryState state_;  // nothing selected, no scanner identity
};

TEST_F(Selection, FindConfigEntryMatchesVersionsAndFamilies) {
  struct Case {
    const char* module;
    const char* host;
    const char* version;
    int result;
    const char* version_row;  // matched row name, "" when none
  };
  // Results are 0 for a found 2D row, 2 for no row or for a row that is not 2D, and 3 for a null
  // version. A dashed version is looked up by its third part. "1.05" matches "1.0 above" on its
  // first three characters, while "1.1" matches nothing. With a null host, the module text "ZEVO
  // KESTRAVON A334" supplies the host.
  const Case cases[] = {
      {"ZEVO", "KESTRAVON A334", "3.00", 0, "3.00"},
      {"ZEVO", "KESTRAVON A334", "KV2-1.00-3.00", 0, "3.00"},  // third part is the key
      {"ZEVO", "KESTRAVON A334", "1.05", 0, "1.0 above"},      // "above" matches by three characters
      {"ZEVO", "KESTRAVON A334", "1.1", 2, ""},
      {"ZEVO", "KESTRAVON B200", "1.00.05", 0, "1.00.05"},
      {"ZEVO", "KESTRAVON B200", "1.00.06", 2, ""},           // exact rows match exactly
      {"ZEVO", "KESTRAVON B200", "2.00", 2, "2.00"},          // found, but not a 2D entry
      {"ZEVO KESTRAVON A334", nullptr, "3.00", 0, "3.00"},    // module text holding the host
      {"ZEVO", "KESTRAVON X9", "3.00", 2, ""},
      {nullptr, "KESTRAVON A334", "3.00", 2, ""},
      {"ZEVO", "KESTRAVON A334", nullptr, 3, ""},
  };
  for (const Case& c : cases) {
    MatchEntry m;
    EXPECT_EQ(FindConfigEntry(c.module, c.host, c.version, &m), c.result)
        << (c.module ? c.module : "null") << " / " << (c.version ? c.version : "null");
    // The row name is filled even when the result is 2 for a non-2D row, as with 2.00.
    EXPECT_EQ(m.version, c.version_row) << (c.version ? c.version : "null");
  }
  MatchEntry m;
  ASSERT_EQ(FindConfigEntry("ZEVO", "KESTRAVON A334", "3.00", &m), 0);
  EXPECT_EQ(m.family, "ZEVO");
  EXPECT_EQ(m.list_name, "MAIN");
  EXPECT_EQ(m.module, "KESTRAVON A334");
  // These values come from the V300 row: its third field, the first entry of OFFSET_MAIN, and its
  // code A2-07 read as 2 and 7.
  EXPECT_EQ(m.family_text, "ZEVO_2D_A334");
  ASSERT_NE(m.offsets, nullptr);
  EXPECT_EQ(m.offsets[0], 10);
  EXPECT_EQ(m.code[0], 2);
  EXPECT_EQ(m.code[1], 7);
}

TEST_F(Selection, FindSupportedEntryTakesAnyFamilyAndTheLastPart) {
  // Unlike FindConfigEntry, this accepts a non-2D row and takes the last dash part as the key, so
  // "a-b-c-1.07" is looked up as 1.07 and matches "1.0 above".
  EXPECT_EQ(FindSupportedEntry("ZEVO", "KESTRAVON B200", "x-y-2.00"), 0);  // a 1D row counts
  EXPECT_EQ(FindSupportedEntry("ZEVO", "KESTRAVON B200", "x-1.00.05"), 0);
  EXPECT_EQ(FindSupportedEntry("ZEVO", "KESTRAVON A334", "a-b-c-1.07"), 0);
  EXPECT_EQ(FindSupportedEntry("ZEVO", "KESTRAVON A334", "5.00"), 2);
  EXPECT_EQ(FindSupportedEntry(nullptr, nullptr, "5.00"), 2);
  EXPECT_EQ(FindSupportedEntry("ZEVO", nullptr, nullptr), 3);
}

TEST_F(Selection, VersionLetterRuleSelectsTheNextMajorVersion) {
  // A version whose third character is a letter selects the next major version's row, so 2.B1
  // gives row 3.00.
  ASSERT_EQ(SelectConfiguration("ZEVO", "KESTRAVON A334", "2.B1", nullptr), 0);
  SelectedConfiguration s = selected_configuration();
  EXPECT_EQ(s.family, "ZEVO");
  EXPECT_EQ(s.module, "KESTRAVON A334");
  EXPECT_EQ(s.version, "3.00");
  // Selecting also makes the row's offset list the current one; offsets[1] is 11, the second
  // number of OFFSET_MAIN.
  EXPECT_EQ(current_offset_list(), s.offsets);
  ASSERT_NE(s.offsets, nullptr);
  EXPECT_EQ(s.offsets[1], 11);
  // "2.b" is short: the missing fourth character is not read past the end.
  EXPECT_EQ(SelectConfiguration("ZEVO", "KESTRAVON A334", "2.b", nullptr), 0);
  EXPECT_EQ(selected_configuration().version, "3.00");
}

TEST_F(Selection, UnknownHostFallsBackToModuleAloneAndFailureKeepsSelection) {
  // NOHOST names no module, so the module text alone is looked up, and 1.05 selects "1.0 above".
  ASSERT_EQ(SelectConfiguration("ZEVO KESTRAVON A334", "NOHOST", "1.05", nullptr), 0);
  EXPECT_EQ(selected_configuration().version, "1.0 above");
  EXPECT_EQ(SelectConfiguration("ZEVO", "KESTRAVON A334", "9.99", nullptr), 2);
  EXPECT_EQ(SelectConfiguration("ZEVO", "KESTRAVON B200", "2.00", nullptr), 2);  // not 2D
  EXPECT_EQ(SelectConfiguration(nullptr, nullptr, "1.05", nullptr), 2);
  EXPECT_EQ(SelectConfiguration("ZEVO", nullptr, nullptr, nullptr), 3);
  // None of the failed calls above replaced the earlier selection.
  EXPECT_EQ(selected_configuration().version, "1.0 above");
}

TEST_F(Selection, ConfigurationCodeChoice) {
  struct Case {
    const char* code_text;
    uint8_t scanner[2];
    const char* version;
    uint8_t expect[2];
  };
  // The code comes from the first source that has one. First is the caller's text, when its first
  // two characters read as a hex byte of at least 0xA0 (A1.05 gives 0x01 and 0x05). Next is the
  // scanner's code, when its second byte is not 0. Last is the row's code (A2-07 gives 2 and 7 on
  // row 3.00). Row "1.0 above" has no code, giving 0 and 0.
  const Case cases[] = {
      {"A1.05", {3, 9}, "3.00", {0x01, 0x05}},  // the caller's text first
      {"A1", {3, 9}, "3.00", {0x01, 0x00}},     // a short text is read only as far as it goes
      {"31.05", {3, 9}, "3.00", {3, 9}},        // below 0xA0: the scanner's code
      {"31.05", {0, 0}, "3.00", {2, 7}},        // then the map row's
      {nullptr, {5, 0}, "3.00", {2, 7}},        // a scanner code with second byte 0 does not count
      {nullptr, {0, 0}, "1.05", {0, 0}},        // nothing anywhere
  };
  for (const Case& c : cases) {
    identity("ZEVO", "KESTRAVON A334", "KV2-1.00-3.00", c.scanner[0], c.scanner[1]);
    // The text is copied into the test's own buffer so the test can check afterwards that the call
    // did not change it.
    char text[16] = "";
    if (c.code_text) std::strcpy(text, c.code_text);
    ASSERT_EQ(SelectConfiguration("ZEVO", "KESTRAVON A334", c.version, c.code_text ? text : nullptr), 0);
    SelectedConfiguration s = selected_configuration();
    EXPECT_EQ(s.code[0], c.expect[0]) << (c.code_text ? c.code_text : "null");
    EXPECT_EQ(s.code[1], c.expect[1]) << (c.code_text ? c.code_text : "null");
    if (c.code_text) {
      EXPECT_STREQ(text, c.code_text);  // the caller's text is not cut
    }
  }
}

TEST(ParseHexByte, Table) {
  // "1234" gives 0x34, its low byte, and a space ends the digits. A non-hex letter such as G gives
  // 0xFF. Empty text, a leading space and null all give 0.
  const std::pair<const char*, int> cases[] = {
      {"1F", 0x1F}, {"1f 22", 0x1F}, {"1G", 0xFF}, {"1234", 0x34}, {"", 0}, {"a0", 0xA0}, {" 7", 0},
  };
  for (auto [text, value] : cases) EXPECT_EQ(ParseHexByte(text), value) << text;
  EXPECT_EQ(ParseHexByte(nullptr), 0);
}

TEST_F(Selection, CurrentConfInfo) {
  char16_t out[kInfoTextChars];
  std::u16string untouched = u"untouched";
  // Copies the terminator too: 10 char16_t values of 2 bytes each.
  std::memcpy(out, untouched.c_str(), (untouched.size() + 1) * 2);
  // Before any selection, the call returns 17 and writes nothing.
  EXPECT_EQ(get_CurrentConfInfo(out), 17);
  EXPECT_EQ(std::u16string(out), untouched);
  ASSERT_EQ(SelectConfiguration("ZEVO", "KESTRAVON A334", "3.00", nullptr), 0);
  EXPECT_EQ(get_CurrentConfInfo(nullptr), 0);
  EXPECT_EQ(get_CurrentConfInfo(out), 0);
  // The text is the family, module and version joined by spaces.
  EXPECT_EQ(kv::text::to_utf8(out), "ZEVO KESTRAVON A334 3.00");
}

TEST_F(Selection, ModelChecks) {
  // Both checks need a scanner identity; without one, they give 17.
  EXPECT_EQ(CheckConnectedModel(), 17);  // no identity
  EXPECT_EQ(CheckDownloadModel("ZEVO KESTRAVON A334", "3.00"), 17);

  identity("ZEVO", "KESTRAVON A334", "KV2-1.00-1.07");
  EXPECT_EQ(CheckConnectedModel(), 0);
  // The download check compares the given module text with the connected scanner's, and the given
  // row name with the row that the scanner's version (1.07) matches.
  EXPECT_EQ(CheckDownloadModel("ZEVO KESTRAVON A334", "1.0 above"), 0);
  EXPECT_EQ(CheckDownloadModel("ZEVO KESTRAVON A334", "3.00"), 2);  // version
  EXPECT_EQ(CheckDownloadModel("ZEVO KESTRAVON B200", "1.07"), 2);  // module

  identity("ACME", "KESTRAVON A334", "KV2-1.00-1.07");
  EXPECT_EQ(CheckConnectedModel(), 2);  // module text not allowed

  // A version on the old host list looks the module text up alone.
  identity("ZEVO KESTRAVON C100", "KESTRAVON C100", "x-y-4.02");
  EXPECT_EQ(CheckConnectedModel(), 0);
  EXPECT_EQ(CheckDownloadModel("ZEVO KESTRAVON C100", "4.02"), 0);
  EXPECT_EQ(IsFirmwareCompatible("ZEVO", "KESTRAVON C100", "4.05"), 0);

  std::string image;
  EXPECT_EQ(CheckConfFileModel("ZEVO KESTRAVON A334", "3.00", &image), 0);
  // On success, the image name is the row's third field; row 2.00 is not 2D and gives 2.
  EXPECT_EQ(image, "ZEVO_2D_A334");
  EXPECT_EQ(CheckConfFileModel("ZEVO KESTRAVON B200", "2.00", &image), 2);
  EXPECT_EQ(CheckConfFileModel("ZEVO KESTRAVON A334", nullptr, &image), 3);
  image.clear();
  EXPECT_EQ(CheckNewConfigModel("ZEVO", "KESTRAVON B200", "1.00.05", &image), 0);
  EXPECT_EQ(image, "ZEVO_2D_B200");
  EXPECT_EQ(CheckNewConfigModel("ZEVO", nullptr, "1.00.05", &image), 2);
}

TEST_F(Selection, FirmwareVersionRule) {
  struct Case {
    const char* scanner;  // scanner's version key
    const char* given;
    int result;
  };
  // With a plain scanner key, 1.95 accepts 2.00 and 1.97 but not 1.50, and 1.05 accepts 1.77 but
  // not 2.05. With a key holding a letter, 1.B2 accepts 1.b0 and 2.00 but not 2.B0 or 3.00.
  const Case cases[] = {
      {"1.95", "2.00", 0}, {"1.95", "1.97", 0}, {"1.95", "1.50", 2}, {"0.95", "2.10", 0},
      {"1.B2", "1.b0", 0}, {"1.B2", "2.B0", 2}, {"1.B2", "2.00", 0}, {"1.B2", "3.00", 2},
      {"1.A0", "7.b3", 0}, {"1.A0", "1.00", 2}, {"1.05", "1.77", 0}, {"1.05", "2.05", 2},
      {"99999999999999999999", "1.00", 2},  // a number beyond long: no overflow
  };
  for (const Case& c : cases) {
    // The key sits in the third dash part, where FindConfigEntry reads it.
    identity("ZEVO", "KESTRAVON A334", (std::string("KV2-1.00-") + c.scanner).c_str());
    EXPECT_EQ(IsFirmwareCompatible("ZEVO", "KESTRAVON A334", c.given), c.result) << c.scanner << " " << c.given;
  }
  // The connected scanner's host is A334, so a check naming B200 is refused.
  EXPECT_EQ(IsFirmwareCompatible("ZEVO", "KESTRAVON B200", "1.05"), 2);  // other host
  EXPECT_EQ(IsFirmwareCompatible("ACME", "KESTRAVON A334", "1.05"), 2);  // not allowed
}

}  // namespace
