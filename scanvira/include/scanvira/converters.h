// Scanvira's parameter converters: the parameters whose first-generation
// encoding is not the list index, and the table get_ConfigParam and
// put_ConfigParam dispatch through. Converters take the parameter's offset
// in the ParameterImage, as the engine's do.
#pragma once
#include <cstdint>

#include "scan/converters.h"

namespace kv::scanvira {

// Fixed image bytes.
constexpr int kBuzzerVolumeByte = 1105;
constexpr int kThirdUsbVariantByte = 89;

uint8_t DecodeTriggerMode(int offset);
int32_t EncodeTriggerMode(uint8_t index, int offset);
uint8_t DecodeOutputInterface(int offset);
int32_t EncodeOutputInterface(uint8_t index, int offset);
uint8_t DecodePresentation(int offset);
int32_t EncodePresentation(uint8_t index, int offset);
uint8_t DecodeBTMinRSSI(int offset);
int32_t EncodeBTMinRSSI(uint8_t index, int offset);
uint8_t DecodeBuzzerVolume(int offset);
int32_t EncodeBuzzerVolume(uint8_t index, int offset);

// The conversion of a parameter index of the map, or nullptr.
const kv::scan::Conversion* FindConversion(int index);

// The OutputInterface list index of the ParameterImage, and storing one
// (the download keeps it across the merge); 0 / nothing without the parameter.
uint8_t CurrentOutputInterface();
void StoreOutputInterface(uint8_t index);

}  // namespace kv::scanvira
