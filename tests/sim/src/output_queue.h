// Bytes waiting to go to the host, in order. Each chunk may wait for a due
// time or a pause after the chunk before it; the whole stream may be paced
// at a baud rate (10 bit times per byte).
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
  };

  using LogFn = std::function<void(const std::string& tag, const std::vector<uint8_t>& bytes)>;

  void set_pace(uint32_t baud) { byte_ns_ = baud ? 10ull * 1000000000ull / baud : 0; }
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

  std::deque<Chunk> chunks_;
  uint64_t byte_ns_ = 0;
  uint64_t next_byte_ns_ = 0;  // pacing: earliest time of the next byte
  uint64_t last_end_ns_ = 0;   // when the last chunk was fully written
};

}  // namespace kvsim
