// Progress values that callers poll during uploads, downloads and upgrades.
#include <platform/export.h>

#include "scan/plain_state.h"
#include "scan/upgrav_binding.h"

KV_EXPORT int GetUploadProgress() { return kv::scan::g_plain.upload_progress.load(); }

KV_EXPORT void ResetUploadProgress() { kv::scan::g_plain.upload_progress.store(0); }

KV_EXPORT int GetUpgradeProgress() { return kv::scan::upgrav::get_progress(); }

KV_EXPORT int ResetUpgradeProgress() {
  kv::scan::upgrav::reset_progress();
  return 0;
}
