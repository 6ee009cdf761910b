// The identity block "SYSINF" and the action blocks of the device tests.
#include <cstring>
#include <string>

#include <protocol/api_device.h>
#include <protocol/kestravon.h>

#include "scan/config_selection.h"
#include "scan/global_connection.h"
#include "scan/plain_api.h"
#include "scan/plain_errors.h"
#include "scan/plain_state.h"
#include "scan/port_search.h"

namespace kv::scan {
namespace {

constexpr size_t kInfoBlockSize = 272;  // texts at 0, 64, 128, 192 and 256
constexpr uint32_t kMaskWithCode = 0x1B;  // texts 0, 1, 3 and 4
constexpr uint32_t kMaskNoCode = 0x0B;    // texts 0, 1 and 3
constexpr size_t kTakenText = 32;

// Copies at most 32 bytes and always terminates the field; field_size must be at least 1.
void take_text(char* field, size_t field_size, const uint8_t* text) {
  size_t n = std::min(kTakenText, field_size - 1);
  std::memcpy(field, text, n);
  field[n] = 0;
}

}  // namespace

int ReadIdentityBlock(int size) {
  ScannerIdentity id;
  // Stores a default-constructed identity first, so a failed read leaves no earlier scanner's
  // identity in place.
  set_scanner_identity(id);
  HConnect h = global_connection();
  uint8_t info[kInfoBlockSize] = {};
  bool with_code = GetDeviceInfo2(h, info, kMaskWithCode) == 0;
  // Falls back to the mask without text 4, first zeroing info so no bytes from the failed call
  // remain. No code is parsed on this path.
  if (!with_code) {
    std::memset(info, 0, sizeof info);
    if (GetDeviceInfo2(h, info, kMaskNoCode) != 0) return -1;
  }
  take_text(id.module, sizeof id.module, info + 0);
  take_text(id.host, sizeof id.host, info + 64);
  take_text(id.version, sizeof id.version, info + 192);
  if (with_code) {
    // "A1 05" gives {0x01, 0x05}; a first byte below 0xA0 means no code.
    std::string text(reinterpret_cast<const char*>(info + 256), strnlen(reinterpret_cast<const char*>(info + 256), 15));
    uint8_t v = ParseHexByte(text.substr(0, 2).c_str());
    if (v >= 0xA0) {
      id.code[0] = static_cast<uint8_t>(v - 0xA0);
      id.code[1] = ParseHexByte(text.size() > 3 ? text.c_str() + 3 : "");
    }
  }
  set_scanner_identity(id);
  // Block 1 is the parameter block. The identity is already stored even if this read fails, and
  // size is returned unchanged.
  if (GetInternalMisc(h, 1, 0, device_block_buffer(), 2048) != 0) return -1;
  return size;
}

// Null or unknown names do nothing. Device call results are dropped, and 0 is returned in every
// case.
int DeviceBlockAction(const char* name, int /*size*/) {
  if (!name) return 0;
  HConnect h = global_connection();
  uint8_t* block = device_block_buffer();
  if (std::strcmp(name, "SYSSND") == 0) {
    Beeping(h, block);
  } else if (std::strcmp(name, "SYSLED") == 0) {
    // Only block[1] is sent.
    SerialTrigger(h, block[1]);
  } else if (std::strcmp(name, "UPGRAD") == 0) {
    EnterUpgradeMode(h);
  }
  return 0;
}

int CheckConnectedScanner() {
  if (!is_connected()) return kPlainNoScanner;
  // A failed identity read drops the connection and sets ready to -1. A disallowed module only
  // leaves host-link mode and keeps the connection.
  if (ReadIdentityBlock(0x800) < 0) {
    DisconnectGlobal();
    g_plain.ready = -1;
    return kPlainNoScanner;
  }
  if (!module_allowed(scanner_identity().module)) {
    ExitHostLinkMode();
    return kPlainMismatch;
  }
  return kPlainOk;
}

}  // namespace kv::scan
