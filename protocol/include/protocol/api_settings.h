// Setting groups: symbologies, output and Bluetooth, host interfaces.
//
// Every masked Set/Get takes a FieldMask: bit i selects field i of the
// record (the output and Bluetooth records name their bits below). A Set
// reads the scanner's current values first where an item carries fields the
// mask leaves out, range-tests everything it would send and returns 2
// without sending when a value is refused.
#pragma once
#include <cstdint>

#include "protocol/types.h"

// ---------------------------------------------------------------- symbologies
// Fields in record order; a lower/upper pair is two values of one item.
struct Code39Settings {
  uint8_t item1[6];       // bits 0x01..0x20
  uint8_t lower, upper;   // 0x40, 0x80: 1..98
  uint8_t item4;          // 0x100: 0..3
};
struct CodabarSettings {
  uint8_t item1[4];
  uint8_t lower, upper;
  uint8_t item3;  // 0..6
};
struct UPCSettings {
  uint8_t item1[6];
  uint8_t item2[3];
};
struct EANSettings {
  uint8_t item1[4];
  uint8_t item2[3];
  uint8_t item4;  // 0..7
};
struct IATASettings {
  uint8_t item1[4];
};
struct Interleaved25Settings {
  uint8_t item3[3];
};
struct Code25Settings {
  uint8_t item7[2];
  uint8_t lower, upper;
};
struct Code11Settings {
  uint8_t item1[2];
  uint8_t lower, upper;
};
struct Code93Settings {
  uint8_t item1;
  uint8_t lower, upper;
};
struct MSIPlesseySettings {
  uint8_t item1[2];
  uint8_t lower, upper;
};
// Item 1 has one value byte in the tool build and two in the scan build.
struct Code128Settings {
#if KV_SCAN_BUILD
  uint8_t item1[2];
#else
  uint8_t item1[1];
#endif
  uint8_t lower, upper;
  uint8_t item3;
};
struct UKPlesseySettings {
  uint8_t item1[3];
  uint8_t lower, upper;
};
struct TelepenSettings {
  uint8_t item1[2];
  uint8_t lower, upper;
};
struct DataBarSettings {
  uint8_t lower, upper;  // 1..74
};
typedef uint8_t CompositeCodesSettings;  // 0..1

#if !KV_SCAN_BUILD
// Tool build only: the groups named by their number.
struct SymbologyGroup24Settings {
  uint8_t lower, upper;  // 1..160
};
struct Code128Item5Settings {
  uint8_t lower, upper;  // 1..98
};
struct SymbologyGroup25Settings {
  uint8_t lower, upper;  // 1..81
};
struct SymbologyGroup30Settings {
  uint8_t item2[2];
  uint16_t lower, upper;  // 1..7089, native order, sent high byte first
};
struct SymbologyGroup31Settings {
  uint8_t item1[2];
  uint16_t lower, upper;  // 1..3116
};
struct SymbologyGroup32Settings {
  uint8_t lower, upper;  // 1..150
};
struct SymbologyGroup33Settings {
  uint8_t item1[2];
  uint16_t lower, upper;  // 1..3832
};
struct SymbologyGroup34Settings {
  uint16_t lower, upper;  // 1..7833
};
#endif

// One item of SetSymbology/GetSymbology.
struct SymbologyItem {
  uint16_t id;      // group * 256 + item
  uint16_t length;  // value bytes used
  uint8_t value[8];
};

KV_PROTO_API int32_t SetCode39(HConnect h, const Code39Settings* s, uint32_t mask);
KV_PROTO_API int32_t GetCode39(HConnect h, Code39Settings* s, uint32_t mask);
KV_PROTO_API int32_t SetCodabar(HConnect h, const CodabarSettings* s, uint32_t mask);
KV_PROTO_API int32_t GetCodabar(HConnect h, CodabarSettings* s, uint32_t mask);
KV_PROTO_API int32_t SetUPC(HConnect h, const UPCSettings* s, uint32_t mask);
KV_PROTO_API int32_t GetUPC(HConnect h, UPCSettings* s, uint32_t mask);
KV_PROTO_API int32_t SetEAN(HConnect h, const EANSettings* s, uint32_t mask);
KV_PROTO_API int32_t GetEAN(HConnect h, EANSettings* s, uint32_t mask);
KV_PROTO_API int32_t SetIATA(HConnect h, const IATASettings* s, uint32_t mask);
KV_PROTO_API int32_t GetIATA(HConnect h, IATASettings* s, uint32_t mask);
KV_PROTO_API int32_t SetInterleaved25(HConnect h, const Interleaved25Settings* s, uint32_t mask);
KV_PROTO_API int32_t GetInterleaved25(HConnect h, Interleaved25Settings* s, uint32_t mask);
KV_PROTO_API int32_t SetCode25(HConnect h, const Code25Settings* s, uint32_t mask);
KV_PROTO_API int32_t GetCode25(HConnect h, Code25Settings* s, uint32_t mask);
KV_PROTO_API int32_t SetCode11(HConnect h, const Code11Settings* s, uint32_t mask);
KV_PROTO_API int32_t GetCode11(HConnect h, Code11Settings* s, uint32_t mask);
KV_PROTO_API int32_t SetCode93(HConnect h, const Code93Settings* s, uint32_t mask);
KV_PROTO_API int32_t GetCode93(HConnect h, Code93Settings* s, uint32_t mask);
KV_PROTO_API int32_t SetMSIPlessey(HConnect h, const MSIPlesseySettings* s, uint32_t mask);
KV_PROTO_API int32_t GetMSIPlessey(HConnect h, MSIPlesseySettings* s, uint32_t mask);
KV_PROTO_API int32_t SetCode128(HConnect h, const Code128Settings* s, uint32_t mask);
KV_PROTO_API int32_t GetCode128(HConnect h, Code128Settings* s, uint32_t mask);
KV_PROTO_API int32_t SetUKPlessey(HConnect h, const UKPlesseySettings* s, uint32_t mask);
KV_PROTO_API int32_t GetUKPlessey(HConnect h, UKPlesseySettings* s, uint32_t mask);
KV_PROTO_API int32_t SetTelepen(HConnect h, const TelepenSettings* s, uint32_t mask);
KV_PROTO_API int32_t GetTelepen(HConnect h, TelepenSettings* s, uint32_t mask);
KV_PROTO_API int32_t SetDataBar(HConnect h, const DataBarSettings* s, uint32_t mask);
KV_PROTO_API int32_t GetDataBar(HConnect h, DataBarSettings* s, uint32_t mask);
KV_PROTO_API int32_t SetCompositeCodes(HConnect h, const uint8_t* value);
KV_PROTO_API int32_t GetCompositeCodes(HConnect h, uint8_t* value);
// Items by id, checked against the library's table of 48 symbology items.
KV_PROTO_API int32_t SetSymbology(HConnect h, const SymbologyItem* items, int32_t count);
KV_PROTO_API int32_t GetSymbology(HConnect h, const uint16_t* ids, uint32_t count, SymbologyItem* items);

#if !KV_SCAN_BUILD
KV_PROTO_API int32_t SetSymbologyGroup24(HConnect h, const SymbologyGroup24Settings* s, uint32_t mask);
KV_PROTO_API int32_t GetSymbologyGroup24(HConnect h, SymbologyGroup24Settings* s, uint32_t mask);
KV_PROTO_API int32_t SetCode128Item5(HConnect h, const Code128Item5Settings* s, uint32_t mask);
KV_PROTO_API int32_t GetCode128Item5(HConnect h, Code128Item5Settings* s, uint32_t mask);
KV_PROTO_API int32_t SetSymbologyGroup25(HConnect h, const SymbologyGroup25Settings* s, uint32_t mask);
KV_PROTO_API int32_t GetSymbologyGroup25(HConnect h, SymbologyGroup25Settings* s, uint32_t mask);
KV_PROTO_API int32_t SetSymbologyGroup30(HConnect h, const SymbologyGroup30Settings* s, uint32_t mask);
KV_PROTO_API int32_t GetSymbologyGroup30(HConnect h, SymbologyGroup30Settings* s, uint32_t mask);
KV_PROTO_API int32_t SetSymbologyGroup31(HConnect h, const SymbologyGroup31Settings* s, uint32_t mask);
KV_PROTO_API int32_t GetSymbologyGroup31(HConnect h, SymbologyGroup31Settings* s, uint32_t mask);
KV_PROTO_API int32_t SetSymbologyGroup32(HConnect h, const SymbologyGroup32Settings* s, uint32_t mask);
KV_PROTO_API int32_t GetSymbologyGroup32(HConnect h, SymbologyGroup32Settings* s, uint32_t mask);
KV_PROTO_API int32_t SetSymbologyGroup33(HConnect h, const SymbologyGroup33Settings* s, uint32_t mask);
KV_PROTO_API int32_t GetSymbologyGroup33(HConnect h, SymbologyGroup33Settings* s, uint32_t mask);
KV_PROTO_API int32_t SetSymbologyGroup34(HConnect h, const SymbologyGroup34Settings* s, uint32_t mask);
KV_PROTO_API int32_t GetSymbologyGroup34(HConnect h, SymbologyGroup34Settings* s, uint32_t mask);
// One byte each: group 51 a mode 0..3, groups 52 to 54 a value 0..1.
KV_PROTO_API int32_t SetSymbologyGroup51(HConnect h, const uint8_t* mode);
KV_PROTO_API int32_t GetSymbologyGroup51(HConnect h, uint8_t* mode);
KV_PROTO_API int32_t SetSymbologyGroup52(HConnect h, const uint8_t* value);
KV_PROTO_API int32_t GetSymbologyGroup52(HConnect h, uint8_t* value);
KV_PROTO_API int32_t SetSymbologyGroup53(HConnect h, const uint8_t* value);
KV_PROTO_API int32_t GetSymbologyGroup53(HConnect h, uint8_t* value);
KV_PROTO_API int32_t SetSymbologyGroup54(HConnect h, const uint8_t* value);
KV_PROTO_API int32_t GetSymbologyGroup54(HConnect h, uint8_t* value);
#endif

// ---------------------------------------------------------------- output
// 43 bytes in the tool build, 38 in the scan build.
struct TransmissionSettings {
  uint8_t output[3];          // 0x001, 0x002, 0x004: 0..99
  uint8_t terminator[2];      // 0x008: one character; 0x010: two (exclusive)
  uint8_t text1_length;       // 0x020: 0..15
  char text1[15];
  uint8_t text2_length;       // 0x040
  char text2[15];
  uint8_t output_option;      // 0x080: 0..6
#if !KV_SCAN_BUILD
  uint8_t script_number;      // 0x100: 1..16
  uint8_t data_script;        // 0x200: 0..1
  uint8_t data_script_off;    // 0x1000: its opposite
  uint8_t security_script;    // 0x400: 0..1
  uint8_t script_option;      // 0x800: 0..1
#endif
};

#define KV_TX_OUTPUT1 0x001u
#define KV_TX_OUTPUT2 0x002u
#define KV_TX_OUTPUT3 0x004u
#define KV_TX_TERMINATOR1 0x008u
#define KV_TX_TERMINATOR2 0x010u
#define KV_TX_TEXT1 0x020u
#define KV_TX_TEXT2 0x040u
#define KV_TX_OPTION 0x080u
#define KV_TX_SCRIPT_NUMBER 0x100u
#define KV_TX_DATA_SCRIPT 0x200u
#define KV_TX_SECURITY_SCRIPT 0x400u
#define KV_TX_SCRIPT_OPTION 0x800u
#define KV_TX_DATA_SCRIPT_OFF 0x1000u

KV_PROTO_API int32_t GetTransmission(HConnect h, TransmissionSettings* s, uint32_t mask);
KV_PROTO_API int32_t SetTransmission(HConnect h, const TransmissionSettings* s, uint32_t mask);

// ---------------------------------------------------------------- Bluetooth
// 31 bytes. An empty PIN travels as the library's default PIN (eight
// digits; the environment setting KESTRAVON_BT_DEFAULT_PIN replaces them).
struct BluetoothSettings {
  char name[16];      // 0x001: zero-ended when shorter
  char pin[8];        // 0x002
  uint8_t value1;     // 0x004: 0..1
  uint8_t value2;     // 0x008: 1..99 (one item with value3)
  uint8_t value3;     // 0x010: 1..99
  uint8_t value4;     // 0x020: 0..4
  uint8_t value5;     // 0x040: 0..1
  uint8_t value6;     // 0x080: 0..1
  uint8_t value7;     // 0x100: 0..1
};

KV_PROTO_API int32_t GetBluetooth(HConnect h, BluetoothSettings* s, uint32_t mask);
// Waits 500 ms after its transaction.
KV_PROTO_API int32_t SetBluetooth(HConnect h, const BluetoothSettings* s, uint32_t mask);

// ---------------------------------------------------------------- host interfaces
// Field n is byte n; bit 1 << n selects it.
struct RS232Settings {
  uint8_t value[8];  // byte 1: code 10..13; bytes 6 and 7 share one item
};
struct USBCOMSettings {
  uint8_t value[8];  // as RS232; byte 1 exists in the tool build only
};
struct PS2Settings {
  uint8_t value[6];  // byte 0: code 1..3; byte 5 is item 00 06
};
struct USBHIDSettings {
  uint8_t value[7];
};
struct EmulationSettings {
  uint8_t value[7];
};

// Every Set waits 500 ms after its transaction.
KV_PROTO_API int32_t SetRS232(HConnect h, const RS232Settings* s, uint32_t mask);
KV_PROTO_API int32_t GetRS232(HConnect h, RS232Settings* s, uint32_t mask);
KV_PROTO_API int32_t SetPS2(HConnect h, const PS2Settings* s, uint32_t mask);
KV_PROTO_API int32_t GetPS2(HConnect h, PS2Settings* s, uint32_t mask);
KV_PROTO_API int32_t SetUSBHID(HConnect h, const USBHIDSettings* s, uint32_t mask);
KV_PROTO_API int32_t GetUSBHID(HConnect h, USBHIDSettings* s, uint32_t mask);
KV_PROTO_API int32_t SetUSBCOM(HConnect h, const USBCOMSettings* s, uint32_t mask);
KV_PROTO_API int32_t GetUSBCOM(HConnect h, USBCOMSettings* s, uint32_t mask);
KV_PROTO_API int32_t SetEmulation(HConnect h, const EmulationSettings* s, uint32_t mask);
KV_PROTO_API int32_t GetEmulation(HConnect h, EmulationSettings* s, uint32_t mask);
