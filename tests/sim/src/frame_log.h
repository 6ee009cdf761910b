// The frame log: one line per frame or run of loose bytes, in the form
//   <ms since start, 3 decimals> <tag> <hex bytes>
// Tags: H a good frame from the host, H! a host frame with a bad check, length
// or size, h loose bytes from the host, S a frame the device sent, s loose
// bytes the device sent. Lines go to the log file (if any) as whole writes,
// and are kept in memory for the control channel.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace kvsim {

class FrameLog {
 public:
  FrameLog();
  ~FrameLog();
  bool open_file(const std::string& path);
  void add(const char* tag, const uint8_t* bytes, size_t len);
  void clear();
  const std::deque<std::string>& lines() const { return lines_; }
  uint64_t host_frames() const { return host_frames_; }  // H and H! since the last clear
  double elapsed_ms() const;

 private:
  int fd_ = -1;
  std::deque<std::string> lines_;
  uint64_t host_frames_ = 0;
  uint64_t start_ns_ = 0;
};

uint64_t monotonic_ns();

}  // namespace kvsim
