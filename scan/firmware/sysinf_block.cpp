/*
 * Fills the SYSINF block: zeroes all 256 bytes, copies the texts cut to their room, XORs bytes
 * 0..127 with the code's running key, then stores the plain code characters.
 */
#include "sysinf_block.h"

#include <algorithm>
#include <cstring>

#include "package_scramble.h"

namespace kv {

bool WriteSysInfBlock(uint8_t* block, const std::string& hardware, const std::string& host,
                      const std::string& firmware, const char* code7) {
  std::memset(block, 0, kSysInfBlockSize);
  if (!code7) return false;
  char code9[9];
  make_check_code(reinterpret_cast<const uint8_t*>(code7), code9);
  const int key = CheckCodeToKey(code9);
  if (key < 0) return false;
  auto put = [block](size_t at, const std::string& text, size_t room) {
    std::memcpy(block + at, text.data(), std::min(text.size(), room));
  };
  put(kSysInfHardwareAt, hardware, kSysInfHardwareMax);
  put(kSysInfHostAt, host, kSysInfHostMax);
  put(kSysInfFirmwareAt, firmware, kSysInfFirmwareMax);
  // Bytes 112..127 get scrambled too. The code then overwrites 112..118, so a reader must take the
  // code before descrambling the block.
  XorRunningKey(block, kSysInfScrambledSize, static_cast<uint8_t>(key), version_key_step());
  std::memcpy(block + kSysInfCodeAt, code7, kCheckCodeChars);
  return true;
}

}  // namespace kv
