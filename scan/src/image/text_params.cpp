// Text and byte-string parameters: named byte strings, the generated
// Bluetooth name and the PIN, the record suffixes and the data-formatting
// image.
// The PIN is never written to a log.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "scan/config_map.h"
#include "scan/config_selection.h"
#include "scan/parameter_image.h"
#include "scan/plain_errors.h"
#include "scan/text_helpers.h"
#include "scan/generation.h"
#include "scan/text_params.h"

using namespace kv::scan;

namespace {

// Returns a pointer to the one byte of a named parameter, or null when the name is unknown or has
// no offset.
uint8_t* named_byte(const char* name) { return image_bytes(param_offset_named(name)); }

}  // namespace

// ---- named byte strings ------------------------------------------------------------------
KV_EXPORT uint8_t* get_chars(const char16_t* name) {
  // Only one byte of room is checked at the offset. A null name resolves to index 0 through
  // ParamIndexByName.
  return kv::guarded(nullptr, [&] { return image_bytes(param_offset(ParamIndexByName(name))); });
}

// ---- Bluetooth name and PIN -------------------------------------------------------------
KV_EXPORT uint8_t* get_eBTPINCode() {
  // Returns null unless all kBtPinSize PIN bytes fit inside the image.
  return kv::guarded(nullptr, [&] { return image_bytes(param_offset_named("BTPinCode"), kBtPinSize); });
}

// A null pin clears the field to zeros. memmove lets pin point into the field itself, for example
// at the pointer from get_eBTPINCode.
KV_EXPORT int32_t put_eBTPINCode(const uint8_t* pin) {
  return kv::guarded(kv::scan::kPlainRange, [&]() -> int32_t {
    uint8_t* p = image_bytes(param_offset_named("BTPinCode"), kBtPinSize);
    if (!p) return kPlainMismatch;
    if (pin) std::memmove(p, pin, kBtPinSize);
    else std::memset(p, 0, kBtPinSize);
    return 0;
  });
}

// ---- record suffixes -------------------------------------------------------------------------
KV_EXPORT int32_t get_eRecordSuffixUsrDefValue() {
  return kv::guarded(0, [&] {
    uint8_t* s0 = named_byte("RecordSuffix0");
    return s0 ? *s0 : 0;
  });
}

// Bytes with the top bit set (128..255 after cutting to one byte) are refused. RecordSuffix1 is
// set to 0xFF, which the suffix readers treat as a one-byte suffix.
KV_EXPORT int32_t put_eRecordSuffixUsrDefValue(int32_t value) {
  return kv::guarded(kv::scan::kPlainRange, [&]() -> int32_t {
    uint8_t v = static_cast<uint8_t>(value);
    if (v & 0x80) return kPlainRange;
    uint8_t *s0 = named_byte("RecordSuffix0"), *s1 = named_byte("RecordSuffix1");
    if (!s0 || !s1) return kPlainMismatch;
    *s0 = v;
    *s1 = 0xFF;
    return 0;
  });
}

// Any RecordSuffix1 other than 0xFF reads as choice 3, the two-byte suffix. A one-byte suffix maps
// 0xFF→0, 13→1, 10→2, 9→4 and 32→5; every other byte gives 6.
KV_EXPORT int32_t get_eSeriRecordSuffix() {
  return kv::guarded(0, [&]() -> int32_t {
    uint8_t *s0 = named_byte("RecordSuffix0"), *s1 = named_byte("RecordSuffix1");
    if (!s0 || !s1) return 0;
    if (*s1 != 0xFF) return 3;
    switch (*s0) {
      case 0xFF: return 0;
      case 13: return 1;
      case 10: return 2;
      case 9: return 4;
      case 32: return 5;
      default: return 6;
    }
  });
}

// RecordSuffix1 is reset to 0xFF first, so only choice 3 leaves a two-byte suffix. An unknown
// choice still resets that byte and returns 0.
KV_EXPORT int32_t put_eSeriRecordSuffix(int32_t choice) {
  return kv::guarded(kv::scan::kPlainRange, [&]() -> int32_t {
    uint8_t *s0 = named_byte("RecordSuffix0"), *s1 = named_byte("RecordSuffix1");
    if (!s0 || !s1) return kPlainMismatch;
    *s1 = 0xFF;
    switch (static_cast<uint8_t>(choice)) {
      case 0: *s0 = 0xFF; break;
      case 1: *s0 = 13; break;
      case 2: *s0 = 10; break;
      // Writes 13 then 10; get_eSeriRecordSuffix maps this back to 3 because RecordSuffix1 is no
      // longer 0xFF.
      case 3: *s0 = 13, *s1 = 10; break;
      case 4: *s0 = 9; break;
      case 5: *s0 = 32; break;
      case 6: *s0 = 0; break;
      default: break;
    }
    return 0;
  });
}

// The keyboard numbering differs from the serial one: 9 is choice 2, 32 is choice 3, and both 1
// and 254 read as choice 4. RecordSuffix1 is not consulted.
KV_EXPORT int32_t get_eKBRecordSuffix() {
  return kv::guarded(0, [&]() -> int32_t {
    uint8_t* s0 = named_byte("RecordSuffix0");
    if (!s0) return 0;
    switch (*s0) {
      case 0xFF: return 0;
      case 13: return 1;
      case 9: return 2;
      case 32: return 3;
      case 1:
      case 254: return 4;
      default: return 5;
    }
  });
}

KV_EXPORT int32_t put_eKBRecordSuffix(int32_t choice) {
  return kv::guarded(kv::scan::kPlainRange, [&]() -> int32_t {
    uint8_t *s0 = named_byte("RecordSuffix0"), *s1 = named_byte("RecordSuffix1");
    if (!s0 || !s1) return kPlainMismatch;
    *s1 = 0xFF;
    switch (static_cast<uint8_t>(choice)) {
      case 0: *s0 = 0xFF; break;
      case 1: *s0 = 13; break;
      case 2: *s0 = 9; break;
      case 3: *s0 = 32; break;
      case 4: {
        // Keypad ENTER: older host boards use code 1.
        SelectedConfiguration sel = selected_configuration();
        *s0 = generation().model_has_feature("HOST_AD_OLD", sel.module.c_str(), sel.version.c_str()) == 1 ? 1 : 254;
        break;
      }
      case 5: *s0 = 0; break;
      default: break;
    }
    return 0;
  });
}

// ---- data-formatting image and batch rules -------------------------------------------------
namespace kv::scan {

// The whole area is filled with 0xFF and the data is copied to its start. The length must be
// between 1 and area_size, otherwise kPlainRange is returned and the area is left untouched.
int32_t FillArea(uint8_t* area, size_t area_size, const uint8_t* data, int32_t length) {
  if (!data || length <= 0 || static_cast<size_t>(length) > area_size) return kPlainRange;
  // The data may come from the area itself (get_Ferroquill's address).
  std::vector<uint8_t> copy(data, data + length);
  std::memset(area, 0xFF, area_size);
  std::memcpy(area, copy.data(), copy.size());
  return 0;
}

}  // namespace kv::scan

KV_EXPORT uint8_t* get_Ferroquill() {
  return kv::guarded(nullptr, [&] { return formatting_image(); });
}

KV_EXPORT int32_t put_Ferroquill(const uint8_t* data, int32_t length) {
  return kv::guarded(kv::scan::kPlainRange, [&] { return FillArea(formatting_image(), kImageSize, data, length); });
}
