// The selected configuration as the caller reads it by position (family,
// module and version names, configuration code). Each generation writes the
// code as text in its own GetConfigCodeTxt.
#include <cstring>

#include "scan/config_selection.h"
#include "scan/library_state.h"
#include "scan/text_helpers.h"

namespace kv::scan {

SelectedRecord& SelectionStore::refreshed_record() {
  SelectedConfiguration sel = get();
  std::memset(&record_, 0, sizeof record_);
  copy_text(record_.family, sizeof record_.family, sel.family);
  copy_text(record_.module, sizeof record_.module, sel.module);
  copy_text(record_.version, sizeof record_.version, sel.version);
  record_.code[0] = sel.code[0];
  record_.code[1] = sel.code[1];
  return record_;
}

}  // namespace kv::scan

KV_EXPORT char* GetNulvo() {
  return kv::guarded(nullptr, [&] { return kv::scan::library_state().selection.refreshed_record().family; });
}

KV_EXPORT uint8_t* GetConfigCodeBuf() {
  return kv::guarded(nullptr, [&] { return kv::scan::library_state().selection.refreshed_record().code; });
}
