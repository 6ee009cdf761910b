// StripScript on any bytes: the result is never longer than the input and
// the description always ends within its 256 bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "scriptpkg/strip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  char description[256];
  std::memset(description, 0x55, sizeof description);
  uint32_t length = static_cast<uint32_t>(size);
  kv::StripScript(description, text.data(), &length);
  if (length > size || text[length] != '\0' || std::memchr(description, '\0', sizeof description) == nullptr)
    std::abort();
  return 0;
}
