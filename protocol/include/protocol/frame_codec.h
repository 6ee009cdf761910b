// Frames of the second-generation scanner protocol, and the command tables.
//
// A frame on the wire:
//   7E  cmd sub sub2 pad  len_hi len_lo  data...  check  7E
// The check is the XOR of every byte between the flags (before stuffing).
// Every byte between the flags that equals 7E 5C 06 15 11 13 travels as
// 5C followed by its code 00..05. Device frames whose pad byte has 0x10
// carry a CRC-16 (XMODEM: polynomial 0x1021, initial 0) of two bytes, high
// byte first, in place of the XOR byte.
//
// This header and protocol/codec/ are shared by the protocol library and
// Upgrav; nothing here depends on the build variant.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kv::proto {

constexpr uint8_t kFrameFlag = 0x7E;
constexpr uint8_t kEscapePrefix = 0x5C;
constexpr size_t kFrameHeaderSize = 6;  // cmd sub sub2 pad len_hi len_lo

// Pad-byte bits of device frames.
constexpr uint8_t kPadAckRequest = 0x04;
constexpr uint8_t kPadCrc16 = 0x10;

// True when `b` must be stuffed between the flags.
bool needs_escape(uint8_t b);
// Escape code of a special byte (0..5), or the byte itself when it is not special.
uint8_t escape_code(uint8_t b);
// The byte an escape code stands for; any other code stands for itself.
uint8_t unescape_code(uint8_t code);

// XOR of `n` bytes.
uint8_t xor_check(const uint8_t* p, size_t n);
// CRC-16/XMODEM: polynomial 0x1021, initial value 0, no reflection, no final XOR.
uint16_t crc16(const uint8_t* p, size_t n);

// Writes `b` stuffed to `out` (1 or 2 bytes); returns the count written.
size_t stuff_byte(uint8_t b, uint8_t* out);

// Largest wire size of a frame with `data_len` data bytes (every byte stuffed).
constexpr size_t max_frame_size(size_t data_len) { return 2 + 2 * (kFrameHeaderSize + data_len + 1); }

// Four command bytes of a frame: command, sub, sub2, pad.
struct FrameHead {
  uint8_t cmd = 0, sub = 0, sub2 = 0, pad = 0;
  bool operator==(const FrameHead&) const = default;
};

// Encodes one host frame into `out` (capacity `cap`). The header carries
// `length_field`; `data_len` data bytes follow (the two differ only when a
// caller announces a length it does not send). Returns the wire size, or 0
// when `cap` is too small.
size_t encode_frame(const FrameHead& head, uint16_t length_field, const uint8_t* data,
                    size_t data_len, uint8_t* out, size_t cap);
// Same, into a new vector; the length field is `data.size()`.
std::vector<uint8_t> encode_frame(const FrameHead& head, const std::vector<uint8_t>& data);

// A frame taken apart: header, announced length, data and whether its check held.
struct DecodedFrame {
  FrameHead head;
  uint16_t length = 0;        // the announced length
  std::vector<uint8_t> data;  // the bytes between the length and the check
  bool check_ok = false;
};
// Decodes one complete wire frame (both flags included). The check is the
// CRC-16 when `honour_crc` and the pad has 0x10, else the XOR byte.
// nullopt when it is not a frame (no flags, shorter than a header and check,
// a flag inside).
std::optional<DecodedFrame> decode_frame(const uint8_t* wire, size_t n, bool honour_crc = true);

// One row of a command table: the name, the four command bytes and the
// fixed data length. A row serves as the command to send or the reply to expect.
struct CommandRow {
  const char* name;
  FrameHead head;
  uint16_t length;
};

constexpr size_t kCommandTableRows = 97;

// The table of the tool build (ends with the four image-mode rows) and that
// of the scan build (buzzer volume, date and capability rows, no image rows).
extern const CommandRow kToolCommandTable[kCommandTableRows];
extern const CommandRow kScanCommandTable[kCommandTableRows];

// First row of `table` with `name`, or nullptr.
const CommandRow* find_row(const CommandRow* table, size_t rows, std::string_view name);

}  // namespace kv::proto
