// Upgrade frames: sending one command frame, reading one frame, waiting for
// one of several replies, DTH_ACK / DTH_NAK, and the Get ID exchange.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kv::upg {

// A frame to send or a reply to expect. On a matched reply the record also
// receives the reply's fourth byte, length and data (valid until the next read).
struct CommandDescriptor {
  const char* name = "";
  uint8_t cmd = 0, sub = 0, sub2 = 0, fourth = 0;
  uint16_t length = 0;
  const uint8_t* data = nullptr;
  size_t data_count = 0;  // data bytes actually received (replies only)
};

struct FrameRead {
  uint8_t cmd = 0, sub = 0, sub2 = 0, fourth = 0;
  uint16_t length = 0;           // the announced length
  const uint8_t* data = nullptr; // inside the reader's buffer
  size_t data_count = 0;         // data bytes received
};

constexpr uint8_t kNakCmd = 0x0E;
constexpr uint8_t kAckCmd = 0x0F;
constexpr size_t kIdFieldSize = 128;
constexpr size_t kFrameBufferSize = 8192;

// Builds and writes one frame (fourth byte always 0); returns 0.
int dth_send_frame(const CommandDescriptor& d);
// 1 when `count` >= 9 and the XOR of bytes 1 .. count-3 equals byte count-2.
int dth_check_frame(const uint8_t* bytes, size_t count);
// Reads one frame; the idle time-out restarts at every byte. `deadline_ms`
// (a clock::now_ms value, 0 for none) ends the read regardless.
// 0, -1 on time-out, -2 without output.
int dth_read_frame(FrameRead* out, uint32_t idle_timeout_ms, uint64_t deadline_ms = 0);
// Index of the expected reply that came, -1 when none came within the time-out
// (never later than twice the time-out), -2 without a list.
int dth_wait_reply(CommandDescriptor* expected, int count, uint32_t timeout_ms);
// 1 for DTH_ACK, 0 for DTH_NAK (code in *refusal), -1 for neither in time.
int dth_wait_ack(uint32_t timeout_ms, int* refusal);
// Sends Get ID and parses the reply into four fields of kIdFieldSize bytes.
// Fields whose id the reply lacks keep their content. 0, -1 without reply,
// -3 when an output is missing.
int dth_get_id(char* vendor, char* model, char* item2, char* firmware, uint32_t timeout_ms);

}  // namespace kv::upg
