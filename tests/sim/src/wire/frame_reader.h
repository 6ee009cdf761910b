// Incremental reader of the byte stream the host sends: cuts it into frames
// and the loose bytes between them, undoes the stuffing and checks each frame.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "wire_codec.h"

namespace kvsim::wire {

struct ReadItem {
  enum class Kind {
    Frame,     // a complete frame whose check and length are right
    BadFrame,  // flags found, but the frame is short, its check is wrong or its length disagrees
    Bytes,     // bytes outside any frame
  };
  Kind kind = Kind::Bytes;
  Frame frame;                // Kind::Frame only
  std::vector<uint8_t> wire;  // the bytes as they came, flags included
};

class FrameReader {
 public:
  // Feeds received bytes; completed items are appended to `out`. Loose bytes
  // are reported once per call (or when a frame starts), never held back.
  void feed(const uint8_t* bytes, size_t len, std::vector<ReadItem>& out);
  // Drops a half-received frame.
  void reset();
  bool in_frame() const { return in_frame_; }

 private:
  void close_frame(std::vector<ReadItem>& out);
  void flush_loose(std::vector<ReadItem>& out);

  bool in_frame_ = false;
  bool escape_ = false;
  std::vector<uint8_t> wire_;   // wire bytes of the frame being received
  std::vector<uint8_t> body_;   // its unstuffed bytes after the opening flag
  std::vector<uint8_t> loose_;  // bytes outside frames not yet reported
};

}  // namespace kvsim::wire
