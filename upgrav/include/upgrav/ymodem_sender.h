// YMODEM-style sender of one file: block 0 with name and size, data blocks of
// the negotiated size (1, 4 or 128 KB, STX; a short last block of 128 bytes
// goes as SOH), every block with the negotiated 16-, 32- or 64-bit check, then
// one EOT and the empty block 0. The port is reached only through callbacks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace kv::upg {

constexpr uint8_t kSOH = 0x01, kSTX = 0x02, kEOT = 0x04, kACK = 0x06, kNAK = 0x15, kCAN = 0x18, kCRC = 'C';
constexpr size_t kPacketDataMax = 262144;

struct YmodemSession {
  std::FILE* file = nullptr;
  int (*open_file)(YmodemSession&) = nullptr;
  // 0 with a block, -1 at the end of the file, -2 when the file cannot be read.
  int (*read_block)(YmodemSession&, uint8_t* data, size_t* len) = nullptr;
  int (*read_byte)(YmodemSession&, uint32_t timeout_ms) = nullptr;
  int (*write_bytes)(YmodemSession&, const uint8_t* bytes, size_t len) = nullptr;
  int (*drain)(YmodemSession&) = nullptr;
  void* user = nullptr;  // for callers that bring their own callbacks

  // header, number, complement, data, room for the check
  uint8_t packet[3 + kPacketDataMax + 8];
  char name[64] = {};
  std::string path;  // as given (system code page); the name for block 0 comes from it
  uint64_t position = 0;
  uint64_t file_size = 0;
  uint8_t block_no = 0;
  uint32_t block_size = 1024;
  int check_bits = 16;
};

// Sends `path` (system code page text); 0 when the empty block 0 was
// acknowledged, -1 otherwise. 0 for block size or check bits means 1024 / 16.
int ymodem_send_file(const char* path, uint32_t block_size, int check_bits);
// The transfer over the session's callbacks; 0 or -1.
int ymodem_send(YmodemSession& s);
// Sends the packet with `n` data bytes: 0 acknowledged, -1 five sends without
// ACK, -2 no reply within 3000 ms, -3 cancelled.
int ym_send_packet(YmodemSession& s, size_t n);
// The standard callbacks (file and upgrade serial link).
int ym_open_file(YmodemSession& s);
int ym_read_block(YmodemSession& s, uint8_t* data, size_t* len);
void ym_use_serial_link(YmodemSession& s);

}  // namespace kv::upg
