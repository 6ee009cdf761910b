// Configuration transfers with a first-generation scanner: the upload and
// download workers and the blocks they read and write.
#include "scanvira/workers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/export.h"
#include "platform/no_follow.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "scan/conf_file.h"
#include "scan/config_selection.h"
#include "scan/parameter_image.h"
#include "scan/plain_api.h"
#include "scan/plain_errors.h"
#include "scan/plain_state.h"
#include "scan/text_helpers.h"
#include "scan/trace_log.h"
#include "scan/transfer.h"
#include "scanvira/connection.h"
#include "scanvira/converters.h"
#include "scanvira/identity_block.h"
#include "scanvira/lookups.h"
#include "scanvira/named_blocks.h"
#include "scanvira/serial_layer.h"

namespace kv::scanvira {

namespace {

using namespace kv::scan;

// Each block read and each write is tried at most this many times.
constexpr int kTries = 3;
constexpr int kImageScale = 2048;
constexpr uint32_t kWriteRetryPauseMs = 100;
constexpr size_t kDefaultsMarker = 64;  // a default image is loaded when one of these bytes is set
constexpr size_t kLongPart = 3840;      // HOST_AD and HOST_AD_OLD
constexpr size_t kShortPart = 1792;
constexpr size_t kChecksummed = 2048;
// These offsets are forced into the mask during the merge, so they always take part in the
// conflict check whatever GetMask returned.
constexpr int kConflictOffsets[] = {1105, 1106, 1153, 1156};
// Written only while tracing is enabled.
constexpr const char* kUploadDump = "./upload.raw";

// Reads a block up to three times, 1 ms apart, and copies the reply's bytes
// (at most `size`) to `out`; the rest of `out` keeps its fill. False when no
// read succeeded.
bool read_block_into(const char* name, uint8_t* out, size_t size) {
  for (int attempt = 0; attempt < kTries; ++attempt) {
    if (attempt > 0) clock::sleep(1);
    const int n = ReadBlock(name, kImageScale);
    if (n >= 0) {
      // The reply is clamped to `size`, so a longer reply cannot run past `out`.
      std::memcpy(out, BlockBuffer(), std::min(static_cast<size_t>(n), size));
      return true;
    }
  }
  return false;
}

// Writes the parameter image and then the formatting image, 2 * kImageSize bytes in all. The
// second image is written only when the first was written whole.
void write_upload_dump() {
  FILE* f = kv::no_follow::fopen_write(kUploadDump, "wb");
  if (!f) return;
  if (std::fwrite(parameter_image(), 1, kImageSize, f) == kImageSize) std::fwrite(formatting_image(), 1, kImageSize, f);
  std::fclose(f);
}

// An all-zero start counts as no default image loaded.
bool default_image_loaded() {
  const uint8_t* d = default_image();
  return std::any_of(d, d + kDefaultsMarker, [](uint8_t b) { return b != 0; });
}

// The identity's host, or none on a HOST_AD_OLD scanner.
std::string host_or_none() { return ConnectedUses("HOST_AD_OLD") ? std::string() : HostText(); }

// An empty host becomes null, so SelectConfiguration is given no host at all.
const char* or_null(const std::string& s) { return s.empty() ? nullptr : s.c_str(); }

// Brings the scanner to its master defaults and merges the configuration's
// changes into its parameters (2a to 2g of the download).
void merge_into_defaults() {
  uint8_t scratch[kImageSize];
  read_block_into("SYSPRM", scratch, sizeof scratch);  // read as the scanner expects; not used
  // Read before the master defaults are sent, and stored again once the merge is done.
  const uint8_t output_interface = CurrentOutputInterface();
  SendDftmas();
  std::vector<uint8_t> mask(kImageSize, 0);
  GetMask(mask.data(), static_cast<int32_t>(kImageSize), 0);
  for (int off : kConflictOffsets) mask[static_cast<size_t>(off)] = 1;
  uint8_t* scanner = scanner_param_copy();
  // Zeroed first, so a failed read leaves zeros rather than an earlier scanner's values.
  std::memset(scanner, 0, kImageSize);
  read_block_into("SYSPRM", scanner, kImageSize);
  // A copy of the mask as it stood before LogDefaultConflict could change it, which
  // RedecideConflicts needs alongside the current mask.
  const std::vector<uint8_t> full_mask = mask;
  const int r = LogDefaultConflict(scanner, default_image(), mask.data());
  set_worker_result(r);
  // The worker blocks here until a choice is given.
  if (r == kPlainConflictWait) WaitForConflictChoice();
  // An answer given while the download waited counts for this download.
  RedecideConflicts(scanner, default_image(), full_mask.data(), mask.data());
  MergeConfigImage(scanner, default_image(), mask.data(), kImageSize);
  StoreOutputInterface(output_interface);
}

}  // namespace

// The destination is zeroed first, and the result is kPlainBlockRead whether or not the read
// succeeded.
int ReadSysDef(uint8_t* destination) {
  if (!SerialIsOpen()) return kPlainNoScanner;
  std::memset(destination, 0, kImageSize);
  read_block_into("SYSDEF", destination, kImageSize);
  return kPlainBlockRead;
}

int ReadScannerParams() {
  std::memset(scanner_param_copy(), 0, kImageSize);
  // 1 when SYSPRM was read, 0 when every try failed.
  return read_block_into("SYSPRM", scanner_param_copy(), kImageSize) ? 1 : 0;
}

int ReadConfigFromScanner() {
  if (!SerialIsOpen()) return kPlainNoScanner;
  std::memset(parameter_image(), 0, kImageSize);
  const bool params = read_block_into("SYSPRM", parameter_image(), kImageSize);
  if (params) set_upload_progress(kProgressParamBlock);
  // The formatting image is reset to 0xFF before either block is checked, so a failed parameter
  // read also leaves it that way.
  std::memset(formatting_image(), 0xFF, kImageSize);
  if (!params) return kPlainBlockRead;
  if (!read_block_into("FERQIL", formatting_image(), kImageSize)) return kPlainBlockRead;
  set_upload_progress(kProgressFormatBlock);
  if (trace_enabled()) write_upload_dump();
  return kPlainOk;
}

int WriteConfigToScanner() {
  if (!SerialIsOpen()) return kPlainNoScanner;
  const bool long_part = SelectedUses("HOST_AD") || SelectedUses("HOST_AD_OLD");
  const size_t part = long_part ? kLongPart : kShortPart;
  // A HOST_AD or HOST_AD_OLD configuration sends the longer part with pace 1, and any other sends
  // 1792 bytes with pace 0.
  const int pace = long_part ? 1 : 0;
  if (!ReadScannerParams()) return kPlainBlockRead;
  // The identity block sits right after the part: for HOST_AD the length is 3840 + kSysInfSize.
  const size_t length = part + kSysInfSize;
  uint8_t* block = BlockBuffer();
  uint8_t* image = parameter_image();
  std::memcpy(block, image, length);
  CopyRawIdentityBlock(block + part);
  KeepScannerValues(block);
  // The checksum covers the block as it is sent: identity and kept values included.
  SetImageChecksum(block, kChecksummed);
  // The checksum is copied back so the parameter image matches what was sent.
  image[kChecksumOffset] = block[kChecksumOffset];
  image[kChecksumOffset + 1] = block[kChecksumOffset + 1];

  bool written = false;
  // Up to three writes, 100 ms apart after the first.
  for (int attempt = 0; attempt < kTries && !written; ++attempt) {
    if (attempt > 0) clock::sleep(kWriteRetryPauseMs);
    written = WriteBlockAck("SYSPRM", static_cast<int>(length), pace) >= 0;
  }
  if (!written) return kPlainBlockWrite;
  set_upload_progress(kProgressParamBlock);

  // The formatting block is sent at the same length, with retries and no pause between them.
  std::memcpy(block, formatting_image(), length);
  for (int attempt = 0; attempt < kTries; ++attempt) {
    if (WriteBlockAck("FERQIL", static_cast<int>(length), pace) >= 0) {
      set_upload_progress(kProgressFormatBlock);
      return kPlainOk;
    }
  }
  return kPlainBlockWrite;
}

// The exchange lock is held for the whole upload. When reading fails, only the result is set and
// progress stays at running.
void UploadWorker() {
  ExchangeLock lock = LockExchange();
  set_upload_progress(kProgressRunning);
  const int r = ReadConfigFromScanner();
  if (r != kPlainOk) {
    set_worker_result(r);
    return;
  }
  // The SYSDEF read's result is not checked.
  ReadSysDef(scanner_default_copy());
  const std::string hardware = HardwareCode(), host = host_or_none(), firmware = FirmwareVersion();
  MatchEntry match;
  set_worker_result(SelectConfiguration(hardware.c_str(), or_null(host), firmware.c_str(), &match));
  // A default image is loaded from the bin folder beside the executable, and only for a family
  // text that SafeImageFileName accepts.
  if (SafeImageFileName(match.family_text)) LoadDefaultImage(GetExeDirectory() + "bin/" + match.family_text);
  set_upload_progress(kProgressFinished);
}

void DownloadWorker() {
  ExchangeLock lock = LockExchange();
  if (!IsConneted()) {
    set_worker_result(kPlainNoScanner);
    return;
  }
  // The merge runs under the exchange lock before progress shows running, and only when a default
  // image is loaded.
  if (default_image_loaded()) merge_into_defaults();
  set_upload_progress(kProgressRunning);
  const int r = WriteConfigToScanner();
  set_worker_result(r);
  // Progress reaches finished only on a successful write; otherwise the result alone reports the
  // failure.
  if (r == kPlainOk) set_upload_progress(kProgressFinished);
}

}  // namespace kv::scanvira

namespace {

// Adapts a configuration header to the model check.
int check_model(const kv::scan::ConfHeader& h) {
  return kv::scanvira::CheckDownloadModel(h.first.c_str(), h.version.c_str());
}

int select(const kv::scan::ConfHeader& h) {
  // Selection from a file header always goes without a host.
  return kv::scanvira::SelectConfiguration(h.first.c_str(), nullptr, h.version.c_str());
}

}  // namespace

KV_EXPORT int DownloadConfFile(const char16_t* path) {
  return kv::guarded(kv::scan::kPlainNoFile, [&] {
    // The model check, the selection and the download worker are passed as StartConfDownload's
    // hooks.
    return kv::scan::StartConfDownload(path, {check_model, select, kv::scanvira::DownloadWorker});
  });
}
