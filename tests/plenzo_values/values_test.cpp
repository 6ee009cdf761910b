// Loading and storing single settings through libscan.so: the conversions,
// the two-byte lengths, the text records, the suffixes, the Bluetooth texts
// and the bounds that keep records and names inside their areas.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "plenzo/rules/display_bytes.h"
#include "plenzo/rules/rule_list_codec.h"
#include "plenzo/values/configuration.h"
#include "plenzo/values/setting_values.h"
#include "plenzo/values/setting_rules.h"
#include "values_support.h"

namespace kv::test {
namespace {

using plenzo::load_settings_from_device;
using plenzo::scan_binding;
using plenzo::store_settings_to_device;

// Rows of the tests' own on one page "Values" of every tree.
TestMap values_map() {
  TestMap m;
  // Seventeen ranges, placed at 320 + 2i in every list: Code25Format sits at 320, LongMaxLength at
  // 326 with its second byte before ShortMaxLength at 328, and Gs1Exp at 352.
  m.params = {"0,255,Code25Format", "0,9,BaudSetting",  "0,7,FaModeSetting", "1,2000,LongMaxLength",
              "1,255,ShortMaxLength", "0,255,AckBits",   "0,255,BeepBits",    "0,255,NoReverseChar",
              "0,255,ReverseChar",  "0,255,ReverseCfg", "0,255,DurationSetting", "0,3,BtModeSetting",
              "0,255,Delimiter",    "0,1,Gs1Enable",    "0,1,Gs1Rss14",      "0,1,Gs1Limit",
              "0,1,Gs1Exp"};
  // Two rows share AckBits, and ID_BT_DEVNAME names BTDevName, which is not one of the ranges
  // added here.
  m.cells = {
      "ID_C25_FMT,Code 2 of 5 Format,COMBOX,Standard|Industrial|Matrix,Code25Format",
      "ID_SERI_BPS_ST,Serial Baud Rate,COMBOX,300|600|1200|2400|4800|9600|19200|38400,BaudSetting",
      "ID_OPRA_MODE_FA,FA Operation Mode,COMBOX,Trigger mode|Auto mode|Continuous mode|Flash mode|Presentation mode,"
      "FaModeSetting",
      "ID_OPRA_MODE_BT,BT Operation Mode,COMBOX,Trigger mode|Presentation mode,BtModeSetting",
      "ID_LONG_MAXLEN,Long Maximum Length,NUMINPUT,1|2000,LongMaxLength,2000",
      "ID_SHORT_MAXLEN,Short Maximum Length,NUMINPUT,1|255,ShortMaxLength,255",
      "ID_SERI_ACKTIMEOUT,ACK Timeout,COMBOX,Off|On,AckBits",
      "ID_SERI_ACKINDIC,ACK Indication,COMBOX,Off|On,AckBits",
      "ID_BT_BATTERYBEEP,Battery Beep,COMBOX,On|Off,BeepBits",
      "ID_OPRA_NOREVERSECHAR,No Reverse Character,COMBOX,None|Standard|User Define,NoReverseChar",
      "ID_OPRA_REVERSECHAR,Reverse Character,COMBOX,None|Standard|User Define,ReverseChar",
      "ID_OPRA_REVERSECHARCFG,Reverse Configuration,COMBOX,Off|Mode 1|Mode 2|Mode 3,ReverseCfg",
      "ID_OPRA_DURA_SE,Scan Duration,COMBOX,0 s|1 s|2 s|3 s|4 s|5 s|6 s|7 s|8 s|1~99(second) User Define,"
      "DurationSetting",
      "ID_BT_DELIMITER,Delimiter,COMBOX,\"None|,|-|.|SPACE|User Define\",Delimiter",
      "ID_BT_DEVNAME,Bluetooth Name,TEXTINPUT,16,BTDevName",
      "ID_GS1_EN,GS1 DataBar,COMBOX,Disable|Enable,Gs1Enable",
      "ID_GS1_RSS14,GS1 DataBar Omnidirectional,COMBOX,Disable|Enable,Gs1Rss14",
      "ID_GS1_LIMIT,GS1 DataBar Limited,COMBOX,Disable|Enable,Gs1Limit",
      "ID_GS1_EXP,GS1 DataBar Expanded,COMBOX,Disable|Enable,Gs1Exp",
  };
  // The page lists the cell keys and ends in "end"; TestMap places it ahead of TAB_DW_ST.
  m.tabs = {
      "TAB_VALUES,Values,ID_C25_FMT,ID_SERI_BPS_ST,ID_OPRA_MODE_FA,ID_OPRA_MODE_BT,ID_LONG_MAXLEN,ID_SHORT_MAXLEN,"
      "ID_SERI_ACKTIMEOUT,ID_SERI_ACKINDIC,ID_BT_BATTERYBEEP,ID_OPRA_NOREVERSECHAR,ID_OPRA_REVERSECHAR,"
      "ID_OPRA_REVERSECHARCFG,ID_OPRA_DURA_SE,ID_BT_DELIMITER,ID_BT_DEVNAME,ID_GS1_EN,ID_GS1_RSS14,ID_GS1_LIMIT,"
      "ID_GS1_EXP,end",
  };
  // Appended to every TREE- section, so the page is shown whichever tree the configuration uses.
  m.tree_rows = {"Values,TAB_VALUES,1"};
  // Code 2 of 5 without a parameter of its own: it reads the format's.
  m.replace = {{"ID_C25_EN,Interleaved 2 of 5,COMBOX,Disable|Enable,Interleaved25Enable",
                "ID_C25_EN,Code 2 of 5,COMBOX,Disable|Enable,Reserved0"}};
  return m;
}

class Values : public ValuesTest {
 protected:
  void use_values_map() {
    // load_map keeps the generation now bound, and select then makes a configuration current over
    // the new map.
    load_map(values_map().text());
    select(u"KESTRAVON A334", u"1.00.05");
  }
  // Writes straight to the library's parameter, past the rows, either to stage what a load reads
  // or to dirty a value that a store must overwrite.
  void put(const char16_t* key, int v) { scan_binding().put_ConfigParam(param(key), v); }
  void put_record(const char16_t* name, std::vector<uint8_t> bytes) {
    // Pads to 16 bytes with 0xFF, so five given bytes are followed by eleven FF.
    bytes.resize(16, 0xFF);
    scan_binding().put_chars(name, bytes.data(), 16);
  }
  std::string record(const char16_t* name, size_t n = 16) { return hex_of(scan_binding().get_chars(name), n); }
};

TEST_F(Values, WithoutAPageTreeNothingIsReadOrWritten) {
  select(u"KESTRAVON A334", u"1.00.05");
  // A static lets the capture-free lambda record the code.
  static int reported = 0;
  reported = 0;
  const plenzo::ValueErrorReporter reporter([](int code) { reported = code; });
  plenzo::set_current_configuration(u"KESTRAVON A999", u"1.00.05");
  set_current(u"ID_OPRA_SLEEP", u"12");
  // 4096 bytes from get_Ferroquill, compared after the store to show that the store left them
  // untouched.
  std::vector<uint8_t> rules(scan_binding().get_Ferroquill(), scan_binding().get_Ferroquill() + 4096);
  PutRecord& rec = record_puts();
  // Load and store both return code 3 and send it to the reporter, and neither touches the row's
  // text or makes any put_ call.
  EXPECT_EQ(load_settings_from_device(-1), 3);
  EXPECT_EQ(reported, 3);
  EXPECT_EQ(current(u"ID_OPRA_SLEEP"), "12");
  reported = 0;
  EXPECT_EQ(store_settings_to_device(), 3);
  EXPECT_EQ(reported, 3);
  EXPECT_TRUE(rec.calls.empty());
  EXPECT_EQ(std::vector<uint8_t>(scan_binding().get_Ferroquill(), scan_binding().get_Ferroquill() + 4096), rules);
  // A revision that matches no version ("1.00 above" takes four characters
  // for the page tree) is the same.
  plenzo::set_current_configuration(u"KESTRAVON A334", u"1.1");
  EXPECT_EQ(load_settings_from_device(-1), 3);
}

// The reporter made last takes the errors; when it goes, the one before it
// does again, even when an earlier one went first; with none left nothing
// is called.
TEST_F(Values, ValueErrorsGoToTheLivingReporterMadeLast) {
  static std::string seen;
  seen.clear();
  {
    const plenzo::ValueErrorReporter first([](int code) { seen += "first " + std::to_string(code) + ";"; });
    {
      std::optional<plenzo::ValueErrorReporter> second(std::in_place,
                                                       [](int code) { seen += "second " + std::to_string(code) + ";"; });
      std::optional<plenzo::ValueErrorReporter> third(std::in_place,
                                                      [](int code) { seen += "third " + std::to_string(code) + ";"; });
      // Three reporters are alive, and third, made last, takes the code.
      plenzo::report_value_error(3);
      second.reset();  // out of order: third stays in force
      plenzo::report_value_error(4);
      third.reset();
      // With second and third gone, first is the only reporter left and takes 5.
      plenzo::report_value_error(5);
    }
    plenzo::report_value_error(0);  // 0 is no error
  }
  plenzo::report_value_error(3);  // to standard error
  EXPECT_EQ(seen, "third 3;third 4;first 5;");
}

// Each case pairs a library value with the option index it loads as: baud value 8 is option 6, and
// FA mode 7 is option 4.
TEST_F(Values, LibraryValuesAndOptionsConvert) {
  use_values_map();
  struct Case {
    const char16_t* key;
    int library;
    int option;
  } cases[] = {
      {u"ID_TS_DATETIME", 0, 3},  {u"ID_TS_DATETIME", 1, 2},  {u"ID_TS_DATETIME", 3, 0},
      {u"ID_SERI_BPS_ST", 8, 6},  {u"ID_SERI_BPS_ST", 9, 7},  {u"ID_SERI_BPS_ST", 2, 2},
      {u"ID_OPRA_MODE_FA", 7, 4}, {u"ID_OPRA_MODE_FA", 1, 0}, {u"ID_OPRA_MODE_FA", 4, 3},
      {u"ID_OPRA_MODE_BT", 1, 0}, {u"ID_OPRA_MODE_BT", 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.key) + " " + std::to_string(c.library));
    put(c.key, c.library);
    ASSERT_EQ(load_settings_from_device(-1), 0);
    EXPECT_EQ(plenzo::option_index(cell(c.key), plenzo::current_text(cell(c.key)), true), c.option);
    // Dirties the parameter with another value (1, or 0 when the case's value is not 0), so the
    // check that follows proves that the store wrote the case's value back.
    put(c.key, c.library == 0 ? 1 : 0);
    ASSERT_EQ(store_settings_to_device(), 0);
    EXPECT_EQ(config_byte(c.key), c.library);
  }
}

TEST_F(Values, BitSettingsShareTheirByte) {
  use_values_map();
  // Byte 2 sets bit 1, which is the indication; so time-out is bit 0.
  put(u"ID_SERI_ACKTIMEOUT", 2);  // indication on, time-out off
  put(u"ID_BT_BATTERYBEEP", 1);   // bit 1 clear: battery beep "Off" ... as option 1
  ASSERT_EQ(load_settings_from_device(-1), 0);
  EXPECT_EQ(current(u"ID_SERI_ACKTIMEOUT"), "Off");
  EXPECT_EQ(current(u"ID_SERI_ACKINDIC"), "On");
  EXPECT_EQ(current(u"ID_BT_BATTERYBEEP"), "Off");
  // Each row sets or clears its own bit and keeps the rest.
  set_current(u"ID_SERI_ACKTIMEOUT", u"On");
  set_current(u"ID_SERI_ACKINDIC", u"Off");
  // 0xF0 has both ack bits clear and the upper bits set; the store gives 0xF1, which means
  // time-out On sets bit 0, indication Off leaves bit 1 clear, and the upper bits are kept.
  put(u"ID_SERI_ACKTIMEOUT", 0xF0);
  set_current(u"ID_BT_BATTERYBEEP", u"On");
  put(u"ID_BT_BATTERYBEEP", 0xF1);
  ASSERT_EQ(store_settings_to_device(), 0);
  EXPECT_EQ(config_byte(u"ID_SERI_ACKTIMEOUT"), 0xF1);
  // Battery beep On sets bit 1 on top of the 0xF1 already there: 0xF1 | 0x02 = 0xF3.
  EXPECT_EQ(config_byte(u"ID_BT_BATTERYBEEP"), 0xF3);
  set_current(u"ID_BT_BATTERYBEEP", u"Off");
  ASSERT_EQ(store_settings_to_device(), 0);
  EXPECT_EQ(config_byte(u"ID_BT_BATTERYBEEP"), 0x01);
}

TEST_F(Values, MaximumLengthsAboveOneByteTakeTwo) {
  use_values_map();
  // A test may assert only the long offset, because both lengths come from the same OFFSET_2D list
  // of the values map.
  int at = offset("LongMaxLength"), short_at = offset("ShortMaxLength");
  ASSERT_GT(at, 0);
  PutRecord& rec = record_puts();
  set_current(u"ID_LONG_MAXLEN", u"1500");
  set_current(u"ID_SHORT_MAXLEN", u"200");
  // A marker in the byte after the short length shows that a one-byte store leaves its neighbour
  // alone.
  image()[short_at + 1] = 0x77;
  ASSERT_EQ(store_settings_to_device(), 0);
  // 1500 is 0x05DC, stored high byte first in two bytes through Put2ByteParam, because the range
  // reaches 2000; the short length, limited to 255, takes one byte.
  EXPECT_EQ(hex_of(image() + at, 2), "05 DC");
  EXPECT_TRUE(rec.called("Put2ByteParam " + std::to_string(param(u"ID_LONG_MAXLEN")) + " 1500"));
  EXPECT_EQ(hex_of(image() + short_at, 2), "C8 77");  // one byte; the next stays
  EXPECT_FALSE(rec.called("Put2ByteParam " + std::to_string(param(u"ID_SHORT_MAXLEN"))));

  // Cleared so that the load must refill both rows from the image.
  set_current(u"ID_LONG_MAXLEN", u"");
  set_current(u"ID_SHORT_MAXLEN", u"");
  ASSERT_EQ(load_settings_from_device(-1), 0);
  EXPECT_EQ(current(u"ID_LONG_MAXLEN"), "1500");
  EXPECT_EQ(current(u"ID_SHORT_MAXLEN"), "200");
}

TEST_F(Values, CodeTwoOfFiveFollowsItsFormat) {
  use_values_map();
  // 0xFF in the format turns Code 2 of 5 off: the EN row, moved onto Reserved0 by the map, reads
  // Disable; the format row also shows Disable and is flagged modified.
  put(u"ID_C25_FMT", 0xFF);
  ASSERT_EQ(load_settings_from_device(-1), 0);
  EXPECT_EQ(current(u"ID_C25_EN"), "Disable");
  EXPECT_EQ(current(u"ID_C25_FMT"), "Disable");
  EXPECT_EQ(cell(u"ID_C25_FMT").modified_flag, 1);

  put(u"ID_C25_FMT", 1);
  ASSERT_EQ(load_settings_from_device(-1), 0);
  EXPECT_EQ(current(u"ID_C25_EN"), "Enable");
  EXPECT_EQ(current(u"ID_C25_FMT"), "Industrial");

  set_current(u"ID_C25_FMT", u"Matrix");
  ASSERT_EQ(store_settings_to_device(), 0);
  // Matrix is option 2 and is stored as 2.
  EXPECT_EQ(config_byte(u"ID_C25_FMT"), 2);
  set_current(u"ID_C25_EN", u"Disable");
  ASSERT_EQ(store_settings_to_device(), 0);
  // Disabling the EN row stores 0xFF into the format byte, the same value that loaded as Disable
  // above.
  EXPECT_EQ(config_byte(u"ID_C25_FMT"), 0xFF);
}

TEST_F(Values, GS1DataBarRowsFollowTheirSwitchOnLoad) {
  use_values_map();
  for (const char16_t* key : {u"ID_GS1_RSS14", u"ID_GS1_LIMIT", u"ID_GS1_EXP"}) put(key, 1);
  // With the switch at 0 the three member rows load as Disable even though their own parameters
  // hold 1.
  put(u"ID_GS1_EN", 0);
  ASSERT_EQ(load_settings_from_device(-1), 0);
  for (const char16_t* key : {u"ID_GS1_RSS14", u"ID_GS1_LIMIT", u"ID_GS1_EXP"}) EXPECT_EQ(current(key), "Disable");
  put(u"ID_GS1_EN", 1);
  ASSERT_EQ(load_settings_from_device(-1), 0);
  for (const char16_t* key : {u"ID_GS1_RSS14", u"ID_GS1_LIMIT", u"ID_GS1_EXP"}) EXPECT_EQ(current(key), "Enable");
}

TEST_F(Values, NoReadMessageKeepsNGAndTheRecordSuffix) {
  select(u"KESTRAVON A334", u"1.00.05");
  // Staged straight in the library: 3, 'N', 'G', two zeros, then FF to 16 bytes.
  put_record(u"eFixNGMsg", {3, 'N', 'G', 0, 0});
  ASSERT_EQ(load_settings_from_device(-1), 0);
  EXPECT_EQ(current(u"ID_OPRA_EFIXNGMSG"), "NG");
  EXPECT_EQ(user(u"ID_OPRA_EFIXNGMSG"), "");

  // Stored with no user text: 03 'N' 'G', the suffix byte, zeros. The
  // suffix rows come later in the walk, so the byte is the one before.
  for (uint8_t suffix : {uint8_t{0}, uint8_t{13}}) {
    // The suffix record's first byte is set to 0 and then to 13 before each load and store.
    scan_binding().put_chars(u"RecordSuffix0", &suffix, 1);
    ASSERT_EQ(load_settings_from_device(-1), 0);
    set_current(u"ID_OPRA_EFIXNGMSG", u"NG");
    set_user(u"ID_OPRA_EFIXNGMSG", u"");
    PutRecord& rec = record_puts();
    ASSERT_EQ(store_settings_to_device(), 0);
    std::string want = suffix == 0 ? "03 4E 47 00 00 00 00 00 00 00 00 00 00 00 00 00"
                                   : "03 4E 47 0D 00 00 00 00 00 00 00 00 00 00 00 00";
    // With suffix 13 the record carries 0D after "NG" and then loads back as User Define with the
    // user text "NG[ENTER]".
    EXPECT_TRUE(rec.called("put_chars eFixNGMsg " + want)) << int(suffix);
    ASSERT_EQ(load_settings_from_device(-1), 0);
    if (suffix == 0) {
      EXPECT_EQ(current(u"ID_OPRA_EFIXNGMSG"), "NG");
    } else {
      EXPECT_EQ(current(u"ID_OPRA_EFIXNGMSG"), "User Define");
      EXPECT_EQ(user(u"ID_OPRA_EFIXNGMSG"), "NG[ENTER]");
    }
  }
  // "None": a zero-filled record.
  set_current(u"ID_OPRA_EFIXNGMSG", u"None");
  set_user(u"ID_OPRA_EFIXNGMSG", u"");
  ASSERT_EQ(store_settings_to_device(), 0);
  // None stores a zero-filled record, not the 0xFF padding of the user texts.
  EXPECT_EQ(record(u"eFixNGMsg"), "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
  ASSERT_EQ(load_settings_from_device(-1), 0);
  EXPECT_EQ(current(u"ID_OPRA_EFIXNGMSG"), "None");
}

TEST_F(Values, TextRecordsHoldFifteenBytes) {
  select(u"KESTRAVON A334", u"1.00.05");
  set_current(u"ID_PREAM", u"User Define");
  set_user(u"ID_PREAM", u"ABCDEFGHIJKLMNOPQRST");
  set_current(u"ID_POSTAM", u"User Define");
  set_user(u"ID_POSTAM", u"[TAB]x");
  set_current(u"ID_SERIALTRIGGERON", u"None");
  set_user(u"ID_SERIALTRIGGERON", u"");
  // The user text is cut at 15 bytes: length 0F and "A" to "O"; "[TAB]x" becomes 09 78 with length
  // 02; None stores length 00; the rest of each record is 0xFF.
  ASSERT_EQ(store_settings_to_device(), 0);
  EXPECT_EQ(record(u"Preamble"), "0F 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F");
  EXPECT_EQ(record(u"Postamble"), "02 09 78 FF FF FF FF FF FF FF FF FF FF FF FF FF");
  EXPECT_EQ(record(u"SerialTriggerOn"), "00 FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF");

  ASSERT_EQ(load_settings_from_device(-1), 0);
  EXPECT_EQ(current(u"ID_PREAM"), "User Define");
  EXPECT_EQ(user(u"ID_PREAM"), "ABCDEFGHIJKLMNO");
  EXPECT_EQ(user(u"ID_POSTAM"), "[TAB]x");
  EXPECT_EQ(current(u"ID_SERIALTRIGGERON"), "None");

  // A length byte beyond the record reads only the 15 bytes it holds.
  put_record(u"Preamble", {0xFE, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o'});
  // A length of 0xFF with only 'a' behind it loads as None with no user text, while the Preamble's
  // 0xFE above still yields its 15 bytes.
  put_record(u"Postamble", {0xFF, 'a'});
  ASSERT_EQ(load_settings_from_device(-1), 0);
  EXPECT_EQ(user(u"ID_PREAM"), "abcdefghijklmno");
  EXPECT_EQ(current(u"ID_POSTAM"), "None");
  EXPECT_EQ(user(u"ID_POSTAM"), "");
}

TEST_F(Values, SuffixesStoreOnePath) {
  select(u"KESTRAVON A334", u"1.00.05");
  ASSERT_EQ(load_settings_from_device(-1), 0);
  // A keyboard user text: only its byte.
  set_current(u"ID_KB_SUFFIX", u"User Define");
  set_user(u"ID_KB_SUFFIX", u"A");
  set_current(u"ID_SERI_SUFFIX", u"TAB(09H)");
  set_user(u"ID_SERI_SUFFIX", u"");
  PutRecord* rec = &record_puts();
  ASSERT_EQ(store_settings_to_device(), 0);
  // The keyboard user text "A" goes only as its byte, 65, and serial TAB(09H) goes as suffix code
  // 4.
  EXPECT_TRUE(rec->called("put_eRecordSuffixUsrDefValue 65"));
  EXPECT_FALSE(rec->called("put_eKBRecordSuffix"));
  EXPECT_TRUE(rec->called("put_eSeriRecordSuffix 4"));

  // No user text and the serial suffix on CR LF: nothing for the keyboard.
  set_current(u"ID_KB_SUFFIX", u"TAB");
  set_user(u"ID_KB_SUFFIX", u"");
  set_current(u"ID_SERI_SUFFIX", u"CRLF(0D0AH)");
  rec = &record_puts();
  ASSERT_EQ(store_settings_to_device(), 0);
  EXPECT_FALSE(rec->called("put_eKBRecordSuffix"));
  EXPECT_FALSE(rec->called("put_eRecordSuffixUsrDefValue"));
  // Serial CR LF is code 3, and the keyboard TAB makes no keyboard call at all.
  EXPECT_TRUE(rec->called("put_eSeriRecordSuffix 3"));

  set_current(u"ID_SERI_SUFFIX", u"CR(0DH)");
  rec = &record_puts();
  ASSERT_EQ(store_settings_to_device(), 0);
  // With serial on CR, the keyboard suffix is stored, as 2.
  EXPECT_TRUE(rec->called("put_eKBRecordSuffix 2"));
}

// The Bluetooth model has no serial page: the serial suffix row keeps what
// the wired model left in it (CR LF), and must not hold back the keyboard
// suffix, the one this configuration shows.
TEST_F(Values, ASerialSuffixNoPageShowsHoldsNothingBack) {
  select(u"KESTRAVON A334", u"1.00.05");
  ASSERT_EQ(load_settings_from_device(-1), 0);
  // The Bluetooth model is selected after the wired one has loaded, so the serial row keeps the
  // wired model's value.
  select(u"KESTRAVON A334BT", u"3.00");
  ASSERT_EQ(load_settings_from_device(-1), 0);
  ASSERT_EQ(current(u"ID_SERI_SUFFIX"), "CRLF(0D0AH)");
  ASSERT_EQ(current(u"ID_KB_SUFFIX"), "ENTER");
  set_current(u"ID_KB_SUFFIX", u"TAB");
  ASSERT_EQ(store_settings_to_device(), 0);
  // Keyboard TAB lands as 9 in RecordSuffix0, and RecordSuffix1 holds 0xFF.
  EXPECT_EQ(image()[offset("RecordSuffix0")], 9);
  EXPECT_EQ(image()[offset("RecordSuffix1")], 0xFF);
}

TEST_F(Values, OneSuffixLoadedAloneBringsTheOtherAlong) {
  select(u"KESTRAVON A334", u"1.00.05");
  ASSERT_EQ(load_settings_from_device(-1), 0);
  uint8_t bytes[2] = {0xFE, 0xFF};
  scan_binding().put_chars(u"RecordSuffix0", bytes, 1);
  scan_binding().put_chars(u"RecordSuffix1", bytes + 1, 1);
  set_current(u"ID_KB_SUFFIX", u"None");
  // The keyboard row is blanked and unflagged, so that loading only the serial tab must bring it
  // along.
  cell(u"ID_KB_SUFFIX").modified_flag = 0;
  ASSERT_EQ(load_settings_from_device(tab(u"TAB_SERIAL")), 0);
  EXPECT_EQ(current(u"ID_SERI_SUFFIX"), "User Define");
  // 0xFE has no option, so it shows under User Define as "[254]"; the same load gives the keyboard
  // row Keypad ENTER and flags it.
  EXPECT_EQ(user(u"ID_SERI_SUFFIX"), "[254]");
  EXPECT_EQ(current(u"ID_KB_SUFFIX"), "Keypad ENTER");
  EXPECT_EQ(user(u"ID_KB_SUFFIX"), "");
  EXPECT_EQ(cell(u"ID_KB_SUFFIX").modified_flag, 1);

  // With 0x0A, a load of the keyboard tab shows "[F2]" for its own row and LF(0AH) for the serial
  // row.
  bytes[0] = 0x0A;
  scan_binding().put_chars(u"RecordSuffix0", bytes, 1);
  set_current(u"ID_SERI_SUFFIX", u"None");
  ASSERT_EQ(load_settings_from_device(tab(u"TAB_KB")), 0);
  EXPECT_EQ(current(u"ID_KB_SUFFIX"), "User Define");
  EXPECT_EQ(user(u"ID_KB_SUFFIX"), "[F2]");
  EXPECT_EQ(current(u"ID_SERI_SUFFIX"), "LF(0AH)");
  EXPECT_EQ(user(u"ID_SERI_SUFFIX"), "");

  // All tabs at once leave each suffix as the library says.
  set_current(u"ID_SERI_SUFFIX", u"None");
  bytes[0] = 0x09;
  scan_binding().put_chars(u"RecordSuffix0", bytes, 1);
  ASSERT_EQ(load_settings_from_device(-1), 0);
  EXPECT_EQ(current(u"ID_SERI_SUFFIX"), "TAB(09H)");
  EXPECT_EQ(current(u"ID_KB_SUFFIX"), "TAB");
}

TEST_F(Values, OneTabLoadsOnlyItsSettings) {
  select(u"KESTRAVON A334", u"1.00.05");
  ASSERT_EQ(load_settings_from_device(-1), 0);
  // A rule in the library that a load of every tab decodes.
  plenzo::set_setting_value(id(u"ID_DW_RULE"), 1);
  ASSERT_EQ(store_settings_to_device(), 0);
  plenzo::set_setting_value(id(u"ID_DW_RULE"), 0);
  set_current(u"ID_OPRA_SLEEP", u"77");
  set_current(u"ID_BEEP_NGDUR", u"77");
  // A load of TAB_BEEP refreshes the NG duration but leaves the sleep row and the rule count.
  ASSERT_EQ(load_settings_from_device(tab(u"TAB_BEEP")), 0);
  EXPECT_EQ(current(u"ID_OPRA_SLEEP"), "77");
  EXPECT_NE(current(u"ID_BEEP_NGDUR"), "77");
  EXPECT_EQ(plenzo::rule_count(rows), 0);
  ASSERT_EQ(load_settings_from_device(-1), 0);
  EXPECT_NE(current(u"ID_OPRA_SLEEP"), "77");
  EXPECT_EQ(plenzo::rule_count(rows), 1);
}

TEST_F(Values, AtDefaultFlagsFollowTheLibrary) {
  select(u"KESTRAVON A334", u"1.00.05");
  ASSERT_EQ(load_settings_from_device(-1), 0);
  // Rows with a parameter ask IfDefaultValue; parameterless rows ask for
  // parameter 0, which counts as at its default.
  EXPECT_EQ(cell(u"ID_OPRA_SLEEP").default_flag, 1);
  EXPECT_EQ(cell(u"ID_PREAM").default_flag, 1);
  scan_binding().put_ConfigParam(param(u"ID_OPRA_SLEEP"), 99);
  ASSERT_EQ(load_settings_from_device(-1), 0);
  // 99 differs from the library's default, so IfDefaultValue clears the flag.
  EXPECT_EQ(cell(u"ID_OPRA_SLEEP").default_flag, 0);
  // Every row of a page starts at 1 before its own test.
  cell(u"ID_TS_DATE").default_flag = 0;
  ASSERT_EQ(load_settings_from_device(-1), 0);
  EXPECT_EQ(cell(u"ID_TS_DATE").default_flag, 1);
}

TEST_F(Values, BluetoothNamesAndPinStayInsideTheirAreas) {
  use_values_map();
  select(u"KESTRAVON A334BT", u"3.00");
  // Both offsets come from OFFSET_2D of the values map held in map_text.
  int name_at = offset("BTDevName2D"), pin_at = offset("BTPinCode");
  kv::scan::SettingCell& short_name = cell(u"ID_BT_DEVNAME");
  kv::scan::SettingCell& long_name = cell(u"ID_BT_DEVNAME_2D");
  int short_param = short_name.param, long_param = long_name.param;
  // Both names are the library's one name: each part below uses one row.
  short_name.param = 0;
  // A sentinel just past the 32-byte name area.
  image()[name_at + 32] = 0x66;
  PutRecord* rec = &record_puts();
  set_current(u"ID_BT_DEVNAME_2D", u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");  // 36
  set_current(u"ID_BT_PINCODE", u"12");
  ASSERT_EQ(store_settings_to_device(), 0);
  // Only the first 32 characters of the 36 reach put_eBTDevName, and the sentinel after the area
  // is kept.
  EXPECT_EQ(hex_of(rec->devname.data(), 32),
            hex_of(reinterpret_cast<const uint8_t*>("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"), 32));
  EXPECT_EQ(image()[name_at + 32], 0x66);
  // The PIN "12" as ASCII, then zeros to 8 bytes.
  EXPECT_EQ(hex_of(rec->pin.data(), 8), "31 32 00 00 00 00 00 00");
  EXPECT_EQ(hex_of(image() + pin_at, 8), "31 32 00 00 00 00 00 00");
  ASSERT_EQ(load_settings_from_device(-1), 0);
  EXPECT_EQ(current(u"ID_BT_DEVNAME_2D"), "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
  EXPECT_EQ(current(u"ID_BT_PINCODE"), "12");

  // A short name: its zero, then 0xFF.
  set_current(u"ID_BT_DEVNAME_2D", u"Kv-1");
  rec = &record_puts();
  ASSERT_EQ(store_settings_to_device(), 0);
  // "Kv-1", its zero, then 0xFF through byte 31.
  EXPECT_EQ(hex_of(rec->devname.data(), 8), "4B 76 2D 31 00 FF FF FF");
  EXPECT_EQ(rec->devname[31], 0xFF);

  // The 16-byte name: at most 15 bytes, its zero, 0xFF to 32; loaded, the
  // first 16 bytes of the library's name.
  short_name.param = short_param;
  long_name.param = 0;
  set_current(u"ID_BT_DEVNAME", u"abcdefghijklmnopqrst");
  rec = &record_puts();
  ASSERT_EQ(store_settings_to_device(), 0);
  EXPECT_EQ(hex_of(rec->devname.data(), 32),
            "61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F 00 FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF");
  ASSERT_EQ(load_settings_from_device(-1), 0);
  EXPECT_EQ(current(u"ID_BT_DEVNAME"), "abcdefghijklmno");
  // A 32-character name written into the image loads into the 16-byte row as its first 16
  // characters.
  std::memcpy(image() + name_at, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", 32);
  ASSERT_EQ(load_settings_from_device(-1), 0);
  EXPECT_EQ(current(u"ID_BT_DEVNAME"), "ABCDEFGHIJKLMNOP");
  // The parameter is put back so that the row is whole again.
  long_name.param = long_param;
}

TEST_F(Values, UserDefinedDurations) {
  use_values_map();
  PutRecord& rec = record_puts();
  set_current(u"ID_OPRA_DURA_SE", u"1~99(second) User Define");
  set_user(u"ID_OPRA_DURA_SE", u"25");
  ASSERT_EQ(store_settings_to_device(), 0);
  EXPECT_TRUE(rec.called("put_UsrDefValue 25 " + std::to_string(param(u"ID_OPRA_DURA_SE"))));
  // A user duration stores 0x80 plus the seconds: 25 gives 0x99, through put_UsrDefValue.
  EXPECT_EQ(image()[offset("DurationSetting")], 0x80 + 25);
  set_current(u"ID_OPRA_DURA_SE", u"");
  set_user(u"ID_OPRA_DURA_SE", u"");
  ASSERT_EQ(load_settings_from_device(-1), 0);
  EXPECT_EQ(current(u"ID_OPRA_DURA_SE"), "1~99(second) User Define");
  EXPECT_EQ(user(u"ID_OPRA_DURA_SE"), "25");

  set_current(u"ID_OPRA_DURA_SE", u"3 s");
  set_user(u"ID_OPRA_DURA_SE", u"");
  ASSERT_EQ(store_settings_to_device(), 0);
  // A listed option stores its index, so "3 s" stores 3 and leaves no user text.
  EXPECT_EQ(config_byte(u"ID_OPRA_DURA_SE"), 3);
  ASSERT_EQ(load_settings_from_device(-1), 0);
  EXPECT_EQ(current(u"ID_OPRA_DURA_SE"), "3 s");
  EXPECT_EQ(user(u"ID_OPRA_DURA_SE"), "");
}

TEST_F(Values, DelimiterAndReverseCharacters) {
  use_values_map();
  struct Case {
    int byte;
    const char* current;
    const char* user;
  } delimiters[] = {{0, "None", ""}, {',', ",", ""}, {' ', "SPACE", ""}, {0x09, "User Define", "[TAB]"}, {'#', "User Define", "#"}};
  for (const Case& c : delimiters) {
    put(u"ID_BT_DELIMITER", c.byte);
    ASSERT_EQ(load_settings_from_device(-1), 0);
    EXPECT_EQ(current(u"ID_BT_DELIMITER"), c.current) << c.byte;
    EXPECT_EQ(user(u"ID_BT_DELIMITER"), c.user) << c.byte;
    // 0x55 dirties the byte, so that the store must rewrite the case's value.
    put(u"ID_BT_DELIMITER", 0x55);
    ASSERT_EQ(store_settings_to_device(), 0);
    EXPECT_EQ(config_byte(u"ID_BT_DELIMITER"), c.byte);
  }

  // 0xFF loads as User Define "[255]" and not as None.
  Case reverse[] = {{0, "None", ""}, {'S', "Standard", ""}, {'X', "User Define", "X"}, {0xFF, "User Define", "[255]"}};
  for (const Case& c : reverse) {
    put(u"ID_OPRA_NOREVERSECHAR", c.byte);
    ASSERT_EQ(load_settings_from_device(-1), 0);
    EXPECT_EQ(current(u"ID_OPRA_NOREVERSECHAR"), c.current) << c.byte;
    EXPECT_EQ(user(u"ID_OPRA_NOREVERSECHAR"), c.user) << c.byte;
  }
  // Stored: a user text's byte; else 0xFF, then the marker for an option
  // other than the first. The configuration takes the "None" bits.
  PutRecord* rec = &record_puts();
  set_current(u"ID_OPRA_NOREVERSECHAR", u"Standard");
  set_user(u"ID_OPRA_NOREVERSECHAR", u"");
  set_current(u"ID_OPRA_REVERSECHAR", u"None");
  set_user(u"ID_OPRA_REVERSECHAR", u"");
  set_current(u"ID_OPRA_REVERSECHARCFG", u"Mode 1");
  ASSERT_EQ(store_settings_to_device(), 0);
  std::string no_rev = std::to_string(param(u"ID_OPRA_NOREVERSECHAR"));
  // Standard goes first as 255 through put_ConfigParam, and the byte ends as 'S'.
  EXPECT_TRUE(rec->called("put_ConfigParam " + no_rev + " 255"));
  EXPECT_EQ(config_byte(u"ID_OPRA_NOREVERSECHAR"), 'S');
  EXPECT_EQ(config_byte(u"ID_OPRA_REVERSECHAR"), 0xFF);
  // The configuration byte follows Mode 1 and which of the two characters is at None; the expected
  // bits change when that swaps below.
  EXPECT_EQ(config_byte(u"ID_OPRA_REVERSECHARCFG"), 0x01 | 0x04 | 0x10);
  set_current(u"ID_OPRA_REVERSECHAR", u"User Define");
  set_user(u"ID_OPRA_REVERSECHAR", u"[ENTER]");
  set_current(u"ID_OPRA_NOREVERSECHAR", u"None");
  ASSERT_EQ(store_settings_to_device(), 0);
  // "[ENTER]" stores 13.
  EXPECT_EQ(config_byte(u"ID_OPRA_REVERSECHAR"), 13);
  EXPECT_EQ(config_byte(u"ID_OPRA_REVERSECHARCFG"), 0x01 | 0x08 | 0x20);
  put(u"ID_OPRA_REVERSECHARCFG", 0xFE);
  ASSERT_EQ(load_settings_from_device(-1), 0);
  EXPECT_EQ(current(u"ID_OPRA_REVERSECHARCFG"), "Mode 2");  // the low two bits
}

TEST_F(Values, HostInterfaceShowsItsEntry) {
  select(u"KESTRAVON A334", u"1.00.05");
  ASSERT_EQ(load_settings_from_device(-1), 0);
  // The model's list is HOST_AD: entries by the code itself.
  int code = plenzo::decimal_value(plenzo::current_text(cell(u"ID_HOSTINTERFACE")));
  const char* host_ad[] = {"None", "RS-232", "USB Virtual COM", "PS2 Keyboard (Notebook)", "PS2 Keyboard",
                           "PS2 Keyboard (Slow)", "USB Virtual COM (Laser Emulation)", "USB HID Keyboard",
                           "USB HID Keyboard (Merge)"};
  ASSERT_LT(code, 9);
  EXPECT_EQ(user(u"ID_HOSTINTERFACE"), host_ad[code]);

  // A code the list does not reach gives no entry, however far out.
  TestMap m;
  m.params = {"0,255,HostCode"};
  // Makes the row numeric over a 0 to 255 parameter, so that codes beyond the list can be put.
  m.replace = {{"ID_HOSTINTERFACE,Host Interface,COMBOX,0|1|2|3|4|5|6|7|8|9|10|11|12|13|14|15|16|17|18,OutputInterface",
                "ID_HOSTINTERFACE,Host Interface,NUMINPUT,0|255,HostCode,0"}};
  load_map(m.text());
  select(u"KESTRAVON A334", u"1.00.05");
  for (int c : {2, 8, 9, 31, 32, 200}) {
    put(u"ID_HOSTINTERFACE", c);
    ASSERT_EQ(load_settings_from_device(-1), 0);
    EXPECT_EQ(current(u"ID_HOSTINTERFACE"), std::to_string(c));
    // Codes of 9 and above, however far out, give an empty user text.
    EXPECT_EQ(user(u"ID_HOSTINTERFACE"), c < 9 ? host_ad[c] : "") << c;
  }
}

TEST_F(Values, SettingAnOption) {
  select(u"KESTRAVON A334", u"1.00.05");
  int32_t present = id(u"ID_OPRA_PRESENT");
  set_current(u"ID_OPRA_PRESENT", u"Normal");
  cell(u"ID_OPRA_PRESENT").modified_flag = 0;
  plenzo::set_setting_value(present, 0);  // already shown: the flag stays
  EXPECT_EQ(cell(u"ID_OPRA_PRESENT").modified_flag, 0);
  // An option past the list, the unknown id 999 and id 0 change neither the text nor the flag.
  plenzo::set_setting_value(present, 2);  // no such option
  plenzo::set_setting_value(999, 1);
  plenzo::set_setting_value(0, 1);
  EXPECT_EQ(current(u"ID_OPRA_PRESENT"), "Normal");
  EXPECT_EQ(cell(u"ID_OPRA_PRESENT").modified_flag, 0);
  plenzo::set_setting_value(present, 1);
  EXPECT_EQ(current(u"ID_OPRA_PRESENT"), "Presentation");
  EXPECT_EQ(cell(u"ID_OPRA_PRESENT").modified_flag, 1);

  // The option index of a stored combo compares up to each option's '\'.
  kv::scan::SettingCell c{};
  plenzo::set_current_text(c, u"B");
  std::u16string options = u"A\\1|B\\2|C";
  std::copy(options.begin(), options.end(), c.options);
  c.control_type = kv::scan::kControlCombox;
  // Options "A\1|B\2|C": "B" matches the second option up to its backslash, giving index 1; as a
  // numeric input no option matches and the result is the option count, 3.
  EXPECT_EQ(plenzo::stored_option_index(c), 1);
  c.control_type = kv::scan::kControlNumInput;
  EXPECT_EQ(plenzo::stored_option_index(c), 3);  // none: the count
}

TEST_F(Values, ModifiedFlags) {
  select(u"KESTRAVON A334", u"1.00.05");
  ASSERT_EQ(load_settings_from_device(-1), 0);
  // A full load flags rows as modified.
  EXPECT_EQ(plenzo::is_configuration_modified(), 1);
  plenzo::clear_modified_flags();
  EXPECT_EQ(plenzo::is_configuration_modified(), 0);
  // The last row of the map counts too.
  cell(u"ID_RULE_MAX_9").modified_flag = 1;
  EXPECT_EQ(plenzo::is_configuration_modified(), 1);
  plenzo::clear_modified_flags();
  EXPECT_EQ(cell(u"ID_RULE_MAX_9").modified_flag, 0);
}

TEST_F(Values, DateAndTimeForTheScannerClock) {
  select(u"KESTRAVON A334", u"1.00.05");
  kv::scan::SettingCell& c = cell(u"ID_TS_SETDATE");
  // keep_flag 0 lets store_settings_date_time parse the row.
  c.keep_flag = 0;
  struct Case {
    const char16_t* text;
    int result;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  } cases[] = {
      {u"2024/05/06 07:08", 1, 2024, 5, 6, 7, 8},
      {u"999/12/31 23:59", 1, 999, 12, 31, 23, 59},  // 15 characters: a '0' goes in front
      {u"2024/02/29 00:00", 1, 2024, 2, 29, 0, 0},
      {u"2024/13/06 07:08", 0},
      {u"2023/02/29 07:08", 0},
      {u"2024/04/31 07:08", 0},
      {u"2024/05/06 24:00", 0},
      {u"2024/05/06 07:60", 0},
      {u"2024/05/06", 0},
      {u"2024/05/06 07:0x", 0},
      {u"", 0},
  };
  for (const Case& k : cases) {
    plenzo::set_current_text(c, k.text);
    plenzo::SettingDateTime before = plenzo::setting_date_time();
    EXPECT_EQ(plenzo::store_settings_date_time(), k.result) << u8(k.text);
    const plenzo::SettingDateTime& r = plenzo::setting_date_time();
    if (k.result == 1) {
      EXPECT_EQ(r.year, k.year);
      EXPECT_EQ(r.month, k.month);
      EXPECT_EQ(r.day, k.day);
      EXPECT_EQ(r.hour, k.hour);
      EXPECT_EQ(r.minute, k.minute);
    } else {
      // A rejected text leaves the stored date and time byte-for-byte as they were.
      EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0) << u8(k.text);
    }
  }
  plenzo::set_current_text(c, u"2024/05/06 07:08");
  c.keep_flag = 1;
  // With keep_flag set, nothing is taken and the result is 0.
  EXPECT_EQ(plenzo::store_settings_date_time(), 0);

  // A load writes the present time, flagged.
  c.modified_flag = 0;
  ASSERT_EQ(load_settings_from_device(-1), 0);
  c.keep_flag = 0;
  // 16 characters, the width of "2024/05/06 07:08".
  EXPECT_EQ(u8(plenzo::current_text(c)).size(), 16u);
  EXPECT_EQ(c.modified_flag, 1);
  EXPECT_EQ(plenzo::store_settings_date_time(), 1);
  // The load wrote the present time, so the year can be no earlier than 2024.
  EXPECT_GE(plenzo::setting_date_time().year, 2024);
}

}  // namespace
}  // namespace kv::test
