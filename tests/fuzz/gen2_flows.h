// The second-generation engine's operations that the gen2_flows fuzz target
// runs on the global connection, and the seed maker against scanner-sim.
#pragma once
#include <cstdint>
#include <cstring>

#include "scan/config_selection.h"
#include "scan/parameter_image.h"
#include "scan/plain_errors.h"
#include "scan/plain_state.h"
#include "scan/port_search.h"
#include "scan/transfer.h"

namespace kv::fuzz {

// A configuration to write: a selected model, its image, and a default image
// that differs from it in a few bytes so that the merge meets conflicts.
inline void prepare_gen2_download(uint8_t arg) {
  using namespace kv::scan;
  static const char* const kModels[][2] = {
      {"ZEVO KESTRAVON A334", "1.00.05"}, {"ZEVO KESTRAVON A334BT", "3.00"}, {"ZEVO KESTRAVON A314", "2.00.01"}};
  const auto& m = kModels[arg % 3];
  SelectConfiguration(m[0], nullptr, m[1], nullptr);
  uint8_t* image = parameter_image();
  for (size_t i = 0; i < kImageSize; ++i) image[i] = static_cast<uint8_t>(i * 7 + arg);
  std::memcpy(default_image(), image, kImageSize);
  for (size_t i = 16; i < 300; i += 1 + arg % 37) default_image()[i] ^= 0x5A;
  // A remembered choice: a download never waits for an answer.
  g_plain.conflict_choice = static_cast<uint8_t>(0x80 | (arg >> 7));
}

// Operation `op` (of four) with its argument: the connection check with the
// identity read, the identity read and the upload worker, the download
// worker, and a plain write followed by a device-test action.
inline void run_gen2_flow(uint8_t op, uint8_t arg) {
  using namespace kv::scan;
  switch (op % 4) {
    case 0:
      CheckConnectedScanner();
      break;
    case 1:
      if (ReadIdentityBlock(0x800) >= 0) UploadWorker();
      break;
    case 2:
      prepare_gen2_download(arg);
      DownloadWorker();
      break;
    case 3:
      prepare_gen2_download(arg);
      if (WriteConfigToScanner() == kPlainOk) {
        static const char* const kActions[] = {"SYSSND", "SYSLED", "UPGRAD"};
        DeviceBlockAction(kActions[arg % 3], 0);
      }
      break;
  }
}

}  // namespace kv::fuzz
