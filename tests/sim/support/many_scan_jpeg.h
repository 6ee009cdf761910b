// A progressive JPEG of as many scans as asked, made by libjpeg's compressor
// from a scan script, for the readers that bound the scans they decode.
// Header only: each test program links libjpeg itself.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace kv::test {

// A grey picture of `scans` scans, 64 to 694: its DC coefficients, then each
// of the 63 others on its own, some bits first and the rest one a scan (a
// script libjpeg writes; it takes 10 bits at most in the first scan).
inline std::vector<uint8_t> many_scan_jpeg(int width, int height, int scans) {
  std::vector<jpeg_scan_info> script(1, jpeg_scan_info{1, {0}, 0, 0, 0, 0});
  const int per = (scans - 1) / 63, extra = (scans - 1) % 63;
  if (per < 1 || per + (extra ? 1 : 0) > 11) std::abort();
  for (int k = 1; k <= 63; ++k) {
    const int own = per + (k <= extra ? 1 : 0);
    script.push_back({1, {0}, k, k, 0, own - 1});
    for (int bit = own - 1; bit > 0; --bit) script.push_back({1, {0}, k, k, bit, bit - 1});
  }
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = 1;
  c.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  c.scan_info = script.data();
  c.num_scans = static_cast<int>(script.size());
  jpeg_start_compress(&c, TRUE);
  std::vector<JSAMPLE> row(static_cast<size_t>(width));
  while (c.next_scanline < c.image_height) {
    const int y = static_cast<int>(c.next_scanline);
    for (int x = 0; x < width; ++x) row[static_cast<size_t>(x)] = static_cast<JSAMPLE>((x * 37 + y * 91) ^ (x * y));
    JSAMPROW r[1] = {row.data()};
    jpeg_write_scanlines(&c, r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<uint8_t> out(mem, mem + size);
  std::free(mem);
  return out;
}

}  // namespace kv::test
