// The payload encrypt writes: a 1024-byte header with a fresh key start
// hidden in a block of tokens, then the input scrambled with a running key.
// This is obfuscation of the package body, not security; the constants are
// this suite's own.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kv {

constexpr size_t kPayloadHeaderSize = 1024;
constexpr size_t kPayloadTemplateSize = 36;   // "BIN", label, 0xFF fill
constexpr size_t kTokenBlockStart = 36;
constexpr size_t kTokenBlockEnd = 512;        // strings end before this byte
constexpr size_t kTokenSize = 8;              // 7 code characters, string length
constexpr size_t kTokenCount = 5;             // the fifth carries the key start
constexpr size_t kKeyBlockLength = 128;       // the running key restarts per block

// The 15-bit linear congruential generator of the script language's Rnd.
class RndGenerator {
 public:
  explicit RndGenerator(uint32_t seed) : x_(seed) {}
  uint32_t next() {
    x_ = x_ * 214013u + 2531011u;
    return (x_ >> 16) & 0x7FFF;
  }

 private:
  uint32_t x_;
};

// The fixed first 36 bytes of the header.
void CopyPayloadTemplate(uint8_t* header);
// Fills bytes 36..511 of `header`: five tokens, each followed by an empty
// string, zero in 76..78 and 0xFF up to 511. `seed` is the time in seconds
// in encrypt and a fixed value in tests.
void FillTokenBlock(uint8_t* header, uint32_t seed);
// The token at `pos` of a 1024-byte header: its number (0..255) when its
// code is valid and the string behind it ends before byte 512, else -1.
int CheckToken(const uint8_t* header, size_t pos);
// Position after the token at `pos` and its string, or -1 when the token
// fails the test.
long ReadTokenString(const uint8_t* header, size_t pos);
// The key start read back from a header of at least 1024 bytes, or -1.
int ReadKeyStart(const uint8_t* header, size_t size);

// XORs `len` bytes with the running key that restarts at `key_start` every
// 128 bytes. Self-inverse.
void ScramblePayloadBytes(uint8_t* bytes, size_t len, uint8_t key_start);

// A whole payload for `input`: header and scrambled input (1024 + n bytes).
// Empty when the header's own tokens fail the test.
std::vector<uint8_t> BuildPayload(const uint8_t* input, size_t n, uint32_t seed);
// The input of a payload, or false when it has no readable key start.
bool UnscramblePayload(const uint8_t* payload, size_t n, std::vector<uint8_t>* input);

enum class AppendResult { kWritten, kOpenError, kBadHeader, kWriteError };
// encrypt's work: reads `in_path` whole and appends `header` and the input,
// scrambled with the header's key start, to `out_path`. Nothing is written
// unless the header's tokens pass and both files open.
AppendResult ScrambleAndAppend(const std::string& in_path, const std::string& out_path,
                               const uint8_t* header);
// The whole program (argc counts argv[0]): exactly four arguments, the
// first two used. Returns the exit status, 0 after writing and 1 on every
// failure; "open error!!!" goes to standard output.
int EncryptMain(int argc, const char* const* argv, uint32_t seed);

}  // namespace kv
