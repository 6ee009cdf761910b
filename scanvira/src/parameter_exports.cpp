// First-generation parameter exports: the change mask, the default tests,
// the Bluetooth device name, named byte strings, the keyboard layout and the
// configuration-code text.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/export.h"
#include "scan/text_params.h"
#include "scan/config_map.h"
#include "scan/config_selection.h"
#include "scan/parameter_image.h"
#include "scan/plain_errors.h"
#include "scan/text_helpers.h"

using namespace kv::scan;

namespace {

constexpr const char* kBtName = "BTDevName";
constexpr size_t kBtNameMarked = 16;
constexpr int32_t kBtNameTested = 15;
// The name field: 16 characters and the end zero.
constexpr size_t kBtNameField = 17;
constexpr const char* kTextParams[] = {"Preamble", "Postamble", "SerialTriggerOn", "SerialTriggerOff", "eFixNGMsg"};

int low16(int32_t index) { return static_cast<uint16_t>(index); }

bool is_text_param(const std::string& name) {
  return std::find(std::begin(kTextParams), std::end(kTextParams), name) != std::end(kTextParams);
}

// The current and default bytes of a parameter at `off`, `width` of them
// inside the image.
size_t width_inside(int off, int32_t width) {
  if (off < 0 || width <= 0) return 0;
  return std::min<size_t>(static_cast<size_t>(width), kImageSize - static_cast<size_t>(off));
}

}  // namespace

KV_EXPORT int32_t GetMask(uint8_t* mask, int32_t size, int32_t skip) {
  return kv::guarded(0, [&] {
    const bool changed =
        current_offset_list() && mask && !skip && IfDefaultValueByName(u"BTDevName", kBtNameTested) == 0;
    return BuildParameterMask(mask, size, skip, MaskBtName{kBtName, kBtNameMarked, changed});
  });
}

KV_EXPORT int32_t IfDefaultValue(int32_t index, int32_t width) {
  return kv::guarded(-1, [&]() -> int32_t {
    const int i = low16(index);
    if (i >= ParamCount()) return -1;
    const int off = param_offset(i);
    if (off <= 4) return 1;
    const uint8_t* cur = parameter_image() + off;
    const uint8_t* def = default_image() + off;
    const size_t n = width_inside(off, width);
    for (size_t k = 0; k < n; ++k) {
      if (cur[k] == def[k]) continue;
      // An empty byte against an erased one: the scanner's own default.
      if ((cur[k] == 0x00 && def[k] == 0xFF) || (cur[k] == 0xFF && def[k] == 0x00)) return 1;
      return 0;
    }
    return 1;
  });
}

KV_EXPORT int32_t IfDefaultValueByName(const char16_t* name, int32_t width) {
  return kv::guarded(-1, [&]() -> int32_t {
    const std::string narrow = WideToNarrow(name);
    const int i = param_index_named(narrow);
    if (i < 0 || i >= ParamCount()) return -1;
    const int off = param_offset(i);
    if (off < 0) return 1;
    const uint8_t* cur = parameter_image() + off;
    const uint8_t* def = default_image() + off;
    if (is_text_param(narrow)) {
      // The first byte is the text's length.
      if (cur[0] == 0 && def[0] == 0) return 1;
      if (cur[0] != def[0]) return 0;
      const size_t n = width_inside(off, std::min<int32_t>(width, cur[0]));
      return std::memcmp(cur, def, n) == 0 ? 1 : 0;
    }
    if (narrow == kBtName) {
      if (cur[0] == 0 || cur[0] == 0xFF) return 1;
      const uint8_t* field = image_bytes(off, kBtNameField);
      if (!field) return 1;
      return std::strncmp(reinterpret_cast<const char*>(field), MakeDefaultBtName(), kBtNameField) == 0 ? 1 : 0;
    }
    return SameAsDefault(off, width);
  });
}

KV_EXPORT char* get_eBTDevName() {
  return kv::guarded(nullptr, [&]() -> char* {
    uint8_t* field = image_bytes(param_offset_named(kBtName), kBtNameField);
    if (!field || field[0] == 0) return const_cast<char*>(MakeDefaultBtName());
    return reinterpret_cast<char*>(field);
  });
}

KV_EXPORT int32_t put_eBTDevName(const char* name) {
  return kv::guarded(kv::scan::kPlainRange, [&]() -> int32_t {
    uint8_t* field = image_bytes(param_offset_named(kBtName), kBtNameField);
    if (!field) return kPlainMismatch;
    std::memset(field, 0, kBtNameField);
    // The generated name is the scanner's own: an empty field shows it.
    if (!name || std::strncmp(name, MakeDefaultBtName(), kBtNameField) == 0) return 0;
    // At most 16 characters, so the field always ends in its zero.
    std::memcpy(field, name, strnlen(name, kBtNameField - 1));
    return 0;
  });
}

KV_EXPORT int32_t put_chars(const char16_t* name, const uint8_t* data, int32_t length) {
  return kv::guarded(kv::scan::kPlainRange, [&]() -> int32_t {
    const int off = param_offset(ParamIndexByName(name));
    if (off < 0) return kPlainMismatch;
    if (length < 0) return kPlainRange;
    uint8_t* p = image_bytes(off, static_cast<size_t>(length));
    if (!p) return kPlainRange;
    if (data && length > 0 && data[0] != 0) std::memmove(p, data, static_cast<size_t>(length));
    else std::memset(p, 0, static_cast<size_t>(length));
    return 0;
  });
}

KV_EXPORT int32_t set_Layout(const char16_t* path) {
  return kv::guarded(kv::scan::kPlainNoFile, [&] { return LoadLayoutFile(path); });
}

KV_EXPORT const char* GetConfigCodeTxt() { return "A0.00"; }
