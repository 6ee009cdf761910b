// JPEG files made by libjpeg's compressor for the readers that bound what a
// file may cost them: progressive files of as many scans as asked, files
// whose frame header claims a larger picture than their scans hold, and
// the table of costly files each reader is tried on.
// Header only: each test program links libjpeg itself.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace kv::test {

// libjpeg's compressor on a picture of a photo's kind (smooth shading with
// detail over it), grey (1 component) or colour (3, YCbCr 4:2:0), to the
// scan script given (none: libjpeg's own progressive script when asked,
// else one scan), with a restart marker every `restart_rows` rows of MCUs.
inline std::vector<uint8_t> compress_jpeg(int width, int height, int components, const std::vector<jpeg_scan_info>& script,
                                          bool progressive = false, int restart_rows = 0) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = components;
  c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 85, TRUE);
  if (!script.empty()) {
    c.scan_info = script.data();
    c.num_scans = static_cast<int>(script.size());
  } else if (progressive) {
    jpeg_simple_progression(&c);
  }
  c.restart_in_rows = restart_rows;
  jpeg_start_compress(&c, TRUE);
  std::vector<JSAMPLE> row(static_cast<size_t>(width) * static_cast<size_t>(components));
  while (c.next_scanline < c.image_height) {
    const int y = static_cast<int>(c.next_scanline);
    for (int x = 0; x < width; ++x)
      for (int k = 0; k < components; ++k) {
        const int shade = (x * (k + 2) + y * (3 - k)) * 255 / (width + height) / 2;
        const int detail = ((x * 37 + y * 91) ^ (x * y)) & 31;
        row[static_cast<size_t>(x * components + k)] = static_cast<JSAMPLE>(shade + detail * 3);
      }
    JSAMPROW r[1] = {row.data()};
    jpeg_write_scanlines(&c, r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<uint8_t> out(mem, mem + size);
  std::free(mem);
  return out;
}

// A progressive picture of `scans` scans, 64 to 694: the DC coefficients
// (of every component at once), then each of the 63 others of the first
// component on its own, some bits first and the rest one a scan (a script
// libjpeg writes; it takes 10 bits at most in the first scan).
inline std::vector<uint8_t> many_scan_jpeg(int width, int height, int scans, int components = 1, int restart_rows = 0) {
  std::vector<jpeg_scan_info> script(1, jpeg_scan_info{components, {0, 1, 2}, 0, 0, 0, 0});
  const int per = (scans - 1) / 63, extra = (scans - 1) % 63;
  if (per < 1 || per + (extra ? 1 : 0) > 11) std::abort();
  for (int k = 1; k <= 63; ++k) {
    const int own = per + (k <= extra ? 1 : 0);
    script.push_back({1, {0}, k, k, 0, own - 1});
    for (int bit = own - 1; bit > 0; --bit) script.push_back({1, {0}, k, k, bit, bit - 1});
  }
  return compress_jpeg(width, height, components, script, true, restart_rows);
}

// The file with its frame header claiming width x height: its scans hold
// the data of the blocks they were made for, and libjpeg takes the rest of
// each as empty, as in a crafted file of a few kilobytes.
inline std::vector<uint8_t> with_frame_size(std::vector<uint8_t> jpeg, int width, int height) {
  for (size_t at = 2; at + 9 <= jpeg.size() && jpeg[at] == 0xFF;) {
    const int marker = jpeg[at + 1];
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      jpeg[at + 5] = static_cast<uint8_t>(height >> 8);
      jpeg[at + 6] = static_cast<uint8_t>(height);
      jpeg[at + 7] = static_cast<uint8_t>(width >> 8);
      jpeg[at + 8] = static_cast<uint8_t>(width);
      return jpeg;
    }
    at += 2 + (size_t{jpeg[at + 2]} << 8 | jpeg[at + 3]);
  }
  std::abort();
}

// Files of a few kilobytes that claimed seconds of CPU and gigabytes in
// every reader, and a photo every reader shows.
struct CostlyJpeg {
  const char* name;
  std::vector<uint8_t> bytes;
  int width, height;
  bool shown;
};

inline std::vector<CostlyJpeg> costly_jpegs() {
  return {
      {"16384 x 16384 colour, 256 scans", with_frame_size(many_scan_jpeg(64, 48, 256, 3), 16384, 16384), 16384, 16384,
       false},
      {"16384 x 16384 colour, 257 scans", with_frame_size(many_scan_jpeg(64, 48, 257, 3), 16384, 16384), 16384, 16384,
       false},
      {"8192 x 8192 grey, 256 scans", with_frame_size(many_scan_jpeg(64, 48, 256), 8192, 8192), 8192, 8192, false},
      {"a progressive photo of 2048 x 1536", compress_jpeg(2048, 1536, 3, {}, true), 2048, 1536, true},
  };
}

}  // namespace kv::test
