// The upload progress that callers poll during uploads and downloads, the
// upload export, whose model check and worker are the generation's, and the
// start of a download, whose steps each generation's export names.
#include <platform/export.h>
#include <platform/text.h>
#include <platform/thread.h>

#include "scan/conf_file.h"
#include "scan/generation.h"
#include "scan/library_state.h"
#include "scan/plain_errors.h"
#include "scan/plain_state.h"
#include "scan/text_helpers.h"
#include "scan/transfer.h"

namespace kv::scan {
void set_upload_progress(int32_t value) {
  // Taken before the store: a caller that sees the last value may drop its
  // state at once, while the worker still reports it.
  auto observer = library_state().progress_observer;
  g_plain.upload_progress = value;
  if (observer) observer(value);
}

int StartConfDownload(const char16_t* path, const ConfDownload& steps) {
  if (!path) return kPlainNoFile;
  if (!EndsWithNoCase(kv::text::to_utf8(path), ".conf")) return kPlainBadFile;
  set_upload_progress(kProgressAccepted);
  ConfHeader header;
  int r = ReadConfHeader(path, &header);
  if (r == kPlainOk) r = steps.check_model(header);
  if (r == kPlainOk) r = ReadConfFile(path);
  if (r == kPlainOk) r = steps.select(header);
  set_plain_error(r);
  if (r != kPlainOk) return r;
  set_upload_progress(kProgressThreadStarted);
  kv::spawn_detached(steps.worker);
  return 0;
}

}  // namespace kv::scan

KV_EXPORT int GetUploadProgress() { return kv::scan::g_plain.upload_progress.load(); }

KV_EXPORT void ResetUploadProgress() { kv::scan::g_plain.upload_progress.store(0); }

KV_EXPORT int UploadConfig() {
  return kv::guarded(kv::scan::kPlainNoScanner, [&]() -> int {
    kv::scan::set_upload_progress(kv::scan::kProgressAccepted);
    int r = kv::scan::generation().check_connected_model();
    kv::scan::set_plain_error(r);
    if (r != kv::scan::kPlainOk) return r;
    kv::scan::set_upload_progress(kv::scan::kProgressThreadStarted);
    kv::spawn_detached([] { kv::scan::generation().upload_worker(); });
    return 0;
  });
}
