// Identity checks of the boot-loader upgrade: the "whoru" record, the getid
// check code, and whether a firmware file suits the scanner (its vendor,
// model and version against the scanner's identity).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "device_id_record.h"

namespace kv::scanvira {

// Checks and descrambles the "whoru" record (the output without the
// prompt): at least 10 bytes ending in "\r\n", the sum byte before them, a
// valid check code before the sum, fields in the sizes of the loader in
// force (`newer_loader`). 1 and the texts kept, or 0.
int DescrambleDeviceId(const uint8_t* reply, size_t n, bool newer_loader);
// The texts of the last record DescrambleDeviceId accepted.
kv::DeviceIdTexts ScannerDeviceId();

// The 9-character check code ("C", four characters, "#", three) of `key`,
// built from the tick count: CheckCodeToKey gives the key back.
std::string MakeCheckCode(uint8_t key);

// The two model tables of ModelFamilyMatch.
constexpr size_t kWiredModels = 16, kBluetoothModels = 12;
extern const char* const kWiredModelTable[kWiredModels];
extern const char* const kBluetoothModelTable[kBluetoothModels];
// 1 when a file of a newer family may go onto the scanner's older one:
// file "3" over scanner "2" for a Bluetooth model, "2" over "1" for a wired
// one (or a "-" model text holding one), "3" over "1" for an "FM214"; else 0.
int ModelFamilyMatch(const char* file_version, const char* scanner_version, const char* file_model);

// The file's texts (vendor, model, version as ReadFirmwareInfo gives them)
// against the connected scanner's identity record: 0 or 2.
int IsFirmwareCompatible(const char* vendor, const char* model, const char* version);

// The checks of an upgrade that found the scanner at its boot prompt: the
// file's texts against the record of "whoru". 0 or 2 (the failure text
// kept). `first_character_rule` tells whether the software ID passed by the
// first-character rule.
int CheckDirectIdentity(std::string file_vendor, std::string file_model, const std::string& file_version,
                        bool* first_character_rule);

}  // namespace kv::scanvira
