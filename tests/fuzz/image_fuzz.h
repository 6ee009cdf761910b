// The image readers over bytes: one harness, one target per format. Damaged
// input answers -1; whatever decodes has the size the size reader gives, a
// whole pixel block and an alpha flag only where PNG sets it.
#pragma once
#include <cstdint>
#include <cstdlib>

#include "libplenzo/core/context/context.h"
#include "libplenzo/core/images/images.h"

namespace kv::ui::fuzz {

inline int32_t padded_pitch(int32_t w) { return ((w + 3) & ~3) * 4; }

inline void image(int32_t codec, const uint8_t* data, size_t size) {
  uint8_t* pixels = nullptr;
  int32_t w = 0, h = 0, alpha = -1;
  const int32_t r = decode_image_bytes(codec, data, size, &pixels, &w, &h, &alpha, padded_pitch);
  if (r != 0 && r != -1) std::abort();
  if (r != 0) return;
  if (!pixels || w <= 0 || h <= 0 || (alpha != 0 && alpha != 1) || (alpha && codec != kCodecPng)) std::abort();
  // Every byte of the block is there to read.
  volatile uint8_t last = pixels[size_t(h) * padded_pitch(w) - 1];
  (void)last;
  free_image_pixels(pixels);
  int32_t sw = 0, sh = 0;
  if (decode_image_bytes(codec, data, size, nullptr, &sw, &sh, nullptr, nullptr) != 0 || sw != w || sh != h)
    std::abort();
}

}  // namespace kv::ui::fuzz

// The UI library's context for the whole run; inputs stay small: sides up to 1024.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static kv::ui::Context context({.image_side_limit = 1024});
  static kv::ui::ContextScope current(context);
  return 0;
}
