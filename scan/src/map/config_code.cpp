// The selected configuration as the caller reads it by position (family,
// module and version names, configuration code). Each generation writes the
// code as text in its own GetConfigCodeTxt.
#include <cstddef>
#include <cstring>

#include "scan/config_selection.h"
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
