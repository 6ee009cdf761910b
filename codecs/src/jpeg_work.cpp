#include "codecs/jpeg_work.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "codecs/jpeg_errors.h"

namespace kv::codecs {
namespace {

constexpr uint64_t kMost = std::numeric_limits<uint64_t>::max();

uint64_t add(uint64_t a, uint64_t b) { return a > kMost - b ? kMost : a + b; }
uint64_t times(uint64_t a, uint64_t b) { return b != 0 && a > kMost / b ? kMost : a * b; }
uint64_t div_up(uint64_t a, uint64_t b) { return a / b + (a % b != 0); }

struct Component {
  uint8_t id = 0;
  uint64_t h = 1, v = 1;
};

// The first frame header. Sampling factors outside 1 to 4 are taken as the
// nearest of them: libjpeg refuses such a frame before its first scan.
struct Frame {
  bool seen = false;
  bool progressive = false;
  uint64_t width = 0, height = 0;
  Component components[255];
  int count = 0;
  uint64_t h_max = 1, v_max = 1;

  void read(uint8_t marker, const uint8_t* p, size_t have) {
    seen = true;
    progressive = (marker & 0x03) == 2;  // SOF2, SOF6, SOF10, SOF14
    if (have < 6) return;
    height = uint64_t{p[1]} << 8 | p[2];
    width = uint64_t{p[3]} << 8 | p[4];
    count = static_cast<int>(std::min<size_t>(p[5], (have - 6) / 3));
    for (int i = 0; i < count; ++i) {
      const uint8_t* c = p + 6 + 3 * i;
      components[i].id = c[0];
      components[i].h = std::clamp<uint64_t>(c[1] >> 4, 1, 4);
      components[i].v = std::clamp<uint64_t>(c[1] & 0x0F, 1, 4);
      h_max = std::max(h_max, components[i].h);
      v_max = std::max(v_max, components[i].v);
    }
  }
  int find(uint8_t id) const {
    for (int i = 0; i < count; ++i)
      if (components[i].id == id) return i;
    return -1;
  }
  // A scan of one component goes over that component's blocks; an
  // interleaved one over the picture's MCUs, each the blocks of its
  // components.
  uint64_t blocks_of(const Component& c) const {
    return times(div_up(width * c.h, 8 * h_max), div_up(height * c.v, 8 * v_max));
  }
  uint64_t mcus() const { return times(div_up(width, 8 * h_max), div_up(height, 8 * v_max)); }
  uint64_t every_block() const {
    uint64_t per_mcu = 0;
    for (int i = 0; i < count; ++i) per_mcu += components[i].h * components[i].v;
    return times(mcus(), per_mcu);
  }
};

// The next marker after `at` as libjpeg finds it, after a segment and in a
// scan's entropy-coded data alike: 0xFF then any fill bytes 0xFF then the
// marker's code, where a 0 after them is a stuffed 0xFF of the data. -1 at
// the end of the data; `at` is left after the code.
int next_marker(const uint8_t* data, size_t size, size_t& at) {
  for (;;) {
    if (at >= size) return -1;
    const void* ff = std::memchr(data + at, 0xFF, size - at);
    if (!ff) return -1;
    at = static_cast<size_t>(static_cast<const uint8_t*>(ff) - data) + 1;
    while (at < size && data[at] == 0xFF) ++at;
    if (at >= size) return -1;
    const uint8_t code = data[at++];
    if (code != 0) return code;
  }
}

bool has_length(int m) {
  return (m >= 0xC0 && m <= 0xCF) || (m >= 0xDA && m <= 0xDD) || (m >= 0xE0 && m <= 0xEF) || m == 0xFE;
}

bool frame_header(int m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

}  // namespace

JpegWork jpeg_work(const uint8_t* data, size_t size) {
  // Without the start-of-image marker first, libjpeg decodes nothing.
  if (size < 2 || data[0] != 0xFF || data[1] != 0xD8) return JpegWork::kBounded;
  Frame frame;
  int scans = 0;
  uint64_t blocks = 0;
  bool buffered = false;
  size_t at = 2;
  for (int m; (m = next_marker(data, size, at)) >= 0 && m != 0xD9;) {
    // Restart markers, a repeated start of image, and markers libjpeg does
    // not know (it stops at those) have no parameters: the search goes on
    // after them, whatever follows is counted.
    if (!has_length(m)) continue;
    if (size - at < 2) break;
    const size_t length = size_t{data[at]} << 8 | data[at + 1];
    const size_t body = length >= 2 ? length - 2 : 0;  // libjpeg skips no more for a smaller length
    // A file cut inside a segment ends there for libjpeg too.
    if (size - at - 2 < body) break;
    const uint8_t* p = data + at + 2;
    at += 2 + body;
    if (frame_header(m)) {
      // libjpeg refuses a second frame header where it meets one.
      if (!frame.seen) frame.read(static_cast<uint8_t>(m), p, body);
      continue;
    }
    if (m != 0xDA) continue;
    if (++scans > kMaxJpegScans) return JpegWork::kTooMuch;
    // A scan header libjpeg would refuse is counted as one over every block.
    const int n = body >= 1 ? p[0] : 0;
    uint64_t covered = 0;
    bool readable = n >= 1 && n <= 4 && body >= size_t(1 + 2 * n + 3);
    for (int i = 0; i < n && readable; ++i) {
      const int c = frame.find(p[1 + 2 * i]);
      if (c < 0) {
        readable = false;
        break;
      }
      covered += n == 1 ? frame.blocks_of(frame.components[c])
                        : frame.components[c].h * frame.components[c].v;
    }
    if (!readable)
      covered = frame.every_block();
    else if (n > 1)
      covered = times(covered, frame.mcus());
    blocks = add(blocks, covered);
    // libjpeg keeps every coefficient when the file is progressive or its
    // first scan leaves a component out for later scans.
    if (scans == 1) buffered = frame.progressive || !readable || n < frame.count;
  }
  if (buffered && times(frame.width, frame.height) > kMaxJpegBufferedPixels) return JpegWork::kTooLarge;
  if (blocks > kMaxJpegScanBlocks) return JpegWork::kTooMuch;
  return JpegWork::kBounded;
}

}  // namespace kv::codecs
