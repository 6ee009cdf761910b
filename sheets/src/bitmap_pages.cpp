// The two drawing pages and the current-page state. All static: one symbol is
// drawn at a time, on plenzo's main thread.
#include "dovover/bitmap_pages.h"

#include <cstring>

namespace kv::sheet {
namespace {

alignas(16) uint8_t g_pages[2][kPageBytes];
bool g_taken[2];

struct CurrentPage {
  uint8_t* bits = nullptr;
  int width = kDefaultPageWidth;
  int height = kPageHeightKind0;
  ClipRect clip{0, 0, kDefaultPageWidth, kPageHeightKind0};
};
CurrentPage g_current;

int page_index(const uint8_t* page) {
  for (int i = 0; i < 2; ++i)
    if (page == g_pages[i]) return i;
  return -1;
}

// Runs before a page is zeroed; it always lets the zeroing go ahead.
bool page_clear_hook(uint8_t*) { return true; }

}  // namespace

int page_stride(int width) {
  if (width < 0) width = 0;
  return (width + 15) / 16 * 2;
}

int page_row_capacity(int stride) { return stride > 0 ? kPageBytes / stride : 0; }

uint8_t* acquire_bitmap_page(int /*kind*/, int clear) {
  for (int i = 0; i < 2; ++i) {
    if (g_taken[i]) continue;
    g_taken[i] = true;
    if (clear && page_clear_hook(g_pages[i])) std::memset(g_pages[i], 0, kPageBytes);
    return g_pages[i];
  }
  return nullptr;
}

void release_bitmap_page(uint8_t* page) {
  const int i = page_index(page);
  if (i < 0) return;
  g_taken[i] = false;
  if (g_current.bits == page) g_current.bits = nullptr;
}

void clear_bitmap_page(uint8_t* page) {
  if (page_index(page) >= 0) std::memset(page, 0, kPageBytes);
}

uint8_t* select_bitmap_page(int kind, int clear) {
  uint8_t* page = acquire_bitmap_page(kind, clear);
  g_current.bits = page;
  g_current.height = !page ? 0 : kind == 0 ? kPageHeightKind0 : kPageHeightKind1;
  return page;
}

uint8_t* release_current_page(uint8_t* page, int /*flag*/) {
  release_bitmap_page(page);
  return g_current.bits;
}

uint8_t* current_page_bits() { return g_current.bits; }

void clear_current_page() {
  if (g_current.bits) clear_bitmap_page(g_current.bits);
}

void page_size(int* width, int* height) {
  if (width) *width = g_current.width;
  if (height) *height = g_current.height;
}

int current_page_width() { return g_current.width; }
int current_page_height() { return g_current.height; }

void set_page_width(int width) { g_current.width = static_cast<int16_t>(width); }

void set_clip_rect(int x_min, int x_max, int y_min, int y_max) {
  g_current.clip = {static_cast<int16_t>(x_min), static_cast<int16_t>(y_min),
                    static_cast<int16_t>(x_max), static_cast<int16_t>(y_max)};
}

ClipRect current_clip() { return g_current.clip; }

void restore_page_defaults() {
  set_clip_rect(0, kDefaultPageWidth, 0, kPageHeightKind0);
  g_current.width = kDefaultPageWidth;
}

void reset_bitmap_pages() {
  g_taken[0] = g_taken[1] = false;
  g_current = CurrentPage{};
}

}  // namespace kv::sheet
