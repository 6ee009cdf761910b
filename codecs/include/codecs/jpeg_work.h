// What decoding a JPEG file would cost libjpeg, read from its markers before
// any scan is decoded. libjpeg goes over every block a scan covers however
// little the scan holds, and keeps the whole picture's coefficients when the
// file has several scans: a file of a few kilobytes can claim 16384 x 16384
// pixels and 256 scans, seconds of work per scan and gigabytes. Each reader
// asks here first, on the bytes it gives libjpeg, and refuses a file that is
// not bounded as one it cannot decode.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kv::codecs {

// The most pixels of a picture whose coefficients libjpeg keeps whole (a
// progressive file, or one whose first scan leaves out a component): 128
// bytes a block of each component, 384 MB for three full-size ones. A
// picture of one scan is read row by row; each reader bounds its rows.
inline constexpr uint64_t kMaxJpegBufferedPixels = uint64_t{1} << 26;

// The most blocks a file's scans may cover together, a scan counted over
// every block of the components it holds: 32 passes over the blocks of a
// full-size component at kMaxJpegBufferedPixels. libjpeg's own progressive
// script goes over a picture's blocks 4.7 (colour) to 6 (grey, CMYK) times,
// 6 M to 25 M blocks at that size, and small pictures may have all
// kMaxJpegScans scans; a file of empty scans up to the bound costs libjpeg
// about a quarter of a second.
inline constexpr uint64_t kMaxJpegScanBlocks = uint64_t{1} << 25;

enum class JpegWork {
  kBounded,   // within the bounds, or not a file libjpeg decodes any scan of
  kTooLarge,  // coefficients kept whole for more than kMaxJpegBufferedPixels
  kTooMuch,   // more scans than kMaxJpegScans, or blocks than kMaxJpegScanBlocks
};

// One pass over data[0, size), as libjpeg reads it: marker segments by their
// lengths, entropy-coded data up to the next marker (stuffed bytes, fill
// bytes and restart markers passed over), up to the end-of-image marker or
// the end of the data (a cut file is counted as far as it goes, as libjpeg
// decodes it). The first frame header gives the picture.
JpegWork jpeg_work(const uint8_t* data, size_t size);

}  // namespace kv::codecs
