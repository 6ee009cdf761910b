// The two directions of the simulated line. OutputQueue: bytes waiting to go
// to the host, in order; each chunk may wait for a due time or a pause after
// the chunk before it, and the whole stream may be paced at a baud rate (10
// bit times per byte). InputQueue: bytes the host wrote, handed on no faster
// than a line at that baud rate carries them.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kvsim {

class OutputQueue {
 public:
  struct Chunk {
    std::vector<uint8_t> bytes;
    uint64_t due_ns = 0;          // not before this time
    uint64_t pause_before_ns = 0;  // not before the previous chunk ended plus this
    // Log lines (tag, bytes) written when the chunk's first byte goes out.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> log;
    size_t sent = 0;
    uint64_t seen_ns = 0;  // first pump that found the chunk queued (about when it was queued)
  };

  using LogFn = std::function<void(const std::string& tag, const std::vector<uint8_t>& bytes)>;

  void set_pace(uint32_t baud) {
    baud_ = baud;
    run_bytes_ = 0;
    run_start_ns_ = 0;
  }
  void push(Chunk c) { chunks_.push_back(std::move(c)); }
  bool empty() const { return chunks_.empty(); }
  // Writes what is due to `fd` (non-blocking). Returns false on a write error
  // other than "would block". Sets `blocked` when the descriptor is full.
  bool pump(int fd, uint64_t now_ns, const LogFn& log, bool& blocked);
  // When pump() next has work to do; 0 when the queue is empty.
  uint64_t next_due_ns(uint64_t now_ns) const;
  void clear() { chunks_.clear(); }

 private:
  uint64_t effective_due(const Chunk& c) const;
  // Pacing: the line runs from run_start_ns_ and has carried run_bytes_ bytes
  // since; byte k of the run starts at run_start_ns_ + k * 10 s / baud, so the
  // average rate is the baud rate exactly and a late wake-up catches up.
  uint64_t byte_start_ns(uint64_t k) const;
  uint64_t line_free_ns() const { return byte_start_ns(run_bytes_); }

  std::deque<Chunk> chunks_;
  uint32_t baud_ = 0;
  uint64_t run_start_ns_ = 0;
  uint64_t run_bytes_ = 0;
  uint64_t last_end_ns_ = 0;  // when the last chunk was fully written (paced: left the line)
};

// A pseudo-terminal hands over what the host writes at once; on a real line
// byte k of a run arrives when its ten bits have crossed it. A run starts
// when bytes come to an idle line; bytes written while earlier ones are
// still on the line follow them without a gap.
class InputQueue {
 public:
  void set_pace(uint32_t baud) {
    baud_ = baud;
    bytes_.clear();
    run_start_ns_ = run_bytes_ = taken_ = 0;
  }
  // Bytes read from the line at now_ns.
  void push(const uint8_t* bytes, size_t n, uint64_t now_ns);
  // Appends to `out` every byte that has arrived by now_ns (unpaced: all).
  void take(uint64_t now_ns, std::vector<uint8_t>& out);
  // Appends every byte at once, arrived or not.
  void take_all(std::vector<uint8_t>& out);
  // When the next byte arrives; 0 when the queue is empty.
  uint64_t next_due_ns() const;
  bool empty() const { return bytes_.empty(); }

 private:
  uint64_t arrived_by(uint64_t now_ns) const;  // bytes of the run whose last bit has come

  std::deque<uint8_t> bytes_;
  uint32_t baud_ = 0;
  uint64_t run_start_ns_ = 0;
  uint64_t run_bytes_ = 0;  // bytes of the run pushed so far
  uint64_t taken_ = 0;      // bytes of the run handed on
};

}  // namespace kvsim
