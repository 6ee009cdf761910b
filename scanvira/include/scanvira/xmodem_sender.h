// The XMODEM sender of the boot-loader upgrade. The receiver's start byte
// picks the form: NAK for 128-byte blocks with an 8-bit sum, 'C' for
// 1024-byte blocks with CRC-16 (high byte first). Bytes past the file's end
// are padded with 0x1A; a file of whole blocks ends with its last full block,
// and an empty file sends EOT alone. A file that starts with "BIN" and a zero
// byte has a 1024-byte header that is never sent.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace kv::scanvira {

constexpr uint8_t kXmSoh = 0x01, kXmStx = 0x02, kXmEot = 0x04, kXmAck = 0x06, kXmNak = 0x15, kXmCan = 0x18;

// Sends the file at `path` (UTF-8). `slow` pauses 5 ms after every 64 bytes
// of a CRC block. Each block goes at most five times: a NAK or a silence of
// 5000 ms repeats it after draining the line. On each ACK the progress takes
// step block number + 2 (UpgradeProgressStep). Returns the count of the last
// read from the file (0 or more) once EOT went out; -1 when the file does not
// open, no start byte comes, a block is refused five times, or the receiver
// cancels or answers anything else (no EOT then).
int xmsend(const char* path, int slow);
// The same from a stream already open for reading, from its current
// position (a staged file, sent as staged whatever its name leads to now).
// The stream stays open.
int xmsend_file(std::FILE* file, int slow);

// CRC-16/XMODEM (polynomial 0x1021, initial 0).
uint16_t XmodemCrc16(const uint8_t* data, size_t length);

}  // namespace kv::scanvira
