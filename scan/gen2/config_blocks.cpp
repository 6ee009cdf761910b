// The configuration blocks of the scanner as named device blocks: the
// parameter block "SYSPRM", the formatting block "FERQIL" and the default
// block, each 2048 bytes, through the device block buffer.
#include <algorithm>
#include <cstring>

#include <platform/clock.h>
#include <protocol/api_device.h>
#include <protocol/kestravon.h>

#include "scan/global_connection.h"
#include "scan/parameter_image.h"
#include "scan/plain_state.h"
#include "scan/port_search.h"
#include "scan/transfer.h"

namespace kv::scan {
namespace {

constexpr uint32_t kParamBlock = 1;
constexpr uint32_t kFormatBlock = 2;
constexpr uint32_t kDefaultBlock = 7;
constexpr int kReadTries = 3;
constexpr int32_t kNakResult = 6;  // the scanner refused the command
constexpr int32_t kPortClosed = 5;  // what the protocol library answers on a closed port

bool is(const char* name, const char* wanted) { return name && std::strcmp(name, wanted) == 0; }

// Only the block's own bytes: the rest of the buffer stays 0.
uint32_t block_bytes(int size) {
  if (size < 0) return 0;
  return static_cast<uint32_t>(std::min<size_t>(static_cast<size_t>(size), kConfigBlockSize));
}

}  // namespace

int ReadDeviceBlock(const char* name, int size) {
  if (is(name, "SYSINF")) return ReadIdentityBlock(size);
  uint32_t block = 0;
  if (is(name, "SYSPRM")) block = kParamBlock;
  if (is(name, "FERQIL")) block = kFormatBlock;
  if (block == 0) return size;
  // "No connection" here is not a handle there.
  if (!has_connection_handle()) return -1;
  if (GetInternalMisc(global_connection(), block, 0, device_block_buffer(), block_bytes(size)) != 0) return -1;
  return size;
}

int WriteDeviceBlock(const char* name, int size) {
  HConnect h = global_connection();
  if (!has_connection_handle()) return -1;
  if (is(name, "SYSPRM")) {
    uint8_t cap[16] = {};
    int32_t r = GetDeviceCap(h, cap, 0);
    if (r == 0) return 0;  // the scanner keeps its parameters: nothing is sent
    if (r != kNakResult) return -1;
    return SetInternalMisc(h, kParamBlock, 0, device_block_buffer(), block_bytes(size), nullptr, 0) == 0 ? 0 : -1;
  }
  if (is(name, "FERQIL") &&
      SetInternalMisc(h, kFormatBlock, 0, device_block_buffer(), block_bytes(size), nullptr, 0) != 0)
    return -1;
  return StoreConfiguration(h) == 0 ? 0 : -1;
}

int ReadScannerParams() {
  for (int attempt = 0; attempt < kReadTries; ++attempt) {
    if (attempt > 0) kv::clock::sleep(1);
    if (ReadDeviceBlock("SYSPRM", static_cast<int>(kConfigBlockSize)) >= 0) {
      std::memcpy(scanner_param_copy(), device_block_buffer(), kImageSize);
      return 1;
    }
  }
  return 0;
}

int32_t ReadScannerDefaults(uint8_t* buffer) {
  int32_t r = has_connection_handle()
                  ? GetInternalMisc(global_connection(), kDefaultBlock, 0, buffer, kConfigBlockSize)
                  : kPortClosed;
  // The upload reads straight into the ScannerDefaultCopy.
  if (buffer != scanner_default_copy()) std::memcpy(scanner_default_copy(), buffer, kConfigBlockSize);
  std::memcpy(default_image(), buffer, kConfigBlockSize);
  return r;
}

}  // namespace kv::scan
