// Value tables of the parameter converters (converter_tables.cpp), read by
// converters.cpp.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace kv::scan::tables {

// List index k stores values[k].
struct ValueList {
  std::span<const uint8_t> values;
};

extern const ValueList kTriggerDelay;
extern const ValueList kKeyboardStyle;
extern const ValueList kBaudrate;
extern const ValueList kUartDataFormat;
extern const ValueList kSerialTimeout;
extern const ValueList kPresentation;
extern const ValueList kAddonVoting;
extern const ValueList kTriggerMode;
extern const ValueList kDollarSign;      // models other than HOST_AD_OLD
extern const ValueList kKeyboardLayout;  // indices 0..16; 17 and 18 by rule
extern const ValueList kCodePageEncode;
extern const ValueList kCodePageOutput;
extern const ValueList kComCodepageOutput;
extern const ValueList kRssiLevels;      // indices 1..4 of eBTMinRSSI2D

// One row of an output-interface table; -1 = byte not named by the row.
struct OutputRow {
  int index;
  int oi, nb, um, ibm, le, kl, sl;
};
extern const std::span<const OutputRow> kOutputOld;       // HOST_AD_OLD
extern const std::span<const OutputRow> kOutputAd;        // HOST_AD
extern const std::span<const OutputRow> kOutputOrdinary;  // every other model

}  // namespace kv::scan::tables
