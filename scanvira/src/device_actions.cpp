// Device actions on a first-generation scanner (beeper and indicator), the
// upgrade library's probe and port, and the progress exports.
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/export.h"
#include "platform/text.h"
#include "scan/config_selection.h"
#include "scan/plain_errors.h"
#include "scan/plain_state.h"
#include "scan/upgrav_binding.h"
#include "scanvira/connection.h"
#include "scanvira/named_blocks.h"
#include "scanvira/serial_layer.h"
#include "scanvira/upgrade_progress.h"

using namespace kv::scanvira;

namespace {

// At most 1024 tone bytes, whatever the length of the text.
constexpr size_t kToneBytes = 1024;
// A tone of more than 7 bytes goes out in 64-byte blocks, a shorter one in 8-byte blocks.
constexpr size_t kLongBlock = 64, kShortBlock = 8;
// The pause follows both the on and the off write, so each flash takes about one second.
constexpr uint32_t kLightStepMs = 500;

// No scanner without a port, unsupported on a HOST_AD_OLD scanner, else 0.
int device_action_allowed() {
  if (!SerialIsOpen()) return kv::scan::kPlainNoScanner;
  if (ConnectedUses("HOST_AD_OLD")) return kv::scan::kPlainUnsupported;
  return kv::scan::kPlainOk;
}

}  // namespace

// The tone text is hex, two characters per byte: "0A1B" gives bytes 0x0A and 0x1B; a trailing odd
// character is dropped by the halving of strlen. The whole tone is sent count times.
KV_EXPORT int SoundBuzzer(const char* tones, int count) {
  return kv::guarded(kv::scan::kPlainNoScanner, [&]() -> int {
    // The lock is taken before the checks and held until the last block of the last round has been
    // written.
    ExchangeLock lock = LockExchange();
    const int allowed = device_action_allowed();
    if (allowed != kv::scan::kPlainOk) return allowed;
    // Empty text or a count of zero or less sends nothing but still reports success.
    if (!tones || !*tones || count <= 0) return kv::scan::kPlainOk;
    uint8_t tone[kToneBytes];
    std::memset(tone, 0xFF, sizeof tone);
    const size_t n = std::min(std::strlen(tones) / 2, kToneBytes);
    for (size_t i = 0; i < n; ++i) {
      const char pair[3] = {tones[2 * i], tones[2 * i + 1], 0};
      tone[i] = kv::scan::ParseHexByte(pair);
    }
    // Each block carries one byte less than its size: its last byte stays 0xFF.
    const size_t block = n > 7 ? kLongBlock : kShortBlock;
    // Example: 130 tone bytes use 64-byte blocks carrying 63 each, so one round sends blocks at 0,
    // 63 and 126, the last carrying 4 bytes.
    const size_t per_block = block - 1;
    for (int round = 0; round < count; ++round) {
      for (size_t pos = 0; pos < n; pos += per_block) {
        // Refilling with 0xFF keeps bytes of the previous block from reaching a shorter last block
        // and keeps each block's final byte 0xFF.
        std::memset(BlockBuffer(), 0xFF, block);
        std::memcpy(BlockBuffer(), tone + pos, std::min(per_block, n - pos));
        WriteBlock("SYSSND", static_cast<int>(block));
      }
    }
    return kv::scan::kPlainOk;
  });
}

// Each of count rounds writes code with 1 and then with 0; a count of 3 makes six writes and holds
// the lock for about three seconds.
KV_EXPORT int SplashLight(int code, int count) {
  return kv::guarded(kv::scan::kPlainNoScanner, [&]() -> int {
    ExchangeLock lock = LockExchange();
    const int allowed = device_action_allowed();
    if (allowed != kv::scan::kPlainOk) return allowed;
    for (int i = 0; i < count; ++i) {
      for (uint8_t on : {uint8_t{1}, uint8_t{0}}) {
        // Only the low byte of the code is sent.
        BlockBuffer()[0] = static_cast<uint8_t>(code);
        BlockBuffer()[1] = on;
        WriteBlock("SYSLED", 2);
        kv::clock::sleep(kLightStepMs);
      }
    }
    return kv::scan::kPlainOk;
  });
}

KV_EXPORT int Check2DScanner() {
  return kv::guarded(0, [&] { return kv::scan::upgrav::check_if_2d(); });
}

KV_EXPORT int SetUpgradeCom(int port) {
  return kv::guarded(0, [&]() -> int {
    // Without the upgrade library loaded, nothing is changed and 0 is returned.
    if (!kv::scan::upgrav::loaded()) return 0;
    kv::scan::upgrav::setcom(port);
    char text[kv::scan::kPortTextChars];
    const int n = std::snprintf(text, sizeof text, "COM%d", port);
    kv::scan::set_stored_port_text(kv::text::from_utf8(text));
    // Returns the length of the stored text, e.g. port 3 gives "COM3" and 4.
    return n;
  });
}

KV_EXPORT int GetUpgradeProgress() {
  return kv::guarded(0, [&] { return GetProgressCounter(); });
}

KV_EXPORT int ResetUpgradeProgress() {
  return kv::guarded(0, [&] {
    // Sets the shared progress counter back to 0, which GetUpgradeProgress then reads, and reports
    // 0.
    SetProgressCounter(0);
    return 0;
  });
}
