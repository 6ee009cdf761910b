// Terminal-message pictures: the BMP checks and 8-bit pass-through
// (ParseBmpFile, CopyBmp8) on the bytes in memory, and the whole conversion
// (LoadSTermImage) of the bytes as a file.
//
// Input: four bytes, then the picture file. Byte 0: bit 0 JPEG (else BMP),
// bit 1 the wanted size is the BMP's own, bit 2 a small output buffer;
// byte 1 the wanted width; bytes 2 and 3 the wanted height (0 to 1023).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "image_convert.h"

using namespace kv::proto;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::fuzz::Input in(data, size);
  const uint8_t how = in.byte();
  const int32_t width = in.byte();
  const int32_t height = (in.byte() | in.byte() << 8) & 0x3FF;
  const std::vector<uint8_t> file(in.here(), in.here() + in.left());

  // The output buffer of a connection: 0x10000 bytes, or a short one.
  static std::vector<uint8_t> buffer(0x10000);
  const uint32_t capacity = (how & 0x04) ? 1200 : 0x10000;

  BmpFileInfo info;
  const bool bmp = ParseBmpFile(file.data(), static_cast<uint32_t>(file.size()), info) == kImageOk;
  if (bmp) {
    if (info.file_size > file.size()) std::abort();
    if (info.bits == 8) CopyBmp8(file.data(), info, buffer.data(), capacity);
  }

  BmpBuffer out;
  out.data = buffer.data();
  out.size = capacity;
  out.width = (bmp && (how & 0x02)) ? info.width : width;
  out.height = (bmp && (how & 0x02)) ? info.height : height;
  const std::string path = kv::fuzz::scratch_file("fuzz.img");
  kv::fuzz::write_file(path, file.data(), file.size());
  if (LoadSTermImage(path.c_str(), (how & 0x01) ? kImageKindJpeg : kImageKindBitmap, out) == kImageOk &&
      out.length > capacity)
    std::abort();
  return 0;
}
