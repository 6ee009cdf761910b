#include "output_queue.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kvsim {

uint64_t OutputQueue::effective_due(const Chunk& c) const {
  if (c.sent > 0) return 0;
  return std::max(c.due_ns, c.pause_before_ns ? last_end_ns_ + c.pause_before_ns : 0);
}

uint64_t OutputQueue::next_due_ns(uint64_t now_ns) const {
  if (chunks_.empty()) return 0;
  uint64_t t = std::max(effective_due(chunks_.front()), now_ns);
  if (byte_ns_) t = std::max(t, next_byte_ns_);
  return t;
}

bool OutputQueue::pump(int fd, uint64_t now_ns, const LogFn& log, bool& blocked) {
  blocked = false;
  while (!chunks_.empty()) {
    Chunk& c = chunks_.front();
    if (effective_due(c) > now_ns) return true;
    size_t want = c.bytes.size() - c.sent;
    if (byte_ns_) {
      // No credit for idle time beyond one byte: the line never bursts.
      if (next_byte_ns_ + byte_ns_ < now_ns) next_byte_ns_ = now_ns;
      if (next_byte_ns_ > now_ns) return true;
      const uint64_t allowed = 1 + (now_ns - next_byte_ns_) / byte_ns_;
      want = static_cast<size_t>(std::min<uint64_t>(want, allowed));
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
      if (byte_ns_) next_byte_ns_ += static_cast<uint64_t>(n) * byte_ns_;
      if (static_cast<size_t>(n) < want) {
        blocked = true;
        return true;
      }
    }
    if (c.sent >= c.bytes.size()) {
      last_end_ns_ = now_ns;
      chunks_.pop_front();
    }
  }
  return true;
}

}  // namespace kvsim
