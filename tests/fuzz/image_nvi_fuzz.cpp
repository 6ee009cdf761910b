// NVI files through the image reader.
#include "image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::ui::fuzz::image(kv::ui::kCodecNvi, data, size);
  return 0;
}
