/*
 * Sends one file to a receiver with a YMODEM-style exchange. ymodem_send_file builds a session,
 * attaches serial-link callbacks and runs ymodem_send. That waits for kNAK or kCRC, opens the
 * file, sends block 0 with the name and decimal size, then the data blocks from ym_read_block, EOT
 * and an all-zero closing block. All I/O goes through the session's function pointers, so
 * replacing them moves the protocol onto another link. ym_send_packet frames each block and
 * resends it on kNAK or unexpected bytes, and progress is published in KiB as blocks are read.
 */
#include "upgrav/ymodem_sender.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/clock.h"
#include "upgrav/block_checks.h"
#include "upgrav/file_access.h"
#include "upgrav/serial_link.h"
#include "upgrav/upgrade_progress.h"

namespace kv::upg {

namespace {

// A receiver that keeps sending other bytes must not hold the handshake for ever.
constexpr uint32_t kHandshakeByteMs = 5000;
// The whole handshake gives up after 10 s, however many other bytes keep arriving.
constexpr uint32_t kHandshakeLimitMs = 2 * kHandshakeByteMs;

int link_read_byte(YmodemSession&, uint32_t timeout_ms) { return ReadCommData(timeout_ms); }
int link_write(YmodemSession&, const uint8_t* bytes, size_t len) {
  WriteToComm(bytes, len);
  // The write result is not checked, so this always reports success.
  return 1;
}
int link_drain(YmodemSession&) { return upg_drain_input(); }

// Tells the receiver that this side gives up, then waits briefly for its answer.
void send_cancel(YmodemSession& s) {
  static const uint8_t kCancel[2] = {kCAN, kCAN};
  s.write_bytes(s, kCancel, 2);
  // The reply is read and discarded; this only waits up to 3 s.
  s.read_byte(s, 3000);
}

void clear_packet(YmodemSession& s) {
  std::memset(s.packet, 0, sizeof s.packet);
  // Resetting block_no makes the next packet block 0: the header or the closing block.
  s.block_no = 0;
}

}  // namespace

void ym_use_serial_link(YmodemSession& s) {
  s.open_file = ym_open_file;
  s.read_block = ym_read_block;
  s.read_byte = link_read_byte;
  s.write_bytes = link_write;
  s.drain = link_drain;
}

int ym_open_file(YmodemSession& s) {
  if (s.path.empty()) return -1;
  // Both separators count: Windows-style and this system's paths.
  size_t sep = s.path.find_last_of("\\/");
  std::string name = sep == std::string::npos ? s.path : s.path.substr(sep + 1);
  // The name and its terminator must fit in s.name, so a name of exactly sizeof s.name characters
  // is refused.
  if (name.empty() || name.size() >= sizeof s.name) {
    upg_log("ymodem get file name failed, ym_file_name = %s", s.path.c_str());
    return -1;
  }
  std::memcpy(s.name, name.c_str(), name.size() + 1);
  int64_t size = upg_file_size(s.path.c_str());
  s.file = upg_open_read(s.path.c_str());
  if (!s.file || size < 0) {
    upg_log("open ymodem file failed, error=%d", errno);
    return -1;
  }
  s.file_size = static_cast<uint64_t>(size);
  s.position = 0;
  return 0;
}

int ym_read_block(YmodemSession& s, uint8_t* data, size_t* len) {
  // Progress is the data already sent in whole KiB, e.g. position 5120 gives 5. Nothing is
  // reported at position 0.
  if (s.position) upg_set_progress(static_cast<int>(s.position / 1024));
  // -1 means end of file and ends the loop normally; -2 is a read failure, which cancels the
  // receiver.
  if (!s.file || s.position >= s.file_size) return -1;
  if (std::fseek(s.file, static_cast<long>(s.position), SEEK_SET) != 0) return -2;
  uint64_t left = s.file_size - s.position;
  size_t want = static_cast<size_t>(std::min<uint64_t>(s.block_size, left));
  size_t got = std::fread(data, 1, want, s.file);
  if (got == 0) {
    upg_log("fread filed, error=%d", errno);
    return -2;
  }
  // A full block is sent while more than 128 bytes remain, and 128 bytes once at most 128 remain.
  // With block 1024: 300 left sends 1024 bytes with 724 of padding, 100 left sends 128.
  size_t n = left > s.block_size ? s.block_size : (left > 128 ? s.block_size : 128);
  // A short read is padded like the end of the file.
  std::memset(data + got, 0, n - got);
  *len = n;
  return 0;
}

int ym_send_packet(YmodemSession& s, size_t n) {
  // 128-byte blocks start with kSOH, larger ones with kSTX; block number 3 is followed by its
  // complement 252.
  s.packet[0] = n == 128 ? kSOH : kSTX;
  s.packet[1] = s.block_no;
  s.packet[2] = static_cast<uint8_t>(255 - s.block_no);
  size_t check = ym_append_check(s.packet + 3, n, s.check_bits);
  size_t total = 3 + n + check;
  // A packet is sent at most five times, and input is drained before each resend; the sixth
  // attempt returns -1.
  for (int send = 1;; ++send) {
    if (send > 1) {
      s.drain(s);
      if (send > 5) return -1;
      upg_log("ymsend_packet retry %d ", send - 1);
    }
    s.write_bytes(s, s.packet, total);
    int r = s.read_byte(s, 3000);
    if (r < 0) {
      upg_print("xmsend timeout or com port error \n");
      upg_log("xmsend timeout or com port error ");
      return -2;
    }
    if (r == kACK) break;
    if (r == kCAN) {
      upg_print("xmsend receive CAN \n");
      upg_log("xmsend receive CAN ");
      return -3;
    }
    if (r == kNAK) {
      upg_print("xmsend receive NAK \n");
      upg_log("xmsend receive NAK ");
    } else {
      upg_print("xmsend receive 0x%x \n", r);
      upg_log("xmsend receive 0x%x (not ACK, NAK)", r);
    }
  }
  upg_log("ym_send_packet %d,%zu success", s.block_no, n);
  ++s.block_no;
  return 0;
}

int ymodem_send(YmodemSession& s) {
  upg_print("Waiting for handshake...\n");
  const uint64_t start = clock::now_ms();
  for (;;) {
    int b = s.read_byte(s, kHandshakeByteMs);
    if (b == kNAK || b == kCRC) break;
    // Fails on a read error or timeout, or once 10 s pass with only other bytes arriving.
    if (b < 0 || clock::now_ms() - start >= kHandshakeLimitMs) {
      upg_print("no NAK receive\r\n");
      return -1;
    }
  }
  // From here on the receiver waits for us: a local failure cancels it.
  if (s.open_file(s) != 0) {
    send_cancel(s);
    return -1;
  }
  clear_packet(s);
  uint8_t* data = s.packet + 3;
  size_t name_len = std::strlen(s.name);
  std::memcpy(data, s.name, name_len);
  // The zero byte left by clear_packet separates the name from its decimal size.
  std::snprintf(reinterpret_cast<char*>(data + name_len + 1), 128 - name_len - 1, "%llu",
                static_cast<unsigned long long>(s.file_size));
  s.drain(s);
  if (ym_send_packet(s, 128) != 0) return -1;
  // After the header's ACK, the receiver must send kCRC again within 6 s before any data.
  if (s.read_byte(s, 6000) != kCRC) return -1;

  for (;;) {
    size_t len = 0;
    int r = s.read_block(s, data, &len);
    if (r == -1) break;
    if (r == -2) {
      send_cancel(s);
      return -1;
    }
    if (r != 0) return 0;
    if (ym_send_packet(s, len) != 0) return -1;
    // Position grows by the padded length, so after the last block it reaches at least file_size
    // and the next read reports the end.
    s.position += len;
  }

  upg_print("\nSending EOT...\n");
  static const uint8_t kEot = kEOT;
  s.write_bytes(s, &kEot, 1);
  // EOT must be acknowledged directly by kACK; any other byte fails the send.
  if (s.read_byte(s, 3000) != kACK) return -1;
  upg_log("Send EOT and got ACK");
  clear_packet(s);
  if (ym_send_packet(s, 128) != 0) return -1;
  upg_log("Send end of session packet and got ACK");
  return 0;
}

int ymodem_send_file(const char* path, uint32_t block_size, int check_bits) {
  auto s = std::make_unique<YmodemSession>();
  s->path = path ? std::string(path).substr(0, 1023) : std::string();
  s->block_size = block_size ? block_size : 1024;
  // A block larger than the packet buffer is refused before any byte is sent.
  if (s->block_size > kPacketDataMax) return -1;
  s->check_bits = check_bits ? check_bits : 16;
  ym_use_serial_link(*s);
  int r = ymodem_send(*s);
  // ymodem_send leaves the file open, so it is closed here on every outcome.
  if (s->file) std::fclose(s->file);
  return r;
}

}  // namespace kv::upg
