// Image files as Bitmap records, and new images for bitmap instances.
#include <new>

#include "libplenzo/core/images/images.h"
#include "libplenzo/core/render/render.h"
#include "libplenzo/core/skin/skin.h"
#include "raster/bitmap.h"

namespace kv::ui {

namespace {

// Rows of the width rounded up to 4 pixels.
int32_t bitmap_pitch(int32_t width) { return static_cast<int32_t>(((int64_t{width} + 3) & ~int64_t{3}) * 4); }

// The image class of the first bitmap fill of the instance's shape, or -1.
int32_t image_class_of(const Instance* instance) {
  const ClassRecord* rec = instance ? instance->class_record : nullptr;
  if (!rec || rec->kind != kClassShape || !rec->definition) return -1;
  const ShapeCmd* block = static_cast<const ShapeDefinition*>(rec->definition)->first;
  int index = 0;
  // Walks the records until the end record or until they run out; a styles record whose first fill
  // is not a bitmap is passed over.
  while (const ShapeRecord* r = next_shape_record(&block, &index)) {
    if (r->type == kShapeEnd) break;
    if (r->type == kShapeStyles && r->fills && r->fills[0].kind == kShapeFillBitmap) return r->fills[0].image_class;
  }
  return -1;
}

}  // namespace

raster::Bitmap* load_bitmap(const char16_t* path) {
  uint8_t* pixels = nullptr;
  int32_t w = 0, h = 0, alpha = 0;
  // bitmap_pitch gives the loader the row size, so the pixels it returns line up with the stride
  // set below; width 5 gives 32 bytes a row.
  if (load_image_file(path, &pixels, &w, &h, &alpha, bitmap_pitch) != 0) return nullptr;
  auto* b = new (std::nothrow) raster::Bitmap;
  if (!b) {
    // The pixels go back through the loader's own free when the record cannot be made.
    free_image_pixels(pixels);
    return nullptr;
  }
  b->pixels = pixels;
  b->palette = nullptr;
  b->format = raster::kBitmap32;
  b->width = w;
  b->height = h;
  b->stride = bitmap_pitch(w);
  // A new record starts with no users.
  b->use_count = 0;
  b->has_alpha = alpha;
  return b;
}

void free_bitmap(raster::Bitmap* bitmap) {
  if (!bitmap) return;
  free_image_pixels(bitmap->pixels);
  delete bitmap;
}

void replace_instance_bitmap(Instance* instance, const char16_t* path, int32_t* w, int32_t* h) {
  const int32_t id = image_class_of(instance);
  // Nothing is replaced when the instance has no bitmap fill.
  if (id >= 0) replace_bitmap_path(id, path, w, h);
}

intptr_t replace_and_load_instance_bitmap(Instance* instance, const char16_t* path, int32_t* w, int32_t* h) {
  const int32_t id = image_class_of(instance);
  // -1 when the instance has no bitmap fill; otherwise whatever replace_and_load_bitmap returns.
  return id >= 0 ? replace_and_load_bitmap(id, path, w, h) : -1;
}

}  // namespace kv::ui
