// Converters between list indices of the setting pages and the bytes the
// scanner stores. Each converted parameter has a decoder (stored bytes -> list
// index) and an encoder (list index -> stored bytes).
//
// Every function takes the byte offset of its own parameter in the
// ParameterImage (0..4095, as param_offset gives it); the other parameters a
// converter touches are found by name and are skipped when the selected
// version lacks them. Encoders return 0, 19 (index refused, nothing stored)
// or 1 (SerialTimeout). A configuration must be selected first: converters
// that depend on the model ask ModelHasFeature with the selected module and
// version names.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kv::scan {

using Decoder = uint8_t (*)(int offset);
using Encoder = int32_t (*)(uint8_t index, int offset);

// One converted parameter as get_ConfigParam / put_ConfigParam dispatch it.
struct Conversion {
  const char* param;
  Decoder decode;  // nullptr: the stored byte is the list index
  Encoder encode;
};
// The conversion of a parameter name, or nullptr.
const Conversion* find_conversion(std::string_view param);
// The conversion for a parameter index of the selected map, or nullptr.
const Conversion* find_conversion_by_index(int index);
// The conversion of `index` in a generation's own table, or nullptr.
const Conversion* find_conversion_in(const Conversion* table, size_t count, int index);

// How get_ConfigParam / put_ConfigParam find the conversion of an index.
using ConversionFinder = const Conversion* (*)(int index);
// The generic access of get_ConfigParam and put_ConfigParam (parameter_image.h)
// through a generation's conversions.
int32_t GetConfigParamThrough(int32_t index, ConversionFinder find);
int32_t PutConfigParamThrough(int32_t index, int32_t value, ConversionFinder find);

uint8_t DecodeTriggerMode(int offset);
int32_t EncodeTriggerMode(uint8_t index, int offset);
uint8_t DecodeAimerAutoOn(int offset);
int32_t EncodeAimerAutoOn(uint8_t index, int offset);
uint8_t DecodeTriggerDelay(int offset);
int32_t EncodeTriggerDelay(uint8_t index, int offset);
uint8_t DecodeHHellDecodeLSCtrl(int offset);
int32_t EncodeHHellDecodeLSCtrl(uint8_t index, int offset);
uint8_t DecodeHHellDecodeLSCtrlILL(int offset);
int32_t EncodeHHellDecodeLSCtrlILL(uint8_t index, int offset);
uint8_t DecodeHFreeDecodeLSCtrl(int offset);
int32_t EncodeHFreeDecodeLSCtrl(uint8_t index, int offset);
uint8_t DecodeLightSrcDurationLo(int offset);
int32_t EncodeLightSrcDurationLo(uint8_t index, int offset);
uint8_t DecodeKeyboardStyle(int offset);
int32_t EncodeKeyboardStyle(uint8_t index, int offset);
uint8_t DecodeBaudrate(int offset);
int32_t EncodeBaudrate(uint8_t index, int offset);
uint8_t DecodeOutputInterface(int offset);
int32_t EncodeOutputInterface(uint8_t index, int offset);
uint8_t DecodeUARTDataFormat(int offset);
int32_t EncodeUARTDataFormat(uint8_t index, int offset);
uint8_t DecodeUARTRTSCTSOnOff(int offset);
int32_t EncodeUARTRTSCTSOnOff(uint8_t index, int offset);
uint8_t DecodeBeeperGRPitch(int offset);
int32_t EncodeBeeperGRPitch(uint8_t index, int offset);
uint8_t DecodeSerialTimeout(int offset);
int32_t EncodeSerialTimeout(uint8_t index, int offset);
uint8_t DecodeHandFreeTimeout(int offset);
int32_t EncodeHandFreeTimeout(uint8_t index, int offset);
uint8_t DecodeKeyboardLayout(int offset);
int32_t EncodeKeyboardLayout(uint8_t index, int offset);
uint8_t DecodeDollarSignControl(int offset);
int32_t EncodeDollarSignControl(uint8_t index, int offset);
uint8_t DecodePresentation(int offset);
int32_t EncodePresentation(uint8_t index, int offset);
uint8_t DecodeFixMntNGBeepOn(int offset);
int32_t EncodeFixMntNGBeepOn(uint8_t index, int offset);
uint8_t DecodeAddonVoting(int offset);
int32_t EncodeAddonVoting(uint8_t index, int offset);
uint8_t DecodePostAUSCustomFmt(int offset);
int32_t EncodePostAUSCustomFmt(uint8_t index, int offset);
uint8_t DecodeBTQuantityOutput(int offset);  // also turns a stored 0xFF format into 0
int32_t EncodeBTQuantityOutput(uint8_t index, int offset);
uint8_t DecodeBTMinRSSI2D(int offset);
int32_t EncodeBTMinRSSI2D(uint8_t index, int offset);
uint8_t DecodeCodePageEncode(int offset);
int32_t EncodeCodePageEncode(uint8_t index, int offset);
uint8_t DecodeCodePageOutput(int offset);
int32_t EncodeCodePageOutput(uint8_t index, int offset);
uint8_t DecodeComCodepageOutput(int offset);
int32_t EncodeComCodepageOutput(uint8_t index, int offset);
int32_t EncodeBatchOutputFormat(uint8_t index, int offset);
// Formulas: 1 for a zero byte and back; (byte - 1) / 2 and 2 x index + 1;
// byte - 1 and index + 1; the index stored as it is.
uint8_t DecodeInverted(int offset);
int32_t EncodeInverted(uint8_t index, int offset);
uint8_t DecodeOddSteps(int offset);
int32_t EncodeOddSteps(uint8_t index, int offset);
uint8_t DecodePlusOne(int offset);
int32_t EncodePlusOne(uint8_t index, int offset);
int32_t EncodePlain(uint8_t index, int offset);

// Code-page tables: direction 1 maps a list index to a stored value (0 past
// the table), direction 2 a stored value to the first list index holding it
// (0 when none).
inline constexpr int kToStored = 1;
inline constexpr int kToListIndex = 2;
int MapCodePageEncode(int direction, int value);
int MapCodePageOutput(int direction, int value);
int MapComCodepageOutput(int direction, int value);

// The OutputInterface list index of the ParameterImage, and storing one;
// for the download worker, which keeps the interface across a merge. 0 / no
// effect when the selected version lacks OutputInterface.
uint8_t CurrentOutputInterface();
int32_t StoreOutputInterface(uint8_t index);

}  // namespace kv::scan
