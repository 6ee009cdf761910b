// Parameter access by index and name, text parameters, areas, defaults, the
// configuration code and the mask of configured bytes.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "paramimage_fixture.h"
#include "scan/config_tables.h"
#include "scan/converters.h"
#include "scan/plain_state.h"
#include "scan/text_params.h"

using namespace kv::scan;
using paramimage_test::ParamImageTest;

namespace {

std::vector<uint8_t> image_copy() { return std::vector<uint8_t>(parameter_image(), parameter_image() + kImageSize); }

}  // namespace

TEST_F(ParamImageTest, UserDefinedValueStoresPlus128AndRefusesAbove99) {
  select("AD");
  int i = index("eFixDuration");
  ASSERT_GE(i, 0);
  EXPECT_EQ(put_UsrDefValue(99, i), 0);
  EXPECT_EQ(parameter_image()[offset("eFixDuration")], 227);
  EXPECT_EQ(get_UsrDefValue(i), 99);
  EXPECT_EQ(put_UsrDefValue(0, i), 0);
  EXPECT_EQ(parameter_image()[offset("eFixDuration")], 128);
  EXPECT_EQ(get_UsrDefValue(i), 0);
  EXPECT_EQ(put_UsrDefValue(99, i), 0);
  for (int bad : {100, -1, 127}) {
    EXPECT_EQ(put_UsrDefValue(bad, i), 19) << bad;
    EXPECT_EQ(parameter_image()[offset("eFixDuration")], 227) << bad;
  }
}

TEST_F(ParamImageTest, PutConfigParamChecksTheRangeAndTheIndex) {
  select("AD");
  int i = index("Code39Enable");  // range 0..1, no converter
  byte("Code39Enable") = 1;
  EXPECT_EQ(put_ConfigParam(i, 2), 19);
  EXPECT_EQ(byte("Code39Enable"), 1);
  EXPECT_EQ(put_ConfigParam(i, 0), 0);
  EXPECT_EQ(byte("Code39Enable"), 0);
  EXPECT_EQ(get_ConfigParam(i), 0);
  // Only the low 8 bits of the value count: 0x100 is 0.
  byte("Code39Enable") = 1;
  EXPECT_EQ(put_ConfigParam(i, 0x100), 0);
  EXPECT_EQ(byte("Code39Enable"), 0);

  // An index at ParamCount changes nothing and gives 0, in both directions.
  std::vector<uint8_t> before = image_copy();
  EXPECT_EQ(put_ConfigParam(ParamCount(), 1), 0);
  EXPECT_EQ(get_ConfigParam(ParamCount()), 0);
  EXPECT_EQ(image_copy(), before);

  // A stored byte whose list index lies outside the range reads as 0.
  byte("Code39Enable") = 7;
  EXPECT_EQ(get_ConfigParam(i), 0);
}

TEST_F(ParamImageTest, TwoByteParametersAreBigEndianAndRangeChecked) {
  select("AD");
  int i = index("SleepTimeout");  // 0..30000
  EXPECT_EQ(Put2ByteParam(i, 600), 0);
  EXPECT_EQ(parameter_image()[offset("SleepTimeout")], 0x02);
  EXPECT_EQ(parameter_image()[offset("SleepTimeout") + 1], 0x58);
  EXPECT_EQ(Get2ByteParam(i), 600);
  Put2ByteParam(i, -32768);  // bytes 80 00: outside a range that starts at 0
  EXPECT_EQ(Get2ByteParam(i), 0);
}

// An offset of -1 is "absent in this version": nothing anywhere in the image
// changes, and readers give 0.
TEST_F(ParamImageTest, AbsentParametersAreNeverWritten) {
  select("OLD");
  ASSERT_EQ(offset("CodePage_Encode"), -1);
  ASSERT_EQ(offset("BTPinCode"), -1);
  std::memset(parameter_image(), 0x5A, kImageSize);
  std::vector<uint8_t> before = image_copy();
  EXPECT_EQ(put_ConfigParam(index("CodePage_Encode"), 3), 2);
  EXPECT_EQ(get_ConfigParam(index("CodePage_Encode")), 0);
  EXPECT_EQ(put_chars(u"BTPinCode", reinterpret_cast<const uint8_t*>("12345678"), 8), 2);
  EXPECT_EQ(get_chars(u"BTPinCode"), nullptr);
  EXPECT_EQ(put_eBTPINCode(reinterpret_cast<const uint8_t*>("12345678")), 2);
  EXPECT_EQ(get_eBTPINCode(), nullptr);
  EXPECT_EQ(put_UsrDefValue(5, index("CodePage_Output")), 2);
  Put2ByteParam(index("CodePage_Output"), 0x1234);
  EXPECT_EQ(put_eBTDevName("name"), 2);
  EXPECT_EQ(image_copy(), before);
  // Without any selection every parameter is absent.
  StoreSelection(SelectedConfiguration{});  // nothing selected
  EXPECT_EQ(put_ConfigParam(index("Code39Enable"), 1), 2);
  EXPECT_EQ(image_copy(), before);
}

TEST_F(ParamImageTest, CopiesStayInsideTheirAreas) {
  select("AD");
  std::vector<uint8_t> data(5000, 0x11);
  uint8_t* formatting = formatting_image();
  std::memset(formatting, 0x22, kImageSize);
  std::vector<uint8_t> before = image_copy();

  // put_chars: a length running past the image end writes nothing.
  int pre = offset("Preamble");
  EXPECT_EQ(put_chars(u"Preamble", data.data(), static_cast<int>(kImageSize) - pre + 1), 19);
  EXPECT_EQ(put_chars(u"Preamble", data.data(), -1), 19);
  EXPECT_EQ(image_copy(), before);
  EXPECT_EQ(put_chars(u"Preamble", reinterpret_cast<const uint8_t*>("AB"), 2), 0);
  EXPECT_EQ(std::memcmp(get_chars(u"Preamble"), "AB", 2), 0);
  EXPECT_EQ(put_chars(u"Preamble", nullptr, 2), 0);
  EXPECT_EQ(get_chars(u"Preamble")[0], 0);

  // The formatting image: at most 4096 bytes, the rest 0xFF.
  EXPECT_EQ(put_Ferroquill(data.data(), 4097), 19);
  EXPECT_EQ(put_Ferroquill(nullptr, 10), 19);
  EXPECT_EQ(put_Ferroquill(data.data(), 0), 19);
  EXPECT_EQ(formatting[0], 0x22);
  EXPECT_EQ(put_Ferroquill(data.data(), 3), 0);
  EXPECT_EQ(formatting[2], 0x11);
  EXPECT_EQ(formatting[3], 0xFF);
  EXPECT_EQ(formatting[kImageSize - 1], 0xFF);
  EXPECT_EQ(put_Ferroquill(data.data(), 4096), 0);
  EXPECT_EQ(get_Ferroquill(), formatting);

  // The batch-rule area: 256 bytes at 0x600, nothing outside it changes.
  before = image_copy();
  EXPECT_EQ(put_BatchRule(data.data(), 257), 19);
  EXPECT_EQ(image_copy(), before);
  EXPECT_EQ(put_BatchRule(data.data(), 2), 0);
  std::vector<uint8_t> after = image_copy();
  EXPECT_EQ(after[0x600], 0x11);
  EXPECT_EQ(after[0x602], 0xFF);
  EXPECT_EQ(after[0x6FF], 0xFF);
  for (size_t i = 0; i < kImageSize; ++i) {
    if (i < 0x600 || i > 0x6FF) {
      ASSERT_EQ(after[i], before[i]) << i;
    }
  }
  EXPECT_EQ(get_BatchRule(), parameter_image() + 0x600);
  // Data taken from the area itself survives the fill.
  EXPECT_EQ(put_BatchRule(get_BatchRule() + 0, 2), 0);
  EXPECT_EQ(parameter_image()[0x600], 0x11);
}

TEST_F(ParamImageTest, KeyboardLayoutFileNeeds128Bytes) {
  select("AD");
  std::vector<uint8_t> table(200);
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i);
  paramimage_test::write_bytes(path("short.kbd"), std::vector<uint8_t>(table.begin(), table.begin() + 127));
  paramimage_test::write_bytes(path("layout.kbd"), table);
  EXPECT_EQ(set_Layout(nullptr), 4);
  EXPECT_EQ(set_Layout(wide(path("missing.kbd")).c_str()), 4);
  EXPECT_EQ(set_Layout(wide(path("short.kbd")).c_str()), 5);
  EXPECT_EQ(parameter_image()[0x680 + 5], 0);
  EXPECT_EQ(set_Layout(wide(path("layout.kbd")).c_str()), 0);
  EXPECT_EQ(parameter_image()[0x680 + 127], 127);
  EXPECT_EQ(parameter_image()[0x700], 0);
}

TEST_F(ParamImageTest, SerialAndKeyboardRecordSuffixes) {
  select("AD");
  EXPECT_EQ(put_eSeriRecordSuffix(3), 0);
  EXPECT_EQ(byte("RecordSuffix0"), 0x0D);
  EXPECT_EQ(byte("RecordSuffix1"), 0x0A);
  EXPECT_EQ(get_eSeriRecordSuffix(), 3);

  struct Case { int choice; int s0; int serial_back; };
  for (Case c : {Case{0, 0xFF, 0}, Case{1, 13, 1}, Case{2, 10, 2}, Case{4, 9, 4}, Case{5, 32, 5}, Case{6, 0, 6}}) {
    EXPECT_EQ(put_eSeriRecordSuffix(c.choice), 0);
    EXPECT_EQ(byte("RecordSuffix0"), c.s0) << c.choice;
    EXPECT_EQ(byte("RecordSuffix1"), 0xFF) << c.choice;
    EXPECT_EQ(get_eSeriRecordSuffix(), c.serial_back) << c.choice;
  }
  // Any second byte other than 0xFF reads as CR LF.
  byte("RecordSuffix1") = 0x41;
  EXPECT_EQ(get_eSeriRecordSuffix(), 3);

  // Keypad ENTER: 254 on this model, 1 on a HOST_AD_OLD model; both read 4.
  EXPECT_EQ(put_eKBRecordSuffix(4), 0);
  EXPECT_EQ(byte("RecordSuffix0"), 254);
  EXPECT_EQ(get_eKBRecordSuffix(), 4);
  select("OLD");
  EXPECT_EQ(put_eKBRecordSuffix(4), 0);
  EXPECT_EQ(byte("RecordSuffix0"), 1);
  EXPECT_EQ(get_eKBRecordSuffix(), 4);
  EXPECT_EQ(put_eKBRecordSuffix(5), 0);
  EXPECT_EQ(byte("RecordSuffix0"), 0);
  EXPECT_EQ(get_eKBRecordSuffix(), 5);

  EXPECT_EQ(put_eRecordSuffixUsrDefValue(0x80), 19);
  EXPECT_EQ(byte("RecordSuffix0"), 0);
  EXPECT_EQ(put_eRecordSuffixUsrDefValue(0x7E), 0);
  EXPECT_EQ(get_eRecordSuffixUsrDefValue(), 0x7E);
  EXPECT_EQ(byte("RecordSuffix1"), 0xFF);
}

TEST_F(ParamImageTest, BluetoothNameFallsBackToTheGeneratedName) {
  select("ST");  // module "KESTRAVON A334"
  byte("BTLocalAddr") = 0x12;
  parameter_image()[offset("BTLocalAddr") + 1] = 0xAB;
  EXPECT_STREQ(MakeDefaultBtName(), "A334-AB12");

  std::memset(parameter_image() + offset("BTDevName2D"), 0xFF, kBtNameSize);
  EXPECT_STREQ(get_eBTDevName(), "A334-AB12");
  EXPECT_EQ(IfDefaultValueByName(u"BTDevName2D", 32), 1);

  char name[kBtNameSize] = "Counter 3";
  EXPECT_EQ(put_eBTDevName(name), 0);
  EXPECT_STREQ(get_eBTDevName(), "Counter 3");
  EXPECT_EQ(IfDefaultValueByName(u"BTDevName2D", 32), 0);

  // Storing the generated name stores "no name": 0, then 31 bytes 0xFF.
  char generated[kBtNameSize] = {};
  std::strncpy(generated, MakeDefaultBtName(), sizeof generated - 1);
  EXPECT_EQ(put_eBTDevName(generated), 0);
  const uint8_t* stored = parameter_image() + offset("BTDevName2D");
  EXPECT_EQ(stored[0], 0);
  EXPECT_TRUE(std::all_of(stored + 1, stored + kBtNameSize, [](uint8_t b) { return b == 0xFF; }));
  EXPECT_STREQ(get_eBTDevName(), "A334-AB12");
  // So does a null name.
  EXPECT_EQ(put_eBTDevName(name), 0);
  EXPECT_EQ(put_eBTDevName(nullptr), 0);
  EXPECT_EQ(stored[0], 0);

  EXPECT_EQ(put_eBTPINCode(reinterpret_cast<const uint8_t*>("20482048")), 0);
  EXPECT_EQ(std::memcmp(get_eBTPINCode(), "20482048", 8), 0);
  EXPECT_EQ(put_eBTPINCode(nullptr), 0);
  EXPECT_EQ(std::memcmp(get_eBTPINCode(), "\0\0\0\0\0\0\0\0", 8), 0);
}

TEST_F(ParamImageTest, DefaultComparisons) {
  select("AD");
  int trig = index("TriggerMode");
  byte("TriggerMode") = 4;
  default_image()[offset("TriggerMode")] = 4;
  EXPECT_EQ(IfDefaultValue(trig, 1), 1);
  byte("TriggerMode") = 5;
  EXPECT_EQ(IfDefaultValue(trig, 1), 0);
  EXPECT_EQ(IfDefaultValue(ParamCount(), 1), -1);
  EXPECT_EQ(IfDefaultValueByName(u"NoSuchParameterName", 1), 1);  // unknown names are index 0
  // Index 0 lies at offset 0: below 5, always default by index, compared by name.
  parameter_image()[0] = 1;
  EXPECT_EQ(IfDefaultValue(0, 1), 1);
  EXPECT_EQ(IfDefaultValueByName(u"Reserved0", 1), 0);
  // A width past the image end compares only the bytes inside it.
  EXPECT_EQ(IfDefaultValue(trig, 100000), 0);

  EXPECT_EQ(GetDefaultValue(trig), default_image() + offset("TriggerMode"));
  EXPECT_EQ(GetDefaultValue(ParamCount()), reinterpret_cast<uint8_t*>(intptr_t{-1}));
  EXPECT_EQ(GetDefaultBuffer(), default_image());
  EXPECT_EQ(GetCurrentParamBuffer(), parameter_image());
  EXPECT_EQ(GetDefaultParam(), nullptr);
  scanner_default_copy()[255] = 1;
  EXPECT_EQ(GetDefaultParam(), scanner_default_copy());
  EXPECT_EQ(GetProfileBuffer(), nullptr);
  EXPECT_EQ(GetFormBuffer(), nullptr);
}

TEST_F(ParamImageTest, HandHeldModeFollowsTheTriggerByte) {
  select("AD");
  for (int b = 0; b < 16; ++b) {
    byte("TriggerMode") = static_cast<uint8_t>(b);
    EXPECT_EQ(IfHandHeldMode(), (b == 1 || b == 2 || b == 5) ? 0 : 1) << b;
  }
}

TEST_F(ParamImageTest, ConfigurationCodeText) {
  struct Case { const char* code_text; uint8_t c0, c1; const char* text; };
  const Case cases[] = {{"A3.05", 3, 5, "A3.05"}, {"AC.1F", 0x0C, 0x1F, "Ac.1f"}, {"A7.00", 7, 0, ""}};
  for (const Case& c : cases) {
    select("AD_NOCODE", c.code_text);
    const uint8_t* code = GetConfigCodeBuf();
    EXPECT_EQ(code[0], c.c0) << c.code_text;
    EXPECT_EQ(code[1], c.c1) << c.code_text;
    EXPECT_STREQ(GetConfigCodeTxt(), c.text) << c.code_text;
  }
  // The record the caller reads by position.
  select("AD");
  const char* record = GetNulvo();
  EXPECT_STREQ(record, "Kestravon");
  EXPECT_STREQ(record + 48, "A334");
  EXPECT_STREQ(record + 96, "1.00.05");
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(record) + 144, GetConfigCodeBuf());
  EXPECT_EQ(static_cast<uint8_t>(record[144]), 3);
  EXPECT_EQ(static_cast<uint8_t>(record[145]), 5);
}

TEST_F(ParamImageTest, ImageChecksum) {
  std::vector<uint8_t> image(kImageSize, 0);
  SetImageChecksum(image.data(), 2048);
  EXPECT_EQ(image[0x6FE], 0xFE);
  EXPECT_EQ(image[0x6FF], 0x01);
  // The old checksum bytes do not count.
  image[0] = 3;
  SetImageChecksum(image.data(), 2048);
  EXPECT_EQ(image[0x6FE], 0x01);
  EXPECT_EQ(image[0x6FF], 0x02);
}

TEST_F(ParamImageTest, MaskMarksConfiguredBytesWithinItsSize) {
  std::array<uint8_t, kImageSize + 16> mask;
  mask.fill(0xEE);
  // No selection: nothing written.
  EXPECT_EQ(GetMask(mask.data(), kImageSize, 0), 0);
  EXPECT_EQ(mask[0], 0xEE);

  select("ST");
  EXPECT_EQ(GetMask(mask.data(), kImageSize, 1), 0);
  EXPECT_TRUE(std::all_of(mask.begin(), mask.begin() + kImageSize, [](uint8_t b) { return b == 0; }));

  std::memset(parameter_image() + offset("BTDevName2D"), 0xFF, kBtNameSize);  // the generated name
  int highest = GetMask(mask.data(), kImageSize, 0);
  int expected_highest = 0;
  for (const SettingCell& cell : g_aSetting.rows) {
    if (cell.id == 0) break;
    if (cell.param != 0) expected_highest = std::max(expected_highest, param_offset(cell.param));
  }
  EXPECT_EQ(highest, expected_highest);
  for (const char* name : {"TriggerMode", "Baudrate", "RecordSuffix0", "RecordSuffix1", "KBSlowOutput",
                           "eBTMinRSSI2DEnable", "Code39Enable"})
    EXPECT_EQ(mask[offset(name)], 1) << name;
  EXPECT_EQ(mask[offset("Code128MinLength") + 1], 1);  // "Minimum Length": two bytes
  EXPECT_EQ(mask[offset("Preamble") + 15], 1);
  EXPECT_EQ(mask[offset("BTPinCode") + 7], 1);
  EXPECT_EQ(mask[offset("BTDevName2D") + 1], 0);  // default name: not configured
  EXPECT_EQ(mask[0x600], 1);
  EXPECT_EQ(mask[0x6FF], 1);
  EXPECT_EQ(mask[0x700], 0);
  EXPECT_TRUE(std::all_of(mask.begin(), mask.begin() + 10, [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(mask[kImageSize], 0xEE);

  // A changed name is configured: 33 bytes.
  std::memcpy(parameter_image() + offset("BTDevName2D"), "Dock", 5);
  GetMask(mask.data(), kImageSize, 0);
  EXPECT_EQ(mask[offset("BTDevName2D") + 32], 1);

  // A mask smaller than the image: nothing is written at or past its end,
  // although the batch-rule area and other offsets lie beyond it.
  mask.fill(0xEE);
  GetMask(mask.data(), 100, 0);
  EXPECT_EQ(mask[offset("Preamble") + 15], 1);  // byte 95
  EXPECT_EQ(mask[99], 1);                        // Postamble runs past the mask end
  EXPECT_TRUE(std::all_of(mask.begin() + 100, mask.end(), [](uint8_t b) { return b == 0xEE; }));
}

TEST_F(ParamImageTest, KeepValuesCopyOnlyKeptCellsAndStayInsideTheBlock) {
  select("ST");
  uint8_t* block = device_block_buffer();
  std::memset(block, 0x00, kDeviceBlockSize);
  std::memset(scanner_param_copy(), 0x77, kImageSize);
  EXPECT_EQ(KeepScannerValues(), 1);
  // The map keeps BTLocalAddr (a 6-byte text cell marked "UNCHANGE PARAM").
  int addr = offset("BTLocalAddr");
  EXPECT_EQ(block[addr], 0x77);
  EXPECT_EQ(block[addr + 5], 0x77);
  EXPECT_EQ(block[addr + 6], 0x00);
  EXPECT_EQ(block[offset("TriggerMode")], 0x00);

  // A kept text cell claiming more bytes than remain copies up to the end only.
  SettingCell* cell = nullptr;
  for (SettingCell& c : g_aSetting.rows)
    if (c.param == index("BTLocalAddr")) cell = &c;
  ASSERT_NE(cell, nullptr);
  SettingCell saved = *cell;
  std::u16string huge = u"9999";
  std::copy(huge.begin(), huge.end() + 1, cell->options);
  std::memset(block, 0, kDeviceBlockSize);
  EXPECT_EQ(KeepScannerValues(), 1);
  EXPECT_EQ(block[kDeviceBlockSize - 1], 0x77);
  *cell = saved;
}

TEST_F(ParamImageTest, BluetoothKeepFlags) {
  select("ST");
  // Our map's PIN and name cells keep nothing.
  EXPECT_EQ(GetBtKeepFlags(), 0x0000);
  SetBtKeepFlags(0x0100);
  EXPECT_EQ(GetBtKeepFlags(), 0x0100);
  SetBtKeepFlags(0x0001);
  EXPECT_EQ(GetBtKeepFlags(), 0x0001);
  SetBtKeepFlags(0);
}

TEST_F(ParamImageTest, CommSettingsFromTheImage) {
  select("AD");
  byte("Baudrate") = 9;
  byte("UARTDataFormat") = 11;  // list index 4
  ApplyCommSettingsFromImage();
  EXPECT_EQ(g_plain.comm.rate.load(), 115200);
  EXPECT_EQ(g_plain.comm.data_bits.load(), 8);
  EXPECT_EQ(g_plain.comm.stop_code.load(), 0);
  EXPECT_EQ(g_plain.comm.parity.load(), 3);
  byte("UARTDataFormat") = 7;  // list index 11
  ApplyCommSettingsFromImage();
  EXPECT_EQ(g_plain.comm.data_bits.load(), 7);
  EXPECT_EQ(g_plain.comm.stop_code.load(), 1);
  EXPECT_EQ(g_plain.comm.parity.load(), 1);
}

TEST_F(ParamImageTest, DeviceCallsWithoutAConnectionFailCleanly) {
  select("AD");
  // No global connection: the protocol library refuses the handle (10).
  EXPECT_EQ(KVNSetDateTime(2026, 12, 12, 10, 30, 0), 10);
  EXPECT_EQ(ApplyBuzzerVolume(), 10);
  EXPECT_EQ(SetBuzzerValue(3), 0);
}
