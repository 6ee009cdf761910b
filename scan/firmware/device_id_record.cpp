/*
 * Builds and reads a device-ID record: vendor, module, further and software texts in fixed-size
 * fields, where the module and further sizes swap between loader kinds. WriteDeviceIdRecord
 * derives a key from the caller's check-code characters, scrambles the fields with XorRunningKey,
 * then appends those characters, a byte sum and CRLF unscrambled. ReadDeviceIdFields takes the
 * field bytes and the key, unscrambles them and splits them into texts.
 */
#include "device_id_record.h"

#include <algorithm>
#include <cstring>

#include "package_scramble.h"

namespace kv {

namespace {

// The text ends at the first zero, or fills the whole field when it has none.
std::string text_of(const uint8_t* p, size_t size) {
  const void* end = std::memchr(p, 0, size);
  return std::string(reinterpret_cast<const char*>(p), end ? static_cast<const uint8_t*>(end) - p : size);
}

}  // namespace

DeviceIdLayout DeviceIdLayoutFor(bool newer_loader) {
  return newer_loader ? DeviceIdLayout{32, 16} : DeviceIdLayout{16, 32};
}

uint8_t DeviceIdSum(const uint8_t* bytes, size_t n) {
  uint8_t sum = 0;
  // The sum wraps modulo 256.
  for (size_t i = 0; i < n; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  return sum;
}

std::vector<uint8_t> WriteDeviceIdRecord(const DeviceIdTexts& texts, const char* code7, bool newer_loader) {
  // An empty vector means the code was null, too short, or gave no valid key.
  if (!code7 || std::strlen(code7) < kCheckCodeChars) return {};
  char code9[9];
  make_check_code(reinterpret_cast<const uint8_t*>(code7), code9);
  const int key = CheckCodeToKey(code9);
  if (key < 0) return {};
  const DeviceIdLayout l = DeviceIdLayoutFor(newer_loader);
  std::vector<uint8_t> out;
  auto put = [&out](const std::string& text, size_t size) {
    const size_t at = out.size();
    out.resize(at + size, 0);
    // A longer text is cut to the field size; a shorter one is zero-padded.
    std::memcpy(out.data() + at, text.data(), std::min(text.size(), size));
  };
  put(texts.vendor, kDeviceIdVendorSize);
  put(texts.module, l.module);
  put(texts.further, l.further);
  const size_t software = std::min(texts.software.size(), kDeviceIdSoftwareMax);
  // The zero ends a shorter ID; one of 16 characters has none.
  put(texts.software, software < kDeviceIdSoftwareMax ? software + 1 : software);
  // The sum that follows covers the scrambled fields plus the check-code characters.
  XorRunningKey(out.data(), out.size(), static_cast<uint8_t>(key), version_key_step());
  out.insert(out.end(), code7, code7 + kCheckCodeChars);
  out.push_back(DeviceIdSum(out.data(), out.size()));
  out.push_back('\r');
  out.push_back('\n');
  return out;
}

bool ReadDeviceIdFields(const uint8_t* fields, size_t n, uint8_t key, bool newer_loader, DeviceIdTexts* out) {
  const DeviceIdLayout l = DeviceIdLayoutFor(newer_loader);
  const size_t fixed = kDeviceIdVendorSize + l.module + l.further;
  if (!fields || n < fixed) return false;
  // Bytes past the longest possible software ID are not copied.
  std::vector<uint8_t> plain(fields, fields + std::min(n, fixed + kDeviceIdSoftwareMax));
  XorRunningKey(plain.data(), plain.size(), key, version_key_step());
  // The software ID ends at its zero, or after 16 bytes; it must lie in the record.
  const size_t room = plain.size() - fixed;
  const void* zero = std::memchr(plain.data() + fixed, 0, room);
  // With no zero and fewer than kDeviceIdSoftwareMax bytes, the ID runs past the given bytes and
  // is refused; a full-length ID without a zero is accepted.
  if (!zero && room < kDeviceIdSoftwareMax) return false;
  // A null out only checks the record.
  if (out) {
    out->vendor = text_of(plain.data(), kDeviceIdVendorSize);
    out->module = text_of(plain.data() + kDeviceIdVendorSize, l.module);
    out->further = text_of(plain.data() + kDeviceIdVendorSize + l.module, l.further);
    out->software = text_of(plain.data() + fixed, room);
  }
  return true;
}

}  // namespace kv
