// The buzzer and light tests of a connected scanner.
#include <cstring>
#include <vector>

#include <platform/clock.h>

#include "scan/config_selection.h"
#include "scan/plain_api.h"
#include "scan/plain_errors.h"
#include "scan/plain_state.h"
#include "scan/port_search.h"

using namespace kv::scan;

namespace {

// The tone buffer holds 1024 tone bytes; longer texts are cut there.
constexpr size_t kToneBytes = 1024;
constexpr size_t kBlockTones = 63;  // tones of one block; the 64th byte stays 0xFF

}  // namespace

KV_EXPORT int SoundBuzzer(const char* tones, int count) {
  return kv::guarded(kv::scan::kPlainNoScanner, [&]() -> int {
    if (!is_connected()) return kPlainNoScanner;
    if (!tones || count <= 0) return kPlainOk;
    size_t n = std::min(std::strlen(tones) / 2, kToneBytes);
    // Room for one more block's worth of 0xFF, so every copy stays inside.
    std::vector<uint8_t> tone(kToneBytes + kBlockTones, 0xFF);
    for (size_t i = 0; i < n; ++i) {
      char pair[3] = {tones[2 * i], tones[2 * i + 1], 0};
      tone[i] = ParseHexByte(pair);
    }
    uint8_t* block = device_block_buffer();
    for (int round = 0; round < count; ++round) {
      size_t pos = 0;
      do {
        std::memset(block, 0xFF, 64);
        size_t take = n < 8 ? 7 : kBlockTones;
        std::memcpy(block, tone.data() + pos, take);
        DeviceBlockAction("SYSSND", 64);
        pos += take;
      } while (pos < n);
    }
    return kPlainOk;
  });
}

KV_EXPORT int SplashLight(int code, int count) {
  return kv::guarded(kv::scan::kPlainNoScanner, [&]() -> int {
    if (!is_connected()) return kPlainNoScanner;
    uint8_t* block = device_block_buffer();
    block[0] = static_cast<uint8_t>(code);
    for (int i = 0; i < count; ++i) {
      block[1] = 1;
      DeviceBlockAction("SYSLED", 2);
      kv::clock::sleep(500);
      block[1] = 0;
      DeviceBlockAction("SYSLED", 2);
      kv::clock::sleep(500);
    }
    return kPlainOk;
  });
}
