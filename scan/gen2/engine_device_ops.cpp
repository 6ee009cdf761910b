// Device operations of the engine without callers in the suite (see the header).
#include "scan/engine_device_ops.h"

#include <protocol/api_transport.h>
#include <protocol/kestravon.h>

#include "scan/global_connection.h"
#include "scan/plain_errors.h"

namespace kv::scan {
namespace {

constexpr int32_t kArgument = 2;  // the protocol library's result for a bad argument
// Block 5 accepts writes only at offset 0 or at this offset; WriteInternalBlock5 answers kArgument
// for any other offset without touching the connection.
constexpr uint32_t kBlock5Second = 8192;

// The global connection, or 0 when there is none (the protocol library is
// never handed 0 or -1).
bool connection(HConnect& h) {
  h = global_connection();
  // h is filled even when the handle is 0 or kNoHandle, so callers must test the returned flag
  // before handing h to the protocol library.
  return has_connection_handle();
}

// Sets the download flag, calls OperateFlashData first with waited and then with then, and
// switches the low-end tunnel back on; only the first flash call's result is returned.
int32_t flash_sequence(uint8_t flag, int32_t waited, int32_t then) {
  HConnect h;
  if (!connection(h)) return kPlainNoScanner;
  SetDownloadFlag(h, flag, 1);
  int32_t r = OperateFlashData(h, waited);
  OperateFlashData(h, then);
  EnableLowEndTunnel(h, 1);
  return r;
}

}  // namespace

int32_t ReadInternalBlock(uint32_t block, uint32_t offset, uint8_t* out, uint32_t length) {
  // Only blocks 3, 4 and 6 can be read; any other block number gets kArgument before the
  // connection is looked up.
  if (block != 3 && block != 4 && block != 6) return kArgument;
  HConnect h;
  if (!connection(h)) return kPlainNoScanner;
  return GetInternalMisc(h, block, offset, out, length);
}

int32_t WriteInternalBlock4(const uint8_t* data, uint32_t length) {
  HConnect h;
  if (!connection(h)) return kPlainNoScanner;
  // Block 4 is always written from offset 0.
  return SetInternalMisc(h, 4, 0, data, length, nullptr, 0);
}

int32_t WriteInternalBlock5(uint32_t offset, const uint8_t* data, uint32_t length) {
  if (offset != 0 && offset != kBlock5Second) return kArgument;
  HConnect h;
  if (!connection(h)) return kPlainNoScanner;
  return SetInternalMisc(h, 5, offset, data, length, nullptr, 0);
}

int32_t WriteInternalBlock6(uint32_t offset, const uint8_t* data, uint32_t length) {
  HConnect h;
  if (!connection(h)) return kPlainNoScanner;
  return SetInternalMisc(h, 6, offset, data, length, nullptr, 0);
}

int32_t SetScannerSysDateTime(const SysDateTime* when) {
  HConnect h;
  if (!connection(h)) return kPlainNoScanner;
  return SetSysDateTime(h, when);
}

int32_t SetScannerDownloadFlag(uint8_t flag) {
  HConnect h;
  if (!connection(h)) return kPlainNoScanner;
  return SetDownloadFlag(h, flag, 1);
}

int32_t SwitchTunnelOff() {
  HConnect h;
  if (!connection(h)) return kPlainNoScanner;
  // 0 switches the tunnel off; flash_sequence passes 1 to switch it back on.
  return EnableLowEndTunnel(h, 0);
}

// The cast keeps the high bit of the 32-bit operation code, so the value passed is a negative
// int32_t.
int32_t StartFlashDataSequence1() { return flash_sequence(2, static_cast<int32_t>(0x80000001u), 2); }

int32_t StartFlashDataSequence3() { return flash_sequence(1, static_cast<int32_t>(0x80000003u), 4); }

}  // namespace kv::scan
