/*
 * A device-side XMODEM/YMODEM receiver built as one global state machine, so only one session runs
 * at a time. start_session resets the state, installs the raw hook that feeds on_bytes, schedules
 * the first start byte and starts the self-rearming watch timer. on_bytes frames packets by their
 * SOH/STX length and handles CAN and EOT between packets. It hands each complete packet to
 * on_packet, which validates it, applies the fault switches and advances by phase. finish moves to
 * Idle, bumps the generation so pending timers do nothing, removes the hook and calls the done
 * callback once.
 */
#include "handlers/ymodem_receiver.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "frame_log.h"
#include "simulator.h"

namespace kvsim {
namespace {

constexpr uint8_t SOH = 0x01, STX = 0x02, EOT = 0x04, ACK = 0x06, NAK = 0x15, CAN = 0x18, CRC_C = 'C';
constexpr uint32_t kPacketStallMs = 1000;   // a packet that stops midway is refused
constexpr uint32_t kSessionIdleMs = 10000;  // a sender that went away ends the session
constexpr uint32_t kStartRepeatMs = 3000;   // 'C' is repeated until the sender starts
// The initial start byte plus up to this many repeats; the attempt after the tenth repeat ends the
// session with "timeout".
constexpr int kStartTries = 10;
constexpr uint32_t kEndWaitMs = 300;        // after the EOT: a standard sender wants 'C'

// A YMODEM session starts in Block0 and a bare one starts in Data. Silent drops every byte until
// the watch timer's idle timeout ends the session.
enum class Phase { Idle, Block0, Data, AfterEot, Silent };

struct Receiver {
  Phase phase = Phase::Idle;
  uint64_t generation = 0;  // stale timers of an earlier session do nothing
  YmodemFaults faults;
  YmodemDone done;
  YmodemReport report;
  std::vector<uint8_t> pkt;
  // Total bytes of the current packet, including the three header bytes and the check. It is set
  // when SOH or STX opens a packet.
  size_t need = 0;
  // A uint8_t, so it wraps from 0xFF to 0x00 as block numbers do on the wire.
  uint8_t expected = 1;
  int ordinal = 0;          // packets seen in this session, block 0 = 0
  int nak_left = 0;
  bool asked_again = false;
  // Consecutive CANs seen between packets; any other byte there resets it.
  int can_seen = 0;
  int start_tries = 0;
  uint64_t last_byte_ns = 0;
  uint64_t wire_end_ns = 0; // when the last received byte would have crossed a paced line
  bool got_any = false;
  bool bare = false;        // plain XMODEM: no block 0, EOT ends the file
  uint8_t start_byte = CRC_C;
};

Receiver g;

// The line time of one byte at 10 bits. At 115200 baud that is 10e9/115200 = 86805 ns; with pacing
// off (baud 0) it is 0.
uint64_t byte_ns(Simulator& sim) {
  uint32_t baud = sim.options().pace_baud;
  return baud ? 10ull * 1000000000ull / baud : 0;
}

// Answers go out no earlier than the paced line could have delivered the
// bytes they answer.
void respond(Simulator& sim, std::vector<uint8_t> bytes) {
  const uint64_t now = monotonic_ns();
  if (g.wire_end_ns <= now) {
    sim.send_bytes(bytes);
    return;
  }
  // The real time still owed is converted to virtual milliseconds by multiplying by the clock
  // scale (at least 1) and rounding up. For example, 2.5 ms at scale 4 gives 10, and 0.3 ms at
  // scale 1 gives 1.
  const double scale = sim.options().clock_scale >= 1.0 ? sim.options().clock_scale : 1.0;
  const uint32_t ms = static_cast<uint32_t>((g.wire_end_ns - now) * scale / 1e6 + 0.999);
  // A delayed answer has no generation check, so it still goes out even if the session has ended
  // by then.
  sim.add_timer(ms, [bytes = std::move(bytes)](Simulator& s) { s.send_bytes(bytes); });
}

void finish(Simulator& sim, const char* outcome, bool ok) {
  g.phase = Phase::Idle;
  // Every timer captures the generation it was started in, so this bump disarms the start, watch
  // and end-wait timers.
  ++g.generation;
  g.report.outcome = outcome;
  // Padding is trimmed only when block 0 announced a nonzero size. For example, announced 1000 and
  // two 1024-byte blocks gives 2048 bytes cut to 1000. A bare session never sets announced, so its
  // padding stays.
  if (g.report.data.size() > g.report.announced && g.report.announced) g.report.data.resize(g.report.announced);
  sim.clear_raw_hook();
  // The callback is moved out and cleared before the call, so a callback that starts a new session
  // keeps the new session's callback intact.
  auto done = std::move(g.done);
  g.done = nullptr;
  if (done) done(sim, ok);
}

// Check width in bytes: 64 bits gives 8, 32 gives 4, 8 gives 1, and any other value gives the 2
// bytes of CRC-16.
size_t check_len(int bits) { return bits == 64 ? 8 : bits == 32 ? 4 : bits == 8 ? 1 : 2; }

bool check_ok(const uint8_t* data, size_t n, const uint8_t* check, int bits) {
  uint64_t want = 0;
  size_t len = check_len(bits);
  // The check arrives most significant byte first, so the bytes 0x12 0x34 give 0x1234.
  for (size_t i = 0; i < len; ++i) want = want << 8 | check[i];
  uint64_t got = bits == 64 ? ym_rx_check64(data, n)
                 : bits == 32 ? ym_rx_crc32(data, n)
                 : bits == 8  ? ym_rx_sum8(data, n)
                              : ym_rx_crc16(data, n);
  return got == want;
}

void nak(Simulator& sim) {
  ++g.report.naks;
  respond(sim, {NAK});
}

// Block 0 is parsed with its zero padding. For "fw.bin\0 12345 ..." the name is "fw.bin" and the
// size is 0, because digits must follow the NUL at once. For "fw.bin\012345 ..." the size is
// 12345. Without a NUL the whole block becomes the name and the size is 0.
void on_block0(Simulator& sim, const uint8_t* data, size_t n) {
  // name NUL size [more fields]
  const uint8_t* end = data + n;
  const uint8_t* nul = std::find(data, end, 0);
  g.report.name.assign(data, nul);
  g.report.announced = 0;
  if (nul < end) {
    const uint8_t* p = nul + 1;
    while (p < end && *p >= '0' && *p <= '9') g.report.announced = g.report.announced * 10 + (*p++ - '0');
  }
  if (g.faults.silent_after_block0) {
    g.phase = Phase::Silent;
    return;
  }
  g.phase = Phase::Data;
  g.expected = 1;
  // The ACK takes block 0, and the following 'C' asks for data block 1.
  respond(sim, g.faults.no_c ? std::vector<uint8_t>{ACK} : std::vector<uint8_t>{ACK, CRC_C});
}

void on_packet(Simulator& sim) {
  const uint8_t num = g.pkt[1];
  const uint8_t comp = g.pkt[2];
  // The payload length comes from the packet length: 128 for SOH, and the session's block size for
  // STX.
  const size_t n = g.pkt.size() - 3 - check_len(g.report.bits);
  const uint8_t* data = g.pkt.data() + 3;
  // The number and its complement must add to 0xFF (for example 0x01 and 0xFE). A damaged packet
  // is NAKed before any fault switch or phase logic and does not advance the ordinal.
  if (static_cast<uint8_t>(num + comp) != 0xFF || !check_ok(data, n, data + n, g.report.bits)) {
    nak(sim);
    return;
  }
  // g.ordinal advances only when a new data block is taken. A repeat therefore gets the same
  // ordinal again, which is why the NAK and ask-again switches carry their own counters. The
  // end-of-batch block 0 gets the next data ordinal.
  const int ordinal = g.phase == Phase::Block0 ? 0 : g.ordinal + 1;
  // "From packet K on": this packet and everything after it get no answer.
  if (g.faults.silent_packet >= 0 && ordinal >= g.faults.silent_packet) {
    g.phase = Phase::Silent;
    return;
  }
  if (g.faults.can_packet == ordinal) {
    respond(sim, {CAN, CAN});
    finish(sim, "cancelled", false);
    return;
  }
  // The block is answered with the start byte once and not taken, so the sender must send it
  // again.
  if (g.faults.ask_again_packet == ordinal && !g.asked_again) {
    g.asked_again = true;
    respond(sim, {g.start_byte});
    return;
  }
  if (g.faults.nak_packet == ordinal && g.nak_left > 0) {
    --g.nak_left;
    nak(sim);
    return;
  }
  switch (g.phase) {
    case Phase::Block0:
      if (num != 0) {
        nak(sim);
        return;
      }
      on_block0(sim, data, n);
      return;
    case Phase::Data:
      // A new block is appended and ACKed. A repeat of the block just taken (num + 1 == expected,
      // which also covers 0xFF after a wrap to 0x00) is ACKed again but not stored. Anything else
      // is NAKed.
      if (num == g.expected) {
        g.ordinal = ordinal;
        ++g.report.packets;
        g.report.data.insert(g.report.data.end(), data, data + n);
        if (g.expected == 0xFF) ++g.report.wraps;
        ++g.expected;
        respond(sim, {ACK});
      } else if (static_cast<uint8_t>(num + 1) == g.expected) {
        respond(sim, {ACK});  // a repeat of the block already taken
      } else {
        nak(sim);
      }
      return;
    case Phase::AfterEot:
      if (num != 0) {
        nak(sim);
        return;
      }
      respond(sim, {ACK});
      // An empty block 0 (a NUL first byte, meaning no name) ends the batch successfully.
      if (data[0] == 0) {
        finish(sim, "ok", true);
      } else {
        // A second file of a batch: this device takes one file per session.
        finish(sim, "aborted", false);
      }
      return;
    default:
      return;
  }
}

void on_bytes(Simulator& sim, const uint8_t* bytes, size_t n) {
  const uint64_t now = monotonic_ns();
  // Models a serial line: new bytes finish after the ones still in flight. For example, 133 bytes
  // at 115200 baud on an idle line end about 11.5 ms from now.
  g.wire_end_ns = std::max(g.wire_end_ns, now) + n * byte_ns(sim);
  g.last_byte_ns = now;
  // Stamped on the first chunk of any bytes in the session, line noise included.
  if (!g.got_any) g.report.first_ns = now;
  g.got_any = true;
  // The loop stops once a byte ends the session, and the rest of the chunk is ignored.
  for (size_t i = 0; i < n && g.phase != Phase::Idle; ++i) {
    const uint8_t b = bytes[i];
    if (g.phase == Phase::Silent) continue;
    // Control bytes are interpreted only between packets. Inside a packet every byte is payload.
    if (g.pkt.empty()) {
      if (b == CAN) {
        // Two CANs in a row cancel; a single one is swallowed.
        if (++g.can_seen >= 2) finish(sim, "cancelled", false);
        continue;
      }
      g.can_seen = 0;
      // EOT counts only in Data. In Block0 or AfterEot it falls through as noise.
      if (b == EOT && g.phase == Phase::Data) {
        if (g.faults.refuse_eot) {
          nak(sim);
          continue;
        }
        g.report.end_ns = monotonic_ns();
        respond(sim, {ACK});
        if (g.bare) {
          finish(sim, "ok", true);
          continue;
        }
        g.phase = Phase::AfterEot;
        const uint64_t gen = g.generation;
        // In YMODEM the receiver waits 300 ms after the EOT. If no packet has begun by then, it
        // sends 'C' for the closing block 0.
        sim.add_timer(kEndWaitMs, [gen](Simulator& s) {
          // No empty block came at once: a standard sender waits for 'C'.
          if (g.generation == gen && g.phase == Phase::AfterEot && g.pkt.empty()) {
            g.report.standard_end = true;
            respond(s, {CRC_C});
          }
        });
        continue;
      }
      // For example, SOH with a 16-bit check needs 3 + 128 + 2 = 133 bytes, and STX with a
      // 1024-byte block and a 32-bit check needs 1031.
      if (b == SOH) g.need = 3 + 128 + check_len(g.report.bits);
      else if (b == STX) g.need = 3 + g.report.block + check_len(g.report.bits);
      else continue;  // line noise between packets
    }
    g.pkt.push_back(b);
    if (g.pkt.size() == g.need) {
      on_packet(sim);
      // Cleared even when on_packet ended the session, so a later session starts framing afresh.
      g.pkt.clear();
    }
  }
}

// Re-arms itself every 500 ms until the session ends or a newer one starts. Before anything
// arrives, it repeats the start byte after 3000 virtual ms of quiet. Later, it drops a packet
// stalled for 1000 virtual ms and NAKs it, and it ends the session after 10000 virtual ms without
// bytes.
void watch(Simulator& sim, uint64_t gen) {
  sim.add_timer(500, [gen](Simulator& s) {
    if (g.generation != gen || g.phase == Phase::Idle) return;
    // Real idle time is scaled to virtual time. For example, 1500 ms real at scale 2 is 3000
    // virtual ms, so a repeat is due.
    const uint64_t idle_ms = (monotonic_ns() - g.last_byte_ns) / 1000000ull;
    const double scale = s.options().clock_scale >= 1.0 ? s.options().clock_scale : 1.0;
    const double idle_virtual = static_cast<double>(idle_ms) * scale;
    // Until the first byte arrives only the start tries can end the session; the idle timeout does
    // not apply yet.
    if (!g.got_any && (g.phase == Phase::Block0 || g.bare)) {
      if (!g.faults.no_start && idle_virtual >= kStartRepeatMs) {
        if (++g.start_tries > kStartTries) {
          finish(s, "timeout", false);
          return;
        }
        // Counts the repeat as activity, so the next repeat waits another 3 s.
        g.last_byte_ns = monotonic_ns();
        s.send_bytes({g.start_byte});
      }
    } else if (!g.pkt.empty() && idle_virtual >= kPacketStallMs) {
      g.pkt.clear();
      nak(s);
    } else if (idle_virtual >= kSessionIdleMs) {
      finish(s, "timeout", false);
      return;
    }
    watch(s, gen);
  });
}

}  // namespace

// A plain sum modulo 256: 0x80 + 0x90 gives 0x10.
uint8_t ym_rx_sum8(const uint8_t* p, size_t n) {
  uint8_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum = static_cast<uint8_t>(sum + p[i]);
  return sum;
}

// CRC-16 with polynomial 0x1021, MSB first, initial value 0 and no final inversion, as XMODEM-CRC
// uses.
uint16_t ym_rx_crc16(const uint8_t* p, size_t n) {
  uint16_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    crc ^= static_cast<uint16_t>(p[i] << 8);
    for (int k = 0; k < 8; ++k) crc = (crc & 0x8000) ? static_cast<uint16_t>(crc << 1 ^ 0x1021) : static_cast<uint16_t>(crc << 1);
  }
  return crc;
}

namespace {
// One entry of the reflected CRC-32 table for polynomial 0xEDB88320.
uint32_t reflected_entry(uint32_t i) {
  uint32_t r = i;
  for (int k = 0; k < 8; ++k) r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
  return r;
}
}  // namespace

// Bitwise reflected CRC-32 with polynomial 0xEDB88320, register preset to all ones and inverted at
// the end.
uint32_t ym_rx_crc32(const uint8_t* p, size_t n) {
  uint32_t r = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    r ^= p[i];
    for (int k = 0; k < 8; ++k) r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
  }
  return ~r;
}

// Shifts a 64-bit register left MSB first, indexing the 32-bit reflected CRC-32 table with the top
// byte. Its entries XOR only into the low 32 bits. The register is preset to all ones and inverted
// at the end. The table is filled on the first call.
uint64_t ym_rx_check64(const uint8_t* p, size_t n) {
  static uint32_t table[256];
  static bool ready = false;
  if (!ready) {
    for (uint32_t i = 0; i < 256; ++i) table[i] = reflected_entry(i);
    ready = true;
  }
  uint64_t r = ~0ull;
  for (size_t i = 0; i < n; ++i) r = (r << 8) ^ table[((r >> 56) ^ p[i]) & 0xFF];
  return ~r;
}

namespace {

// Resets every field, so any earlier session's state, hook and timers stop applying. An earlier
// done callback is replaced without being called.
void start_session(Simulator& sim, uint32_t block, int bits, const YmodemFaults& faults, YmodemDone done,
                   uint32_t start_delay_ms, bool bare, uint8_t start_byte) {
  ++g.generation;
  // A bare session has no block 0 and expects data block 1 at once.
  g.phase = bare ? Phase::Data : Phase::Block0;
  g.faults = faults;
  g.done = std::move(done);
  g.report = YmodemReport{};
  g.report.outcome = "running";
  g.report.block = block;
  g.report.bits = bits;
  g.pkt.clear();
  g.need = 0;
  g.expected = 1;
  g.ordinal = 0;
  g.nak_left = faults.nak_times;
  g.asked_again = false;
  g.can_seen = 0;
  g.start_tries = 0;
  g.got_any = false;
  g.bare = bare;
  g.start_byte = start_byte;
  // Set to now, so the watch timer measures the 3 s start repeat and the idle timeouts from the
  // session's start.
  g.last_byte_ns = monotonic_ns();
  g.wire_end_ns = 0;
  sim.set_raw_hook([](Simulator& s, const uint8_t* b, size_t n) { on_bytes(s, b, n); });
  const uint64_t gen = g.generation;
  if (!faults.no_start) {
    sim.add_timer(start_delay_ms, [gen](Simulator& s) {
      // Skipped if the sender has already started or the session has moved on.
      if (g.generation == gen && (g.phase == Phase::Block0 || g.bare) && !g.got_any) s.send_bytes({g.start_byte});
    });
  }
  watch(sim, gen);
}

}  // namespace

void ymodem_start(Simulator& sim, uint32_t block, int bits, const YmodemFaults& faults, YmodemDone done,
                  uint32_t start_delay_ms) {
  start_session(sim, block, bits, faults, std::move(done), start_delay_ms, false, CRC_C);
}

// 'C' selects the CRC-16 check and NAK the 8-bit sum. SOH still carries 128 bytes and STX 1024.
void xmodem_start(Simulator& sim, bool crc, const YmodemFaults& faults, YmodemDone done, uint32_t start_delay_ms) {
  // STX always means 1024 bytes; the check follows the receiver's request.
  start_session(sim, 1024, crc ? 16 : 8, faults, std::move(done), start_delay_ms, true, crc ? CRC_C : NAK);
}

// The callback is cleared first, so an abort never runs it. With no session running, nothing
// happens.
void ymodem_abort(Simulator& sim) {
  if (g.phase == Phase::Idle) return;
  g.done = nullptr;
  finish(sim, "aborted", false);
}

bool ymodem_running() { return g.phase != Phase::Idle; }

const YmodemReport& ymodem_report() { return g.report; }

// Writes the report's data, trimmed to the announced size by finish. It returns false if the open,
// a short write or the close fails; empty data gives an empty file.
bool ymodem_save(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const auto& d = g.report.data;
  const bool ok = d.empty() || std::fwrite(d.data(), 1, d.size(), f) == d.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace kvsim
