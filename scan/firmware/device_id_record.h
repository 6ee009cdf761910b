// The identity record a first-generation boot loader prints for "whoru":
//   vendor text      48 bytes
//   module number    32 bytes (newer loader) or 16 (older)
//   a further field  16 bytes (newer loader) or 32 (older)
//   software ID      up to 16 bytes, ended by a zero byte when shorter
//   check code        7 characters (the fields' key)
//   sum               1 byte, the 8-bit sum of every byte before it
//   "\r\n"
// The fields, software ID and its zero included, are scrambled as one run
// with the running key of the check code (the version block's step). The
// writer's side is for scanners (and scanner-sim); the library reads it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kv {

constexpr size_t kDeviceIdVendorSize = 48;
constexpr size_t kDeviceIdSoftwareMax = 16;
// Check code, sum and "\r\n" after the fields.
constexpr size_t kDeviceIdTrailer = 7 + 1 + 2;

struct DeviceIdLayout {
  size_t module;
  size_t further;
};
// Field sizes by the loader that prints the record.
DeviceIdLayout DeviceIdLayoutFor(bool newer_loader);

struct DeviceIdTexts {
  std::string vendor, module, further, software;
};

// The whole record, or empty when `code7` is not a valid check code. Texts
// are cut to their fields.
std::vector<uint8_t> WriteDeviceIdRecord(const DeviceIdTexts& texts, const char* code7, bool newer_loader);

// The 8-bit sum of the record's bytes before its sum byte.
uint8_t DeviceIdSum(const uint8_t* bytes, size_t n);

// Restores the texts of a record's fields (`fields` holds the `n` bytes
// before the check code) with the key of the check code. False when the
// bytes cannot hold vendor, module and further field, or the software ID
// runs past them.
bool ReadDeviceIdFields(const uint8_t* fields, size_t n, uint8_t key, bool newer_loader, DeviceIdTexts* out);

}  // namespace kv
