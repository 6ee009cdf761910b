// A 24-bit pixel buffer description, as the raster tests, benchmarks and
// fuzz targets set one up over bytes of their own.
#pragma once
#include <cstdint>

#include "raster/canvas.h"

namespace kv::raster::test {

// w x h pixels, rows `stride` bytes apart, valid while `owner` lives.
inline PixelBuffer pixel_buffer24(int* owner, int w, int h, int stride, bool bottom_up, uint8_t* pixels) {
  PixelBuffer pb;
  pb.owner = owner;
  pb.bottom_up = bottom_up ? 1 : 0;
  pb.width = w;
  pb.height = h;
  pb.bits_per_pixel = 24;
  pb.stride = stride;
  pb.pixels = pixels;
  pb.format = kFormat24;
  return pb;
}

}  // namespace kv::raster::test
