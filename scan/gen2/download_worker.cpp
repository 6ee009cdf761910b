// Writing a .conf configuration to the scanner: master defaults, the merge of
// the configuration's changes into the scanner's parameters (with the
// default-conflict hand-shake), then both blocks written and stored.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include <platform/clock.h>
#include <platform/text.h>
#include <platform/thread.h>
#include <protocol/api_device.h>
#include <protocol/kestravon.h>

#include "scan/conf_file.h"
#include "scan/config_selection.h"
#include "scan/converters.h"
#include "scan/global_connection.h"
#include "scan/parameter_image.h"
#include "scan/plain_errors.h"
#include "scan/plain_state.h"
#include "scan/transfer.h"

namespace kv::scan {
namespace {

constexpr int kTries = 3;
constexpr uint32_t kWriteRetryPauseMs = 100;
constexpr size_t kDefaultsMarker = 64;  // a default image is loaded when one of these bytes is set

bool default_image_loaded() {
  const uint8_t* d = default_image();
  for (size_t i = 0; i < kDefaultsMarker; ++i)
    if (d[i] != 0) return true;
  return false;
}

bool read_parameter_block() {
  for (int attempt = 0; attempt < kTries; ++attempt) {
    if (attempt > 0) kv::clock::sleep(1);
    if (ReadDeviceBlock("SYSPRM", static_cast<int>(kConfigBlockSize)) >= 0) return true;
  }
  return false;
}

const char* or_null(const std::string& s) { return s.empty() ? nullptr : s.c_str(); }

// Brings the ParameterImage onto the scanner's parameters after its master
// defaults. 0, 16 (the scanner's block cannot be read) or 17.
int merge_into_scanner_parameters() {
  uint8_t output_interface = CurrentOutputInterface();
  if (has_connection_handle()) MasterDefault(global_connection());
  std::vector<uint8_t> mask(kImageSize, 0);
  GetMask(mask.data(), static_cast<int32_t>(kImageSize), 0);
  std::vector<uint8_t> scanner(kImageSize, 0);
  // Merging into a zero image would write zeros over the scanner's parameters.
  if (!read_parameter_block()) return kPlainBlockRead;
  std::memcpy(scanner.data(), device_block_buffer(), kImageSize);
  const std::vector<uint8_t> full_mask = mask;
  int r = LogDefaultConflict(scanner.data(), default_image(), mask.data());
  set_worker_result(r);
  if (r == kPlainConflictWait && WaitForConflictChoice() != kPlainOk) return kPlainNoScanner;
  RedecideConflicts(scanner.data(), default_image(), full_mask.data(), mask.data());
  MergeConfigImage(scanner.data(), default_image(), mask.data(), kImageSize);
  StoreOutputInterface(output_interface);
  return kPlainOk;
}

}  // namespace

int WriteConfigToScanner() {
  if (!is_connected()) return kPlainNoScanner;
  if (!ReadScannerParams()) return kPlainBlockRead;
  uint8_t* block = device_block_buffer();
  uint8_t* image = parameter_image();
  std::memcpy(block, image, kConfigBlockSize);
  KeepScannerValues(block);
  // The checksum covers the block as it is sent, kept values included.
  SetImageChecksum(block, kConfigBlockSize);
  image[kChecksumOffset] = block[kChecksumOffset];
  image[kChecksumOffset + 1] = block[kChecksumOffset + 1];

  bool written = false;
  for (int attempt = 0; attempt < kTries && !written; ++attempt) {
    written = WriteDeviceBlock("SYSPRM", static_cast<int>(kConfigBlockSize)) == 0;
    if (!written) kv::clock::sleep(kWriteRetryPauseMs);
  }
  if (!written) return kPlainBlockWrite;
  set_upload_progress(kProgressParamBlock);
  ApplyBuzzerVolume();

  std::memcpy(block, formatting_image(), kConfigBlockSize);
  for (int attempt = 0; attempt < kTries; ++attempt) {
    if (WriteDeviceBlock("FERQIL", static_cast<int>(kConfigBlockSize)) == 0) {
      set_upload_progress(kProgressFormatBlock);
      return kPlainOk;
    }
  }
  return kPlainBlockWrite;
}

void DownloadWorker() {
  if (!is_connected()) {
    set_worker_result(kPlainNoScanner);
    return;
  }
  if (default_image_loaded()) {
    int r = merge_into_scanner_parameters();
    if (r != kPlainOk) {
      set_worker_result(r);
      return;
    }
  }
  set_upload_progress(kProgressRunning);
  int r = WriteConfigToScanner();
  set_worker_result(r);
  if (r == kPlainOk) set_upload_progress(kProgressFinished);
}

}  // namespace kv::scan

namespace {

int check_model(const kv::scan::ConfHeader& h) {
  return kv::scan::CheckDownloadModel(kv::scan::or_null(h.first), kv::scan::or_null(h.version));
}

// Writing with no offset list, or with another configuration's, would put
// the values at the wrong places.
int select(const kv::scan::ConfHeader& h) {
  using kv::scan::or_null;
  return kv::scan::SelectConfiguration(or_null(h.first), nullptr, or_null(h.version), or_null(h.code));
}

}  // namespace

KV_EXPORT int DownloadConfFile(const char16_t* path) {
  return kv::guarded(kv::scan::kPlainNoFile, [&] {
    return kv::scan::StartConfDownload(path, {check_model, select, kv::scan::DownloadWorker});
  });
}
