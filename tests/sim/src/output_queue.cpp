#include "output_queue.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kvsim {
namespace {
constexpr uint64_t kBitsPerByteNs = 10ull * 1000000000ull;  // 10 bits a byte, in ns * baud

// Line time of k bytes, rounded up, so that k bytes have passed exactly when
// k <= bytes_in(elapsed).
uint64_t line_ns(uint64_t k, uint32_t baud) {
  const unsigned __int128 scaled = static_cast<unsigned __int128>(k) * kBitsPerByteNs;
  return static_cast<uint64_t>((scaled + baud - 1) / baud);
}
// Whole bytes the line carries in `ns`.
uint64_t bytes_in(uint64_t ns, uint32_t baud) {
  return static_cast<uint64_t>(static_cast<unsigned __int128>(ns) * baud / kBitsPerByteNs);
}
}  // namespace

uint64_t OutputQueue::byte_start_ns(uint64_t k) const { return run_start_ns_ + line_ns(k, baud_); }

uint64_t OutputQueue::effective_due(const Chunk& c) const {
  if (c.sent > 0) return 0;
  return std::max(c.due_ns, c.pause_before_ns ? last_end_ns_ + c.pause_before_ns : 0);
}

uint64_t OutputQueue::next_due_ns(uint64_t now_ns) const {
  if (chunks_.empty()) return 0;
  uint64_t t = std::max(effective_due(chunks_.front()), now_ns);
  if (baud_) t = std::max(t, line_free_ns());
  return t;
}

bool OutputQueue::pump(int fd, uint64_t now_ns, const LogFn& log, bool& blocked) {
  blocked = false;
  // Called right after every push, so this is about when each chunk was queued.
  for (Chunk& c : chunks_)
    if (c.seen_ns == 0) c.seen_ns = now_ns;
  while (!chunks_.empty()) {
    Chunk& c = chunks_.front();
    const uint64_t due = effective_due(c);
    if (due > now_ns) return true;
    size_t want = c.bytes.size() - c.sent;
    if (baud_) {
      if (c.sent == 0) {
        // The chunk could go from `ready` on. A line idle before then starts a
        // new run there: idle time is no credit, but lateness of this wake-up is.
        const uint64_t ready = std::max(due, c.seen_ns);
        if (line_free_ns() < ready) {
          run_start_ns_ = ready;
          run_bytes_ = 0;
        }
      }
      if (line_free_ns() > now_ns) return true;
      // Every byte whose start time has come goes now.
      const uint64_t started = bytes_in(now_ns - run_start_ns_, baud_) + 1;
      if (started <= run_bytes_) return true;  // not with the rounding above; never spin
      want = static_cast<size_t>(std::min<uint64_t>(want, started - run_bytes_));
    }
    if (c.sent == 0 && !c.log.empty()) {
      for (const auto& [tag, bytes] : c.log) log(tag, bytes);
      c.log.clear();
    }
    if (want > 0) {
      const ssize_t n = ::write(fd, c.bytes.data() + c.sent, want);
      if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
          blocked = true;
          return true;
        }
        if (errno == EINTR) continue;
        return false;
      }
      c.sent += static_cast<size_t>(n);
      if (baud_) run_bytes_ += static_cast<uint64_t>(n);
      if (static_cast<size_t>(n) < want) {
        blocked = true;
        return true;
      }
    }
    if (c.sent >= c.bytes.size()) {
      last_end_ns_ = baud_ ? std::max(now_ns, line_free_ns()) : now_ns;
      chunks_.pop_front();
    }
  }
  return true;
}

// ---------------------------------------------------------------- input

void InputQueue::push(const uint8_t* bytes, size_t n, uint64_t now_ns) {
  if (n == 0) return;
  if (baud_ && bytes_.empty() && run_start_ns_ + line_ns(run_bytes_, baud_) <= now_ns) {
    // The line was idle: a new run starts now.
    run_start_ns_ = now_ns;
    run_bytes_ = taken_ = 0;
  }
  bytes_.insert(bytes_.end(), bytes, bytes + n);
  run_bytes_ += n;
}

uint64_t InputQueue::arrived_by(uint64_t now_ns) const {
  if (now_ns < run_start_ns_) return 0;
  return std::min(run_bytes_, bytes_in(now_ns - run_start_ns_, baud_));
}

void InputQueue::take(uint64_t now_ns, std::vector<uint8_t>& out) {
  if (!baud_) {
    take_all(out);
    return;
  }
  const uint64_t arrived = arrived_by(now_ns);
  if (arrived <= taken_) return;
  const size_t n = static_cast<size_t>(std::min<uint64_t>(arrived - taken_, bytes_.size()));
  out.insert(out.end(), bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(n));
  bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(n));
  taken_ += n;
}

void InputQueue::take_all(std::vector<uint8_t>& out) {
  out.insert(out.end(), bytes_.begin(), bytes_.end());
  taken_ += bytes_.size();
  bytes_.clear();
}

uint64_t InputQueue::next_due_ns() const {
  if (bytes_.empty()) return 0;
  if (!baud_) return 1;  // at once
  return run_start_ns_ + line_ns(taken_ + 1, baud_);
}

}  // namespace kvsim
