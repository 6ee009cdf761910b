// The identity record a boot loader prints for "whoru", from outside: its
// trailer's check code, then the fields in either loader's layout. A record
// that reads must give texts within their fields, and writing those texts
// again must give a record that reads to the same texts.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "device_id_record.h"
#include "package_scramble.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kv::kDeviceIdTrailer) return 0;
  char code7[8] = {};
  std::memcpy(code7, data + size - kv::kDeviceIdTrailer, 7);
  char code9[9];
  kv::make_check_code(reinterpret_cast<const uint8_t*>(code7), code9);
  const int key = kv::CheckCodeToKey(code9);
  if (key < 0) return 0;
  for (bool newer : {true, false}) {
    kv::DeviceIdTexts t;
    if (!kv::ReadDeviceIdFields(data, size - kv::kDeviceIdTrailer, static_cast<uint8_t>(key), newer, &t)) continue;
    const kv::DeviceIdLayout l = kv::DeviceIdLayoutFor(newer);
    if (t.vendor.size() > kv::kDeviceIdVendorSize || t.module.size() > l.module || t.further.size() > l.further ||
        t.software.size() > kv::kDeviceIdSoftwareMax)
      std::abort();
    const auto again = kv::WriteDeviceIdRecord(t, code7, newer);
    const size_t n = again.size();
    if (n < kv::kDeviceIdTrailer || again[n - 3] != kv::DeviceIdSum(again.data(), n - 3)) std::abort();
    kv::DeviceIdTexts back;
    if (!kv::ReadDeviceIdFields(again.data(), again.size() - kv::kDeviceIdTrailer, static_cast<uint8_t>(key), newer,
                                &back) ||
        back.vendor != t.vendor || back.module != t.module || back.further != t.further || back.software != t.software)
      std::abort();
  }
  return 0;
}
