// One pixel of a span buffer: four 16-bit channels, each 0 to 255,
// premultiplied by alpha. The channels are laid out so that the pixel reads as
// two 32-bit words (blue | red << 16) and (green | alpha << 16): blending works
// on two channels at once under the mask 0x00FF00FF.
#pragma once
#include <cstdint>

namespace kv::raster {

struct Rgbi {
  uint16_t blue = 0, red = 0, green = 0, alpha = 0;
};
static_assert(sizeof(Rgbi) == 8);

// Span buffers hold this many pixels.
constexpr int kSpanPixels = 256;

// Scratch room for one span, left uninitialised: every user writes the
// pixels of a span before it reads them, and clearing 2 KB for a span of a
// few pixels would cost more than the span.
struct SpanBuffer {
  alignas(Rgbi) unsigned char bytes[sizeof(Rgbi) * kSpanPixels];
  Rgbi* get() { return reinterpret_cast<Rgbi*>(bytes); }
};

// (blue | red << 16) and (green | alpha << 16).
inline uint32_t rgbi_word0(const Rgbi& p) { return uint32_t{p.blue} | uint32_t{p.red} << 16; }
inline uint32_t rgbi_word1(const Rgbi& p) { return uint32_t{p.green} | uint32_t{p.alpha} << 16; }
inline void rgbi_set_words(Rgbi* p, uint32_t w0, uint32_t w1) {
  p->blue = static_cast<uint16_t>(w0);
  p->red = static_cast<uint16_t>(w0 >> 16);
  p->green = static_cast<uint16_t>(w1);
  p->alpha = static_cast<uint16_t>(w1 >> 16);
}

}  // namespace kv::raster
