// The converters between list indices and stored bytes: one table row per
// branch, then the conversions as the plain exports apply them.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "paramimage_fixture.h"
#include "scan/converters.h"

using namespace kv::scan;
using paramimage_test::ParamImageTest;

namespace {

using Bytes = std::vector<std::pair<const char*, int>>;

// Marks a decode row in Row.index. Encode rows use list indices of 0 or more, so -1 cannot clash
// with them.
constexpr int kDecode = -1;

// Each row checks one branch: the named bytes are set on a 0x55 image, then the conversion decodes
// the parameter or encodes the index, and result and after are compared. Bytes are named by
// parameter, so their offsets come from the model selected for that row.
struct Row {
  const char* model;  // fixture model: AD, ST, OLD, RS
  const char* param;  // the converted parameter
  Bytes before;       // bytes set first (all others 0x55)
  int index;          // list index to encode, or kDecode
  int result;         // decoded list index, or the encoder's result
  Bytes after;        // bytes expected afterwards
  const char* note;
};

// HandFreeTimeout stores 4 * index + 6, so index 3 stores 18 and index 4 stores 0. Decoding 22
// gives (22 - 6) / 4 = 4, while decoding 1 gives -5 / 4, which truncates to -1 and comes back as
// 255. eTriggerDelay reports 19 for values outside its list both ways. Rows of one model sit
// together, so the loop re-selects only at the few places where the model changes.
const Row kRows[] = {
    // eTriggerDelay: the value list, 19 both ways outside it.
    {"AD", "eTriggerDelay", {{"eTriggerDelay", 8}}, kDecode, 2, {}, "listed byte"},
    {"AD", "eTriggerDelay", {{"eTriggerDelay", 3}}, kDecode, 19, {}, "byte outside the list"},
    {"AD", "eTriggerDelay", {}, 7, 0, {{"eTriggerDelay", 40}}, "listed index"},
    {"AD", "eTriggerDelay", {}, 8, 19, {{"eTriggerDelay", 0x55}}, "index outside: nothing stored"},
    // KeyboardStyle
    {"AD", "KeyboardStyle", {{"KeyboardStyle", 6}}, kDecode, 2, {}, "listed byte"},
    {"AD", "KeyboardStyle", {{"KeyboardStyle", 5}}, kDecode, 0, {}, "byte outside: 0"},
    {"AD", "KeyboardStyle", {}, 2, 0, {{"KeyboardStyle", 6}}, "listed index"},
    {"AD", "KeyboardStyle", {}, 3, 0, {{"KeyboardStyle", 0x55}}, "index outside: nothing stored"},
    // Baudrate
    {"AD", "Baudrate", {{"Baudrate", 0}}, kDecode, 7, {}, "300 baud"},
    {"AD", "Baudrate", {{"Baudrate", 12}}, kDecode, 2, {}, "byte outside: 2"},
    {"AD", "Baudrate", {}, 2, 0, {{"Baudrate", 5}}, "9600 baud"},
    {"AD", "Baudrate", {}, 10, 0, {{"Baudrate", 0x55}}, "index outside: nothing stored"},
    // UARTDataFormat
    {"AD", "UARTDataFormat", {{"UARTDataFormat", 8}}, kDecode, 1, {}, "listed byte"},
    {"AD", "UARTDataFormat", {{"UARTDataFormat", 0}}, kDecode, 0, {}, "byte outside: 0"},
    {"AD", "UARTDataFormat", {}, 14, 0, {{"UARTDataFormat", 15}}, "last index"},
    {"AD", "UARTDataFormat", {}, 15, 0, {{"UARTDataFormat", 0x55}}, "index outside: nothing stored"},
    // SerialTimeout answers 1 up to index 72
    {"AD", "SerialTimeout", {{"SerialTimeout", 97}}, kDecode, 11, {}, "listed byte"},
    {"AD", "SerialTimeout", {{"SerialTimeout", 2}}, kDecode, 0, {}, "byte outside: 0"},
    {"AD", "SerialTimeout", {}, 0, 1, {{"SerialTimeout", 1}}, "listed index gives 1"},
    {"AD", "SerialTimeout", {}, 72, 1, {{"SerialTimeout", 0x55}}, "index outside up to 72: 1"},
    {"AD", "SerialTimeout", {}, 73, 0, {{"SerialTimeout", 0x55}}, "index above 72: 0"},
    // PRESENTATION
    {"AD", "PRESENTATION", {{"PRESENTATION", 1}}, kDecode, 1, {}, "listed byte"},
    {"AD", "PRESENTATION", {{"PRESENTATION", 7}}, kDecode, 0, {}, "byte outside: 0"},
    {"AD", "PRESENTATION", {}, 0, 0, {{"PRESENTATION", 2}}, "listed index"},
    {"AD", "PRESENTATION", {}, 5, 0, {{"PRESENTATION", 2}}, "index outside stores 2"},
    // eAddonVoting
    {"AD", "eAddonVoting", {{"eAddonVoting", 8}}, kDecode, 2, {}, "listed byte"},
    {"AD", "eAddonVoting", {{"eAddonVoting", 7}}, kDecode, 7, {}, "byte outside: the byte"},
    {"AD", "eAddonVoting", {}, 13, 0, {{"eAddonVoting", 30}}, "last index"},
    {"AD", "eAddonVoting", {}, 14, 0, {{"eAddonVoting", 0x55}}, "index outside: nothing stored"},
    // Bits 0 and 1 of one byte
    {"AD", "eHHellDecodeLSCtrl", {{"eHHellDecodeLSCtrl", 3}}, kDecode, 1, {}, "bit 0 set"},
    {"AD", "eHHellDecodeLSCtrl", {{"eHHellDecodeLSCtrl", 2}}, kDecode, 0, {}, "bit 0 clear"},
    {"AD", "eHHellDecodeLSCtrl", {{"eHHellDecodeLSCtrl", 0x82}}, 1, 0, {{"eHHellDecodeLSCtrl", 0x83}}, "set bit 0"},
    {"AD", "eHHellDecodeLSCtrl", {{"eHHellDecodeLSCtrl", 0x83}}, 0, 0, {{"eHHellDecodeLSCtrl", 0x82}}, "clear bit 0"},
    {"AD", "eHHellDecodeLSCtrlILL", {{"eHHellDecodeLSCtrlILL", 2}}, kDecode, 1, {}, "bit 1 set"},
    {"AD", "eHHellDecodeLSCtrlILL", {{"eHHellDecodeLSCtrlILL", 1}}, kDecode, 0, {}, "bit 1 clear"},
    {"AD", "eHHellDecodeLSCtrlILL", {{"eHHellDecodeLSCtrlILL", 1}}, 1, 0, {{"eHHellDecodeLSCtrlILL", 3}}, "set bit 1"},
    {"AD", "eHHellDecodeLSCtrlILL", {{"eHHellDecodeLSCtrlILL", 3}}, 0, 0, {{"eHHellDecodeLSCtrlILL", 1}}, "clear bit 1"},
    // eHFreeDecodeLSCtrl
    {"AD", "eHFreeDecodeLSCtrl", {{"eHFreeDecodeLSCtrl", 3}}, kDecode, 1, {}, "3 is on"},
    {"AD", "eHFreeDecodeLSCtrl", {{"eHFreeDecodeLSCtrl", 1}}, kDecode, 0, {}, "other bytes off"},
    {"AD", "eHFreeDecodeLSCtrl", {}, 1, 0, {{"eHFreeDecodeLSCtrl", 3}}, "on stores 3"},
    {"AD", "eHFreeDecodeLSCtrl", {}, 0, 0, {{"eHFreeDecodeLSCtrl", 2}}, "off stores 2"},
    // eLightSrcDurationLo with its high byte just before it
    {"AD", "eLightSrcDurationLo", {{"eLightSrcDurationLo", 5}}, kDecode, 1, {}, "non-zero"},
    {"AD", "eLightSrcDurationLo", {{"eLightSrcDurationLo", 0}}, kDecode, 0, {}, "zero"},
    {"AD", "eLightSrcDurationLo", {}, 1, 0, {{"eLightSrcDurationLo", 0xFF}, {"eLightSrcDurationHi", 0}}, "long"},
    {"AD", "eLightSrcDurationLo", {}, 0, 0, {{"eLightSrcDurationLo", 0}, {"eLightSrcDurationHi", 0}}, "short"},
    // HandFreeTimeout
    {"AD", "HandFreeTimeout", {{"HandFreeTimeout", 0}}, kDecode, 4, {}, "0 is never"},
    {"AD", "HandFreeTimeout", {{"HandFreeTimeout", 22}}, kDecode, 4, {}, "(22 - 6) / 4"},
    {"AD", "HandFreeTimeout", {{"HandFreeTimeout", 1}}, kDecode, 255, {}, "(1 - 6) / 4 truncates to -1"},
    {"AD", "HandFreeTimeout", {}, 3, 0, {{"HandFreeTimeout", 18}}, "4 x 3 + 6"},
    {"AD", "HandFreeTimeout", {}, 4, 0, {{"HandFreeTimeout", 0}}, "never stores 0"},
    // BeeperGRPitch with BeeperGROnOff
    {"AD", "BeeperGRPitch", {{"BeeperGROnOff", 0}, {"BeeperGRPitch", 2}}, kDecode, 0, {}, "beep off"},
    {"AD", "BeeperGRPitch", {{"BeeperGROnOff", 1}, {"BeeperGRPitch", 2}}, kDecode, 2, {}, "beep on"},
    {"AD", "BeeperGRPitch", {}, 2, 0, {{"BeeperGROnOff", 1}, {"BeeperGRPitch", 2}}, "pitch switches on"},
    {"AD", "BeeperGRPitch", {}, 0, 0, {{"BeeperGROnOff", 0}, {"BeeperGRPitch", 0}}, "0 switches off"},
    // TriggerMode with RereadDelay and eAimerAutoOn
    {"AD", "TriggerMode", {{"TriggerMode", 7}}, kDecode, 5, {}, "listed byte"},
    {"AD", "TriggerMode", {{"TriggerMode", 3}}, kDecode, 1, {}, "byte outside: 1"},
    {"AD", "TriggerMode", {}, 5, 0, {{"TriggerMode", 7}, {"eAimerAutoOn", 0}, {"RereadDelay", 1}}, "no-aimer mode"},
    {"AD", "TriggerMode", {}, 1, 0, {{"TriggerMode", 0}, {"eAimerAutoOn", 1}, {"RereadDelay", 1}}, "aimer mode"},
    {"AD", "TriggerMode", {}, 9, 19, {{"TriggerMode", 0x55}, {"eAimerAutoOn", 0x55}, {"RereadDelay", 1}},
     "index outside: 19 after RereadDelay"},
    // eAimerAutoOn with TriggerMode
    {"AD", "eAimerAutoOn", {{"TriggerMode", 3}, {"eAimerAutoOn", 0}}, kDecode, 2, {}, "trigger byte 3"},
    {"AD", "eAimerAutoOn", {{"TriggerMode", 0}, {"eAimerAutoOn", 4}}, kDecode, 1, {}, "non-zero"},
    {"AD", "eAimerAutoOn", {{"TriggerMode", 0}, {"eAimerAutoOn", 0}}, kDecode, 0, {}, "zero"},
    {"AD", "eAimerAutoOn", {{"TriggerMode", 1}, {"eAimerAutoOn", 7}}, 1, 0, {{"TriggerMode", 1}, {"eAimerAutoOn", 7}},
     "other trigger modes: nothing"},
    {"AD", "eAimerAutoOn", {{"TriggerMode", 0}}, 2, 0, {{"TriggerMode", 3}, {"eAimerAutoOn", 0}}, "auto"},
    {"AD", "eAimerAutoOn", {{"TriggerMode", 3}}, 1, 0, {{"TriggerMode", 0}, {"eAimerAutoOn", 1}}, "on"},
    {"AD", "eAimerAutoOn", {{"TriggerMode", 3}}, 0, 0, {{"TriggerMode", 0}, {"eAimerAutoOn", 0}}, "off"},
    {"AD", "eAimerAutoOn", {{"TriggerMode", 0}}, 3, 19, {{"TriggerMode", 0}, {"eAimerAutoOn", 0x55}}, "index outside"},
    // Flow control over three bytes
    {"AD", "UARTRTSCTSOnOff", {{"UARTRTSCTSOnOff", 1}, {"UARTXOnOff", 0}, {"UARTAckNak", 0}}, kDecode, 1, {}, "RTS/CTS"},
    {"AD", "UARTRTSCTSOnOff", {{"UARTRTSCTSOnOff", 0}, {"UARTXOnOff", 0}, {"UARTAckNak", 1}}, kDecode, 2, {}, "ACK/NAK"},
    {"AD", "UARTRTSCTSOnOff", {{"UARTRTSCTSOnOff", 0}, {"UARTXOnOff", 1}, {"UARTAckNak", 0}}, kDecode, 3, {}, "XON/XOFF"},
    {"AD", "UARTRTSCTSOnOff", {{"UARTRTSCTSOnOff", 1}, {"UARTXOnOff", 1}, {"UARTAckNak", 0}}, kDecode, 0, {}, "mixed"},
    {"AD", "UARTRTSCTSOnOff", {}, 2, 0, {{"UARTRTSCTSOnOff", 0}, {"UARTXOnOff", 0}, {"UARTAckNak", 1}}, "ACK/NAK"},
    {"AD", "UARTRTSCTSOnOff", {}, 0, 0, {{"UARTRTSCTSOnOff", 0}, {"UARTXOnOff", 0}, {"UARTAckNak", 0}}, "none"},
    {"AD", "UARTRTSCTSOnOff", {}, 4, 0, {{"UARTRTSCTSOnOff", 0x55}, {"UARTAckNak", 0x55}}, "index outside"},
    // Batch output format and quantity output
    {"ST", "eBatchOutputFormat", {}, 2, 0, {{"eBatchOutputFormat", 2}, {"BTQuantityOutput", 1}}, "format on"},
    {"ST", "eBatchOutputFormat", {}, 0, 0, {{"eBatchOutputFormat", 0}, {"BTQuantityOutput", 0}}, "format off"},
    {"ST", "BTQuantityOutput", {{"eBatchOutputFormat", 0xFF}}, kDecode, 0, {{"eBatchOutputFormat", 0}},
     "stored 0xFF becomes 0"},
    {"ST", "BTQuantityOutput", {{"eBatchOutputFormat", 2}}, kDecode, 2, {}, "the format byte"},
    {"ST", "BTQuantityOutput", {}, 2, 0, {{"BTQuantityOutput", 1}, {"eBatchOutputFormat", 2}}, "separate record"},
    {"ST", "BTQuantityOutput", {}, 0, 0, {{"BTQuantityOutput", 0}, {"eBatchOutputFormat", 0}}, "off"},
    {"ST", "BTQuantityOutput", {}, 3, 0, {{"BTQuantityOutput", 0x55}, {"eBatchOutputFormat", 0x55}}, "index outside"},
    // Signal level with its enable byte two bytes before it
    {"ST", "eBTMinRSSI2D", {{"eBTMinRSSI2DEnable", 0}, {"eBTMinRSSI2D", 0xF0}}, kDecode, 0, {}, "disabled"},
    {"ST", "eBTMinRSSI2D", {{"eBTMinRSSI2DEnable", 1}, {"eBTMinRSSI2D", 0xF0}}, kDecode, 2, {}, "-16"},
    {"ST", "eBTMinRSSI2D", {{"eBTMinRSSI2DEnable", 1}, {"eBTMinRSSI2D", 0x33}}, kDecode, 0, {}, "unknown level"},
    {"ST", "eBTMinRSSI2D", {{"eBTMinRSSI2DEnable", 1}, {"eBTMinRSSI2D", 0xF4}}, 0, 0,
     {{"eBTMinRSSI2DEnable", 0}, {"eBTMinRSSI2D", 0xF4}}, "off keeps the level"},
    {"ST", "eBTMinRSSI2D", {}, 4, 0, {{"eBTMinRSSI2DEnable", 1}, {"eBTMinRSSI2D", 0xF8}}, "-8"},
    {"ST", "eBTMinRSSI2D", {}, 6, 0, {{"eBTMinRSSI2DEnable", 1}, {"eBTMinRSSI2D", 0x55}}, "index above: enable only"},
    // Australia Post custom format over three bytes
    {"AD", "ePostAUSCustomFmtAuto", {{"ePostAUSCustomFmtAuto", 1}}, kDecode, 3, {}, "auto"},
    {"AD", "ePostAUSCustomFmtAuto", {{"ePostAUSCustomFmtAuto", 0}, {"ePostAUSCustomFmtHi", 0xFF}}, kDecode, 0, {}, "none"},
    {"AD", "ePostAUSCustomFmtAuto", {{"ePostAUSCustomFmtAuto", 0}, {"ePostAUSCustomFmtHi", 0}}, kDecode, 1, {}, "numeric"},
    {"AD", "ePostAUSCustomFmtAuto", {{"ePostAUSCustomFmtAuto", 0}, {"ePostAUSCustomFmtHi", 0x7F}}, kDecode, 2, {}, "alpha"},
    {"AD", "ePostAUSCustomFmtAuto", {{"ePostAUSCustomFmtAuto", 0}, {"ePostAUSCustomFmtHi", 5}}, kDecode, 5, {}, "other Hi"},
    {"AD", "ePostAUSCustomFmtAuto", {}, 2, 0,
     {{"ePostAUSCustomFmtAuto", 0}, {"ePostAUSCustomFmtHi", 0x7F}, {"ePostAUSCustomFmtLo", 0xFF}}, "alpha"},
    {"AD", "ePostAUSCustomFmtAuto", {}, 3, 0,
     {{"ePostAUSCustomFmtAuto", 1}, {"ePostAUSCustomFmtHi", 0}, {"ePostAUSCustomFmtLo", 0}}, "auto"},
    {"AD", "ePostAUSCustomFmtAuto", {}, 4, 0, {{"ePostAUSCustomFmtAuto", 0x55}}, "index outside"},
    // No-read beep with the good-read beep switch
    {"AD", "eFixMntNGBeepOn", {{"BeeperGROnOff", 1}, {"eFixMntNGBeepOn", 1}}, kDecode, 1, {}, "both"},
    {"AD", "eFixMntNGBeepOn", {{"BeeperGROnOff", 0}, {"eFixMntNGBeepOn", 0}}, kDecode, 0, {}, "neither"},
    {"AD", "eFixMntNGBeepOn", {{"BeeperGROnOff", 1}, {"eFixMntNGBeepOn", 0}}, kDecode, 2, {}, "good read only"},
    {"AD", "eFixMntNGBeepOn", {{"BeeperGROnOff", 0}, {"eFixMntNGBeepOn", 1}}, kDecode, 3, {}, "no read only"},
    {"AD", "eFixMntNGBeepOn", {}, 3, 0, {{"BeeperGROnOff", 0}, {"eFixMntNGBeepOn", 1}}, "no read only"},
    {"AD", "eFixMntNGBeepOn", {}, 4, 0, {{"BeeperGROnOff", 0x55}, {"eFixMntNGBeepOn", 0x55}}, "index outside"},
    // Currency sign by model
    {"AD", "DollarSignControl", {{"DollarSignControl", 0x80}}, kDecode, 2, {}, "euro"},
    {"AD", "DollarSignControl", {{"DollarSignControl", 0x24}}, kDecode, 0, {}, "unknown sign"},
    {"AD", "DollarSignControl", {}, 3, 0, {{"DollarSignControl", 0xA3}}, "pound"},
    {"AD", "DollarSignControl", {}, 7, 0, {{"DollarSignControl", 0}}, "index outside stores 0"},
    {"OLD", "DollarSignControl", {{"DollarSignControl", 0x80}}, kDecode, 0x80, {}, "old models: the byte"},
    {"OLD", "DollarSignControl", {}, 3, 0, {{"DollarSignControl", 3}}, "old models: the index"},
    // Keyboard layout
    {"AD", "KeyboardLayout", {{"KeyboardLayout", 12}}, kDecode, 7, {}, "listed byte"},
    {"AD", "KeyboardLayout", {{"KeyboardLayout", 17}}, kDecode, 17, {}, "byte 17"},
    {"AD", "KeyboardLayout", {{"KeyboardLayout", 99}}, kDecode, 17, {}, "99 is 17"},
    {"ST", "KeyboardLayout", {{"KeyboardLayout", 99}}, kDecode, 18, {}, "99 is 18 on HOST_ST"},
    {"AD", "KeyboardLayout", {{"KeyboardLayout", 50}}, kDecode, 0, {}, "byte above 17"},
    {"AD", "KeyboardLayout", {}, 13, 0, {{"KeyboardLayout", 1}}, "listed index"},
    {"AD", "KeyboardLayout", {}, 17, 0, {{"KeyboardLayout", 99}}, "17 stores 99"},
    {"ST", "KeyboardLayout", {}, 17, 0, {{"KeyboardLayout", 17}}, "17 stores 17 on HOST_ST"},
    {"ST", "KeyboardLayout", {}, 18, 0, {{"KeyboardLayout", 99}}, "18 stores 99"},
    {"AD", "KeyboardLayout", {}, 19, 0, {{"KeyboardLayout", 0x55}}, "index outside"},
    // Output interface
    {"AD", "OutputInterface", {{"OutputInterface", 7}}, kDecode, 0, {}, "OI 7 is none"},
    {"AD", "OutputInterface", {}, 0, 0, {{"OutputInterface", 7}, {"NotebookKB", 0x55}}, "none stores OI 7 only"},
    {"OLD", "OutputInterface", {}, 18, 0, {{"OutputInterface", 1}, {"NotebookKB", 1}, {"KeyboardLayout", 0x10}},
     "old: notebook alternative"},
    {"OLD", "OutputInterface", {{"OutputInterface", 1}, {"NotebookKB", 1}, {"KeyboardLayout", 0x10}}, kDecode, 18, {},
     "old: KL 0x10 is 18"},
    {"OLD", "OutputInterface", {{"OutputInterface", 1}, {"NotebookKB", 1}, {"KeyboardLayout", 0}}, kDecode, 3, {},
     "old: other KL is 3"},
    {"OLD", "OutputInterface", {{"OutputInterface", 1}, {"NotebookKB", 0}, {"KBSlowOutput", 1}}, kDecode, 4, {},
     "old: SL not looked at"},
    {"OLD", "OutputInterface", {}, 17, 0, {{"OutputInterface", 3}, {"IBMKeyBoardModel", 0x80}}, "old: SurePOS"},
    {"OLD", "OutputInterface", {{"OutputInterface", 3}, {"IBMKeyBoardModel", 0x75}}, kDecode, 12, {}, "old: IBM 0x75"},
    {"AD", "OutputInterface", {{"OutputInterface", 4}, {"LaserEmulation", 0}}, kDecode, 2, {}, "AD: LE 0"},
    {"AD", "OutputInterface", {{"OutputInterface", 4}, {"LaserEmulation", 1}}, kDecode, 6, {}, "AD: LE 1"},
    {"AD", "OutputInterface", {}, 5, 0,
     {{"OutputInterface", 1}, {"NotebookKB", 0}, {"KBSlowOutput", 1}, {"KeyboardLayout", 0}}, "AD: slow keyboard"},
    {"AD", "OutputInterface", {}, 12, 0, {{"OutputInterface", 0x55}}, "AD: index without a row"},
    {"AD", "OutputInterface", {{"OutputInterface", 9}}, kDecode, 0, {}, "no row matches"},
    {"RS", "OutputInterface", {{"OutputInterface", 6}}, kDecode, 2, {}, "ordinary: OI 6"},
    {"RS", "OutputInterface", {{"OutputInterface", 1}, {"NotebookKB", 0}, {"KBSlowOutput", 0}}, kDecode, 4, {},
     "ordinary: fast keyboard"},
    {"RS", "OutputInterface", {}, 7, 0, {{"OutputInterface", 2}, {"UsbMergeData", 1}}, "ordinary: merge"},
    // Code pages
    {"AD", "CodePage_Encode", {{"CodePage_Encode", 44}}, kDecode, 29, {}, "last entry"},
    {"AD", "CodePage_Encode", {}, 1, 0, {{"CodePage_Encode", 16}}, "index 1"},
    {"AD", "CodePage_Output", {{"CodePage_Output", 4}}, kDecode, 0, {}, "value outside: 0"},
    {"AD", "CodePage_Output", {{"CodePage_Output", 48}}, kDecode, 17, {}, "listed value"},
    {"AD", "CodePage_Output", {}, 27, 0, {{"CodePage_Output", 0}}, "index outside stores 0"},
    {"AD", "COM_Codepage_Output", {{"COM_Codepage_Output", 147}}, kDecode, 11, {}, "listed value"},
    {"AD", "COM_Codepage_Output", {}, 8, 0, {{"COM_Codepage_Output", 144}}, "index 8"},
};

// Adds nothing to ParamImageTest; it only gives these tests their own fixture name.
class Converters : public ParamImageTest {};

}  // namespace

TEST_F(Converters, EveryBranch) {
  // Remembers the selected model, so select runs only when a row's model differs from the previous
  // row's.
  std::string selected;
  for (const Row& row : kRows) {
    // The trace names the model, parameter and note, so a failing EXPECT points to its row.
    SCOPED_TRACE(std::string(row.model) + " " + row.param + ": " + row.note);
    if (selected != row.model) {
      select(row.model);
      selected = row.model;
    }
    // Every byte starts at 0x55, so a byte the encoder must leave alone shows up as 0x55 in the
    // row's after list, as in the "nothing stored" rows.
    std::memset(parameter_image(), 0x55, kImageSize);
    // byte(name) resolves the offset through the current model's map, so the before bytes can only
    // be set after select.
    for (const auto& [name, value] : row.before) byte(name) = static_cast<uint8_t>(value);
    // The conversion must exist, and the parameter must have an offset in this model's map. The
    // converter works from off and may reach neighbouring bytes, such as eLightSrcDurationHi at
    // off - 1.
    const Conversion* c = find_conversion(row.param);
    ASSERT_NE(c, nullptr);
    int off = offset(row.param);
    ASSERT_GE(off, 0);
    if (row.index == kDecode) {
      // Only decode rows require a decoder; encode is called without a null check.
      ASSERT_NE(c->decode, nullptr);
      EXPECT_EQ(c->decode(off), row.result);
    } else {
      // The list index is passed as a single byte; every encode row here uses an index below 256.
      EXPECT_EQ(c->encode(static_cast<uint8_t>(row.index), off), row.result);
    }
    // Only the bytes named in after are checked; the rest of the image is not compared.
    for (const auto& [name, value] : row.after) EXPECT_EQ(byte(name), value) << name;
  }
}

TEST_F(Converters, CodePageMapsBothWays) {
  // Each map takes a direction and a value and returns the converted value.
  struct Case { int (*map)(int, int); int direction, value, result; };
  // MapCodePageEncode turns index 29 into 44, and index 30, one past its list, into 0; the reverse
  // turns stored 30 into index 15. Values outside a list, -1, and direction 3 all give 0, so a
  // result of 0 cannot tell a miss from the first entry.
  const Case cases[] = {
      {MapCodePageEncode, kToStored, 0, 0},       {MapCodePageEncode, kToStored, 29, 44},
      {MapCodePageEncode, kToStored, 30, 0},      {MapCodePageEncode, kToListIndex, 30, 15},
      {MapCodePageOutput, kToStored, 26, 57},     {MapCodePageOutput, kToListIndex, 1, 0},
      {MapCodePageOutput, kToListIndex, 4, 0},    {MapComCodepageOutput, kToStored, 31, 57},
      {MapComCodepageOutput, kToStored, 32, 0},   {MapComCodepageOutput, kToListIndex, 20, 12},
      {MapComCodepageOutput, kToStored, -1, 0},   {MapComCodepageOutput, 3, 5, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.map(c.direction, c.value), c.result) << c.direction << " " << c.value;
}

// The conversions as the caller meets them through get_/put_ConfigParam.
TEST_F(Converters, ThroughTheGenericAccessors) {
  // TriggerMode's encoder writes three bytes through the generic put: index 5 stores 7, turns
  // eAimerAutoOn off, and sets RereadDelay to 1 although the test set it to 0.
  select("AD");
  int trig = index("TriggerMode");
  byte("eAimerAutoOn") = 1;
  byte("RereadDelay") = 0;
  EXPECT_EQ(put_ConfigParam(trig, 5), 0);
  EXPECT_EQ(byte("TriggerMode"), 7);
  EXPECT_EQ(byte("eAimerAutoOn"), 0);
  EXPECT_EQ(byte("RereadDelay"), 1);
  // eAimerAutoOn decodes from the bytes that TriggerMode just wrote.
  EXPECT_EQ(get_ConfigParam(index("eAimerAutoOn")), 0);
  byte("TriggerMode") = 3;
  // Stored 3 lies outside TriggerMode's list and reads as 1.
  EXPECT_EQ(get_ConfigParam(trig), 1);
  // Reading and writing back changes the byte.
  EXPECT_EQ(put_ConfigParam(trig, get_ConfigParam(trig)), 0);
  // Index 1 encodes to 0, so a byte of 3 becomes 0 after a read and a write back.
  EXPECT_EQ(byte("TriggerMode"), 0);

  // Baudrate 12 lies outside the list and reads as index 2. Writing 2 stores 5, so the round trip
  // turns 12 into 5.
  byte("Baudrate") = 12;
  EXPECT_EQ(get_ConfigParam(index("Baudrate")), 2);
  EXPECT_EQ(put_ConfigParam(index("Baudrate"), 2), 0);
  EXPECT_EQ(byte("Baudrate"), 5);

  // 4 * 3 + 6 = 18 is stored, and decoding gives (18 - 6) / 4 = 3 again.
  EXPECT_EQ(put_ConfigParam(index("HandFreeTimeout"), 3), 0);
  EXPECT_EQ(byte("HandFreeTimeout"), 18);
  EXPECT_EQ(get_ConfigParam(index("HandFreeTimeout")), 3);

  // A decoded 19 lies above eTriggerDelay's maximum (7) and reads as 0.
  byte("eTriggerDelay") = 3;
  EXPECT_EQ(get_ConfigParam(index("eTriggerDelay")), 0);
  // SerialTimeout passes its encoder's 1 on.
  EXPECT_EQ(put_ConfigParam(index("SerialTimeout"), 3), 1);
  // The byte is still written: index 3 stores 15, although put_ConfigParam returns 1 rather than
  // 0.
  EXPECT_EQ(byte("SerialTimeout"), 15);

  // On OLD, index 18 writes OutputInterface 1 with NotebookKB 1 and KeyboardLayout 0x10, and that
  // combination decodes back to 18.
  select("OLD");
  int oi = index("OutputInterface");
  EXPECT_EQ(put_ConfigParam(oi, 18), 0);
  EXPECT_EQ(byte("OutputInterface"), 1);
  EXPECT_EQ(byte("NotebookKB"), 1);
  EXPECT_EQ(byte("KeyboardLayout"), 0x10);
  EXPECT_EQ(get_ConfigParam(oi), 18);
  // CurrentOutputInterface reads the same 18. StoreOutputInterface(0) stores 7, the byte that
  // decodes as no interface.
  EXPECT_EQ(CurrentOutputInterface(), 18);
  EXPECT_EQ(StoreOutputInterface(0), 0);
  EXPECT_EQ(byte("OutputInterface"), 7);
}

TEST_F(Converters, FormulasOfTheGenericAccessors) {
  select("ST");
  struct Case { const char* param; int stored; int read; int write; int stored_after; };
  // NoPowerOnBeep and TELOLD read stored 0 as 1, and writing 0 stores 1. BTDisVisionTimeout stores
  // 2 * index + 1: writing 3 stores 7, stored 5 reads (5 - 1) / 2 = 2, and stored 0 reads 0.
  // eFixMntOKNGDuration and TransmisionTimes store index + 1: stored 10 reads 9 and writing 9
  // stores 10. eBuzzerVolume and eBatchOutputFormat store the index unchanged.
  const Case cases[] = {
      {"NoPowerOnBeep", 0, 1, 1, 0},        {"NoPowerOnBeep", 3, 0, 0, 1},
      {"TELOLD", 0, 1, 0, 1},               {"BTDisVisionTimeout", 0, 0, 3, 7},
      {"BTDisVisionTimeout", 5, 2, 0, 1},   {"eFixMntOKNGDuration", 10, 9, 9, 10},
      {"eFixMntOKNGDuration", 0, 0, 0, 1},  // 255 lies above the maximum 254
      {"TransmisionTimes", 1, 0, 9, 10},    {"eBuzzerVolume", 2, 2, 3, 3},
      {"eBatchOutputFormat", 2, 2, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.param) + " " + std::to_string(c.stored));
    // The stored byte is set directly at the parameter's offset, bypassing any converter.
    byte(c.param) = static_cast<uint8_t>(c.stored);
    EXPECT_EQ(get_ConfigParam(index(c.param)), c.read);
    EXPECT_EQ(put_ConfigParam(index(c.param), c.write), 0);
    EXPECT_EQ(byte(c.param), c.stored_after);
  }
}

// Every parameter the converters, the mask and the text accessors name must
// be in our map, or its bytes would silently be skipped.
TEST_F(Converters, OurMapNamesEveryParameterTheEngineUses) {
  // Parameters that have an entry in the conversion table.
  const char* const converted[] = {
      "TriggerMode", "eAimerAutoOn", "eTriggerDelay", "eHHellDecodeLSCtrl", "eHHellDecodeLSCtrlILL",
      "eHFreeDecodeLSCtrl", "eLightSrcDurationLo", "KeyboardStyle", "Baudrate", "OutputInterface",
      "UARTDataFormat", "UARTRTSCTSOnOff", "BeeperGRPitch", "SerialTimeout", "HandFreeTimeout",
      "KeyboardLayout", "DollarSignControl", "PRESENTATION", "eFixMntNGBeepOn", "eAddonVoting",
      "ePostAUSCustomFmtAuto", "BTQuantityOutput", "eBTMinRSSI2D", "CodePage_Encode", "CodePage_Output",
      "COM_Codepage_Output", "eBatchOutputFormat", "NoPowerOnBeep", "TELOLD", "BTDisVisionTimeout",
      "eFixMntOKNGDuration", "TransmisionTimes", "eBuzzerVolume"};
  // Bytes the converters reach as neighbours, or that other accessors name, without a conversion
  // of their own.
  const char* const named[] = {
      "RereadDelay", "NotebookKB", "UsbMergeData", "IBMKeyBoardModel", "LaserEmulation", "KBSlowOutput",
      "UARTXOnOff", "UARTAckNak", "BeeperGROnOff", "ePostAUSCustomFmtHi", "ePostAUSCustomFmtLo",
      "RecordSuffix0", "RecordSuffix1", "Preamble", "Postamble", "SerialTriggerOn", "SerialTriggerOff",
      "eFixNGMsg", "BTDevName2D", "BTPinCode", "BTLocalAddr", "eLightSrcDurationHi", "eBTMinRSSI2DEnable"};
  select("ST");
  // Each converted parameter needs a conversion and an offset in ST's map, and the lookup by list
  // index must return the same entry as the lookup by name.
  for (const char* name : converted) {
    EXPECT_NE(find_conversion(name), nullptr) << name;
    EXPECT_GE(offset(name), 0) << name;
    EXPECT_EQ(find_conversion_by_index(index(name)), find_conversion(name)) << name;
  }
  for (const char* name : named) EXPECT_GE(offset(name), 0) << name;
  // The bytes the converters reach "before" their own byte.
  EXPECT_EQ(offset("eLightSrcDurationHi"), offset("eLightSrcDurationLo") - 1);
  EXPECT_EQ(offset("eBTMinRSSI2DEnable"), offset("eBTMinRSSI2D") - 2);
  EXPECT_EQ(index("eBTMinRSSI2DEnable"), index("eBTMinRSSI2D") - 2);
  // A parameter without a converter, here Code39Enable, gives nullptr from the index lookup.
  EXPECT_EQ(find_conversion_by_index(index("Code39Enable")), nullptr);
}
