// What a JPEG file would cost libjpeg, read from its markers: the scans and
// blocks counted as libjpeg goes through them (fill bytes, restart markers,
// segments that hold marker-like bytes, data after the end of the picture,
// cut files), and the bounds on a progressive picture's pixels and on the
// blocks all scans cover, at their edges.
#include <gtest/gtest.h>

#include "codecs/jpeg_errors.h"
#include "codecs/jpeg_work.h"
#include "many_scan_jpeg.h"

namespace kv::codecs {
void PrintTo(JpegWork work, std::ostream* out) {
  *out << (work == JpegWork::kBounded ? "bounded" : work == JpegWork::kTooLarge ? "too large" : "too much");
}
}  // namespace kv::codecs

namespace {

using Bytes = std::vector<uint8_t>;
using kv::codecs::JpegWork;
using kv::test::compress_jpeg;
using kv::test::many_scan_jpeg;
using kv::test::with_frame_size;

struct Marker {
  size_t at;  // of its 0xFF
  uint8_t code;
  size_t end;  // of its segment (after the code where it has none)
};

// The markers of a file libjpeg's compressor wrote: segments by their
// lengths, a scan's data up to the next 0xFF that is neither stuffed nor a
// restart marker.
std::vector<Marker> markers_of(const Bytes& jpeg) {
  std::vector<Marker> found;
  for (size_t at = 0; at + 1 < jpeg.size();) {
    const uint8_t code = jpeg[at + 1];
    if (jpeg[at] != 0xFF || code == 0 || (code >= 0xD0 && code <= 0xD7)) {
      ++at;
      continue;
    }
    const bool segment = code != 0xD8 && code != 0xD9;
    const size_t end = segment ? at + 2 + (size_t{jpeg[at + 2]} << 8 | jpeg[at + 3]) : at + 2;
    found.push_back({at, code, end});
    at = end;
  }
  return found;
}

// Three fill bytes before every marker but the first.
Bytes with_fill_bytes(Bytes jpeg) {
  const std::vector<Marker> found = markers_of(jpeg);
  for (auto m = found.rbegin(); m != found.rend() && m->at > 0; ++m) jpeg.insert(jpeg.begin() + m->at, 3, 0xFF);
  return jpeg;
}

// Ten scan headers inside an application segment and a comment after the
// start of image, which libjpeg passes over by their lengths.
Bytes with_scan_headers_in_segments(Bytes jpeg) {
  const Bytes sos = {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00, 0x12, 0x34};
  Bytes segments;
  for (uint8_t code : {uint8_t{0xE1}, uint8_t{0xFE}}) {
    const Bytes head = {0xFF, code, 0x00, static_cast<uint8_t>(2 + 5 * sos.size())};
    segments.insert(segments.end(), head.begin(), head.end());
    for (int i = 0; i < 5; ++i) segments.insert(segments.end(), sos.begin(), sos.end());
  }
  jpeg.insert(jpeg.begin() + 2, segments.begin(), segments.end());
  return jpeg;
}

// Where the last scan's header begins, or ends.
size_t last_scan(const Bytes& jpeg, bool header_end) {
  const std::vector<Marker> found = markers_of(jpeg);
  for (auto m = found.rbegin(); m != found.rend(); ++m)
    if (m->code == 0xDA) return header_end ? m->end : m->at;
  return 0;
}

Bytes cut(const Bytes& jpeg, size_t n) { return Bytes(jpeg.begin(), jpeg.begin() + static_cast<long>(n)); }

Bytes joined(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(JpegWork, CountsTheScansAndBlocksLibjpegGoesThrough) {
  const int most = kv::codecs::kMaxJpegScans;
  const Bytes scans = many_scan_jpeg(64, 48, most), more = many_scan_jpeg(64, 48, most + 1);
  const Bytes baseline = compress_jpeg(640, 480, 3, {});
  // Each component in a scan of its own: libjpeg keeps the coefficients.
  const std::vector<jpeg_scan_info> apart = {{1, {0}, 0, 63, 0, 0}, {1, {1}, 0, 63, 0, 0}, {1, {2}, 0, 63, 0, 0}};
  const Bytes grey = compress_jpeg(64, 48, 1, {}, true);
  struct Case {
    const char* name;
    Bytes jpeg;
    JpegWork work;
  };
  const std::vector<Case> cases = {
      {"a progressive photo", compress_jpeg(640, 480, 3, {}, true), JpegWork::kBounded},
      {"a baseline photo cut in its scan", cut(baseline, baseline.size() / 2), JpegWork::kBounded},
      {"as many scans as are decoded", scans, JpegWork::kBounded},
      {"one scan more", more, JpegWork::kTooMuch},
      {"one scan more, restart markers in each scan", many_scan_jpeg(64, 48, most + 1, 3, 1), JpegWork::kTooMuch},
      {"one scan more, fill bytes before each marker", with_fill_bytes(more), JpegWork::kTooMuch},
      {"scan headers inside segments", with_scan_headers_in_segments(scans), JpegWork::kBounded},
      {"another file after the end of the picture", joined(scans, scans), JpegWork::kBounded},
      {"one scan more, cut before it", cut(more, last_scan(more, false)), JpegWork::kBounded},
      {"one scan more, cut after its header", cut(more, last_scan(more, true)), JpegWork::kTooMuch},
      // Progressive pictures up to 64 M pixels; one scan, up to any size.
      {"progressive, 8192 x 8192", with_frame_size(grey, 8192, 8192), JpegWork::kBounded},
      {"progressive, 8192 x 8193", with_frame_size(grey, 8192, 8193), JpegWork::kTooLarge},
      {"one scan, 16384 x 16384", with_frame_size(compress_jpeg(64, 48, 3, {}), 16384, 16384), JpegWork::kBounded},
      {"a scan a component, 8192 x 8193", with_frame_size(compress_jpeg(64, 48, 3, apart), 8192, 8193),
       JpegWork::kTooLarge},
      // 4096 x 8192 is half a million blocks a full-size component: 64
      // scans of grey cover 32 M, the most; colour 4:2:0's first scan,
      // over all three components, covers 0.75 M.
      {"grey 4096 x 8192, 64 scans", with_frame_size(many_scan_jpeg(64, 48, 64), 4096, 8192), JpegWork::kBounded},
      {"grey 4096 x 8192, 65 scans", with_frame_size(many_scan_jpeg(64, 48, 65), 4096, 8192), JpegWork::kTooMuch},
      {"colour 4096 x 8192, 64 scans", with_frame_size(many_scan_jpeg(64, 48, 64, 3), 4096, 8192),
       JpegWork::kTooMuch},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kv::codecs::jpeg_work(c.jpeg.data(), c.jpeg.size()), c.work) << c.name;
  // Cut anywhere, a file is read no further than it goes.
  for (size_t n = 0; n <= more.size(); n += 7) {
    const JpegWork work = kv::codecs::jpeg_work(more.data(), n);
    EXPECT_EQ(work, n >= last_scan(more, true) ? JpegWork::kTooMuch : JpegWork::kBounded) << n;
  }
}

}  // namespace
