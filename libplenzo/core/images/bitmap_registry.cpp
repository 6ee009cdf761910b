// The bitmap registry: image paths and sizes by bitmap class id, and each
// image's Bitmap, decoded at its first use and shared by everything that
// draws the class.
#include <cstdlib>
#include <cstring>
#include <new>

#include "libplenzo/core/context/context.h"
#include "libplenzo/core/images/image_internal.h"
#include "libplenzo/core/images/images.h"
#include "libplenzo/core/render/render.h"
#include "raster/bitmap.h"

namespace kv::ui {

namespace images {

// One registered class id. It owns its path copy and, once decoded, its Bitmap, and free_entry
// releases both. A failed size read stores -1, which narrows to 0xFFFF; bitmap_size turns that
// back into -1.
struct BitmapEntry {
  int32_t class_id;
  raster::Bitmap* bitmap;  // null until decoded
  uint16_t width, height;  // of the file; 0xFFFF when unknown
  char16_t* path;          // own copy
};

// Holds 256 entries indexed by the id's low byte, while the page is chosen by bits 8 to 15. So id
// 0x1234 lands in page 0x12, slot 0x34, and so does 0x11234, because bits above 15 play no part in
// choosing the slot.
struct BitmapPage {
  BitmapEntry* entries[256];
};

}  // namespace images

namespace {

using images::BitmapEntry;
using images::BitmapPage;

uint32_t page_index(int32_t id) { return (static_cast<uint32_t>(id) >> 8) & 0xFF; }
uint32_t slot_index(int32_t id) { return static_cast<uint32_t>(id) & 0xFF; }

// A null path gives an empty string. The result is null only when calloc fails.
char16_t* copy_path(const char16_t* path) {
  size_t n = 0;
  if (path)
    while (path[n]) ++n;
  auto* copy = static_cast<char16_t*>(std::calloc(n + 1, sizeof(char16_t)));
  if (copy && n) std::memcpy(copy, path, n * sizeof(char16_t));
  return copy;
}

void free_entry(BitmapEntry* e) {
  if (!e) return;
  free_bitmap(e->bitmap);
  std::free(e->path);
  std::free(e);
}

// Each page pointer is nulled after its page is freed, so the part can be used again after a
// reset.
void free_pages(ImagePart& part) {
  for (BitmapPage*& page : part.pages) {
    if (!page) continue;
    for (BitmapEntry* e : page->entries) free_entry(e);
    std::free(page);
    page = nullptr;
  }
}

// The installed context's page of the id; null without one.
BitmapPage* page_of(int32_t id) {
  ImagePart* part = image_part();
  return part ? part->pages[page_index(id)] : nullptr;
}

BitmapEntry* entry_of(int32_t id) {
  const BitmapPage* page = page_of(id);
  return page ? page->entries[slot_index(id)] : nullptr;
}

// A new entry for the path in the id's slot (replacing what was there), with
// the image's size read; the size result.
int32_t store_entry(BitmapPage* page, int32_t id, const char16_t* path, int32_t* width, int32_t* height) {
  // The old entry, including any Bitmap that get_bitmap handed out for this id, is freed before
  // the new size is read.
  BitmapEntry*& slot = page->entries[slot_index(id)];
  free_entry(slot);
  slot = nullptr;
  int32_t w = -1, h = -1;
  const int32_t r = get_image_size(path, &w, &h);
  // On failure both sides are reported as -1, whatever the codec wrote.
  if (r != 0) w = h = -1;
  if (width) *width = w;
  if (height) *height = h;
  auto* e = static_cast<BitmapEntry*>(std::calloc(1, sizeof(BitmapEntry)));
  // When this allocation fails the slot stays empty, although the sizes were already written.
  if (!e) return -1;
  e->class_id = id;
  e->width = static_cast<uint16_t>(w);
  e->height = static_cast<uint16_t>(h);
  e->path = copy_path(path);
  slot = e;
  return r;
}

}  // namespace

// The cleanup handed to installed_part empties the registry's pages and then deletes the part.
ImagePart* image_part() {
  return installed_part(&Context::images, [](ImagePart* p) {
    free_pages(*p);
    delete p;
  });
}

void reset_bitmap_registry() {
  if (ImagePart* part = image_part()) free_pages(*part);
}

void free_bitmap_registry() {
  if (ImagePart* part = image_part()) free_pages(*part);
}

// Creates the id's page on first need. Unless allocation fails, the entry is stored even when the
// size cannot be read: -1 is returned here, and bitmap_size later reports -1 sides.
int32_t register_bitmap_path(int32_t class_id, const char16_t* path, int32_t* width, int32_t* height) {
  ImagePart* part = image_part();
  BitmapPage** page = part ? &part->pages[page_index(class_id)] : nullptr;
  if (page && !*page) *page = static_cast<BitmapPage*>(std::calloc(1, sizeof(BitmapPage)));
  if (!page || !*page) {
    if (width) *width = -1;
    if (height) *height = -1;
    return -1;
  }
  return store_entry(*page, class_id, path, width, height) == 0 ? 0 : -1;
}

// Acts only on an existing page. Without one nothing is stored and width and height are left
// untouched.
void replace_bitmap_path(int32_t class_id, const char16_t* path, int32_t* width, int32_t* height) {
  if (BitmapPage* page = page_of(class_id)) store_entry(page, class_id, path, width, height);
}

intptr_t replace_and_load_bitmap(int32_t class_id, const char16_t* path, int32_t* width, int32_t* height) {
  BitmapPage* page = page_of(class_id);
  if (!page) return static_cast<intptr_t>(page_index(class_id));
  // A failed size read returns -1 here without decoding, yet the new entry stays registered.
  const int32_t r = store_entry(page, class_id, path, width, height);
  if (r < 0) return r;
  BitmapEntry* e = page->entries[slot_index(class_id)];
  if (!e) return -1;
  // The bitmap is decoded at once rather than at the first get_bitmap, and its pointer is answered
  // as an integer.
  e->bitmap = load_bitmap(e->path);
  return reinterpret_cast<intptr_t>(e->bitmap);
}

raster::Bitmap* get_bitmap(int32_t class_id) {
  BitmapEntry* e = entry_of(class_id);
  if (!e) return nullptr;
  // A failed decode leaves the pointer null, so the next call tries again.
  if (!e->bitmap) e->bitmap = load_bitmap(e->path);
  return e->bitmap;
}

const char16_t* bitmap_path(int32_t class_id) {
  const BitmapEntry* e = entry_of(class_id);
  return e ? e->path : nullptr;
}

bool bitmap_size(int32_t class_id, int32_t* width, int32_t* height) {
  const BitmapEntry* e = entry_of(class_id);
  if (!e) return false;
  if (width) *width = e->width == 0xFFFF ? -1 : e->width;
  if (height) *height = e->height == 0xFFFF ? -1 : e->height;
  return true;
}

}  // namespace kv::ui
