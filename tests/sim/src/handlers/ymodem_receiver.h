// The device's side of the file transfer after an accepted upgrade
// sub-command: a YMODEM-style receiver with data blocks of 1, 4 or 128 KB
// (STX) or 128 bytes (SOH) and a 16-, 32- or 64-bit check after every block.
// It also serves a standard YMODEM sender, which waits for 'C' before the
// empty block 0 that ends the batch. It takes the host's raw bytes through the
// simulator's raw hook while a session runs. Started bare, it is a plain
// XMODEM receiver: no block 0, blocks from 1, and the EOT ends the file.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kvsim {

class Simulator;

struct YmodemFaults {
  int nak_packet = -1;       // NAK this packet (0 = block 0, 1 = first data block, ...)
  int nak_times = 0;         //   this many times
  int can_packet = -1;       // answer CAN CAN to this packet
  bool silent_after_block0 = false;  // block 0 gets no answer, nor anything after it
  bool no_c = false;         // block 0 is acknowledged but no 'C' follows
  bool no_start = false;     // no 'C' at all to start the session
  bool refuse_eot = false;   // the EOT is answered with NAK
  int silent_packet = -1;    // from this packet on nothing is answered
  int ask_again_packet = -1; // answer this packet once with the start byte again, as a receiver
                             //   that lost its header and asks anew
};

struct YmodemReport {
  std::string outcome = "none";  // none, running, ok, cancelled, timeout, refused-eot, aborted
  std::string name;
  uint64_t announced = 0;        // size from block 0
  std::vector<uint8_t> data;     // received file bytes (cut to the announced size)
  uint32_t block = 1024;
  int bits = 16;
  int packets = 0;               // data packets accepted (duplicates not counted)
  int naks = 0;                  // NAKs sent
  int wraps = 0;                 // times the block number went from FF to 00
  bool standard_end = false;     // the sender waited for 'C' before the empty block 0
  uint64_t first_ns = 0;         // arrival of the first packet byte
  uint64_t end_ns = 0;           // arrival of the EOT that ended the file
};

using YmodemDone = std::function<void(Simulator&, bool ok)>;

// Starts a session: the first 'C' goes out after `start_delay_ms`.
void ymodem_start(Simulator& sim, uint32_t block, int bits, const YmodemFaults& faults, YmodemDone done,
                  uint32_t start_delay_ms = 50);
// Starts a bare XMODEM session: the receiver asks with 'C' (`crc`: CRC-16,
// 128- or 1024-byte blocks) or NAK (8-bit sum), and repeats that every 3 s
// until the sender starts.
void xmodem_start(Simulator& sim, bool crc, const YmodemFaults& faults, YmodemDone done,
                  uint32_t start_delay_ms = 50);
// Ends a running session at once (no answer to the host).
void ymodem_abort(Simulator& sim);
bool ymodem_running();
const YmodemReport& ymodem_report();
// Writes the received bytes to `path`; false when it cannot.
bool ymodem_save(const std::string& path);

// The checks as the device computes them (most significant byte first on the wire).
uint16_t ym_rx_crc16(const uint8_t* p, size_t n);
uint8_t ym_rx_sum8(const uint8_t* p, size_t n);
uint32_t ym_rx_crc32(const uint8_t* p, size_t n);
uint64_t ym_rx_check64(const uint8_t* p, size_t n);

}  // namespace kvsim
