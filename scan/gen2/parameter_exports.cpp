// scan's builds of the parameter exports that Scanvira builds its own way
// (the generic access with scan's converters, the default tests, the mask,
// the Bluetooth name, named byte strings, the keyboard layout and the code
// text), and the exports Scanvira lacks.
#include <cstdio>
#include <cstring>

#include <protocol/api_device.h>
#include <protocol/result_codes.h>

#include "scan/config_map.h"
#include "scan/config_selection.h"
#include "scan/converters.h"
#include "scan/global_connection.h"
#include "scan/parameter_image.h"
#include "scan/plain_errors.h"
#include "scan/text_helpers.h"

namespace kv::scan {

// The volume is the image's eBuzzerVolume byte, or 0 when that name has no offset.
int32_t ApplyBuzzerVolume() {
  int off = param_offset_named("eBuzzerVolume");
  uint32_t volume = off < 0 ? 0 : parameter_image()[off];
  return SetBuzzerVolume(global_connection(), volume);
}

}  // namespace kv::scan

using namespace kv::scan;

namespace {

// The low 16 bits of an index argument, as the plain exports take them.
int low16(int32_t index) { return static_cast<uint16_t>(index); }

}  // namespace

// ---- generic access ----------------------------------------------------------------
KV_EXPORT int32_t get_ConfigParam(int32_t index) {
  // The parameter's converter is found from its index through find_conversion_by_index.
  return kv::guarded(0, [&] { return GetConfigParamThrough(index, find_conversion_by_index); });
}

KV_EXPORT int32_t put_ConfigParam(int32_t index, int32_t value) {
  return kv::guarded(kv::scan::kPlainRange, [&] {
    return PutConfigParamThrough(index, value, find_conversion_by_index);
  });
}

// ---- defaults ----------------------------------------------------------------------
KV_EXPORT int32_t IfDefaultValue(int32_t index, int32_t width) {
  return kv::guarded(-1, [&]() -> int32_t {
    // Only the low 16 bits count, so index 0x10003 tests parameter 3.
    int i = low16(index);
    if (i >= ParamCount()) return -1;
    int off = param_offset(i);
    // The first bytes of the image hold no setting of the pages.
    if (off < 5) return 1;
    return SameAsDefault(off, width);
  });
}

KV_EXPORT int32_t IfDefaultValueByName(const char16_t* name, int32_t width) {
  return kv::guarded(-1, [&]() -> int32_t {
    int i = ParamIndexByName(name);
    if (i >= ParamCount()) return -1;
    int off = param_offset(i);
    // The Bluetooth name is not compared with the stored defaults: a first byte of 0 (as
    // put_eBTDevName writes it) or 0xFF counts as default, otherwise the first kBtNameSize bytes
    // are compared with MakeDefaultBtName.
    if (name && WideToNarrow(name) == "BTDevName2D") {
      const uint8_t* stored = image_bytes(off, kBtNameSize);
      if (!stored || stored[0] == 0 || stored[0] == 0xFF) return 1;
      return std::strncmp(reinterpret_cast<const char*>(stored), MakeDefaultBtName(), kBtNameSize) == 0 ? 1 : 0;
    }
    return SameAsDefault(off, width);
  });
}

KV_EXPORT int32_t GetMask(uint8_t* mask, int32_t size, int32_t skip) {
  return kv::guarded(0, [&] {
    // The name counts as changed only when an offset list is selected, a mask buffer is given,
    // skip is 0 and the stored name differs from the generated one; its mask entry spans
    // kBtNameSize + 1 bytes.
    const bool changed =
        current_offset_list() && mask && !skip && IfDefaultValueByName(u"BTDevName2D", kBtNameSize) == 0;
    return BuildParameterMask(mask, size, skip, MaskBtName{"BTDevName2D", kBtNameSize + 1, changed});
  });
}

// ---- named byte strings and the Bluetooth name --------------------------------------------
KV_EXPORT int32_t put_chars(const char16_t* name, const uint8_t* data, int32_t length) {
  return kv::guarded(kv::scan::kPlainRange, [&]() -> int32_t {
    // An unknown name gives a negative offset and so kPlainMismatch.
    int off = param_offset(ParamIndexByName(name));
    if (off < 0) return kPlainMismatch;
    if (length < 0) return kPlainRange;
    uint8_t* p = image_bytes(off, static_cast<size_t>(length));
    // A null span from image_bytes is reported as kPlainRange and nothing is written.
    if (!p) return kPlainRange;
    // A null data pointer zeroes the area instead of copying.
    if (data) std::memmove(p, data, static_cast<size_t>(length));
    else std::memset(p, 0, static_cast<size_t>(length));
    return 0;
  });
}

KV_EXPORT char* get_eBTDevName() {
  return kv::guarded(nullptr, [&]() -> char* {
    uint8_t* p = image_bytes(param_offset_named("BTDevName2D"), kBtNameSize);
    // An unset stored name returns the generated default; otherwise the pointer points into the
    // parameter image itself, so later writes to the image show through it.
    if (!p || p[0] == 0 || p[0] == 0xFF) return const_cast<char*>(MakeDefaultBtName());
    return reinterpret_cast<char*>(p);
  });
}

KV_EXPORT int32_t put_eBTDevName(const char* name) {
  return kv::guarded(kv::scan::kPlainRange, [&]() -> int32_t {
    uint8_t* p = image_bytes(param_offset_named("BTDevName2D"), kBtNameSize);
    if (!p) return kPlainMismatch;
    // A null name, or one equal to the generated default, stores the unset form: first byte 0, the
    // rest 0xFF.
    if (!name || std::strncmp(name, MakeDefaultBtName(), kBtNameSize) == 0) {
      // The scanner then shows its generated name.
      std::memset(p, 0xFF, kBtNameSize);
      p[0] = 0;
    } else {
      // Exactly kBtNameSize bytes are copied, so the caller's buffer must hold at least that many.
      std::memmove(p, name, kBtNameSize);
    }
    return 0;
  });
}

KV_EXPORT int32_t set_Layout(const char16_t* path) {
  return kv::guarded(kv::scan::kPlainNoFile, [&] { return LoadLayoutFile(path); });
}

KV_EXPORT const char* GetConfigCodeTxt() {
  return kv::guarded("", [&]() -> const char* {
    // Static storage: each call overwrites the text returned by the previous one.
    static char code_text[8];
    const uint8_t* code = GetConfigCodeBuf();
    code_text[0] = 0;
    // When code[1] is 0 the empty string is returned.
    if (code[1] != 0) {
      // "a3.05" with the first letter raised: "A3.05".
      std::snprintf(code_text, sizeof code_text, "%02x.%02x", static_cast<unsigned>((code[0] + 0xA0) & 0xFF),
                    static_cast<unsigned>(code[1]));
      // code[0] 0x03 plus 0xA0 gives 0xa3; the & 0xFF keeps one byte, so code[0] 0x70 gives "10"
      // and nothing is raised.
      if (code_text[0] >= 'a' && code_text[0] <= 'f') code_text[0] = static_cast<char>(code_text[0] - 32);
    }
    return code_text;
  });
}

// ---- exports of scan alone -------------------------------------------------------------
KV_EXPORT uint8_t* GetFormBuffer() { return nullptr; }

KV_EXPORT uint8_t* get_BatchRule() {
  // The pointer goes straight into the parameter image, so writes through it change the image.
  return kv::guarded(nullptr, [&] { return parameter_image() + kBatchRuleOffset; });
}

KV_EXPORT int32_t put_BatchRule(const uint8_t* data, int32_t length) {
  return kv::guarded(kv::scan::kPlainRange, [&] {
    return FillArea(parameter_image() + kBatchRuleOffset, kBatchRuleSize, data, length);
  });
}

KV_EXPORT int32_t IfHandHeldMode() {
  return kv::guarded(1, [&]() -> int32_t {
    const uint8_t* p = image_bytes(param_offset_named("TriggerMode"));
    if (!p) return 1;
    // Trigger modes 1, 2 and 5 give 0; any other mode, or no TriggerMode offset, gives 1.
    return (*p == 1 || *p == 2 || *p == 5) ? 0 : 1;
  });
}

// Accepts any volume and returns 0 without sending it; ApplyBuzzerVolume sends the image's value
// instead.
KV_EXPORT int32_t SetBuzzerValue(int32_t /*volume*/) { return 0; }

KV_EXPORT int32_t KVNSetDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                                 int32_t second) {
  return kv::guarded(KV_ERR_FAILED, [&] {
    // Each field is narrowed by cast with no range check: year keeps its low 16 bits, the others
    // their low 8 bits.
    SysDateTime when{static_cast<uint16_t>(year), static_cast<uint8_t>(month),  static_cast<uint8_t>(day),
                     static_cast<uint8_t>(hour),  static_cast<uint8_t>(minute), static_cast<uint8_t>(second)};
    return SetDateTime(global_connection(), &when);
  });
}
