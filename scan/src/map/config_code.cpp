// The selected configuration as the caller reads it by position (family,
// module and version names, configuration code) and the code as text.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "scan/config_selection.h"
#include "scan/parameter_image.h"
#include "scan/text_helpers.h"

namespace {

// The caller reads these fields by their positions; keep them consecutive.
struct SelectedRecord {
  char family[48];
  char module[48];
  char version[48];
  uint8_t code[2];
};
static_assert(offsetof(SelectedRecord, module) == 48);
static_assert(offsetof(SelectedRecord, version) == 96);
static_assert(offsetof(SelectedRecord, code) == 144);

SelectedRecord g_record;
char g_code_text[8];

SelectedRecord& refreshed_record() {
  kv::scan::SelectedConfiguration sel = kv::scan::selected_configuration();
  std::memset(&g_record, 0, sizeof g_record);
  kv::scan::copy_text(g_record.family, sizeof g_record.family, sel.family);
  kv::scan::copy_text(g_record.module, sizeof g_record.module, sel.module);
  kv::scan::copy_text(g_record.version, sizeof g_record.version, sel.version);
  g_record.code[0] = sel.code[0];
  g_record.code[1] = sel.code[1];
  return g_record;
}

}  // namespace

KV_EXPORT char* GetNulvo() { return refreshed_record().family; }

KV_EXPORT uint8_t* GetConfigCodeBuf() { return refreshed_record().code; }

KV_EXPORT const char* GetConfigCodeTxt() {
  const SelectedRecord& r = refreshed_record();
  g_code_text[0] = 0;
  if (r.code[1] != 0) {
    // "a3.05" with the first letter raised: "A3.05".
    std::snprintf(g_code_text, sizeof g_code_text, "%02x.%02x", static_cast<unsigned>((r.code[0] + 0xA0) & 0xFF),
                  static_cast<unsigned>(r.code[1]));
    if (g_code_text[0] >= 'a' && g_code_text[0] <= 'f') g_code_text[0] = static_cast<char>(g_code_text[0] - 32);
  }
  return g_code_text;
}
