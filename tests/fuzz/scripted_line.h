// A serial line played from a script, for the fake link layers of the fuzz
// targets. The script is a run of chunks (fuzz_support.h: Input::chunk). A
// write that finds nothing unread puts the next chunk in the receive ring
// (an empty chunk echoes the bytes written, or says nothing); a read takes
// the oldest unread byte, or answers at once that none came. So a chunk is
// what the peer says before it falls quiet. Every call takes the line's lock:
// the libraries read and write from threads of their own.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "fuzz_support.h"

namespace kv::fuzz {

class ScriptedLine {
 public:
  // Sets the script (copied) and empties the ring.
  void set_script(const uint8_t* data, size_t size) {
    std::lock_guard lk(m_);
    script_.assign(data, data + size);
    in_ = Input(script_.data(), script_.size());
    ring_.clear();
  }
  // What the program wrote: the next chunk when nothing is unread.
  void written(const uint8_t* bytes, size_t length, bool echo_empty) {
    std::lock_guard lk(m_);
    if (!ring_.empty() || in_.empty()) return;
    size_t got = 0;
    const uint8_t* p = in_.chunk(got);
    if (got == 0 && echo_empty) {
      p = bytes;
      got = length;
    }
    ring_.insert(ring_.end(), p, p + got);
  }
  // Bytes the peer says of its own.
  void put(const uint8_t* bytes, size_t length) {
    std::lock_guard lk(m_);
    ring_.insert(ring_.end(), bytes, bytes + length);
  }
  // The oldest unread byte, or -1.
  int read() {
    std::lock_guard lk(m_);
    if (ring_.empty()) return -1;
    const int b = ring_.front();
    ring_.pop_front();
    return b;
  }
  void clear() {
    std::lock_guard lk(m_);
    ring_.clear();
  }
  // Drops unread bytes up to and with the first NUL byte.
  void drain() {
    std::lock_guard lk(m_);
    while (!ring_.empty()) {
      const uint8_t b = ring_.front();
      ring_.pop_front();
      if (b == 0) break;
    }
  }
  size_t pending() {
    std::lock_guard lk(m_);
    return ring_.size();
  }

 private:
  std::mutex m_;
  std::vector<uint8_t> script_;
  Input in_{nullptr, 0};
  std::deque<uint8_t> ring_;
};

}  // namespace kv::fuzz
