/*
 * Records frames as timestamped hex lines, in a bounded in-memory deque and, once open_file
 * succeeds, also in a file. Stamps are milliseconds since construction on the monotonic clock,
 * with a microsecond fraction. A tag starting with 'H' counts as a host frame. clear empties the
 * memory, the host count and the file together.
 */
#include "frame_log.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "hex.h"

namespace kvsim {

namespace {
constexpr size_t kMaxMemoryLines = 200000;  // the file keeps everything
}

uint64_t monotonic_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

FrameLog::FrameLog() : start_ns_(monotonic_ns()) {}

FrameLog::~FrameLog() {
  if (fd_ >= 0) ::close(fd_);
}

bool FrameLog::open_file(const std::string& path) {
  // O_TRUNC starts each run with an empty file. O_APPEND makes every write land at the end,
  // including after clear shrinks the file with ftruncate.
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  return fd_ >= 0;
}

double FrameLog::elapsed_ms() const { return static_cast<double>(monotonic_ns() - start_ns_) / 1e6; }

void FrameLog::add(const char* tag, const uint8_t* bytes, size_t len) {
  const uint64_t us = (monotonic_ns() - start_ns_) / 1000;
  char stamp[48];
  // With 1234567 us elapsed the stamp reads "1234.567 TAG "; %03llu keeps the fraction's leading
  // zeros.
  std::snprintf(stamp, sizeof stamp, "%llu.%03llu %s ", static_cast<unsigned long long>(us / 1000),
                static_cast<unsigned long long>(us % 1000), tag);
  std::string line = stamp + to_hex(bytes, len);
  if (tag[0] == 'H') ++host_frames_;
  if (fd_ >= 0) {
    std::string out = line + "\n";
    // One write per line, so readers never see half a line mixed with another.
    const char* p = out.data();
    size_t left = out.size();
    while (left > 0) {
      ssize_t n = ::write(fd_, p, left);
      if (n <= 0) break;
      p += n;
      left -= static_cast<size_t>(n);
    }
  }
  lines_.push_back(std::move(line));
  if (lines_.size() > kMaxMemoryLines) lines_.pop_front();
}

void FrameLog::clear() {
  lines_.clear();
  host_frames_ = 0;
  if (fd_ >= 0 && ::ftruncate(fd_, 0) != 0) std::perror("scanner-sim: log truncate");
}

}  // namespace kvsim
