// Reading the configuration from the scanner: the parameter and formatting
// blocks, the scanner's defaults, and the selection of its configuration.
#include <cstdio>
#include <cstring>

#include <platform/clock.h>
#include <platform/no_follow.h>
#include <platform/thread.h>

#include "scan/config_selection.h"
#include "scan/parameter_image.h"
#include "scan/plain_errors.h"
#include "scan/plain_state.h"
#include "scan/trace_log.h"
#include "scan/transfer.h"

namespace kv::scan {
namespace {

constexpr int kReadTries = 3;
constexpr const char* kUploadDump = "./upload.raw";

// Reads a block up to three times, 1 ms apart.
bool read_block(const char* name) {
  for (int attempt = 0; attempt < kReadTries; ++attempt) {
    if (attempt > 0) kv::clock::sleep(1);
    if (ReadDeviceBlock(name, static_cast<int>(kConfigBlockSize)) >= 0) return true;
  }
  return false;
}

// Both images as read, for looking at them while tracing.
void write_upload_dump() {
  FILE* f = kv::no_follow::fopen_write(kUploadDump, "wb");
  if (!f) return;
  if (std::fwrite(parameter_image(), 1, kImageSize, f) == kImageSize)
    std::fwrite(formatting_image(), 1, kImageSize, f);
  std::fclose(f);
}

}  // namespace

int ReadConfigFromScanner() {
  if (!is_connected()) return kPlainNoScanner;
  std::memset(parameter_image(), 0, kImageSize);
  bool params = read_block("SYSPRM");
  if (params) {
    std::memcpy(parameter_image(), device_block_buffer(), kImageSize);
    set_upload_progress(kProgressParamBlock);
  }
  std::memset(formatting_image(), 0xFF, kImageSize);
  if (!params) return kPlainBlockRead;
  if (!read_block("FERQIL")) return kPlainBlockRead;
  std::memcpy(formatting_image(), device_block_buffer(), kImageSize);
  set_upload_progress(kProgressFormatBlock);
  if (trace_enabled()) write_upload_dump();
  return kPlainOk;
}

void UploadWorker() {
  set_upload_progress(kProgressRunning);
  int r = ReadConfigFromScanner();
  set_worker_result(r);
  if (r != kPlainOk) return;
  // A failed defaults read is a failed block read; the protocol's own result
  // codes mean other things as plain errors.
  if (ReadScannerDefaults(scanner_default_copy()) != 0) {
    set_worker_result(kPlainBlockRead);
    return;
  }
  ScannerIdentity id = scanner_identity();
  r = SelectConfiguration(id.module, id.host, id.version, nullptr);
  set_worker_result(r);
  if (r != kPlainOk) return;
  r = FindConfigEntry(id.module, id.host, id.version, nullptr);
  set_worker_result(r);
  if (r == kPlainOk) set_upload_progress(kProgressFinished);
}

}  // namespace kv::scan
